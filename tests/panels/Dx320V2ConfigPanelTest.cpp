// The second-generation board dialog on simulated boards connected to a main window: the features of
// each model and firmware, the form, the units of the time and threshold boxes, the mode readers,
// the handlers as the board's call record shows them, and boards that fail while the dialog opens.
#include "MessageBoxAnswer.h"
#include "PanelFixture.h"
#include "TestRunner.h"

#include "config/ConfigurationFormat.h"
#include "device/DeviceParameter.h"
#include "device/VEXADevice.h"
#include "panels/DACOUTDialog.h"
#include "panels/Dx320V2ConfigPanel.h"
#include "setup/chmaskDialog.h"
#include "ui_Dx320V2ConfigPanel.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace paneltest;

namespace {

// Address under which the simulator defines the board; the call record, the failure injection and
// the call-record clearing all use this same string. openDevice is given "kel2-panel", so the two
// must keep matching.
const QString kUrl = QStringLiteral("kel2://kel2-panel");
// Name the board is opened under. It is also the key for the configuration groups and for
// getChannelAdcToVolts, so every stored-value check depends on it.
const QString kName = QStringLiteral("b2");

template<class Widget>
Widget* field(QWidget& panel, const char* name)
{
    // qFatal ends the whole run when a form widget is renamed or missing. The checks below then
    // never dereference a null pointer.
    auto* found = panel.findChild<Widget*>(QLatin1String(name));
    if (found == nullptr)
        qFatal("no widget %s", name);
    return found;
}

// An item click as the list sends it: the check state toggles, then the click is told.
void clickItem(QListWidget* list, const QString& text)
{
    // value(0) gives nullptr when no item has exactly this text, and QVERIFY2 then reports the
    // text that was looked for.
    QListWidgetItem* item = list->findItems(text, Qt::MatchExactly).value(0);
    QVERIFY2(item != nullptr, qPrintable(text));
    // The state is flipped before the signal is emitted, so the handler reads the new state.
    // Clicking the same item twice therefore checks it and then unchecks it again.
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    emit list->itemClicked(item);
}

// Accepts the next channel-mask dialog with the given channels chosen.
void answerMaskDialog(const QList<int>& channels)
{
    // A zero-delay shot runs only once the event loop turns. Here that is inside the modal loop
    // started by the following button click. If no chmaskDialog is active yet, the helper
    // schedules itself again and keeps polling until one appears.
    QTimer::singleShot(0, [channels] {
        auto* dialog = qobject_cast<chmaskDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            answerMaskDialog(channels);
            return;
        }
        // Only buttons whose text parses as an integer count as channel buttons, so OK and the
        // other buttons are skipped. A button is clicked only when its checked state differs from
        // the wish. For {0, 4}, buttons "0" and "4" end checked and all others unchecked, whatever
        // their state was before.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            bool isChannel = false;
            const int channel = button->text().toInt(&isChannel);
            if (isChannel && button->isChecked() != channels.contains(channel))
                button->click();
        }
        // Accepting closes the modal loop, so the click that opened the dialog returns to the
        // test.
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
    });
}

// The values the board's configuration keeps, board-wide and per channel.
QString storedValue(Ostrel2& window, const QString& path)
{
    // Reads the value the window recorded for this board in its board-wide group. Tests compare it
    // with what a handler wrote to find the spelling and units that were kept.
    return window.readConfigValue(ConfigurationFormat::globalGroup(kName), path);
}

QString storedChannelValue(Ostrel2& window, int channel, const QString& path)
{
    // Same as storedValue, but for the group of one channel of the board.
    return window.readConfigValue(ConfigurationFormat::channelGroup(kName, channel), path);
}

// Runs work once on the next modal dialog of the kind, as soon as it is running.
template<class Dialog>
void whenModal(const std::function<void(Dialog*)>& work)
{
    // A heap timer polls every 50 ms until a visible modal of the wanted kind is active. It is
    // stopped before work runs because work may start nested event loops (qWait, another modal
    // dialog), where the timer would otherwise fire again and run work twice. work is captured by
    // copy, so it outlives the caller's reference.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, work] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // The wait goes on until the dialog is shown, so grabs and clicks in work act on a
        // displayed dialog.
        if (dialog == nullptr || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        work(dialog);
    });
    poll->start(50);
}

} // namespace

// Each test gets a fresh main window and an empty simulator registry from init and cleanup. Boards
// never carry over from one test to the next.
class Dx320V2ConfigPanelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Ostrel2> window;
    // The device that connectBoard opened last, taken from window->devices. It is set back to null
    // in cleanup when the window is destroyed.
    VEXADevice* board = nullptr;

    // A board of the settings connected as "b2"; its values set before the dialog reads them.
    void connectBoard(const QString& settings, const QList<QPair<QString, QString>>& values = {})
    {
        // Defines the simulated board with the settings string, then opens it through the window.
        // openFirmwareNote exists only for the duration of the openDevice call. A return of -1
        // means the open failed.
        QCOMPARE(nodraSimDefineBoard(kUrl.toLocal8Bit().constData(), settings.toLocal8Bit().constData()), NODRA_OK);
        const MessageBoxAnswer openFirmwareNote;
        QVERIFY(window->openDevice(0, QStringLiteral("kel2-panel"), kName, false) != -1);
        QVERIFY(!window->devices.isEmpty());
        // openDevice appends, so the last device in the list is the board just opened.
        board = window->devices.last();
        // These values go straight to the simulated board before any dialog exists, so the dialog
        // reads them as the board's initial state. openPanel clears the call record later, so
        // these writes never appear in writes().
        for (const auto& value : values)
            QCOMPARE(nodraSetValue(board->handle, value.first.toLocal8Bit().constData(),
                                   value.second.toLocal8Bit().constData()),
                     NODRA_OK);
    }

    // The log is cleared before the dialog is built, so log checks see the dialog's own messages.
    // The call record is cleared after construction, so writes() holds only what handlers wrote
    // after the test changed a widget, and nothing from opening. waitBoxGoesOnceRead is the one
    // test that builds the dialog with the last argument true.
    std::unique_ptr<Dx320V2ConfigPanel> openPanel()
    {
        clearLog(*window);
        auto panel = std::make_unique<Dx320V2ConfigPanel>(window.get(), board, kName, false);
        nodraSimClearCallRecord(kUrl.toLocal8Bit().constData());
        return panel;
    }

    // Keeps only the "SET " lines of the call record, in order, with the four-character prefix
    // removed. For example, "SET /par/X 4" becomes "/par/X 4".
    static QStringList writes()
    {
        QStringList found;
        for (const QString& line : simCallRecord(kUrl)) {
            if (line.startsWith(QStringLiteral("SET ")))
                found << line.mid(4);
        }
        return found;
    }

    // From now on the simulator answers the chosen kind of operation on path with
    // NODRA_COMMUNICATION_ERROR. That code is what refusedTriggerSourceWritesNothingMore expects
    // to find in the log.
    static void failBoardPath(const QString& path, int operations)
    {
        nodraSimFailPath(kUrl.toLocal8Bit().constData(), path.toLocal8Bit().constData(), operations,
                         NODRA_COMMUNICATION_ERROR);
    }

