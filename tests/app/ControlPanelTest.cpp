// The control panel's own behaviour: the board selector and "ALL", the coupling of trigger mode
// and source with the automatic-trigger timer and the buttons, the trigger-source lists of the two
// generations, the marks of values that differ over "ALL", the run controls and the cursor read-out,
// and a panel that fits a 1280 px window with boards of either generation and in replay.
#include "../acquisition/ReplayFixture.h"
#include "ControlFixture.h"
#include "LayoutChecks.h"
#include "TestRunner.h"
#include "app/VEXADockWidget.h"
#include "app/VEXAElidingComboBox.h"

#include <QAbstractItemView>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

using namespace controltest;

namespace {

// The tool tip a widget shows when the pointer rests on it.
QString toolTipOf(QWidget* widget)
{
    // The help event is delivered at once through sendEvent, so the widget has already shown its
    // tip when QToolTip::text reads it. The text is then hidden so that a later call does not read
    // the tip of an earlier one.
    const QPoint inside = widget->rect().center();
    QHelpEvent help(QEvent::ToolTip, inside, widget->mapToGlobal(inside));
    QApplication::sendEvent(widget, &help);
    const QString text = QToolTip::text();
    QToolTip::hideText();
    return text;
}

// A board name as long as the name rule allows, of wide letters.
QString longestName(char letter)
{
    // 63 copies of the letter plus the digit '1' make a 64-character name. Callers choose the
    // letter to set how wide the name is drawn.
    return QString(63, QLatin1Char(letter)) + QLatin1Char('1');
}

} // namespace

// Each test gets a new ControlWindow through init and cleanup. That window's constructor switches
// to a temporary home and resets the simulated boards, so no board, setting or call record carries
// over from one test into the next.
class ControlPanelTest : public QObject
{
    Q_OBJECT

private:
    // Dropping this pointer destroys the main window first and then resets the simulated boards,
    // in that order, through ControlWindow's destructor.
    std::unique_ptr<ControlWindow> fixture;

    // These helpers look widgets up by object name through ControlWindow::widget. A missing name
    // ends the whole program with qFatal rather than failing one test, so a renamed widget in the
    // form stops every test here.
    QComboBox* mode() { return fixture->widget<QComboBox>("cBox_trigger_mode"); }
    QComboBox* source() { return fixture->widget<QComboBox>("cBox_trigger_source"); }
    QPushButton* button(const char* name) { return fixture->widget<QPushButton>(name); }
    QDoubleSpinBox* box(const char* name) { return fixture->widget<QDoubleSpinBox>(name); }

private slots:
    // The window is made before every test function and before every data row.
    void init() { fixture = std::make_unique<ControlWindow>(); }
    void cleanup() { fixture.reset(); }

    // The panel as it is built, before any board connects: hidden, docked in the control dock,
    // with Start enabled and Stop disabled. The micro sign is built from code point U+03BC so the
    // labels are compared character for character.
    void formAtConstruction()
    {
        controlPanel& panel = fixture->panel();
        const QString micro = QString(QChar(0x03BC));
        QCOMPARE(fixture->widget<QLabel>("label_reclen")->text(), QStringLiteral("Recordlength [") + micro + "s]");
        QCOMPARE(fixture->widget<QLabel>("label_pretrg")->text(), QStringLiteral("PreTrigger [") + micro + "s]");
        QCOMPARE(box("dBox_reclen")->decimals(), 1);
        QCOMPARE(box("dBox_pretrg")->decimals(), 2);
        QVERIFY(!box("dBox_reclen")->keyboardTracking());
        // The English (United States) locale makes the box use a point as its decimal separator,
        // whatever the system's locale is.
        QCOMPARE(box("dBox_reclen")->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(!button("pB_trg_mask")->isEnabled());
        QVERIFY(!button("pbStopAcq")->isEnabled());
        QVERIFY(button("pbStartAcq")->isEnabled());
        QVERIFY(button("pBStartManual")->isHidden());
        QVERIFY(!panel.autoTriggerTimer->isActive());
        QVERIFY(panel.isHidden());
        QCOMPARE(fixture->window->controlDock->widget(), static_cast<QWidget*>(&panel));
        QVERIFY(!fixture->widget<QGroupBox>("gBox_cursors")->isChecked());
        QCOMPARE(panel.currentDevice(), QString());
    }

    // Each step is "+name" to add a board to the selector or "-name" to remove one. "ALL" joins
    // the list once there are two boards and leaves with the second. The current entry stays on
    // the first board added.
    void selectorOperations_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("current");
        QTest::newRow("one board") << QStringList{"+b1"} << QStringList{"b1"} << "b1";
        QTest::newRow("a second board brings ALL, sorted") << QStringList{"+b1", "+a2"} << QStringList{"ALL", "a2", "b1"}
                                                           << "b1";
        QTest::newRow("ALL goes with the second board") << QStringList{"+b1", "+a2", "-a2"} << QStringList{"b1"} << "b1";
        QTest::newRow("three boards less one keep ALL") << QStringList{"+b1", "+a2", "+c3", "-a2"}
                                                        << QStringList{"ALL", "b1", "c3"} << "b1";
        QTest::newRow("upper-case names sort by code") << QStringList{"+Zed", "+ALPHA"}
                                                       << QStringList{"ALL", "ALPHA", "Zed"} << "Zed";
        QTest::newRow("the last board leaves it empty") << QStringList{"+b1", "-b1"} << QStringList() << "";
    }

