// The second-generation COMMON tab on simulated boards: its form, the ranges merged over the
// boards, the features by model, time units and decimation, writes to the selected channels and
// VGA groups, the "Disabled" rule of source lists, the mixed-value marks and the failures.
#include "CommonFixture.h"
#include "TestRunner.h"

#include "panels/VEXAPushButton.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace commontest;

// The shared window, openPanel and the window set-up and teardown helpers used below come from
// TabTests. The click helper presses one of the panel's channel buttons by index, as a user would.
class CommonConfigPanelTest : public QObject, public TabTests<PanelProbe, Boards>
{
    Q_OBJECT

    static void click(PanelProbe& panel, int channel) { panel.channelButtons[channel]->click(); }

private slots:
    void initTestCase() { createWindow(); }
    // Resetting before each function keeps map values inserted by one test out of the next.
    void init() { resetWindowForTest(); }
    void cleanupTestCase() { closeWindow(); }

    // ---- Form ----

    void formHoldsTheNamedWidgets_data()
    {
        // Columns: the object name, the class, the text to check (combo items joined by '|', or a
        // button, label or group title), and for double spin boxes the locale's language and
        // country. The value none (-1) fills those columns for other kinds. The rows pin a locale
        // per box: pre-trigger and threshold use Italian in Switzerland, gain English in the
        // United Kingdom, the rest English in the United States.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("country");
        const int none = -1;
        QTest::newRow("veto selector") << "cBox_veto1" << "QComboBox" << "DISABLED|SIN|GPIO|LVDS" << none << none;
        QTest::newRow("gpio selector") << "cBox_gpio1" << "QComboBox" << "DISABLED|TRGIN|SIN|SELF TRIGGER|BUSY|RUN"
                                       << none << none;
        QTest::newRow("trgout selector") << "cBox_trgout1" << "QComboBox"
                                         << "DISABLED|TRGIN|SIN|SELF TRIGGER|GPIO|RUN|REFCLK" << none << none;
        QTest::newRow("trigger selector")
            << "cBox_trg_mode" << "QComboBox"
            << "SW_TRIGGER_ONLY|SELF_TRIGGER|EXTERNAL_TRGIN|EXTERNAL_GPIO|INTERNAL_PULSER" << none << none;
        QTest::newRow("veto width") << "dBox_VETO_width" << "QDoubleSpinBox" << "" << int(QLocale::English)
                                    << int(QLocale::UnitedStates);
        QTest::newRow("record length") << "dBox_reclen" << "QDoubleSpinBox" << "" << int(QLocale::English)
                                       << int(QLocale::UnitedStates);
        QTest::newRow("baseline") << "dSBox_bsl_level" << "QDoubleSpinBox" << "" << int(QLocale::English)
                                  << int(QLocale::UnitedStates);
        QTest::newRow("pre-trigger") << "dBox_pretrg" << "QDoubleSpinBox" << "" << int(QLocale::Italian)
                                     << int(QLocale::Switzerland);
        QTest::newRow("threshold") << "dBox_thr" << "QDoubleSpinBox" << "" << int(QLocale::Italian)
                                   << int(QLocale::Switzerland);
        QTest::newRow("gain") << "dBox_gain" << "QDoubleSpinBox" << "" << int(QLocale::English)
                              << int(QLocale::UnitedKingdom);
        QTest::newRow("multi") << "pbMulti" << "QPushButton" << "Multi Sel." << none << none;
        QTest::newRow("all") << "pbAll" << "QPushButton" << "ALL" << none << none;
        QTest::newRow("permanent") << "pushButton_permanent_clock" << "QPushButton" << "set as permanent" << none
                                   << none;
        QTest::newRow("clock out") << "gBox_clock_out" << "QGroupBox" << "Clock OUT FP" << none << none;
        QTest::newRow("mask label") << "label_9" << "QLabel" << " Mask (hex)" << none << none;
        QTest::newRow("gain label") << "label_17" << "QLabel" << "Gain (dB)" << none << none;
        QTest::newRow("decimation label") << "label" << "QLabel" << "Decimation Factor" << none << none;
        QTest::newRow("start list") << "lWidget_StartSrc" << "QListWidget" << "" << none << none;
        QTest::newRow("mask edit") << "lineEdit_trig_mask" << "QLineEdit" << "" << none << none;
    }

    void formHoldsTheNamedWidgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, language);
        QFETCH(int, country);
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Device Configuration"));
        QWidget* widget = panel->findChild<QWidget*>(name);
        QVERIFY(widget);
        QVERIFY(widget->inherits(kind.toLatin1().constData()));
        // The checks follow the kind found. Combos list their items and start unmarked in bold
        // black, and buttons take no focus. Labels are bold and the group box is checkable. Double
        // spin boxes have keyboard tracking off, so a value is taken only when typing ends rather
        // than on every keystroke. The mask line edits are disabled and read-only.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            QCOMPARE(items.join(QLatin1Char('|')), text);
            QCOMPARE(combo->styleSheet(), QStringLiteral("font-weight: bold; color: black"));
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), text);
            QVERIFY(label->font().bold());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            QCOMPARE(group->title(), text);
            QVERIFY(group->isCheckable());
        } else if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
            QVERIFY(!box->keyboardTracking());
            QCOMPARE(int(box->locale().language()), language);
            QCOMPARE(int(box->locale().country()), country);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            QVERIFY(!edit->isEnabled());
            QVERIFY(edit->isReadOnly());
        }
    }

    void channelButtonsAndPagesAreLaidOut()
    {
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        // With two G320 boards the gain box is hidden and the decimation selector shown.
        QVERIFY(child<QDoubleSpinBox>(*panel, "dBox_gain")->isHidden());
        QVERIFY(!child<QComboBox>(*panel, "cBox_decim")->isHidden());
        QCOMPARE(panel->channelButtons.size(), 64);
        QCOMPARE(panel->channelButtons[37]->text(), QStringLiteral("CH 37"));
        QCOMPARE(panel->channelButtons[37]->maximumWidth(), 43);
        // Channel 37 at index 5 of lay_2 means lay_2 begins at channel 32, with 16 buttons per row
        // as lay_3's count shows.
        QCOMPARE(child<QHBoxLayout>(*panel, "lay_2")->indexOf(panel->channelButtons[37]), 5);
        QCOMPARE(child<QHBoxLayout>(*panel, "lay_3")->count(), 16);
        // Channel 0 starts checked, the main page comes first, and record length is shown in
        // microseconds and threshold in millivolts.
        QVERIFY(panel->channelButtons[0]->isChecked());
        QCOMPARE(child<QTabWidget>(*panel, "tabWidget")->tabText(0), QStringLiteral("Main settings"));
        QCOMPARE(child<QTabWidget>(*panel, "tabWidget")->tabText(1), QStringLiteral("Advanced"));
        QCOMPARE(child<QTabWidget>(*panel, "tabWidget")->currentIndex(), 0);
        QCOMPARE(child<QLabel>(*panel, "label_reclen_unit")->text(), QStringLiteral("[") + QChar(0x03BC) + QStringLiteral("s]"));
        QCOMPARE(child<QLabel>(*panel, "label_thr_unit")->text(), QStringLiteral("[mV]"));
        QCOMPARE(panel->logTag, QStringLiteral("COMMON"));
    }

    // ---- Merged ranges ----

    void mergeJoinsAllowedValuesInOrderOfFirstAppearance()
    {
        Boards boards({"G320", "G320"});
        // The first board lists its first three TRGOUT modes only (the fourth read fails).
        boards.fail(0, QStringLiteral("/par/TRGOUTMode/allowedValues/3"), NODRA_SIM_READ);
        auto panel = openPanel(boards);
        ParamRange range;
        // Board 0's list stops at SIN while board 1 gives the full list. The merge keeps board 0's
        // three values first and appends each new value from board 1, with no repeats.
        panel->mergeAllowedValues(QStringLiteral("/par/TRGOUTMode"), &range);
        QCOMPARE(range.allowedValues, QStringList({"Disabled", "TrgIn", "SIN", "SwTrg", "ITLA", "ITLB", "GPIO",
                                                   "TestPulse", "Run", "RefClk"}));
        // A parameter that every board enumerates keeps the limits before merging.
        QCOMPARE(range.min, QStringLiteral("1000000000"));
        QCOMPARE(range.max, QStringLiteral("0"));
        QCOMPARE(range.increment, QStringLiteral("1000000000"));
    }

    void mergeResetsAMissingLimit_data()
    {
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<int>("operations");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("increment");
        // Each row names a path the middle board of three fails on and the VetoWidth limits that
        // result. With every limit read, the range is 0 to 524280 in steps of 8. A missing maximum
        // gives 1000000000 and a missing increment gives 1, even though the third board reports
        // 524280 and 8 again. A node that cannot be looked up resets both. The operations column
        // is the simulator fault kind.
        QTest::newRow("every limit") << "" << 0 << "0" << "524280" << "8";
        QTest::newRow("no maximum") << "/par/VetoWidth/maxValue" << int(NODRA_SIM_READ) << "0" << "1000000000" << "8";
        QTest::newRow("no increment") << "/par/VetoWidth/increment" << int(NODRA_SIM_READ) << "0" << "524280" << "1";
        QTest::newRow("no node") << "/par/VetoWidth" << int(NODRA_SIM_LOOKUP) << "0" << "1000000000" << "1";
    }

    void mergeResetsAMissingLimit()
    {
        QFETCH(QString, faultPath);
        QFETCH(int, operations);
        Boards boards({"G320", "G320", "G320"});
        // The fault is set after the panel is open, so construction reads every limit and only the
        // merge call below meets the fault.
        auto panel = openPanel(boards);
        // The middle board lacks the limit: it resets it whatever the first board gave.
        if (!faultPath.isEmpty())
            boards.fail(1, faultPath, operations);
        ParamRange range;
        panel->mergeAllowedValues(QStringLiteral("/par/VetoWidth"), &range);
        QTEST(range.min, "min");
        QTEST(range.max, "max");
        QTEST(range.increment, "increment");
        // A numeric parameter brings no allowed values.
        QVERIFY(range.allowedValues.isEmpty());
    }

    // ---- Features by model ----

    void decimationGoesToEveryDecimatingBoardAndVgaGainToTheG325Only()
    {
        Boards boards({"G320", "G320", "G325"});
        auto panel = openPanel(boards);
        // Decimation is on every board and VGA only on the G325. The G325 reports one group size
        // of 16, and the gain tooltip names the VGA path with N for the index.
        QCOMPARE(panel->boardHasDecimation, QVector<int>({1, 1, 1}));
        QCOMPARE(panel->boardHasVga, QVector<int>({0, 0, 1}));
        QVERIFY(!child<QComboBox>(*panel, "cBox_decim")->isHidden());
        QVERIFY(!child<QDoubleSpinBox>(*panel, "dBox_gain")->isHidden());
        QCOMPARE(panel->groupSizes, QVector<int>({16}));
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_gain")->toolTip(), QStringLiteral("/vga/N/par/VgaGain"));

        child<QComboBox>(*panel, "cBox_decim")->setCurrentText(QStringLiteral("4"));
        // Picking 4 sends the same factor to all three boards, and the map keeps it.
        for (int b = 0; b < 3; ++b)
            QCOMPARE(boards.writes(b, QStringLiteral("Decimation")), QStringList({"SET /par/DecimationFactor 4"}));
        QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/DecimationFactor")), QStringLiteral("4"));

        boards.clearCalls();
        // With channel 0 current, the gain goes to VGA group 0 of the G325 alone and is stored in
        // group 0's map.
        child<QDoubleSpinBox>(*panel, "dBox_gain")->setValue(12);
        QVERIFY(boards.writes(0).isEmpty());
        QVERIFY(boards.writes(1).isEmpty());
        QCOMPARE(boards.writes(2), QStringList({"SET /vga/0/par/VgaGain 12"}));
        QCOMPARE(window->commonVga[0].value(QStringLiteral("/vga/0/par/VgaGain")), QStringLiteral("12"));
    }

    void channelGainIsDisabledWhenABoardLacksIt()
    {
        Boards boards({"G310", "G320"});
        auto panel = openPanel(boards);
        // hasChannelGain is set, yet one board lacks the gain, so the box is shown but disabled;
        // like the threshold, its tooltip is a per-channel path. The G310 reports no decimation.
        QVERIFY(panel->hasChannelGain);
        QVERIFY(!child<QDoubleSpinBox>(*panel, "dBox_gain")->isHidden());
        QVERIFY(!child<QDoubleSpinBox>(*panel, "dBox_gain")->isEnabled());
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_gain")->toolTip(), QStringLiteral("/ch/N/par/ChGain"));
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_thr")->toolTip(), QStringLiteral("/ch/N/par/TriggerThr"));
        QCOMPARE(panel->boardHasDecimation, QVector<int>({0, 1}));
    }

    // ---- Units and decimation ----

    void recordLengthInMicrosecondsIsDividedByEachBoardsDecimation()
    {
        Boards boards({"G320", "G320"});
        boards.set(0, QStringLiteral("/par/DecimationFactor"), QStringLiteral("4"));
        window->commonGlobal.insert(QStringLiteral("/par/RecordLengthS"), QStringLiteral("250"));
        auto panel = openPanel(boards);
        // The built-in 1000 samples... here 250 at decimation 4: 8 µs, not clamped to the minimum.
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_reclen")->value(), 8.0);
        // The step is one sample at decimation 4 in microseconds, 4 × 8 ns = 0.032, hence three
        // decimals.
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_reclen")->singleStep(), 0.032);
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_reclen")->decimals(), 3);

        child<QDoubleSpinBox>(*panel, "dBox_reclen")->setValue(16.0);
        // 16 µs is divided by each board's own sample time: 16 / 0.032 = 500 samples for board 0
        // at decimation 4, and 16 / 0.008 = 2000 for board 1.
        QCOMPARE(boards.writes(0, QStringLiteral("RecordLengthS")), QStringList({"SET /par/RecordLengthS 500"}));
        QCOMPARE(boards.writes(1, QStringLiteral("RecordLengthS")), QStringList({"SET /par/RecordLengthS 2000"}));
        // The map holds what the first board got, and shows as typed.
        QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/RecordLengthS")), QStringLiteral("500"));
        // The refresh reads 500 back at decimation 4, and 500 × 0.032 = 16 µs, so the box keeps
        // the typed value.
        panel->refreshBoardWidgets();
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_reclen")->value(), 16.0);

        // 1001 samples are no whole number at decimation 4: that board gets them rounded.
        boards.clearCalls();
        // 8.008 µs is 1001 samples at 0.008 µs but 250.25 at 0.032, so board 0 receives 250.
        child<QDoubleSpinBox>(*panel, "dBox_reclen")->setValue(8.008);
        QCOMPARE(boards.writes(0, QStringLiteral("RecordLengthS")), QStringList({"SET /par/RecordLengthS 250"}));
        QCOMPARE(boards.writes(1, QStringLiteral("RecordLengthS")), QStringList({"SET /par/RecordLengthS 1001"}));
    }

    void defaultsShowAtEightNanoseconds()
    {
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        // With nothing stored, the boxes show the defaults: 8 µs for the record, 1000 samples of 8
        // ns, then 1 for pre-trigger and 50 for the baseline. SW_TRIGGER_ONLY leaves the
        // trigger-mask button disabled.
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_reclen")->value(), 8.0);
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_pretrg")->value(), 1.0);
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->value(), 50.0);
        QCOMPARE(child<QComboBox>(*panel, "cBox_trg_mode")->currentText(), QStringLiteral("SW_TRIGGER_ONLY"));
        QVERIFY(!child<QPushButton>(*panel, "pB_trg_mask")->isEnabled());
    }

    void timeBoxesShowEveryStep_data()
    {
        // Stored samples times 0.008 µs give the value shown. 16 gives 0.128, the box minimum. 248
        // gives 1.984, which lies between whole microseconds and must not be rounded away.
        QTest::addColumn<QString>("samples");
        QTest::addColumn<double>("shown");
        QTest::newRow("the shortest record") << "16" << 0.128;
        QTest::newRow("between whole microseconds") << "248" << 1.984;
        QTest::newRow("the built-in record") << "1000" << 8.0;
    }

    void timeBoxesShowEveryStep()
    {
        QFETCH(QString, samples);
        window->commonGlobal.insert(QStringLiteral("/par/RecordLengthS"), samples);
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        auto* box = child<QDoubleSpinBox>(*panel, "dBox_reclen");
        QTEST(box->value(), "shown");
        // The minimum is 16 samples, 16 × 0.008 = 0.128 µs, and showing a stored value writes
        // nothing.
        QCOMPARE(box->minimum(), 0.128);
        QCOMPARE(boards.allWrites(), 0);
    }

    void sampleUnitsSendTheNumberAsTyped()
    {
        // An xUnit of 1 switches the time boxes to samples: 2000 goes out unchanged to both
        // boards, whatever board 0's decimation of 4.
        window->xUnit = 1;
        Boards boards({"G320", "G320"});
        boards.set(0, QStringLiteral("/par/DecimationFactor"), QStringLiteral("4"));
        auto panel = openPanel(boards);
        QCOMPARE(child<QLabel>(*panel, "label_reclen_unit")->text(), QStringLiteral("[samples]"));
        child<QDoubleSpinBox>(*panel, "dBox_reclen")->setValue(2000);
        QCOMPARE(boards.writes(0, QStringLiteral("RecordLengthS")), QStringList({"SET /par/RecordLengthS 2000"}));
        QCOMPARE(boards.writes(1, QStringLiteral("RecordLengthS")), QStringList({"SET /par/RecordLengthS 2000"}));
    }

    void numbersAreSentWithAllTheirDigits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // numberText must print the number in full, not rounded or in exponent form. 8 / (8e-9 ×
        // 1e6) is 8 / 0.008 computed in floating point, yet must print as 1000.
        QTest::newRow("whole") << 1200001.0 << "1200001";
        QTest::newRow("rounded division") << 8.0 / (8e-9 * 1e6) << "1000";
        QTest::newRow("fraction") << 0.5 << "0.5";
        QTest::newRow("negative") << -250.0 << "-250";
    }

    void numbersAreSentWithAllTheirDigits()
    {
        QFETCH(double, value);
        QTEST(CommonConfigBase::numberText(value), "text");
    }

    void thresholdInMillivoltsIsSentInCounts()
    {
        window->activeTraceAdcToVolts = 0.001;  // 1 mV per count
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        // With nothing stored the box shows 3277, read one-for-one at 1 mV per count. 500 mV at
        // that scale goes out as 500 counts.
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_thr")->value(), 3277.0);
        child<QDoubleSpinBox>(*panel, "dBox_thr")->setValue(500.0);
        QCOMPARE(boards.writes(1), QStringList({"SET /ch/0/par/TriggerThr 500"}));
        window->activeTraceAdcToVolts = 0.0005;
        // A second panel at 0.5 mV per count shows the stored 500 counts as 250 mV.
        auto half = openPanel(boards);
        QCOMPARE(child<QDoubleSpinBox>(*half, "dBox_thr")->value(), 250.0);
    }

    // A threshold in mV is a fraction of a count more often than not; the boards count whole ones.
    void thresholdInMillivoltsIsSentInWholeCounts_data()
    {
        QTest::addColumn<double>("millivolts");
        QTest::addColumn<QString>("counts");
        QTest::newRow("fraction above a half") << 250.0 << "2048";     // 2047.875 counts
        QTest::newRow("fraction below a half") << 249.9 << "2047";     // 2047.06 counts
        QTest::newRow("negative") << -250.0 << "-2048";
    }

    void thresholdInMillivoltsIsSentInWholeCounts()
    {
        QFETCH(double, millivolts);
        QFETCH(QString, counts);
        // 2 V over 16383 counts makes one count 2000/16383 ≈ 0.12208 mV. So 250 mV is 2047.875
        // counts, sent as 2048; 249.9 mV is 2047.06, sent as 2047; -250 mV is sent as -2048. Each
        // goes to the nearest whole count.
        window->activeTraceAdcToVolts = 2.0 / 16383.0;
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        child<QDoubleSpinBox>(*panel, "dBox_thr")->setValue(millivolts);
        for (int b = 0; b < 2; ++b)
            QCOMPARE(boards.writes(b), QStringList({"SET /ch/0/par/TriggerThr " + counts}));
        // The channel map and the single record both hold the whole count, not the millivolts.
        QCOMPARE(window->commonChannels[0].value(QStringLiteral("/ch/0/par/TriggerThr")), counts);
        QCOMPARE(records(*window).size(), 1);
        QVERIFY2(records(*window).first().startsWith("SET: /ch/0/par/TriggerThr to " + counts + " "),
                 qPrintable(records(*window).first()));
    }

    void valuesShownAndLeftAloneNeverReachABoard()
    {
        // Channel 5 holds a value unlike the rest, so the All view has something to mark. Yet page
        // changes, single and multiple selection and All only show values, leaving both the boards
        // and the log untouched.
        Boards boards({"G320", "G320", "G325"});
        window->commonChannels[5].insert(QStringLiteral("/ch/5/par/DCOffset"), QStringLiteral("20"));
        auto panel = openPanel(boards);
        child<QTabWidget>(*panel, "tabWidget")->setCurrentIndex(1);
        child<QTabWidget>(*panel, "tabWidget")->setCurrentIndex(0);
        click(*panel, 5);
        child<QPushButton>(*panel, "pbMulti")->click();
        click(*panel, 9);
        child<QPushButton>(*panel, "pbAll")->click();
        child<QPushButton>(*panel, "pbMulti")->click();
        QCOMPARE(boards.allWrites(), 0);
        QVERIFY(records(*window).isEmpty());
    }

    // ---- Channels and groups ----

    void selectedChannelsAreWrittenOnEveryBoardThatHasThem()
    {
        // G320/4 takes channels 0 and 3 but not 7, so each board gets only the selected channels
        // it has. Channel 0, checked from the start, stays in the multiple selection.
        Boards boards({"G320", "G320/4"});
        auto panel = openPanel(boards);
        child<QPushButton>(*panel, "pbMulti")->click();
        click(*panel, 3);
        click(*panel, 7);
        child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->setValue(55.0);
        QCOMPARE(boards.writes(0), QStringList({"SET /ch/0/par/DCOffset 55", "SET /ch/3/par/DCOffset 55",
                                                "SET /ch/7/par/DCOffset 55"}));
        QCOMPARE(boards.writes(1), QStringList({"SET /ch/0/par/DCOffset 55", "SET /ch/3/par/DCOffset 55"}));
        // There are three records, one per channel rather than one per board write, and the
        // unselected channel 1 keeps its default 50.
        QCOMPARE(records(*window).size(), 3);
        for (int channel : {0, 3, 7})
            QCOMPARE(window->commonChannels[channel].value(QStringLiteral("/ch/%1/par/DCOffset").arg(channel)),
                     QStringLiteral("55"));
        QCOMPARE(window->commonChannels[1].value(QStringLiteral("/ch/1/par/DCOffset")), QStringLiteral("50"));
    }

    void vgaGroupIsWrittenWhenItsFirstChannelIsSelected()
    {
        Boards boards({"G325", "G325"});
        auto panel = openPanel(boards);
        child<QPushButton>(*panel, "pbMulti")->click();
        // At 16 channels per group, channel 20 lies in group 1 but is not its first channel, so
        // the gain goes only to group 0 through channel 0. Once channel 16, group 1's first, is
        // picked too, both groups are written.
        click(*panel, 20);
        QCOMPARE(panel->currentGroup, QVector<int>({1}));
        child<QDoubleSpinBox>(*panel, "dBox_gain")->setValue(6.0);
        for (int b = 0; b < 2; ++b)
            QCOMPARE(boards.writes(b), QStringList({"SET /vga/0/par/VgaGain 6"}));
        boards.clearCalls();
        click(*panel, 16);
        child<QDoubleSpinBox>(*panel, "dBox_gain")->setValue(8.0);
        QCOMPARE(boards.writes(0), QStringList({"SET /vga/0/par/VgaGain 8", "SET /vga/1/par/VgaGain 8"}));
    }

    void singleSelectionMovesTheCurrentChannel()
    {
        Boards boards({"G320", "G320"});
        window->commonChannels[9].insert(QStringLiteral("/ch/9/par/DCOffset"), QStringLiteral("33"));
        auto panel = openPanel(boards);
        // In single selection a click moves the current channel and unchecks the old one, and the
        // boxes show the new channel's stored values, here 33 for channel 9.
        click(*panel, 9);
        QCOMPARE(panel->currentChannel, 9);
        QVERIFY(!panel->channelButtons[0]->isChecked());
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->value(), 33.0);
        click(*panel, 9);  // the current channel stays selected
        QVERIFY(panel->channelButtons[9]->isChecked());

        child<QPushButton>(*panel, "pbMulti")->click();
        click(*panel, 4);
        click(*panel, 9);  // unchecking the current channel moves it to the lowest checked one
        QCOMPARE(panel->currentChannel, 4);
        click(*panel, 4);  // the only checked channel is checked again
        QVERIFY(panel->channelButtons[4]->isChecked());
        QCOMPARE(panel->currentChannel, 4);
    }

    // ---- "Disabled" in source lists ----

    void disabledExcludesTheOtherSources_data()
    {
        // Rows give the stored veto sources, the item toggled, the value sent and the items
        // checked afterwards. Checking Disabled drops the other sources, and checking a source
        // drops Disabled. Unchecking the last source sends an empty list. Unchecking Disabled
        // still sends Disabled but leaves nothing checked.
        QTest::addColumn<QString>("cached");
        QTest::addColumn<QString>("toggled");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("checked");
        QTest::newRow("disabled checked") << "SIN|GPIO" << "Disabled" << "Disabled" << QStringList({"Disabled"});
        QTest::newRow("source checked") << "Disabled" << "SIN" << "SIN" << QStringList({"SIN"});
        QTest::newRow("last source unchecked") << "SIN" << "SIN" << "" << QStringList();
        QTest::newRow("disabled unchecked") << "Disabled" << "Disabled" << "Disabled" << QStringList();
    }

    void disabledExcludesTheOtherSources()
    {
        QFETCH(QString, cached);
        QFETCH(QString, toggled);
        QFETCH(QStringList, checked);
        window->commonGlobal.insert(QStringLiteral("/par/VetoSource"), cached);
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        QListWidget* list = child<QListWidget>(*panel, "lWidget_VETOSrc");
        QListWidgetItem* item = list->findItems(toggled, Qt::MatchExactly).value(0);
        QVERIFY(item);
        // The state is flipped and itemClicked emitted by hand, the pair a mouse click on the
        // check box would bring about.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        emit list->itemClicked(item);
        QFETCH(QString, sent);
        // The boards refuse an empty list: the map keeps the value it had.
        if (sent.isEmpty()) {
            // The empty value leaves two spaces between the path and the failure marker.
            QCOMPARE(boards.writes(0), QStringList({"SET /par/VetoSource  [failed -15]"}));
            QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/VetoSource")), cached);
        } else {
            QCOMPARE(boards.writes(0), QStringList({"SET /par/VetoSource " + sent}));
        }
        QStringList nowChecked;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                nowChecked << list->item(i)->text();
        }
        QCOMPARE(nowChecked, checked);
    }

    // ---- Marks ----

    void mixedChannelValuesAreMarkedUntilWritten()
    {
        Boards boards({"G320", "G320"});
        window->commonChannels[3].insert(QStringLiteral("/ch/3/par/DCOffset"), QStringLiteral("20"));
        window->commonChannels[3].insert(QStringLiteral("/ch/3/par/ChEnable"), QStringLiteral("False"));
        auto panel = openPanel(boards);
        child<QPushButton>(*panel, "pbMulti")->click();
        click(*panel, 3);
        // Channel 3 differs from channel 0 in offset and enable. With both selected, the offset
        // box turns red and shows "?" and the enable combo goes blank. The threshold, equal on
        // both, stays black, and marking writes nothing.
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->text(), QStringLiteral("?"));
        QCOMPARE(child<QComboBox>(*panel, "cBox_enable")->currentIndex(), -1);
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_thr")->styleSheet(), QStringLiteral("color: black"));
        QCOMPARE(boards.allWrites(), 0);

        // Writing a value clears the mark, restores the minimum of 0 and reaches both selected
        // channels: two writes on board 0.
        child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->setValue(40.0);
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->styleSheet(), QStringLiteral("color: black"));
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->minimum(), 0.0);
        QCOMPARE(boards.writes(0).size(), 2);

        // Leaving the multiple selection clears the other marks.
        child<QPushButton>(*panel, "pbMulti")->click();
        // Back in single selection the enable combo shows channel 0's True unmarked.
        QCOMPARE(child<QComboBox>(*panel, "cBox_enable")->styleSheet(), QStringLiteral("color: black"));
        QCOMPARE(child<QComboBox>(*panel, "cBox_enable")->currentText(), QStringLiteral("True"));
        QVERIFY(!panel->channelButtons[3]->isChecked());
    }

    void allMarksMixedValuesAcrossEveryChannel()
    {
        // With the G325 pair, channel 40's threshold and VGA group 2's gain differ from the rest,
        // so All marks both boxes red. The baseline, equal everywhere, stays black. All checks the
        // Multi button yet leaves multiSelection false.
        Boards boards({"G325", "G325"});
        window->commonChannels[40].insert(QStringLiteral("/ch/40/par/TriggerThr"), QStringLiteral("100"));
        window->commonVga[2].insert(QStringLiteral("/vga/2/par/VgaGain"), QStringLiteral("10"));
        auto panel = openPanel(boards);
        child<QPushButton>(*panel, "pbAll")->click();
        QVERIFY(child<QPushButton>(*panel, "pbMulti")->isChecked());
        QVERIFY(!panel->multiSelection);
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_thr")->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_gain")->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->styleSheet(), QStringLiteral("color: black"));
    }

    void shownValueAtItsMinimumIsNotAQuestionMark()
    {
        Boards boards({"G320", "G320"});
        window->commonChannels[3].insert(QStringLiteral("/ch/3/par/DCOffset"), QStringLiteral("20"));
        auto panel = openPanel(boards);
        // The box is marked directly and shows "?". Once channel 0 holds 0, the box minimum, a
        // refresh shows 0.00 in black, not the mark's "?".
        panel->markMixedValue(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level"), false);
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->text(), QStringLiteral("?"));
        window->commonChannels[0].insert(QStringLiteral("/ch/0/par/DCOffset"), QStringLiteral("0"));
        panel->refreshChannelWidgets();
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->styleSheet(), QStringLiteral("color: black"));
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->minimum(), 0.0);
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->text(), QStringLiteral("0.00"));
    }

    void clockOutputFollowsTheMapInAnyCase_data()
    {
        QTest::addColumn<QString>("cached");
        QTest::addColumn<bool>("checked");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("False") << "False" << false;
    }

    void clockOutputFollowsTheMapInAnyCase()
    {
        // The stored flag checks the clock-out group in any letter case, and showing it writes
        // nothing.
        QFETCH(QString, cached);
        window->commonGlobal.insert(QStringLiteral("/par/EnClockOutFP"), cached);
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        QTEST(child<QGroupBox>(*panel, "gBox_clock_out")->isChecked(), "checked");
        QCOMPARE(boards.allWrites(), 0);
    }

    // ---- Failures ----

    void aRefusedWriteStopsAtItsBoard()
    {
        Boards boards({"G320", "G320", "G320"});
        auto panel = openPanel(boards);
        boards.fail(1, QStringLiteral("/par/VetoWidth"), NODRA_SIM_WRITE);
        // 0.128 µs is 16 samples of 8 ns. Board 1 refuses, so board 2 is never written and the map
        // keeps its 0.
        child<QDoubleSpinBox>(*panel, "dBox_VETO_width")->setValue(0.128);
        QCOMPARE(boards.writes(0), QStringList({"SET /par/VetoWidth 16"}));
        QCOMPARE(boards.writes(1).size(), 1);
        QVERIFY(boards.writes(1)[0].contains(QLatin1String("failed")));
        QVERIFY(boards.writes(2).isEmpty());
        QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/VetoWidth")), QStringLiteral("0"));
        const QStringList logged = records(*window);
        QCOMPARE(logged.size(), 1);
        // The one record carries the map's value, 0, not the 16 that reached board 0.
        QVERIFY2(logged[0].contains(QLatin1String("/par/VetoWidth to 0")), qPrintable(logged[0]));
    }

    void pathsOutsideTheMapsAreRecordedWithTheValueWritten()
    {
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        // The clock source sits on the Advanced page. A path the maps do not hold is still
        // recorded with the value written, and no map entry is made for it.
        child<QTabWidget>(*panel, "tabWidget")->setCurrentIndex(1);
        child<QComboBox>(*panel, "cBox_clk_source")->setCurrentText(QStringLiteral("FPClkIn"));
        QCOMPARE(boards.writes(1), QStringList({"SET /par/ClockSource FPClkIn"}));
        const QStringList logged = records(*window);
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].contains(QLatin1String("/par/ClockSource to FPClkIn")), qPrintable(logged[0]));
        QVERIFY(!window->commonGlobal.contains(QStringLiteral("/par/ClockSource")));
    }

    void aFailedDecimationReadEndsTheWriteAsFailed()
    {
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        // Board 0 already has 2000 samples (16 / 0.008), but board 1's decimation cannot be read,
        // so it gets nothing. The map keeps its 1000, the error is logged and one record is left.
        boards.fail(1, QStringLiteral("/par/DecimationFactor"), NODRA_SIM_READ);
        child<QDoubleSpinBox>(*panel, "dBox_reclen")->setValue(16.0);
        QCOMPARE(boards.writes(0), QStringList({"SET /par/RecordLengthS 2000"}));
        QVERIFY(boards.writes(1).isEmpty());
        QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/RecordLengthS")), QStringLiteral("1000"));
        QVERIFY(logText(*window).contains(QLatin1String("Error getting value of param /par/DecimationFactor")));
        QCOMPARE(records(*window).size(), 1);

        // A refresh that meets the same failure leaves the box as it is.
        boards.fail(0, QStringLiteral("/par/DecimationFactor"), NODRA_SIM_READ);
        panel->refreshBoardWidgets();
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_reclen")->value(), 16.0);
    }

    void withoutAVgaGroupSizeTheGainRowIsDisabled_data()
    {
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no groups listed") << "/vga" << "Error getting VgaGain";
        QTest::newRow("no channel count") << "/par/NumCh" << "VGA gains cannot be set";
    }

    void withoutAVgaGroupSizeTheGainRowIsDisabled()
    {
        QFETCH(QString, faultPath);
        Boards boards({"G325", "G320"});
        // /vga fails at lookup and /par/NumCh at read; either way the G325 ends with no group
        // size. groupSizes is then empty, the gain box disabled and the reason logged. All, a new
        // gain and a click on channel 20 then write nothing.
        boards.fail(0, faultPath, faultPath == QLatin1String("/vga") ? NODRA_SIM_LOOKUP : NODRA_SIM_READ);
        auto panel = openPanel(boards);
        QVERIFY(panel->groupSizes.isEmpty());
        QVERIFY(!child<QDoubleSpinBox>(*panel, "dBox_gain")->isEnabled());
        QFETCH(QString, logged);
        QVERIFY(logText(*window).contains(logged));
        child<QPushButton>(*panel, "pbAll")->click();
        child<QDoubleSpinBox>(*panel, "dBox_gain")->setValue(3.0);
        click(*panel, 20);
        QCOMPARE(boards.allWrites(), 0);
    }

    void anUnreadableModelGivesNoFeatures()
    {
        Boards boards({"G325", "G320"});
        // An unreadable model leaves the G325 with neither VGA nor decimation, and the failure is
        // logged. The G320 keeps its decimation, and with no VGA board the gain box is hidden.
        boards.fail(0, QStringLiteral("/par/ModelName"), NODRA_SIM_READ);
        auto panel = openPanel(boards);
        QVERIFY(logText(*window).contains(QLatin1String("Error getting device model")));
        QCOMPARE(panel->boardHasVga, QVector<int>({0, 0}));
        QCOMPARE(panel->boardHasDecimation, QVector<int>({0, 1}));
        QVERIFY(child<QDoubleSpinBox>(*panel, "dBox_gain")->isHidden());
    }
};

OSTREL2_TEST_CLASS(CommonConfigPanelTest)
#include "CommonConfigPanelTest.moc"