private slots:
    // Runs once before all tests, so every window created later uses the temporary home.
    void initTestCase() { testsupport::useTemporaryHome(); }

    // Each test starts with no defined boards and a new window.
    void init()
    {
        nodraSimResetRegistry();
        window = std::make_unique<Ostrel2>();
        // Set to zero before any board is opened.
        window->resetSettleMs = 0;
        // xUnit 0 shows times in µs and yUnit 0 shows thresholds in mV. Tests that need samples or
        // counts set 1 before connecting.
        window->xUnit = 0;
        window->yUnit = 0;
    }

    // The window is destroyed before the registry is reset, and board is cleared because it
    // pointed into that window's devices.
    void cleanup()
    {
        window.reset();
        board = nullptr;
        nodraSimResetRegistry();
    }

    // ---- Model and firmware ----

    void modelFeatures_data()
    {
        // Each row gives the settings string, the expected visibility of the gain, decimation and
        // wave controls, the number of board paths, and the exact channel and amplifier-group
        // paths.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("gain");
        QTest::addColumn<bool>("decimation");
        QTest::addColumn<bool>("wave");
        QTest::addColumn<int>("boardPaths");
        QTest::addColumn<QStringList>("channelPaths");
        QTest::addColumn<QStringList>("groupPaths");
        // %1 stands for the channel number. The dialog's channelPaths must match this list in this
        // exact order.
        const QStringList common{"/ch/%1/par/ChEnable", "/ch/%1/par/SelfTriggerEdge", "/ch/%1/par/DCOffset",
                                 "/ch/%1/par/TriggerThr", "/ch/%1/par/SamplesOverThreshold"};
        const QStringList withGain = common + QStringList{"/ch/%1/par/ChGain"};
        const QStringList vga{"/vga/%1/par/VgaGain"};
        // The boardPaths counts differ by exactly the features in the row. G320 open (17) has one
        // more than G320 closed (16), which is SelectWave. G310 open (16) has one less than G320
        // open, which is DecimationFactor. "scope OPEN" shows that open firmware is recognised
        // whatever its case.
        QTest::newRow("G320 open") << "Family=G320;Channels=8;FwType=Scope Open" << false << true << true << 17
                                   << common << QStringList();
        QTest::newRow("G320 closed") << "Family=G320;Channels=8;FwType=Scope" << false << true << false << 16
                                     << common << QStringList();
        QTest::newRow("G310 open, other case") << "Family=G310;FwType=scope OPEN" << true << false << true << 16
                                               << withGain << QStringList();
        QTest::newRow("G310 closed") << "Family=G310;FwType=Scope" << true << false << false << 15 << withGain
                                     << QStringList();
        QTest::newRow("G325") << "Family=G325;Channels=16;Vgas=4;FwType=Scope" << true << true << false << 16
                              << common << vga;
        QTest::newRow("G331 open") << "Family=G331;FwType=Scope OPEN" << true << false << true << 16 << withGain
                                   << QStringList();
    }

    // Uses a feature row to check the shown controls, the path lists and a clean log for that
    // model and firmware.
    void modelFeatures()
    {
        QFETCH(QString, settings);
        QFETCH(bool, gain);
        QFETCH(bool, decimation);
        QFETCH(bool, wave);
        QFETCH(int, boardPaths);
        QFETCH(QStringList, channelPaths);
        QFETCH(QStringList, groupPaths);
        connectBoard(settings);
        auto panel = openPanel();
        // The dialog is never shown, so isVisible would be false for every widget. !isHidden tests
        // only whether the dialog hid the control itself.
        QCOMPARE(!field<QDoubleSpinBox>(*panel, "dBox_gain")->isHidden(), gain);
        QCOMPARE(!field<QLabel>(*panel, "label_17")->isHidden(), gain);
        for (const char* name : {"label", "cBox_decim", "label_freq_decimation"})
            QCOMPARE(!field<QWidget>(*panel, name)->isHidden(), decimation);
        QCOMPARE(!field<QComboBox>(*panel, "cBox_sel_wave")->isHidden(), wave);
        QCOMPARE(field<QComboBox>(*panel, "cBox_sel_wave")->isEnabled(), wave);
        QCOMPARE(!field<QLabel>(*panel, "label_10")->isHidden(), wave);
        QCOMPARE(panel->boardPaths.size(), boardPaths);
        QCOMPARE(panel->boardPaths.contains(QStringLiteral("/par/DecimationFactor")), decimation);
        QCOMPARE(panel->boardPaths.contains(QStringLiteral("/par/SelectWave")), wave);
        QCOMPARE(panel->channelPaths, channelPaths);
        QCOMPARE(panel->groupPaths, groupPaths);
        QVERIFY2(!logText(*window).contains(QStringLiteral("FAILED")), qPrintable(logText(*window)));
        // With the simulator's default values, neither mask button is enabled when the dialog
        // opens.
        QCOMPARE(field<QPushButton>(*panel, "pB_trg_mask")->isEnabled(), false);
        QCOMPARE(field<QPushButton>(*panel, "pB_trgout_mask")->isEnabled(), false);
        // "G32" matches G320 and G325. The label then shows 125 MHz.
        if (decimation)
            QCOMPARE(field<QLabel>(*panel, "label_freq_decimation")->text(), QStringLiteral("[Frequency = %1 MHz]")
                         .arg(settings.contains(QLatin1String("G32")) ? 125 : 0));
    }

    // 64 channels over 4 amplifiers give the group size 16. Button 15 is the last channel of group
    // 0 and button 16 the first of group 1. The gain box must then show group 1's value, 0, not
    // the 12 just written to /vga/0.
    void g325ChannelsShareTheirAmplifier()
    {
        connectBoard(QStringLiteral("Family=G325;Channels=64;Vgas=4;FwType=Scope"));
        auto panel = openPanel();
        QCOMPARE(panel->groupSizes, QVector<int>{16});
        auto* gain = field<QDoubleSpinBox>(*panel, "dBox_gain");
        panel->findChildren<VEXAPushButton*>().value(15)->click();
        QCOMPARE(panel->currentGroups, QVector<int>{0});
        gain->setValue(12);
        QCOMPARE(writes(), QStringList{"/vga/0/par/VgaGain 12"});
        panel->findChildren<VEXAPushButton*>().value(16)->click();
        QCOMPARE(panel->currentGroups, QVector<int>{1});
        QCOMPARE(gain->value(), 0.0);
    }

    // Channel buttons fill lay_0 to lay_3 with up to 16 each. For example, 20 channels give one
    // full row of 16 and a second row of 4.
    void channelButtonRows_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("8") << "Family=G320;Channels=8" << QList<int>{8, 0, 0, 0};
        QTest::newRow("20: a partial second row") << "Family=G325;Channels=20;Vgas=4" << QList<int>{16, 4, 0, 0};
        QTest::newRow("32") << "Family=G320;Channels=32" << QList<int>{16, 16, 0, 0};
        QTest::newRow("64") << "Family=G320;Channels=64" << QList<int>{16, 16, 16, 16};
    }

    // Counts each row's layout items, then checks that the buttons run in channel order up to "CH
    // n-1" and that channel 0 starts selected.
    void channelButtonRows()
    {
        QFETCH(QString, settings);
        QFETCH(QList<int>, rows);
        connectBoard(settings);
        auto panel = openPanel();
        QList<int> counts;
        for (const char* name : {"lay_0", "lay_1", "lay_2", "lay_3"})
            counts << panel->findChild<QHBoxLayout*>(QLatin1String(name))->count();
        QCOMPARE(counts, rows);
        const auto buttons = panel->findChildren<VEXAPushButton*>();
        QCOMPARE(buttons.last()->text(), QStringLiteral("CH %1").arg(buttons.size() - 1));
        QVERIFY(buttons.first()->isChecked());
    }

    // ---- The form ----

    void formObjects_data()
    {
        // "items", "tabTitle", "bold" and "count" are not Qt properties. formObjects computes them
        // itself, and every other name is read with QObject::property.
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        const QString bold = QStringLiteral("font-weight: bold; color: black");
        const QString grey = QStringLiteral("background-color:rgb(241, 241, 241)");
        // Row names are "<object> <property>", so a failing row names what it checked.
        const auto row = [](const char* object, const char* kind, const char* property, const QVariant& value) {
            QTest::addRow("%s %s", object, property) << object << kind << property << value;
        };
        row("Dx320V2ConfigPanel", "QDialog", "windowTitle", "Device Configuration");
        row("groupBox", "QGroupBox", "title", "Board settings");
        row("groupBox", "QGroupBox", "bold", true);
        row("tabWidget", "QTabWidget", "currentIndex", 0);
        row("tab_main", "QWidget", "tabTitle", "Main settings");
        row("tab_advanced", "QWidget", "tabTitle", "Advanced");
        row("groupBox_4", "QGroupBox", "title", "");
        row("groupBox_6", "QGroupBox", "title", "TRGOUT");
        row("cBox_trgout1", "QComboBox", "items", "DISABLED|TRGIN|SIN|SELF TRIGGER|GPIO|RUN|REFCLK");
        row("cBox_trgout1", "QComboBox", "styleSheet", bold);
        row("cBox_trgout1", "QComboBox", "minimumWidth", 130);
        row("label_11", "QLabel", "text", " Mask (hex)");
        for (const char* edit : {"lineEdit_trgout_mask", "lineEdit_trig_mask"}) {
            row(edit, "QLineEdit", "enabled", false);
            row(edit, "QLineEdit", "readOnly", true);
            row(edit, "QLineEdit", "alignment", int(Qt::AlignCenter));
            row(edit, "QLineEdit", "minimumWidth", 100);
        }
        for (const char* button : {"pB_trgout_mask", "pB_trg_mask"}) {
            row(button, "QPushButton", "text", "Edit");
            row(button, "QPushButton", "focusPolicy", int(Qt::NoFocus));
        }
        row("groupBox_8", "QGroupBox", "title", "GPIO-OUT");
        row("cBox_gpio1", "QComboBox", "items", "DISABLED|TRGIN|SIN|SELF TRIGGER|BUSY|RUN");
        row("cBox_gpio1", "QComboBox", "styleSheet", bold);
        row("cBox_gpio1", "QComboBox", "minimumWidth", 130);
        row("label", "QLabel", "text", "Decimation Factor");
        // An empty "items" value means the form ships the combo empty. The dialog fills it from
        // the board at run time.
        row("cBox_decim", "QComboBox", "items", "");
        row("cBox_decim", "QComboBox", "bold", false);
        row("label_freq_decimation", "QLabel", "text", "");
        row("groupBox_7", "QGroupBox", "title", "VETO");
        row("cBox_veto1", "QComboBox", "items", "DISABLED|SIN|GPIO|LVDS");
        row("cBox_veto1", "QComboBox", "styleSheet", bold);
        row("cBox_veto1", "QComboBox", "minimumWidth", 130);
        row("label_8", "QLabel", "text", "Polarity");
        row("cBox_VETOPol", "QComboBox", "items", "");
        row("label_veto_width", "QLabel", "text", "Width");
        row("label_reclen", "QLabel", "text", "Record Length");
        row("label_pretrg", "QLabel", "text", "Pre Trigger");
        for (const char* box : {"dBox_VETO_width", "dBox_reclen", "dBox_pretrg", "dSBox_bsl_level", "dBox_thr", "dBox_gain"})
            row(box, "QDoubleSpinBox", "keyboardTracking", false);
        for (const char* label : {"label_veto_width_unit", "label_reclen_unit", "label_pretrig_unit", "label_thr_unit"})
            row(label, "QLabel", "text", "");
        row("groupBox_5", "QGroupBox", "title", "Trigger Source");
        row("cBox_trg_mode", "QComboBox", "items",
            "SW_TRIGGER_ONLY|SELF_TRIGGER|EXTERNAL_TRGIN|EXTERNAL_GPIO|INTERNAL_PULSER");
        row("cBox_trg_mode", "QComboBox", "styleSheet", bold);
        row("cBox_trg_mode", "QComboBox", "minimumWidth", 130);
        row("label_9", "QLabel", "text", " Mask (hex)");
        row("label_15", "QLabel", "text", "Trigger Sources");
        row("label_6", "QLabel", "text", "VETO Source");
        row("label_14", "QLabel", "text", "Timestamp Reset Sources");
        row("label_13", "QLabel", "text", "Start Sources");
        for (const char* list : {"lWidget_Trg_Src", "lWidget_VETOSrc", "lWidget_TReset_Src", "lWidget_StartSrc"})
            row(list, "QListWidget", "styleSheet", grey);
        row("lWidget_StartSrc", "QListWidget", "selectionMode", int(QAbstractItemView::NoSelection));
        row("gBox_TRGOUT", "QGroupBox", "title", "TRGOUT");
        row("label_2", "QLabel", "text", "Out Signal");
        row("cBox_TRGOUT", "QComboBox", "items", "");
        row("gBox_GPIO", "QGroupBox", "title", "GPIO");
        row("label_12", "QLabel", "text", "GPIO Mode");
        row("cBox_GPIO", "QComboBox", "items", "");
        row("gBox_CLOCK", "QGroupBox", "title", "CLOCK");
        row("label_3", "QLabel", "text", "Clock Source");
        row("cBox_clk_source", "QComboBox", "items", "");
        row("gBox_clock_out", "QGroupBox", "title", "Clock OUT FP");
        row("gBox_clock_out", "QGroupBox", "checkable", true);
        row("gBox_clock_out", "QGroupBox", "checked", false);
        row("label_7", "QLabel", "text", "Volatile Delay (ps)");
        row("sBox_v_clk_delay", "QSpinBox", "keyboardTracking", false);
        row("pushButton_permanent_clock", "QPushButton", "text", "set as permanent");
        row("pushButton_permanent_clock", "QPushButton", "focusPolicy", int(Qt::NoFocus));
        row("pBDACOUT", "QPushButton", "text", "    Set DAC OUT    ");
        row("pBDACOUT", "QPushButton", "focusPolicy", int(Qt::NoFocus));
        row("label_10", "QLabel", "text", "Wave Source");
        row("cBox_sel_wave", "QComboBox", "items", "");
        row("groupBox_3", "QGroupBox", "title", "Channels settings");
        row("pbMulti", "QPushButton", "text", "Multi Sel.");
        row("pbMulti", "QPushButton", "checkable", true);
        row("pbMulti", "QPushButton", "focusPolicy", int(Qt::NoFocus));
        row("pbAll", "QPushButton", "text", "ALL");
        row("pbAll", "QPushButton", "focusPolicy", int(Qt::NoFocus));
        row("groupBox_2", "QGroupBox", "title", "");
        row("label_19", "QLabel", "text", "Enable");
        row("cBox_enable", "QComboBox", "items", "");
        row("label_16", "QLabel", "text", "Baseline Level (%)");
        row("label_4", "QLabel", "text", "Trigger Polarity");
        row("cBox_polarity", "QComboBox", "items", "");
        row("label_thr", "QLabel", "text", "Trigger Threshold");
        row("label_17", "QLabel", "text", "Gain (dB)");
        row("dBox_gain", "QDoubleSpinBox", "maximum", 40.0);
        row("cBox_hfreq", "QCheckBox", "text", "high frequency reject");
        for (const char* layout : {"lay_0", "lay_1", "lay_2", "lay_3"})
            row(layout, "QHBoxLayout", "count", 0);
    }

    // The form as designed, before any board fills it.
    void formObjects()
    {
        QFETCH(QString, object);
        QFETCH(QString, kind);
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QDialog dialog;
        Ui::Dx320V2ConfigPanel form;
        form.setupUi(&dialog);
        // findChild searches only children, so the dialog's own object name has to be matched here
        // directly.
        QObject* found = object == dialog.objectName() ? &dialog : dialog.findChild<QObject*>(object);
        QVERIFY2(found != nullptr, qPrintable(object));
        // On a type mismatch, the failure message prints the actual class.
        QVERIFY2(found->inherits(kind.toLatin1().constData()), found->metaObject()->className());
        QVariant actual;
        if (property == QLatin1String("items")) {
            auto* combo = qobject_cast<QComboBox*>(found);
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            actual = items.join(QLatin1Char('|'));
        } else if (property == QLatin1String("tabTitle")) {
            // A page's title belongs to the tab widget, not to the page, so it is looked up by the
            // page's index.
            actual = form.tabWidget->tabText(form.tabWidget->indexOf(qobject_cast<QWidget*>(found)));
        } else if (property == QLatin1String("bold")) {
            actual = qobject_cast<QWidget*>(found)->font().bold();
        } else if (property == QLatin1String("count")) {
            actual = qobject_cast<QLayout*>(found)->count();
        } else {
            actual = found->property(property.toLatin1().constData());
        }
        // The expected value's type picks the comparison. A const char* expectation becomes a
        // string QVariant and is compared as text in the last branch.
        if (value.type() == QVariant::Int)
            QCOMPARE(actual.toInt(), value.toInt());
        else if (value.type() == QVariant::Bool)
            QCOMPARE(actual.toBool(), value.toBool());
        else if (value.type() == QVariant::Double)
            QCOMPARE(actual.toDouble(), value.toDouble());
        else
            QCOMPARE(actual.toString(), value.toString());
    }

    // ---- Units ----

    void recordLengthWithoutThePad_data()
    {
        QTest::addColumn<int>("timeUnit");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("unit");
        // 1000 samples minus the pad of 8 give 992 samples. At 2 ns each, that is 1984 ns, shown
        // as 1.984 µs.
        QTest::newRow("samples") << 1 << 992.0 << "[samples]";
        QTest::newRow("us at 2 ns") << 0 << 1.984 << QStringLiteral("[") + QChar(0x03BC) + QStringLiteral("s]");
    }

    void recordLengthWithoutThePad()
    {
        QFETCH(int, timeUnit);
        QFETCH(double, shown);
        QFETCH(QString, unit);
        window->xUnit = timeUnit;
        connectBoard(QStringLiteral("Family=G310;FwType=Scope"), {{"/par/RecordLengthS", "1000"}});
        board->recordLengthPad = 8;
        // The pad is set on the device before the dialog reads the record length, so the shown
        // value already excludes it.
        auto panel = openPanel();
        QCOMPARE(field<QDoubleSpinBox>(*panel, "dBox_reclen")->value(), shown);
        for (const char* label : {"label_reclen_unit", "label_pretrig_unit", "label_veto_width_unit"})
            QCOMPARE(field<QLabel>(*panel, label)->text(), unit);
        // The configuration keeps the length in ns without the pad, and the log names it so.
        field<QDoubleSpinBox>(*panel, "dBox_reclen")->setValue(shown);
        // Cleared here so the log check below sees only the second setValue.
        clearLog(*window);
        // 2040 samples, or 4.08 µs = 4080 ns / 2 ns = 2040 samples, plus the pad of 8 make the
        // 2048 written to the board. The configuration keeps 4080 ns, the length without the pad.
        field<QDoubleSpinBox>(*panel, "dBox_reclen")->setValue(timeUnit == 1 ? 2040 : 4.08);
        QCOMPARE(writes(), QStringList{"/par/RecordLengthS 2048"});
        QVERIFY2(logText(*window).contains(QStringLiteral("SET: /par/RecordLengthT to 4080 ns [SUCCESS]")),
                 qPrintable(logText(*window)));
        QCOMPARE(storedValue(*window, QStringLiteral("/par/RecordLengthT")), QStringLiteral("4080"));
    }

    // The G320 samples at 125 MHz, which is 8 ns per sample. So 1000 samples show as 8 µs and 100
    // as 0.8 µs. A decimation factor of 4 makes 32 ns per sample: 32 µs, 3.2 µs and 125 / 4 =
    // 31.25 MHz. Only DecimationFactor is written, so the sample counts on the board stay the same
    // and only the shown times stretch.
    void decimationStretchesTheWindowInMicroseconds()
    {
        connectBoard(QStringLiteral("Family=G320;Channels=8;FwType=Scope"),
                     {{"/par/RecordLengthS", "1000"}, {"/par/PreTriggerS", "100"}});
        board->recordLengthPad = 0;
        auto panel = openPanel();
        auto* recordLength = field<QDoubleSpinBox>(*panel, "dBox_reclen");
        auto* preTrigger = field<QDoubleSpinBox>(*panel, "dBox_pretrg");
        QCOMPARE(recordLength->value(), 8.0);
        QCOMPARE(preTrigger->value(), 0.8);
        QCOMPARE(field<QLabel>(*panel, "label_freq_decimation")->text(), QStringLiteral("[Frequency = 125 MHz]"));
        field<QComboBox>(*panel, "cBox_decim")->setCurrentText(QStringLiteral("4"));
        QCOMPARE(writes(), QStringList{"/par/DecimationFactor 4"});
        QCOMPARE(recordLength->value(), 32.0);
        QCOMPARE(preTrigger->value(), 3.2);
        QCOMPARE(field<QLabel>(*panel, "label_freq_decimation")->text(), QStringLiteral("[Frequency = 31.25 MHz]"));
    }

    // In sample units, decimation changes nothing shown, because the count of samples is the same.
    void decimationLeavesSamplesAlone()
    {
        window->xUnit = 1;
        connectBoard(QStringLiteral("Family=G320;Channels=8;FwType=Scope"), {{"/par/PreTriggerS", "100"}});
        auto panel = openPanel();
        field<QComboBox>(*panel, "cBox_decim")->setCurrentText(QStringLiteral("4"));
        QCOMPARE(field<QDoubleSpinBox>(*panel, "dBox_pretrg")->value(), 100.0);
    }

    // TriggerThr is held in ADC counts and shown as counts × volts-per-count × 1000 mV. A gain
    // change writes only ChGain. The shown mV is recomputed with the new scale, while the stored
    // entry keeps "1000" counts.
    void gainChangeKeepsTheThresholdCounts()
    {
        connectBoard(QStringLiteral("Family=G310;FwType=Scope"), {{"/ch/0/par/TriggerThr", "1000"}});
        auto panel = openPanel();
        auto* threshold = field<QDoubleSpinBox>(*panel, "dBox_thr");
        QCOMPARE(field<QLabel>(*panel, "label_thr_unit")->text(), QStringLiteral("[mV]"));
        const double before = threshold->value();
        // Compared within 1e-3 because the shown value is a scaled double.
        QVERIFY(qAbs(before - 1000 * window->getChannelAdcToVolts(kName, 0) * 1000) < 1e-3);
        field<QDoubleSpinBox>(*panel, "dBox_gain")->setValue(20);
        QCOMPARE(writes(), QStringList{"/ch/0/par/ChGain 20"});
        const double voltsPerCount = window->getChannelAdcToVolts(kName, 0);
        QVERIFY(qAbs(threshold->value() - 1000 * voltsPerCount * 1000) < 1e-3);
        QVERIFY(threshold->value() != before);
        // channelWidgets gives the index of the threshold box, and channelEntry returns that
        // parameter's entry for channel 0.
        QCOMPARE(panel->channelEntry(panel->channelWidgets.indexOf(threshold), 0)->valueText, QStringLiteral("1000"));
    }

    // yUnit 1 shows the raw counts, labelled "[samples]".
    void countsModeLabelsTheThreshold()
    {
        window->yUnit = 1;
        connectBoard(QStringLiteral("Family=G310;FwType=Scope"), {{"/ch/0/par/TriggerThr", "1000"}});
        auto panel = openPanel();
        QCOMPARE(field<QLabel>(*panel, "label_thr_unit")->text(), QStringLiteral("[samples]"));
        QCOMPARE(field<QDoubleSpinBox>(*panel, "dBox_thr")->value(), 1000.0);
    }

    // A threshold written to several channels in mV converts with each channel's own gain, to the
    // nearest whole count.
    void multiSelectionThresholdUsesEachChannelsGain()
    {
        connectBoard(QStringLiteral("Family=G310;FwType=Scope"), {{"/ch/1/par/ChGain", "20"}});
        auto panel = openPanel();
        // Multi selection keeps channel 0, which was selected at open, and adds channel 1.
        field<QPushButton>(*panel, "pbMulti")->click();
        panel->findChildren<VEXAPushButton*>().value(1)->click();
        const double millivolts = 10;
        field<QDoubleSpinBox>(*panel, "dBox_thr")->setValue(millivolts);
        const QStringList written = writes();
        QCOMPARE(written.size(), 2);
        for (int c : {0, 1}) {
            const QString head = QStringLiteral("/ch/%1/par/TriggerThr ").arg(c);
            QVERIFY2(written[c].startsWith(head), qPrintable(written[c]));
            // The counts for each channel are the mV divided by its own mV per count, rounded half
            // up through floor(x + 0.5) to a whole number.
            const double counts = millivolts / (window->getChannelAdcToVolts(kName, c) * 1000);
            QCOMPARE(written[c].mid(head.size()), QString::number(std::floor(counts + 0.5), 'f', 0));
        }
        // 21 is the length of "/ch/0/par/TriggerThr ". With its higher gain, channel 1 needs more
        // than twice the counts of channel 0 for the same 10 mV.
        QVERIFY2(written[1].mid(21).toDouble() > 2 * written[0].mid(21).toDouble(), qPrintable(written.join(", ")));
    }

    // ---- Readers ----

    void triggerSourceReader_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("maskButton");
        QTest::addColumn<QString>("style");
        const QString black = QStringLiteral("font-weight: bold; color: black");
        // A source besides SwTrg decides the mode: ITLA shows SELF_TRIGGER and enables the trigger
        // mask button, TrgIn shows EXTERNAL_TRGIN. SwTrg alone is SW_TRIGGER_ONLY. A value
        // matching no entry leaves the combo empty and styled red.
        QTest::newRow("self trigger first") << "SwTrg|ITLA" << "SELF_TRIGGER" << true << black;
        QTest::newRow("TRGIN before SwTrg") << "SwTrg|TrgIn" << "EXTERNAL_TRGIN" << false << black;
        QTest::newRow("software only") << "SwTrg" << "SW_TRIGGER_ONLY" << false << black;
        QTest::newRow("unknown: marked") << "LVDS" << "" << false << "font-weight: bold; color: red";
    }

    void triggerSourceReader()
    {
        QFETCH(QString, source);
        QFETCH(QString, shown);
        QFETCH(bool, maskButton);
        QFETCH(QString, style);
        connectBoard(QStringLiteral("Family=G320;Channels=8"), {{"/par/AcqTriggerSource", source}});
        auto panel = openPanel();
        auto* combo = field<QComboBox>(*panel, "cBox_trg_mode");
        QCOMPARE(combo->currentText(), shown);
        QCOMPARE(combo->styleSheet(), style);
        QCOMPARE(field<QPushButton>(*panel, "pB_trg_mask")->isEnabled(), maskButton);
        // Reading the board into the form must not write anything back.
        QVERIFY(writes().isEmpty());
    }

    void otherReaders()
    {
        // The board spells these RefClk, SIN and Busy. The main tab combos show them as REFCLK,
        // SIN and BUSY.
        connectBoard(QStringLiteral("Family=G320;Channels=8"),
                     {{"/par/TRGOUTMode", "RefClk"}, {"/par/VetoSource", "SIN"}, {"/par/GPIOMode", "Busy"}});
        auto panel = openPanel();
        QCOMPARE(field<QComboBox>(*panel, "cBox_trgout1")->currentText(), QStringLiteral("REFCLK"));
        QCOMPARE(field<QComboBox>(*panel, "cBox_veto1")->currentText(), QStringLiteral("SIN"));
        QCOMPARE(field<QComboBox>(*panel, "cBox_gpio1")->currentText(), QStringLiteral("BUSY"));
        QVERIFY(writes().isEmpty());
    }

    // Changes made on the main tab show up on the advanced tab. A value changed on the board
    // behind the dialog's back appears when the main tab is shown again, with no write.
    void tabSwitchReadsAgain()
    {
        connectBoard(QStringLiteral("Family=G320;Channels=8"));
        auto panel = openPanel();
        auto* tabs = field<QTabWidget>(*panel, "tabWidget");
        field<QComboBox>(*panel, "cBox_trgout1")->setCurrentText(QStringLiteral("RUN"));
        field<QComboBox>(*panel, "cBox_veto1")->setCurrentText(QStringLiteral("GPIO"));
        tabs->setCurrentIndex(1);
        QCOMPARE(field<QComboBox>(*panel, "cBox_TRGOUT")->currentText(), QStringLiteral("Run"));
        auto* veto = field<QListWidget>(*panel, "lWidget_VETOSrc");
        QCOMPARE(veto->findItems(QStringLiteral("GPIO"), Qt::MatchExactly).value(0)->checkState(), Qt::Checked);
        QVERIFY(board->handle != 0);
        QCOMPARE(nodraSetValue(board->handle, "/par/AcqTriggerSource", "SwTrg|TestPulse"), NODRA_OK);
        nodraSimClearCallRecord(kUrl.toLocal8Bit().constData());
        tabs->setCurrentIndex(0);
        // "SwTrg|TestPulse" reads as INTERNAL_PULSER.
        QCOMPARE(field<QComboBox>(*panel, "cBox_trg_mode")->currentText(), QStringLiteral("INTERNAL_PULSER"));
        QVERIFY(writes().isEmpty());
    }

    // ---- Handlers ----

    void selfTriggerWritesTheLogic()
    {
        // "LVDS" starts the combo in the red unknown style. Choosing SELF_TRIGGER writes the
        // source and then, in this order, the ITLA main logic, pair logic and gate width, and
        // turns the style black.
        connectBoard(QStringLiteral("Family=G320;Channels=8"), {{"/par/AcqTriggerSource", "LVDS"}});
        auto panel = openPanel();
        auto* combo = field<QComboBox>(*panel, "cBox_trg_mode");
        // The source is written as "SWTrg|ITLA", in that spelling, before the three ITLA settings.
        combo->setCurrentText(QStringLiteral("SELF_TRIGGER"));
        QCOMPARE(writes(), (QStringList{"/par/AcqTriggerSource SWTrg|ITLA", "/par/ITLAMainLogic OR",
                                        "/par/ITLAPairLogic None", "/par/ITLAGateWidth 16"}));
        QVERIFY(field<QPushButton>(*panel, "pB_trg_mask")->isEnabled());
        QCOMPARE(combo->styleSheet(), QStringLiteral("font-weight: bold; color: black"));
        QVERIFY(logText(*window).contains(QStringLiteral("ITLAGateWidth")));
        combo->setCurrentText(QStringLiteral("EXTERNAL_GPIO"));
        QVERIFY(!field<QPushButton>(*panel, "pB_trg_mask")->isEnabled());
    }

    void refusedTriggerSourceWritesNothingMore()
    {
        connectBoard(QStringLiteral("Family=G320;Channels=8"), {{"/par/AcqTriggerSource", "LVDS"}});
        auto panel = openPanel();
        // Only writes to AcqTriggerSource fail. The test checks that the dialog then stops before
        // the ITLA settings, logs the error code and marks the combo red.
        failBoardPath(QStringLiteral("/par/AcqTriggerSource"), NODRA_SIM_WRITE);
        auto* combo = field<QComboBox>(*panel, "cBox_trg_mode");
        combo->setCurrentText(QStringLiteral("SELF_TRIGGER"));
        QVERIFY(!writes().join(' ').contains(QStringLiteral("ITLAMainLogic")));
        const QString log = logText(*window);
        QVERIFY2(log.contains(QStringLiteral("Set /par/AcqTriggerSource error ") + QString::number(NODRA_COMMUNICATION_ERROR)),
                 qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("ITLAMainLogic")), qPrintable(log));
        QCOMPARE(combo->styleSheet(), QStringLiteral("font-weight: bold; color: red"));
    }

    // The dialog's binding spells the parameter TrgOutMode; it is kept as the board spells its node,
    // so that a later write of /par/TRGOUTMode replaces it.
    void refClkIsWrittenAndKeptInTheBoardsSpelling()
    {
        // Starting from ITLB, the TRGOUT mask button is enabled. Choosing REFCLK disables it and
        // writes RefClk.
        connectBoard(QStringLiteral("Family=G320;Channels=8"), {{"/par/TRGOUTMode", "ITLB"}});
        auto panel = openPanel();
        QVERIFY(field<QPushButton>(*panel, "pB_trgout_mask")->isEnabled());
        field<QComboBox>(*panel, "cBox_trgout1")->setCurrentText(QStringLiteral("REFCLK"));
        QCOMPARE(writes(), QStringList{"/par/TRGOUTMode RefClk"});
        QVERIFY(!field<QPushButton>(*panel, "pB_trgout_mask")->isEnabled());
        // The value is kept under the board's /par/TRGOUTMode, and nothing is kept under the
        // binding's /par/TrgOutMode.
        QCOMPARE(storedValue(*window, QStringLiteral("/par/TRGOUTMode")), QStringLiteral("RefClk"));
        QVERIFY(storedValue(*window, QStringLiteral("/par/TrgOutMode")).isEmpty());
        field<QComboBox>(*panel, "cBox_veto1")->setCurrentText(QStringLiteral("LVDS"));
        QCOMPARE(storedValue(*window, QStringLiteral("/par/VetoSource")), QStringLiteral("LVDS"));
    }

    void highFrequencyRejectOnSelectedChannels()
    {
        connectBoard(QStringLiteral("Family=G320;Channels=8"));
        auto panel = openPanel();
        // The buttons are in channel order, so buttons[5] is CH 5 and buttons[3] is CH 3.
        auto buttons = panel->findChildren<VEXAPushButton*>();
        field<QPushButton>(*panel, "pbMulti")->click();
        buttons[5]->click();
        buttons[3]->click();
        // Checking the box writes 20 to each selected channel in ascending channel order (0, 3,
        // 5), even though 5 was clicked before 3.
        field<QCheckBox>(*panel, "cBox_hfreq")->click();
        QCOMPARE(writes(), (QStringList{"/ch/0/par/SamplesOverThreshold 20", "/ch/3/par/SamplesOverThreshold 20",
                                        "/ch/5/par/SamplesOverThreshold 20"}));
        for (int c : {0, 3, 5})
            QCOMPARE(storedChannelValue(*window, c, QStringLiteral("/par/SamplesOverThreshold")),
                     QStringLiteral("20"));
        // Leaving multi selection drops back to channel 0 alone, so unchecking writes 1 only
        // there.
        field<QPushButton>(*panel, "pbMulti")->click();
        nodraSimClearCallRecord(kUrl.toLocal8Bit().constData());
        field<QCheckBox>(*panel, "cBox_hfreq")->click();
        QCOMPARE(writes(), QStringList{"/ch/0/par/SamplesOverThreshold 1"});
    }

    void maskDialogWritesTheChosenChannels()
    {
        connectBoard(QStringLiteral("Family=G320;Channels=8"), {{"/par/AcqTriggerSource", "SwTrg|ITLA"}});
        auto panel = openPanel();
        // Set up before the click, because the click blocks in the mask dialog's modal loop until
        // answerMaskDialog accepts it.
        answerMaskDialog({0, 4});
        field<QPushButton>(*panel, "pB_trg_mask")->click();
        // Channels 0 and 4 are bits 0 and 4, which make 0x11. The edit shows it as "11", the board
        // gets "0x11", and the configuration keeps the decimal "17".
        QCOMPARE(field<QLineEdit>(*panel, "lineEdit_trig_mask")->text(), QStringLiteral("11"));
        QCOMPARE(writes(), QStringList{"/par/ITLAMask 0x11"});
        QCOMPARE(storedValue(*window, QStringLiteral("/par/ITLAMask")), QStringLiteral("17"));
    }

    void startSourcesSetAutomaticDisarm()
    {
        connectBoard(QStringLiteral("Family=G320;Channels=8"));
        auto panel = openPanel();
        auto* list = field<QListWidget>(*panel, "lWidget_StartSrc");
        // Adding SINLevel to SwCmd also writes EnAutoDisarmAcq False. Removing it again writes the
        // source back to SwCmd alone and EnAutoDisarmAcq True.
        clickItem(list, QStringLiteral("SINLevel"));
        QCOMPARE(writes(), (QStringList{"/par/StartSource SwCmd|SINLevel", "/par/EnAutoDisarmAcq False"}));
        nodraSimClearCallRecord(kUrl.toLocal8Bit().constData());
        clickItem(list, QStringLiteral("SINLevel"));
        QCOMPARE(writes(), (QStringList{"/par/StartSource SwCmd", "/par/EnAutoDisarmAcq True"}));
    }

    void permanentClockDelay()
    {
        connectBoard(QStringLiteral("Family=G320;Channels=8"));
        auto panel = openPanel();
        // The spin box writes the volatile delay at once. The button then writes the same value as
        // permanent.
        field<QSpinBox>(*panel, "sBox_v_clk_delay")->setValue(250);
        field<QPushButton>(*panel, "pushButton_permanent_clock")->click();
        QCOMPARE(writes(), (QStringList{"/par/VolatileClockOutDelay 250", "/par/PermanentClockOutDelay 250"}));
    }

    // ---- Boards that fail while the dialog opens ----

    void failuresWhileOpening_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("operations");
        QTest::addColumn<QString>("logged");
        // Each row makes one path fail for one kind of operation and names the log text expected
        // for it.
        QTest::newRow("missing decimation node") << "Family=G320;Channels=8" << "/par/DecimationFactor"
                                                 << int(NODRA_SIM_LOOKUP) << "Get Handle of /par/DecimationFactor error";
        QTest::newRow("unreadable decimation") << "Family=G320;Channels=8" << "/par/DecimationFactor"
                                               << int(NODRA_SIM_READ) << "DecimationFactor";
        QTest::newRow("failed amplifier listing") << "Family=G325;Channels=8;Vgas=4" << "/vga" << int(NODRA_SIM_LOOKUP)
                                                  << "Error getting VgaGain";
        QTest::newRow("failing model read") << "Family=G325;Channels=8;Vgas=4" << "/par/ModelName"
                                            << int(NODRA_SIM_READ) << "Error getting model of";
        QTest::newRow("failing firmware read") << "Family=G320;Channels=8;FwType=Scope Open" << "/par/FwType"
                                               << int(NODRA_SIM_READ) << "Error getting FW type of";
    }

    // For each failure, the dialog must still open, log the failure, adapt the controls that
    // depend on the failed read, and switch channels normally.
    void failuresWhileOpening()
    {
        QFETCH(QString, settings);
        QFETCH(QString, path);
        QFETCH(int, operations);
        QFETCH(QString, logged);
        connectBoard(settings);
        failBoardPath(path, operations);
        auto panel = openPanel();
        const QString log = logText(*window);
        QVERIFY2(log.contains(logged), qPrintable(log));
        auto* gain = field<QDoubleSpinBox>(*panel, "dBox_gain");
        if (path == QLatin1String("/vga")) {
            QVERIFY(panel->groupPaths.isEmpty());
            // When the amplifier listing fails, there are no groups, so the gain box stays
            // disabled.
            QVERIFY(!gain->isEnabled());
        }
        if (path == QLatin1String("/par/ModelName"))
            QVERIFY(gain->isHidden());
        if (path == QLatin1String("/par/FwType"))
            QVERIFY(!panel->boardPaths.contains(QStringLiteral("/par/SelectWave")));
        if (path == QLatin1String("/par/DecimationFactor")) {
            QCOMPARE(field<QLabel>(*panel, "label_freq_decimation")->text(), QStringLiteral("[Frequency = unknown]"));
            // The record length is still edited when the frequency is unknown, and the test then
            // goes on to switch channels.
            field<QDoubleSpinBox>(*panel, "dBox_reclen")->setValue(4);
        }
        panel->findChildren<VEXAPushButton*>().value(3)->click();
        QCOMPARE(panel->currentChannel, 3);
    }

    // The note "Reading device settings" lives only while the dialog reads the board, also when a
    // read fails.
    void waitBoxGoesOnceRead_data()
    {
        QTest::addColumn<QString>("failingPath");
        QTest::newRow("every read answered") << QString();
        QTest::newRow("model unreadable") << "/par/ModelName";
        QTest::newRow("decimation unreadable") << "/par/DecimationFactor";
        QTest::newRow("trigger source unreadable") << "/par/AcqTriggerSource";
    }

    void waitBoxGoesOnceRead()
    {
        QFETCH(QString, failingPath);
        connectBoard(QStringLiteral("Family=G325;Channels=8;Vgas=4"));
        if (!failingPath.isEmpty())
            failBoardPath(failingPath, NODRA_SIM_READ);
        // Built on the stack with the last argument true. Once the constructor returns, no message
        // box may still be showing, whichever read failed.
        Dx320V2ConfigPanel panel(window.get(), board, kName, true);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            const auto* box = qobject_cast<QMessageBox*>(top);
            // The text of a box still showing is printed in the failure message.
            QVERIFY2(!box || !box->isVisible(), qPrintable(box ? box->text() : QString()));
        }
    }

    // ---- Under a display ----

    // With OSTREL2_SHOTS set: the G325 and G310 dialogs opened from the Configuration menu, both of
    // their pages, and "DAC OUT Setup" from its button, saved as PNGs in that folder.
    void screenshotsFromTheMenu()
    {
        // Skipped unless OSTREL2_SHOTS names a folder, and the folder is created if needed.
        const QString folder = qEnvironmentVariable("OSTREL2_SHOTS");
        if (folder.isEmpty())
            QSKIP("OSTREL2_SHOTS not set");
        QDir().mkpath(folder);
        window->show();
        for (const QString& family : {QStringLiteral("G325"), QStringLiteral("G310")}) {
            const QString url = QStringLiteral("kel2://shot-") + family;
            // The G325 gets 20 channels and 4 amplifiers. Both boards use open firmware, so the
            // wave control is shown.
            nodraSimDefineBoard(url.toLocal8Bit().constData(),
                                ("Family=" + family + (family == "G325" ? ";Channels=20;Vgas=4" : "") + ";FwType=Scope Open")
                                    .toLocal8Bit()
                                    .constData());
            {
                // Kept in an inner scope, so it is gone before the menu entry opens the dialog.
                const MessageBoxAnswer openFirmwareNote;
                QVERIFY(window->openDevice(0, QStringLiteral("shot-") + family, family, false) != -1);
            }
            QAction* entry = nullptr;
            // The device was opened under the name family, and the entry whose text equals it is
            // used.
            for (QAction* action : window->configurationMenu->actions()) {
                if (action->text() == family)
                    entry = action;
            }
            QVERIFY(entry != nullptr);
            bool shot = false;
            // Installed before trigger, because trigger runs the dialog modally and returns only
            // when it closes. That is also why capturing shot, folder and family by reference is
            // valid here.
            whenModal<Dx320V2ConfigPanel>([&](Dx320V2ConfigPanel* panel) {
                // Waits so the dialog has painted before it is grabbed.
                QTest::qWait(300);
                panel->grab().save(folder + "/" + family + "-main.png");
                panel->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
                QTest::qWait(300);
                panel->grab().save(folder + "/" + family + "-advanced.png");
                // Installed before pBDACOUT is clicked, because that click blocks in the DAC
                // dialog's modal loop.
                whenModal<DACOUTDialog>([&, panel](DACOUTDialog* dac) {
                    QTest::qWait(300);
                    dac->grab().save(folder + "/" + family + "-dacout.png");
                    shot = dac->windowTitle() == QLatin1String("DAC OUT Setup");
                    dac->accept();
                    // Queued with panel as context, so it runs after the DAC dialog's loop returns
                    // and then closes the configuration dialog, letting trigger return.
                    QTimer::singleShot(0, panel, &QDialog::accept);
                });
                panel->findChild<QPushButton*>(QStringLiteral("pBDACOUT"))->click();
            });
            entry->trigger();
            // shot is true only if the DAC dialog was reached and had the expected title.
            QVERIFY(shot);
        }
    }
};

OSTREL2_TEST_CLASS(Dx320V2ConfigPanelTest)

#include "Dx320V2ConfigPanelTest.moc"
