// The first-generation COMMON tab on simulated boards: its form, the controls the board families
// bring, the smallest group size, record length and pre-trigger in µs and samples (ns on the
// boards, divided by each grouped board's decimation), and the mark of the enable selector.
#include "Common1Fixture.h"
#include "TestRunner.h"

#include "panels/VEXAPushButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace commontest;
using namespace common1test;

class Common1PanelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Ostrel2> window;

    std::unique_ptr<Panel1Probe> openPanel(const Kel1Boards& boards)
    {
        // Clearing after construction leaves writes() showing only what the test's own actions
        // sent.
        auto panel = std::make_unique<Panel1Probe>(window.get(), boards.devices);
        boards.clearCalls();
        return panel;
    }

private slots:
    void initTestCase()
    {
        testsupport::useTemporaryHome();
        // The window is built only after the home directory has been redirected.
        window = std::make_unique<Ostrel2>();
    }
    // Resets the shared window before every test function.
    void init() { resetWindow(*window); }
    void cleanupTestCase() { window.reset(); }

    void formHasItsControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // The widget name doubles as the row name and the first column.
        const auto row = [](const char* name, const char* kind, const QString& text) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << text;
        };
        row("cBox_trg_mode", "QComboBox", QStringLiteral("SW_TRIGGER_ONLY|SELF_TRIGGER|EXTERNAL_TRGIN"));
        row("cBox_trgout1", "QComboBox", QStringLiteral("TRIGGER|SIN|RUN|REFCLK"));
        row("cBox_clk_source", "QComboBox", QStringLiteral("Internal|External"));
        row("cBox_enable", "QComboBox", QStringLiteral("TRUE|FALSE"));
        row("pB_trg_mask", "QPushButton", QStringLiteral("Edit"));
        row("pB_trgout_mask", "QPushButton", QStringLiteral("Edit"));
        row("pbMulti", "QPushButton", QStringLiteral("Multi Sel."));
        row("pbAll", "QPushButton", QStringLiteral("ALL"));
        row("cBox_trg_ext_trgout", "QCheckBox", QStringLiteral("Propagate External Trigger"));
        row("cBox_trg_sw_trgout", "QCheckBox", QStringLiteral("Propagate SW Trigger"));
        row("label_17", "QLabel", QStringLiteral("Input Range "));
        row("label", "QLabel", QStringLiteral("Decimation Factor"));
        row("lWidget_Trg_Src", "QListWidget", QStringLiteral("SwCmd|ITL|TrgIn"));
        // Line edits and spin boxes match none of the branches below, so their text stays empty
        // and these rows check only that the widget exists and has the right type.
        row("lineEdit_trig_mask", "QLineEdit", QString());
        row("dBox_reclen", "QDoubleSpinBox", QString());
        row("gBox_CLOCK", "QGroupBox", QStringLiteral("CLOCK"));
        row("gBox_TRGOUT", "QGroupBox", QStringLiteral("TRGOUT"));
    }
    void formHasItsControls()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        Kel1Boards boards(families("XX310,XX310"));
        auto panel = openPanel(boards);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Device Configuration"));
        auto* widget = panel->findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        // inherits() compares by class name, so a subclass of the named kind also passes.
        QVERIFY(widget->inherits(kind.toLatin1().constData()));
        QString shown;
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            shown = items.join(QLatin1Char('|'));
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->item(i)->text();
            shown = items.join(QLatin1Char('|'));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            shown = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown = label->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            shown = group->title();
        }
        QCOMPARE(shown, text);
    }

    void numberBoxesKeepTheirLocalesAndDoNotTrackKeys()
    {
        Kel1Boards boards(families("XX310,XX310"));
        auto panel = openPanel(boards);
        // The four boxes use different locales, yet each one must show '.' as its decimal point.
        const struct
        {
            const char* name;
            QLocale locale;
        } boxes[] = {{"dBox_reclen", QLocale(QLocale::English)},
                     {"dBox_pretrg", QLocale(QLocale::Italian, QLocale::Switzerland)},
                     {"dBox_thr", QLocale(QLocale::Italian, QLocale::Switzerland)},
                     {"dSBox_bsl_level", QLocale(QLocale::English, QLocale::UnitedStates)}};
        for (const auto& box : boxes) {
            auto* spin = child<QDoubleSpinBox>(*panel, box.name);
            QVERIFY2(spin, box.name);
            QCOMPARE(spin->locale(), box.locale);
            QCOMPARE(spin->locale().decimalPoint(), QLatin1Char('.'));
            // Without keyboard tracking a box emits its value only when editing ends, not after
            // each key.
            QVERIFY(!spin->keyboardTracking());
        }
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_thr")->maximum(), 65535.0);
        // QChar 0x03BC is the Greek mu of "µs".
        QCOMPARE(child<QLabel>(*panel, "label_reclen_unit")->text(), QStringLiteral("[") + QChar(0x03BC) + "s]");
        QCOMPARE(child<QLabel>(*panel, "label_thr_unit")->text(), QStringLiteral("[samples]"));
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_reclen")->toolTip(), QStringLiteral("/par/RecLen"));
        QCOMPARE(child<QComboBox>(*panel, "cBox_gain")->toolTip(), QStringLiteral("/ch/N/par/Ch_InDyn"));
    }

    // The order of the boards decides whether the input-range controls stay; a selector whose
    // parameter one board lacks is shown but disabled.
    void familiesDecideTheControls_data()
    {
        QTest::addColumn<QString>("boardList");
        QTest::addColumn<bool>("rangeShown");
        QTest::addColumn<bool>("rangeEnabled");
        QTest::addColumn<bool>("decimationShown");
        QTest::addColumn<bool>("decimationEnabled");
        // With a 310 first, the range selector is shown but disabled; decimation is shown and
        // disabled because the first board lacks it.
        QTest::newRow("310, 320") << "XX310,XX320" << true << false << true << false;
        // Two 320s hide the range selector but show decimation enabled.
        QTest::newRow("320, 320") << "XX320,XX320" << false << false << true << true;
        // The order matters: 304 first keeps the range controls, while 310 then 304 hides them.
        // Neither pair shows decimation.
        QTest::newRow("304, 310") << "XX304,XX310" << true << true << false << false;
        QTest::newRow("310, 304") << "XX310,XX304" << false << true << false << false;
        QTest::newRow("305, 310") << "XX305,XX310" << true << true << false << false;
    }
    void familiesDecideTheControls()
    {
        QFETCH(QString, boardList);
        QFETCH(bool, rangeShown);
        QFETCH(bool, rangeEnabled);
        QFETCH(bool, decimationShown);
        QFETCH(bool, decimationEnabled);
        Kel1Boards boards(families(boardList));
        auto panel = openPanel(boards);
        auto* range = child<QComboBox>(*panel, "cBox_gain");
        auto* decimation = child<QComboBox>(*panel, "cBox_decim");
        QCOMPARE(range->isVisibleTo(panel.get()), rangeShown);
        QCOMPARE(child<QLabel>(*panel, "label_17")->isVisibleTo(panel.get()), rangeShown);
        QCOMPARE(range->isEnabled(), rangeEnabled);
        QCOMPARE(decimation->isVisibleTo(panel.get()), decimationShown);
        QCOMPARE(child<QLabel>(*panel, "label")->isVisibleTo(panel.get()), decimationShown);
        if (decimationShown) {
            QCOMPARE(decimation->isEnabled(), decimationEnabled);
            // The decimation path is among the board paths exactly when its selector is shown.
            QVERIFY(panel->boardPaths.contains(QStringLiteral("/par/Decimation_Factor")));
        } else {
            QVERIFY(!panel->boardPaths.contains(QStringLiteral("/par/Decimation_Factor")));
        }
        // The panel treats itself as having groups exactly when decimation is shown.
        QCOMPARE(panel->hasGroups, decimationShown);
    }

    void smallestGroupSizeOfTheGroupedBoards_data()
    {
        QTest::addColumn<QString>("boardList");
        QTest::addColumn<int>("size");
        // An XX320 has 8 channels per group; with Groups=4 its 64 channels make 16. The smaller
        // size, 8, wins.
        QTest::newRow("8 and 16 per group") << "XX320,XX320;Groups=4" << 8;
        // The 310 has no groups and is left out, so the single grouped board's 16 stays.
        QTest::newRow("16 per group, then a 310") << "XX320;Groups=4,XX310" << 16;
        // With no grouped board, the size is 1.
        QTest::newRow("no grouped board") << "XX310,XX304" << 1;
    }
    void smallestGroupSizeOfTheGroupedBoards()
    {
        QFETCH(QString, boardList);
        QFETCH(int, size);
        Kel1Boards boards(families(boardList));
        auto panel = openPanel(boards);
        QCOMPARE(panel->smallestGroupSize, size);
    }

    // A record length typed in µs reaches each grouped board divided by its decimation, every other
    // board undivided; in samples every board gets samples x period. The map keeps the first
    // board's text, so the refresh shows the length typed again.
    void recordLengthInNs_data()
    {
        QTest::addColumn<QString>("boardList");
        QTest::addColumn<int>("decimation");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("periodNs");
        QTest::addColumn<double>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("two 320 at decimation 4")
            << "XX320,XX320" << 4 << 0 << 16.0 << 10.0 << QStringList{"2500", "2500"};
        QTest::newRow("a 310 last") << "XX320,XX320,XX310" << 4 << 0 << 16.0 << 10.0
                                    << QStringList{"2500", "2500", "10000"};
        QTest::newRow("a 310 first") << "XX310,XX320,XX320" << 4 << 0 << 4.0 << 10.0
                                     << QStringList{"10000", "2500", "2500"};
        // In samples: 1000 samples x 4 ns = 4000 ns for every board, grouped or not.
        QTest::newRow("samples at 4 ns") << "XX320,XX310" << 4 << 1 << 4.0 << 1000.0 << QStringList{"4000", "4000"};
        QTest::newRow("slow boards, over a million ns")
            << "XX310;SampleRateMHz=10,XX310;SampleRateMHz=10" << 1 << 0 << 100.0 << 2000.0
            << QStringList{"2000000", "2000000"};
    }
    void recordLengthInNs()
    {
        QFETCH(QString, boardList);
        QFETCH(int, decimation);
        QFETCH(int, unit);
        QFETCH(double, periodNs);
        QFETCH(double, typed);
        QFETCH(QStringList, sent);
        Kel1Boards boards(families(boardList));
        for (int b = 0; b < sent.size(); ++b)
            boards.setDecimation(b, decimation);
        window->xUnit = unit;
        // The period is stored in seconds, hence the 1e-9.
        window->activeSamplePeriod = periodNs * 1e-9;
        auto panel = openPanel(boards);
        auto* box = child<QDoubleSpinBox>(*panel, "dBox_reclen");
        box->setValue(typed);
        for (int b = 0; b < sent.size(); ++b)
            QCOMPARE(boards.writes(b, QStringLiteral("/par/RecLen")), QStringList{"SET /par/RecLen " + sent[b]});
        // The map keeps the first board's text: 10000 in the "a 310 first" row, 2500 in the
        // others.
        QCOMPARE(window->common1Global.value(QStringLiteral("/par/RecLen")), sent[0]);
        QVERIFY2(records(*window).contains(record(QStringLiteral("/par/RecLen"), sent[0])),
                 qPrintable(records(*window).join(QLatin1Char('\n'))));
        {
            const QSignalBlocker blocker(box);
            // The box is moved to its minimum silently, so the refresh, not the earlier setValue,
            // must bring the typed length back. For example, a map value of 2500 at decimation 4
            // must show 10 µs again.
            box->setValue(box->minimum());
        }
        panel->refreshBoardWidgets();
        QCOMPARE(box->value(), typed);
    }

    // The boards turn a pre-trigger into their post-trigger: the box shows what the first board
    // took, the map holds its post-trigger.
    void preTriggerReachesEveryBoard_data()
    {
        QTest::addColumn<int>("decimation");
        QTest::newRow("decimation 1") << 1;
        QTest::newRow("decimation 4") << 4;
    }
    void preTriggerReachesEveryBoard()
    {
        QFETCH(int, decimation);
        Kel1Boards boards(families("XX320,XX320"));
        for (int b = 0; b < 2; ++b)
            boards.setDecimation(b, decimation);
        auto panel = openPanel(boards);
        child<QDoubleSpinBox>(*panel, "dBox_pretrg")->setValue(2.5);
        for (int b = 0; b < 2; ++b) {
            const double recordNs = boards.value(b, QStringLiteral("/par/RecLen")).toDouble();
            // The boards take pre-trigger as post-trigger: record length in ns times decimation,
            // minus 2.5 µs = 2500 ns.
            const QString post = QString::number(qint64(recordNs * decimation - 2500));
            QCOMPARE(boards.writes(b, QStringLiteral("/par/PostTrg")), QStringList{"SET /par/PostTrg " + post});
            QCOMPARE(boards.value(b, QStringLiteral("/par/PostTrg")), post);
        }
        const QString post = boards.value(0, QStringLiteral("/par/PostTrg"));
        // The box still shows the 2.5 µs that was typed, not a converted post-trigger.
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_pretrg")->value(), 2.5);
        QVERIFY(logText(*window).contains(QStringLiteral("SET PreTrigger to 2.5 us")));
        QCOMPARE(window->common1Global.value(QStringLiteral("/par/PostTrg")), post);
        QVERIFY2(records(*window).contains(record(QStringLiteral("/par/PostTrg"), post)),
                 qPrintable(records(*window).join(QLatin1Char('\n'))));
    }

    void aRefusedPreTriggerChangesNothing()
    {
        Kel1Boards boards(families("XX310,XX310"));
        auto panel = openPanel(boards);
        // Board 1 refuses the post-trigger, after board 0 has taken its single write.
        boards.fail(1, QStringLiteral("/par/PostTrg"));
        const QString before = window->common1Global.value(QStringLiteral("/par/PostTrg"));
        child<QDoubleSpinBox>(*panel, "dBox_pretrg")->setValue(2.5);
        QCOMPARE(boards.writes(0, QStringLiteral("/par/PostTrg")).size(), 1);
        QCOMPARE(window->common1Global.value(QStringLiteral("/par/PostTrg")), before);
        QVERIFY(records(*window).isEmpty());
        // After the refusal the pre-trigger box is disabled, and no "SET PreTrigger" line appears.
        QVERIFY(!child<QDoubleSpinBox>(*panel, "dBox_pretrg")->isEnabled());
        QVERIFY(!logText(*window).contains(QStringLiteral("SET PreTrigger")));
    }

    void preTriggerShownFromTheMaps_data()
    {
        QTest::addColumn<int>("decimation");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("shown");
        // RecLen 8000 ns minus PostTrg 7000 ns leaves 1000 ns, which is 1 µs.
        QTest::newRow("µs") << 1 << 0 << 1.0;
        // Only board 0's decimation counts: 8000 x 4 - 7000 = 25000 ns, which is 25 µs.
        QTest::newRow("µs at decimation 4") << 4 << 0 << 25.0;
        // 1000 ns at 4 ns per sample is 250 samples.
        QTest::newRow("samples at 4 ns") << 1 << 1 << 250.0;
    }
    void preTriggerShownFromTheMaps()
    {
        QFETCH(int, decimation);
        QFETCH(int, unit);
        QFETCH(double, shown);
        Kel1Boards boards(families("XX320,XX320"));
        boards.setDecimation(0, decimation);
        window->xUnit = unit;
        window->activeSamplePeriod = 4e-9;
        window->common1Global.insert(QStringLiteral("/par/RecLen"), QStringLiteral("8000"));
        window->common1Global.insert(QStringLiteral("/par/PostTrg"), QStringLiteral("7000"));
        auto panel = openPanel(boards);
        QCOMPARE(child<QDoubleSpinBox>(*panel, "dBox_pretrg")->value(), shown);
        // Showing the values read from the maps sends nothing to either board.
        QCOMPARE(boards.writes(0).size() + boards.writes(1).size(), 0);
    }

    // "True" of the built-in maps and "TRUE" of the enable handler are one value.
    void enableMarkIgnoresLetterCase_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("marked");
        // "TRUE" on channel 3 equals channel 0's "True", so the selection is uniform and left
        // unmarked.
        QTest::newRow("TRUE") << "TRUE" << false;
        // "FALSE" differs, so the mixed selection is marked red and the combo shows no item (index
        // -1).
        QTest::newRow("FALSE") << "FALSE" << true;
    }
    void enableMarkIgnoresLetterCase()
    {
        QFETCH(QString, other);
        QFETCH(bool, marked);
        window->common1Channels[0].insert(QStringLiteral("/ch/0/par/Ch_Enabled"), QStringLiteral("True"));
        window->common1Channels[3].insert(QStringLiteral("/ch/3/par/Ch_Enabled"), other);
        Kel1Boards boards(families("XX310,XX310"));
        auto panel = openPanel(boards);
        auto* enable = child<QComboBox>(*panel, "cBox_enable");
        QCOMPARE(enable->currentText(), QStringLiteral("TRUE"));
        child<QPushButton>(*panel, "pbMulti")->click();
        // Channel 0 is selected when the panel opens; multi-select adds channel 3 to it.
        panel->channelButtons[3]->click();
        QCOMPARE(enable->styleSheet().contains(QLatin1String("red")), marked);
        QCOMPARE(enable->currentIndex() == -1, marked);
        // Changing the selection only updates the display; it writes nothing to the boards or the
        // records.
        QCOMPARE(boards.writes(0).size() + boards.writes(1).size(), 0);
        QVERIFY(records(*window).isEmpty());
    }

    // The built-in maps hold "Start_Mode_Sw", the boards list "START_MODE_SW".
    void mapValuesInAnotherLetterCaseSelectTheirItem()
    {
        Kel1Boards boards(families("XX310,XX320"));
        auto panel = openPanel(boards);
        QCOMPARE(window->common1Global.value(QStringLiteral("/par/StartMode")), QStringLiteral("Start_Mode_Sw"));
        QCOMPARE(child<QComboBox>(*panel, "cBox_StartMode")->currentText(), QStringLiteral("START_MODE_SW"));
    }

    void propagateBoxesShowAndWriteTheFlags()
    {
        // The map's "True" must check the external propagate box; the software box stays
        // unchecked.
        window->common1Global.insert(QStringLiteral("/par/Trg_Ext_Out_Propagate"), QStringLiteral("True"));
        Kel1Boards boards(families("XX310,XX320"));
        auto panel = openPanel(boards);
        auto* external = child<QCheckBox>(*panel, "cBox_trg_ext_trgout");
        auto* software = child<QCheckBox>(*panel, "cBox_trg_sw_trgout");
        QVERIFY(external->isChecked());
        QVERIFY(!software->isChecked());
        // Checking the software box writes "TRUE" to both boards and to the global map.
        software->setChecked(true);
        for (int b = 0; b < 2; ++b)
            QCOMPARE(boards.value(b, QStringLiteral("/par/Trg_Sw_Out_Propagate")), QStringLiteral("TRUE"));
        QCOMPARE(window->common1Global.value(QStringLiteral("/par/Trg_Sw_Out_Propagate")), QStringLiteral("TRUE"));
    }
};

OSTREL2_TEST_CLASS(Common1PanelTest)
#include "Common1PanelTest.moc"