    void selectorOperations()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, entries);
        QFETCH(QString, current);
        controlPanel& panel = fixture->panel();
        QSignalSpy changes(&panel, &controlPanel::DevChanged);
        for (const QString& step : steps)
            panel.updateDeviceList(step.startsWith(QLatin1Char('+')) ? 1 : 0, step.mid(1));
        QCOMPARE(fixture->selectorEntries(), entries);
        QCOMPARE(panel.currentDevice(), current);
        QVERIFY(fixture->widget<QComboBox>("cbDev")->isEnabled());
        QCOMPARE(changes.count(), 0);  // the program's own changes select nothing
    }

    // Connecting and disconnecting boards keeps the selector and the active board together.
    void selectorFollowsTheBoards()
    {
        // The selector is driven by real connections. disconnectDevice acts on the active board,
        // so a2 is selected first to make it the one removed; b1 then becomes active again.
        Ostrel2& window = *fixture->window;
        VEXADevice* b1 = fixture->connect(kEthernet, kG320, QStringLiteral("b1"));
        QVERIFY(b1);
        QCOMPARE(fixture->selectorEntries(), QStringList{"b1"});
        QVERIFY(!fixture->panel().isHidden());
        QVERIFY(fixture->panel().isEnabled());
        QVERIFY(button("pbStartAcq")->isEnabled());

        VEXADevice* a2 = fixture->connect(kEthernet, kG310, QStringLiteral("a2"));
        QVERIFY(a2);
        QCOMPARE(fixture->selectorEntries(), (QStringList{"ALL", "a2", "b1"}));
        QCOMPARE(fixture->panel().currentDevice(), QStringLiteral("b1"));
        QCOMPARE(window.activeDevice, b1);

        fixture->panel().selectDevice(QStringLiteral("a2"));
        QCOMPARE(window.activeDevice, a2);
        window.disconnectDevice();
        QCOMPARE(fixture->selectorEntries(), QStringList{"b1"});
        QCOMPARE(window.activeDevice, b1);
        QCOMPARE(fixture->panel().currentDevice(), QStringLiteral("b1"));

        window.disconnectDevice();
        QVERIFY(fixture->selectorEntries().isEmpty());
        // isEnabledTo looks at the selector's own state without the disabled panel. The selector
        // stays enabled itself while the panel around it is turned off.
        QVERIFY(fixture->widget<QComboBox>("cbDev")->isEnabledTo(&fixture->panel()));
        QVERIFY(!fixture->panel().isEnabled());
    }

    // Trigger-source indices are 0 Software, 1 Self, 2 Ext-TrgIn, 3 Ext-GPIO and 4 Internal. Mode
    // indices are 0 Auto and 1 Normal. For example, "Self sets Normal" starts on Software and
    // picks source 1; mode goes to 1, the timer stops, Force Trigger and the mask button turn on,
    // and "SwTrg|ITLA" is written. An empty "written" means no write at all.
    void triggerModeAndSource_data()
    {
        QTest::addColumn<int>("firstSource");
        QTest::addColumn<bool>("chooseMode");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("modeAfter");
        QTest::addColumn<int>("sourceAfter");
        QTest::addColumn<bool>("timerRuns");
        QTest::addColumn<bool>("forceTrigger");
        QTest::addColumn<bool>("maskButton");
        QTest::addColumn<QString>("written");
        QTest::newRow("Software sets Auto") << 2 << false << 0 << 0 << 0 << true << false << false << "SwTrg";
        QTest::newRow("Self sets Normal, with the mask") << 0 << false << 1 << 1 << 1 << false << true << true
                                                          << "SwTrg|ITLA";
        QTest::newRow("Ext-TrgIn sets Normal") << 0 << false << 2 << 1 << 2 << false << true << false << "SwTrg|TrgIn";
        QTest::newRow("Ext-GPIO") << 0 << false << 3 << 1 << 3 << false << true << false << "SwTrg|GPIO";
        QTest::newRow("Internal") << 0 << false << 4 << 1 << 4 << false << true << false << "SwTrg|TestPulse";
        QTest::newRow("Auto selects Software") << 1 << true << 0 << 0 << 0 << true << false << false << "SwTrg";
        QTest::newRow("Normal keeps the source") << 0 << true << 1 << 1 << 0 << false << true << false << "";
    }

    void triggerModeAndSource()
    {
        QFETCH(int, firstSource);
        QFETCH(bool, chooseMode);
        QFETCH(int, choice);
        QFETCH(int, modeAfter);
        QFETCH(int, sourceAfter);
        QFETCH(bool, timerRuns);
        QFETCH(bool, forceTrigger);
        QFETCH(bool, maskButton);
        QFETCH(QString, written);
        VEXADevice* board = fixture->connect(kEthernet, kG320, QStringLiteral("b1"));
        QVERIFY(board);
        // The starting source is set before the call record is cleared. Only the writes caused by
        // the chosen step are then compared.
        source()->setCurrentIndex(firstSource);
        clearCallRecord(urlOf(kEthernet, kG320));
        (chooseMode ? mode() : source())->setCurrentIndex(choice);

        QCOMPARE(mode()->currentIndex(), modeAfter);
        QCOMPARE(source()->currentIndex(), sourceAfter);
        QCOMPARE(fixture->panel().autoTriggerTimer->isActive(), timerRuns);
        // The 500 ms interval is checked only while the automatic-trigger timer runs.
        if (timerRuns)
            QCOMPARE(fixture->panel().autoTriggerTimer->interval(), 500);
        QCOMPARE(button("pB_Trigger")->isEnabled(), forceTrigger);
        QCOMPARE(button("pB_trg_mask")->isEnabled(), maskButton);
        QCOMPARE(board->triggerMode, modeAfter);
        const QStringList writes = writesTo(urlOf(kEthernet, kG320), QStringLiteral("/par/AcqTriggerSource"));
        // Exactly one write of the expected text to the trigger-source path, or none when
        // "written" is empty.
        QCOMPARE(writes, written.isEmpty() ? QStringList() : QStringList{written});
    }

    // No board is connected here. A combo box signals only a change of index, so the mode goes to
    // 1 and back to 0 to make sure Auto is really applied. While autoTriggerDeviceCount is 1,
    // Normal leaves the timer running; at 0, Normal stops it.
    void normalKeepsTheTimerForBoardsStartedInAuto()
    {
        fixture->window->autoTriggerDeviceCount = 1;
        mode()->setCurrentIndex(1);
        mode()->setCurrentIndex(0);
        QVERIFY(fixture->panel().autoTriggerTimer->isActive());
        mode()->setCurrentIndex(1);
        QVERIFY(fixture->panel().autoTriggerTimer->isActive());
        fixture->window->autoTriggerDeviceCount = 0;
        mode()->setCurrentIndex(0);
        mode()->setCurrentIndex(1);
        QVERIFY(!fixture->panel().autoTriggerTimer->isActive());
    }

    // The mask button follows Self only while the run buttons are enabled. Once they are enabled
    // again, the source goes to 0 before 1, because choosing the index already shown would emit no
    // change.
    void selfTriggerMaskNeedsStart()
    {
        fixture->panel().setRunButtonsDisabled(true);
        source()->setCurrentIndex(1);
        QVERIFY(!button("pB_trg_mask")->isEnabled());
        fixture->panel().setRunButtonsDisabled(false);
        source()->setCurrentIndex(0);
        source()->setCurrentIndex(1);
        QVERIFY(button("pB_trg_mask")->isEnabled());
        source()->setCurrentIndex(2);
        QVERIFY(!button("pB_trg_mask")->isEnabled());
    }

    // Choosing index 0 in the combo again would emit nothing. The slot is therefore called
    // directly, to show that it writes Auto to the board even though Auto is already shown,
    // replacing the board's Normal.
    void selectingTheSelectedModeAppliesItAgain()
    {
        VEXADevice* board = fixture->connect(kEthernet, kG320, QStringLiteral("b1"));
        QVERIFY(board);
        QCOMPARE(mode()->currentIndex(), 0);
        board->triggerMode = 1;
        fixture->panel().selectTriggerMode(0);
        QCOMPARE(board->triggerMode, 0);
    }

    // The board's trigger-source text mapped to a list index. Matching ignores case ("trgin"). The
    // second generation's "ITLA" and the first generation's "ITL" both give Self, and an empty
    // text falls back to Software.
    void showTriggerSource_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("maskButton");
        QTest::newRow("external") << "SwTrg|TrgIn" << 2 << false;
        QTest::newRow("external, any case") << "trgin" << 2 << false;
        QTest::newRow("GPIO") << "SwTrg|GPIO" << 3 << false;
        QTest::newRow("self") << "SwTrg|ITLA" << 1 << true;
        QTest::newRow("first-generation self") << "SwCmd|ITL" << 1 << true;
        QTest::newRow("test pulse") << "SwTrg|TestPulse" << 4 << false;
        QTest::newRow("software") << "SwCmd" << 0 << false;
        QTest::newRow("nothing") << "" << 0 << false;
    }

    void showTriggerSource()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(bool, maskButton);
        // The source is marked as mixed first, to show that showTriggerSource also turns its text
        // back to black.
        fixture->panel().markTriggerSourceMixed();
        fixture->panel().showTriggerSource(text);
        QCOMPARE(source()->currentIndex(), index);
        // The mode follows the source: Software shows Auto, and every other source shows Normal.
        QCOMPARE(mode()->currentIndex(), index == 0 ? 0 : 1);
        QCOMPARE(button("pB_trg_mask")->isEnabled(), maskButton);
        QCOMPARE(source()->styleSheet(), QStringLiteral("color: black"));
    }

    // The source list follows the active board. The second-generation board offers five sources;
    // the first-generation board, connected over kKel1Usb, offers three and ends with Ext-TrgIn.
    void triggerSourcesPerGeneration()
    {
        VEXADevice* second = fixture->connect(kEthernet, kG320, QStringLiteral("b2"));
        VEXADevice* first = fixture->connect(kKel1Usb, kXX310, QStringLiteral("k1"));
        QVERIFY(second && first);
        QCOMPARE(source()->count(), 5);
        fixture->panel().selectDevice(QStringLiteral("k1"));
        QCOMPARE(fixture->window->activeDevice, first);
        QCOMPARE(source()->count(), 3);
        QCOMPARE(source()->itemText(2), QStringLiteral("Ext-TrgIn"));
        fixture->panel().selectDevice(QStringLiteral("b2"));
        QCOMPARE(source()->count(), 5);
        QCOMPARE(source()->itemText(3), QStringLiteral("Ext-GPIO"));
        QCOMPARE(source()->itemText(4), QStringLiteral("Internal"));
    }

    // Over "ALL" the first board gives the reference; a later board that differs marks the field.
    void mixedValuesAreMarkedAndCleared()
    {
        VEXADevice* b1 = fixture->connect(kEthernet, kG320, QStringLiteral("b1"));
        VEXADevice* b2 = fixture->connect(kEthernet, QStringLiteral("sim-g325"), QStringLiteral("b2"));
        QVERIFY(b1 && b2);
        // The minimum is taken before any mark, because a mark lowers it by one.
        const double minimum = box("dBox_reclen")->minimum();
        // Three fields are made to differ: record length on b2, trigger source on b1 and mode on
        // b2. Pre-trigger is left equal on both boards.
        b2->SetRecordLength(QStringLiteral("16000"));
        b1->SetAcqTriggerSource(QStringLiteral("SwTrg|ITLA"));
        b2->triggerMode = 1;

        fixture->panel().selectDevice(QStringLiteral("ALL"));
        QCOMPARE(box("dBox_reclen")->styleSheet(), QStringLiteral("color: red"));
        // The mark sets the value to the lowered minimum. A spin box shows its special-value text
        // at its minimum, and here that text is "?".
        QCOMPARE(box("dBox_reclen")->text(), QStringLiteral("?"));
        QCOMPARE(box("dBox_reclen")->minimum(), minimum - 1);
        QVERIFY(box("dBox_pretrg")->styleSheet().isEmpty());  // equal on both boards
        // An index of -1 leaves the combo box showing no entry at all.
        QCOMPARE(source()->currentIndex(), -1);
        QCOMPARE(source()->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(mode()->currentIndex(), -1);
        QCOMPARE(mode()->styleSheet(), QStringLiteral("color: red"));

        // A second "ALL" marks nothing twice.
        fixture->panel().selectDevice(QStringLiteral("b1"));
        // b2 is changed again so that the second "ALL" finds a difference once more. Selecting b1
        // afterwards must still bring the minimum back to the original value, not one below it.
        b2->SetRecordLength(QStringLiteral("24000"));
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        fixture->panel().selectDevice(QStringLiteral("b1"));
        QCOMPARE(box("dBox_reclen")->styleSheet(), QStringLiteral("color: black"));
        QVERIFY(box("dBox_reclen")->specialValueText().isEmpty());
        QCOMPARE(box("dBox_reclen")->minimum(), minimum);
        QCOMPARE(source()->styleSheet(), QStringLiteral("color: black"));
        QCOMPARE(source()->currentIndex(), 1);
        QCOMPARE(mode()->styleSheet(), QStringLiteral("color: black"));
        QCOMPARE(mode()->currentIndex(), 1);
    }

    // The first board gives the reference. Only a reference in Self whose later board is in some
    // other source marks the source. Two different non-self sources are not marked, and neither is
    // Self that appears only on the later board.
    void onlyALostSelfTriggerMarksTheSource_data()
    {
        QTest::addColumn<QString>("firstSource");
        QTest::addColumn<QString>("secondSource");
        QTest::addColumn<bool>("marked");
        QTest::newRow("external against GPIO") << "SwTrg|TrgIn" << "SwTrg|GPIO" << false;
        QTest::newRow("self against external") << "SwTrg|ITLA" << "SwTrg|TrgIn" << true;
        QTest::newRow("self only on the later board") << "SwTrg" << "SwTrg|ITLA" << false;
    }

    void onlyALostSelfTriggerMarksTheSource()
    {
        QFETCH(QString, firstSource);
        QFETCH(QString, secondSource);
        QFETCH(bool, marked);
        VEXADevice* b1 = fixture->connect(kEthernet, kG320, QStringLiteral("b1"));
        VEXADevice* b2 = fixture->connect(kEthernet, QStringLiteral("sim-g325"), QStringLiteral("b2"));
        QVERIFY(b1 && b2);
        b1->SetAcqTriggerSource(firstSource);
        b2->SetAcqTriggerSource(secondSource);
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        QCOMPARE(source()->styleSheet() == QStringLiteral("color: red"), marked);
    }

    // A mark lowers the minimum once; an edit or a range set from a board restores it.
    void marksClearOnEditAndOnRange()
    {
        // The range arguments are maximum, minimum, step and value. From these lines: a minimum of
        // 10 gives 9 once marked, and the value 200 is shown after the second call.
        controlPanel& panel = fixture->panel();
        panel.setRecordLengthRange(1000, 10, 1, 100);
        // Marking twice lowers the minimum once: 10 becomes 9, not 8.
        panel.markRecordLengthMixed();
        panel.markRecordLengthMixed();
        QCOMPARE(box("dBox_reclen")->minimum(), 9.0);
        QCOMPARE(box("dBox_reclen")->value(), 9.0);
        panel.setRecordLengthRange(2000, 20, 2, 200);
        QCOMPARE(box("dBox_reclen")->minimum(), 20.0);
        QCOMPARE(box("dBox_reclen")->value(), 200.0);
        QCOMPARE(box("dBox_reclen")->styleSheet(), QStringLiteral("color: black"));

        panel.setPreTriggerRange(500, 0, 1, 50);
        panel.markPreTriggerMixed();
        QVERIFY(panel.preTriggerMixed());
        // Pre-trigger's minimum of 0 gives -1 once marked.
        QCOMPARE(box("dBox_pretrg")->value(), -1.0);
        // Setting a value counts as an edit. It clears the mark, restores the minimum of 0 and
        // drops the special-value text.
        box("dBox_pretrg")->setValue(30);
        QVERIFY(!panel.preTriggerMixed());
        QCOMPARE(box("dBox_pretrg")->minimum(), 0.0);
        QVERIFY(box("dBox_pretrg")->specialValueText().isEmpty());
    }

    // A step of 0.032 brings three decimals. After construction the label reads "Record Length",
    // not the "Recordlength" shown before. With x unit 1 (samples) the pre-trigger box has 0
    // decimals and a step of 1.
    void rangesFollowTheXUnit()
    {
        controlPanel& panel = fixture->panel();
        const QString micro = QString(QChar(0x03BC));
        panel.setRecordLengthRange(100, 0.032, 0.032, 8.192);
        QCOMPARE(box("dBox_reclen")->decimals(), 3);
        QCOMPARE(fixture->widget<QLabel>("label_reclen")->text(), QStringLiteral("Record Length [") + micro + "s]");
        QCOMPARE(box("dBox_reclen")->value(), 8.192);
        panel.selectXUnit(1);
        panel.setPreTriggerRange(65000, 0, 1, 100);
        QCOMPARE(box("dBox_pretrg")->decimals(), 0);
        QCOMPARE(fixture->widget<QLabel>("label_pretrg")->text(), QStringLiteral("Pre Trigger [samples]"));
        QCOMPARE(box("dBox_pretrg")->singleStep(), 1.0);
        QCOMPARE(box("dBox_pretrg")->maximum(), 65000.0);
    }

    // showCursorValues takes x1, y1, x2, y2, and the differences are derived from them. In samples
    // each x value is rounded on its own: 2.4 gives 2, 7.6 gives 8, and Dx is 5.2 rounded to 5,
    // not 8 - 2. In counts, -3.25 gives -3, 11.5 gives 12 and Dy = 11.5 + 3.25 = 14.75 gives 15.
    // Time and mV keep two decimals.
    void cursorReadOut_data()
    {
        QTest::addColumn<int>("xUnit");
        QTest::addColumn<int>("yUnit");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("samples and counts") << 1 << 1 << QStringList{"2", "8", "5", "-3", "12", "15"};
        QTest::newRow("time and mV") << 0 << 0 << QStringList{"2.40", "7.60", "5.20", "-3.25", "11.50", "14.75"};
        QTest::newRow("samples and mV") << 1 << 0 << QStringList{"2", "8", "5", "-3.25", "11.50", "14.75"};
    }

    void cursorReadOut()
    {
        QFETCH(int, xUnit);
        QFETCH(int, yUnit);
        QFETCH(QStringList, shown);
        controlPanel& panel = fixture->panel();
        panel.selectXUnit(xUnit);
        panel.selectYUnit(yUnit);
        panel.showCursorValues(2.4, -3.25, 7.6, 11.5);
        const QStringList readOuts{"lineEdit_x1", "lineEdit_x2", "lineEdit_Dx", "lineEdit_y1", "lineEdit_y2", "lineEdit_Dy"};
        QStringList texts;
        for (const QString& name : readOuts)
            texts << fixture->widget<QLineEdit>(name.toLatin1().constData())->text();
        QCOMPARE(texts, shown);

        // setChecked emits toggled but not clicked, so clicked(false) is emitted by hand to reach
        // the handler that turns the cursors off and empties the read-outs.
        fixture->widget<QGroupBox>("gBox_cursors")->setChecked(true);
        emit fixture->widget<QGroupBox>("gBox_cursors")->clicked(false);
        for (const QString& name : readOuts)
            QVERIFY(fixture->widget<QLineEdit>(name.toLatin1().constData())->text().isEmpty());
    }

    // Normal mode is chosen first so the running state can show Force Trigger enabled. Starting
    // disables the range boxes and the mask button and stops the automatic-trigger timer.
    void runControlsToggle()
    {
        controlPanel& panel = fixture->panel();
        QVERIFY(fixture->connect(kEthernet, kG320, QStringLiteral("b1")));
        mode()->setCurrentIndex(1);
        panel.toggleRunControls();
        QVERIFY(!button("pbStartAcq")->isEnabled());
        QVERIFY(button("pbStopAcq")->isEnabled());
        QVERIFY(button("pB_Trigger")->isEnabled());
        QVERIFY(!box("dBox_reclen")->isEnabled());
        QVERIFY(!box("dBox_pretrg")->isEnabled());
        QVERIFY(!button("pB_trg_mask")->isEnabled());
        QVERIFY(!panel.autoTriggerTimer->isActive());

        // syncRunButtons(0) puts back the stopped state: Start enabled, Stop and Force Trigger
        // disabled, boxes editable.
        panel.syncRunButtons(1);  // already running: nothing changes
        QVERIFY(button("pbStopAcq")->isEnabled());
        panel.syncRunButtons(0);
        QVERIFY(button("pbStartAcq")->isEnabled());
        QVERIFY(!button("pbStopAcq")->isEnabled());
        QVERIFY(!button("pB_Trigger")->isEnabled());
        QVERIFY(box("dBox_reclen")->isEnabled());
        QVERIFY(button("pB_trg_mask")->isEnabled());
    }

    // Boards are added straight to the selector, without connections. A chained start mode moves
    // the selector to "ALL" even though b2 is the active name. SW_ASYNC leaves it there.
    // removeAllEntry drops only "ALL", and none of these steps emits DevChanged.
    void selectorFollowsTheStartMode()
    {
        controlPanel& panel = fixture->panel();
        QSignalSpy changes(&panel, &controlPanel::DevChanged);
        panel.updateDeviceList(1, QStringLiteral("b1"));
        panel.updateDeviceList(1, QStringLiteral("b2"));
        fixture->window->activeDeviceName = QStringLiteral("b2");
        fixture->window->globalStartMode = QStringLiteral("SW_CHAIN_SIN-TRGOUT");
        panel.syncDeviceSelector();
        QCOMPARE(panel.currentDevice(), QStringLiteral("ALL"));
        // Asynchronous boards start as the user chose: the selector stays as it is.
        fixture->window->globalStartMode = QStringLiteral("SW_ASYNC");
        panel.syncDeviceSelector();
        QCOMPARE(panel.currentDevice(), QStringLiteral("ALL"));
        panel.removeAllEntry();
        QCOMPARE(fixture->selectorEntries(), (QStringList{"b1", "b2"}));
        QCOMPARE(changes.count(), 0);
    }

    // A second setTraceColor replaces the one entry rather than adding to it. The icon's centre
    // pixel shows that the swatch is drawn in the entry's colour.
    void traceSwatchAndUnitSelectors()
    {
        controlPanel& panel = fixture->panel();
        panel.setTraceColor(QColor(Qt::red), QStringLiteral("Trace 0"));
        panel.setTraceColor(QColor(Qt::blue), QStringLiteral("Trace 3"));
        auto* trace = fixture->widget<QComboBox>("cBox_C_trace");
        QCOMPARE(trace->count(), 1);
        QCOMPARE(trace->itemText(0), QStringLiteral("Trace 3"));
        QCOMPARE(trace->itemData(0).value<QColor>(), QColor(Qt::blue));
        QCOMPARE(trace->itemIcon(0).pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::blue));

        auto* xUnit = fixture->widget<QComboBox>("cBox_x_unit");
        auto* yUnit = fixture->widget<QComboBox>("cBox_y_unit");
        // Of the values tried, only 0 enables the unit selectors; 2 and 5 disable them.
        panel.enableUnitSelectors(2);
        QVERIFY(!xUnit->isEnabled() && !yUnit->isEnabled());
        panel.enableUnitSelectors(5);
        QVERIFY(!xUnit->isEnabled() && !yUnit->isEnabled());
        panel.enableUnitSelectors(0);
        QVERIFY(xUnit->isEnabled() && yUnit->isEnabled());
    }

    // Offline mode disables groupBox_3 and the record-length box, and shows Start Manual. In
    // replay with a chained start mode, a single board disables both start buttons, while "ALL"
    // enables them and locks the selector.
    void offlineAndReplaySelector()
    {
        controlPanel& panel = fixture->panel();
        Ostrel2& window = *fixture->window;
        panel.setOfflineMode(true);
        QVERIFY(!fixture->widget<QGroupBox>("groupBox_3")->isEnabled());
        QVERIFY(!box("dBox_reclen")->isEnabled());
        QVERIFY(!button("pBStartManual")->isHidden());

        window.offlineMode = true;
        window.globalStartMode = QStringLiteral("SW_CHAIN_1ST_TRIGGER");
        panel.updateDeviceList(1, QStringLiteral("b1"));
        panel.updateDeviceList(1, QStringLiteral("b2"));
        panel.selectDevice(QStringLiteral("b2"));
        QVERIFY(!button("pbStartAcq")->isEnabled());
        QVERIFY(!button("pBStartManual")->isEnabled());
        panel.selectDevice(QStringLiteral("ALL"));
        QVERIFY(button("pbStartAcq")->isEnabled());
        QVERIFY(button("pBStartManual")->isEnabled());
        QVERIFY(!fixture->widget<QComboBox>("cbDev")->isEnabled());  // locked to "ALL" for the replay

        panel.setOfflineMode(false);
        QVERIFY(fixture->widget<QGroupBox>("groupBox_3")->isEnabled());
        QVERIFY(button("pBStartManual")->isHidden());
    }

    // A name of about 20 characters widens the selector and shows whole; a longer one leaves it at
    // that width, cut short in the box, whole in its tool tip and in the list, which opens wide
    // enough for it. Without it, the selector narrows again.
    void longNamesAreCutShortInTheSelector()
    {
        // The window is made again after the font object exists, so that it is built while that
        // object is alive.
        const layouttest::DesktopFont font;
        fixture.reset();
        fixture = std::make_unique<ControlWindow>();
        auto* selector = fixture->widget<VEXAElidingComboBox>("cbDev");
        const QString medium = QStringLiteral("bench-board-A-1234");
        QVERIFY(fixture->connect(kEthernet, QStringLiteral("sim-g325"), medium));
        // This minimum is the width the 18-character name brought to the selector. It is the
        // reference for the checks that follow.
        const int mediumWidth = selector->minimumWidth();
        selector->resize(mediumWidth, selector->height());
        QCOMPARE(selector->shownText(), medium);
        QCOMPARE(toolTipOf(selector), medium);

        const QString longest = longestName('e');  // its list fits the test platform's 800 px screen
        QVERIFY(fixture->connect(kEthernet, QStringLiteral("sim-g310"), longest));
        fixture->panel().selectDevice(longest);
        // The longest name may widen the selector no further than a width below the name's full
        // advance. At that width the box shows the name cut short, ending in U+2026.
        const int limit = selector->minimumWidth();
        QVERIFY(limit >= mediumWidth);
        QVERIFY(limit < selector->fontMetrics().horizontalAdvance(longest));
        selector->resize(limit, selector->height());
        QVERIFY(selector->shownText().endsWith(QChar(0x2026)));
        QVERIFY(selector->shownText().size() < longest.size());
        QCOMPARE(toolTipOf(selector), longest);
        // The list entry itself keeps the whole name in its tool-tip role.
        const int index = selector->findText(longest);
        QCOMPARE(selector->itemData(index, Qt::ToolTipRole).toString(), longest);

        // The window is shown and exposed so that the popup opens with real geometry and its list
        // width can be measured.
        fixture->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture->window.get()));
        selector->showPopup();
        QAbstractItemView* list = selector->view();
        QVERIFY(list->width() >= list->fontMetrics().horizontalAdvance(longest));
        selector->hidePopup();

        // Flag 0 removes the longest name, and the selector's minimum returns to the medium name's
        // width.
        fixture->panel().updateDeviceList(0, longest);
        QCOMPARE(selector->minimumWidth(), mediumWidth);
    }

    // In a 1280 px window, with the desktop's font: no scrolling, every widget inside the strip,
    // every text whole, online with either generation's units (the first generation brings samples
    // and ADC counts), in replay (with "Start Manual") and beside an open Device Manager.
    void panelFitsTheWindowWidth_data()
    {
        // Each token is one step: "G325" and "XX320" connect a board of that generation under that
        // name. "long ..." connects one under a 64-character name. "Device Manager" opens its
        // dock, and "replay" loads a recorded file.
        QTest::addColumn<QStringList>("boards");
        QTest::newRow("second generation") << QStringList{"G325"};
        QTest::newRow("first generation") << QStringList{"XX320"};
        QTest::newRow("both generations") << QStringList{"G325", "XX320"};
        QTest::newRow("replay") << QStringList{"replay"};
        QTest::newRow("Device Manager open") << QStringList{"G325", "XX320", "Device Manager"};
        QTest::newRow("names of the longest kind") << QStringList{"long G325", "long XX320", "Device Manager"};
    }

    void panelFitsTheWindowWidth()
    {
        QFETCH(QStringList, boards);
        const layouttest::DesktopFont font;
        fixture.reset();
        fixture = std::make_unique<ControlWindow>();
        Ostrel2& window = *fixture->window;
        QTemporaryDir folder;
        for (const QString& board : boards) {
            if (board == QLatin1String("G325")) {
                QVERIFY(fixture->connect(kEthernet, QStringLiteral("sim-g325"), board));
            } else if (board == QLatin1String("XX320")) {
                QVERIFY(fixture->connect(kKel1Usb, QStringLiteral("fit/usb?link_num=0"), board));
            } else if (board.startsWith(QLatin1String("long "))) {
                // A long first-generation name is made of 'M', a long second-generation one of
                // 'W'.
                const bool first = board.endsWith(QLatin1String("XX320"));
                QVERIFY(fixture->connect(first ? kKel1Usb : kEthernet,
                                         first ? QStringLiteral("fit/usb?link_num=0") : QStringLiteral("sim-g325"),
                                         longestName(first ? 'M' : 'W')));
            } else if (board == QLatin1String("Device Manager")) {
                window.deviceManagerDock->show();
            } else {
                // A recording is written to a temporary file and loaded as raw files; replay must
                // bring the Start Manual button.
                const QString path = folder.filePath(QStringLiteral("run.obin"));
                const replaytest::Recording recording =
                    replaytest::record(replaytest::Generation::Second, "G320", 320, 4, 0xF, 64, 14, 20, false, 100000);
                QVERIFY(replaytest::writeFile(path, replaytest::headerFor(320, 4, 14).toBytes() + recording.stream));
                window.loadRawFiles({path});
                QVERIFY(!button("pBStartManual")->isHidden());
            }
        }
        // The window is fixed at 1280 by 800. Waiting 50 ms lets pending events run before any
        // geometry is measured.
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        auto* strip = fixture->widget<QScrollArea>("scrollArea");
        // Nothing may need horizontal scrolling.
        QVERIFY(!strip->horizontalScrollBar()->isVisible());
        const QRect shown = strip->viewport()->rect();
        // Every descendant visible in the scrolled content is checked. Qt's own children, whose
        // names start with "qt_", are skipped.
        for (QWidget* widget : strip->widget()->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(strip->widget()) || widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // The widget's rectangle is mapped into viewport coordinates, so it must lie wholly
            // inside the visible strip.
            const QRect place(widget->mapTo(strip->viewport(), QPoint()), widget->size());
            QVERIFY2(shown.contains(place), qPrintable(widget->objectName()));
            // Eliding selectors may cut their text. For them the tool tip must hold the whole
            // current text, and the shortened text must fit the room the box has for text. Every
            // other widget must show its text whole.
            if (auto* selector = qobject_cast<VEXAElidingComboBox*>(widget)) {
                QCOMPARE(toolTipOf(selector), selector->currentText());
                QVERIFY(selector->fontMetrics().horizontalAdvance(selector->shownText()) <= layouttest::textRoom(selector));
                continue;
            }
            QVERIFY2(layouttest::showsWholeText(widget),
                     qPrintable(widget->objectName() + QStringLiteral(": ") + layouttest::textOf(widget)));
        }
    }
};

OSTREL2_TEST_CLASS(ControlPanelTest)

#include "ControlPanelTest.moc"
