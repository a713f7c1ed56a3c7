// The controls of the first-generation COMMON tab that go through the boards' own operations, on
// simulated boards: trigger modes and sources with their 98 flag records, a board that refuses,
// baseline levels on grouped boards, the mask dialog of mixed boards, the clock source and TRGOUT.
#include "Common1Fixture.h"
#include "TestRunner.h"

#include "panels/VEXAPushButton.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace commontest;
using namespace common1test;

namespace {
// The same path serves as the board parameter and as the key of the window's global map, so one
// constant checks both sides.
const QString kExt = QStringLiteral("/par/Trg_Ext_Enable");
const QString kSw = QStringLiteral("/par/Trg_Sw_Enable");

// Reads only the window's channel map, never a board, so it shows what the panel left in the maps
// after a handler ran.
QString selfTriggerEntry(const Ostrel2& window, int channel)
{
    return window.common1Channels[channel].value(QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen").arg(channel));
}

// Channels whose self-trigger entry is not "FALSE" in any letter case, and groups likewise.
int selfTriggerEntriesOn(const Ostrel2& window)
{
    // 64 channel entries plus 32 group entries are scanned. The compare ignores letter case
    // because the maps hold "False" (see the last record of the self-trigger test) while handlers
    // write "FALSE".
    int on = 0;
    for (int n = 0; n < 64; ++n)
        on += selfTriggerEntry(window, n).compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0;
    for (int g = 0; g < 32; ++g) {
        const QString value = window.common1Groups[g].value(QStringLiteral("/group/%1/par/Gr_Trg_Global_Gen").arg(g));
        on += value.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0;
    }
    return on;
}

// The panel reacts to itemClicked, so the new check state is set first and the signal is then
// emitted by hand, just as a real click would deliver it.
void clickSource(QListWidget* list, const QString& text, Qt::CheckState state)
{
    // value(0) yields a null pointer when no item has exactly this text, so a misspelled source
    // name stops the test here instead of crashing.
    QListWidgetItem* item = list->findItems(text, Qt::MatchExactly).value(0);
    QVERIFY(item);
    item->setCheckState(state);
    emit list->itemClicked(item);
}
} // namespace

// One Ostrel2 window serves every test; init resets it, so each test starts from the same maps and
// log.
class Common1HandlersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Ostrel2> window;

    std::unique_ptr<Panel1Probe> openPanel(const Kel1Boards& boards)
    {
        // The panel reads the boards while it is being built; clearing the call records afterwards
        // leaves writes() showing only the writes of the action under test.
        auto panel = std::make_unique<Panel1Probe>(window.get(), boards.devices);
        boards.clearCalls();
        return panel;
    }
    // Puts "TRUE" into the channel maps only, and is called before the panel opens so the panel
    // builds its masks from these entries.
    void selfTriggerOn(std::initializer_list<int> channels)
    {
        for (int n : channels)
            window->common1Channels[n].insert(QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen").arg(n),
                                              QStringLiteral("TRUE"));
    }

private slots:
    void initTestCase()
    {
        // The home directory is redirected before the window exists, so whatever the window reads
        // or stores at start-up lands in the temporary place.
        testsupport::useTemporaryHome();
        window = std::make_unique<Ostrel2>();
    }
    // Runs before every test function, because the window and its maps are shared across all of
    // them.
    void init() { resetWindow(*window); }
    void cleanupTestCase() { window.reset(); }

    void selfTriggerOnThreeBoards()
    {
        // Channels 0 and 40 give the mask bits 1 and 1<<40; in hex this is 0x10000000001, which is
        // the text expected below.
        selfTriggerOn({0, 40});
        Kel1Boards boards(families("XX320,XX310,XX320"));
        auto panel = openPanel(boards);
        window->common1Global.insert(kSw, QStringLiteral("TRUE"));
        // The combo is first moved silently to SW_TRIGGER_ONLY, so the following switch to
        // SELF_TRIGGER is a real change that emits and runs the handler.
        auto* mode = child<QComboBox>(*panel, "cBox_trg_mode");
        {
            const QSignalBlocker blocker(mode);
            mode->setCurrentText(QStringLiteral("SW_TRIGGER_ONLY"));
        }
        mode->setCurrentText(QStringLiteral("SELF_TRIGGER"));
        QCOMPARE(child<QLineEdit>(*panel, "lineEdit_trig_mask")->text(), QStringLiteral("10000000001"));
        QVERIFY(child<QPushButton>(*panel, "pB_trg_mask")->isEnabled());
        QVERIFY(child<QComboBox>(*panel, "cBox_polarity")->isEnabled());
        // Selecting self-trigger switches off both the external and the software flag on every
        // board, and the global map follows them.
        for (int b = 0; b < 3; ++b) {
            QCOMPARE(boards.value(b, kExt), QStringLiteral("FALSE"));
            QCOMPARE(boards.value(b, kSw), QStringLiteral("FALSE"));
        }
        QCOMPARE(window->common1Global.value(kExt), QStringLiteral("FALSE"));
        QCOMPARE(window->common1Global.value(kSw), QStringLiteral("FALSE"));
        QCOMPARE(selfTriggerEntry(*window, 0), QStringLiteral("TRUE"));
        QCOMPARE(selfTriggerEntry(*window, 40), QStringLiteral("TRUE"));
        const QStringList logged = records(*window);
        // 98 records are 2 global flags, then 64 channel entries, then 32 group entries, in that
        // order: [0] is the external flag, [2] channel 0, [97] group 31.
        QCOMPARE(logged.size(), 98);
        QCOMPARE(logged[0], record(kExt, QStringLiteral("FALSE")));
        QCOMPARE(logged[2], record(QStringLiteral("/ch/0/par/Ch_Trg_Global_Gen"), QStringLiteral("TRUE")));
        // The record keeps the map's own spelling "False", not the "FALSE" that the handlers
        // write.
        QCOMPARE(logged[97], record(QStringLiteral("/group/31/par/Gr_Trg_Global_Gen"), QStringLiteral("False")));
    }

    void externalTriggerRefusedBySecondBoard()
    {
        selfTriggerOn({3});
        Kel1Boards boards(families("XX310,XX310,XX310"));
        auto panel = openPanel(boards);
        // Board 1 refuses the external flag. Board 0 has already taken it, and board 2 is never
        // reached, so the writes stop at the first refusal.
        boards.fail(1, kExt);
        // Snapshots are taken after the panel opened, so the comparisons check that the refused
        // change left the maps and the mask text as the panel had them.
        const ParameterMap global = window->common1Global;
        const QVector<ParameterMap> channels = window->common1Channels;
        const QString mask = child<QLineEdit>(*panel, "lineEdit_trig_mask")->text();
        child<QComboBox>(*panel, "cBox_trg_mode")->setCurrentText(QStringLiteral("EXTERNAL_TRGIN"));
        QCOMPARE(boards.value(0, kExt), QStringLiteral("TRUE"));
        QVERIFY(boards.writes(2).isEmpty());
        QCOMPARE(window->common1Global, global);
        QCOMPARE(window->common1Channels, channels);
        QCOMPARE(child<QLineEdit>(*panel, "lineEdit_trig_mask")->text(), mask);
        QVERIFY(records(*window).isEmpty());
        // Nothing goes into the records, yet the log text still carries a FAILED line for the
        // refused write.
        QVERIFY(logText(*window).contains(QStringLiteral("FAILED")));
    }

    // Without "ITL" among the sources the boards switch their self-triggers off, and the maps
    // follow them.
    // Clicks in the list, the last one recorded; without "ITL" among the sources the boards switch
    // their self-triggers off, and the maps follow them.
    void triggerSourcesFromTheList_data()
    {
        // Each click is "+name" or "-name"; the remaining columns hold the flags and the count of
        // self-trigger entries expected after the last click.
        QTest::addColumn<QStringList>("clicks");  // "+name" checks, "-name" unchecks
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("software");
        QTest::addColumn<int>("selfTriggers");
        // With ITL off and SwCmd plus TrgIn left, both flags are TRUE and every self-trigger entry
        // becomes "FALSE".
        QTest::newRow("TrgIn with SwCmd") << QStringList{"-ITL", "+TrgIn"} << "TRUE" << "TRUE" << 0;
        // ITL stays, so the entries set up below survive: channels 5 and 63 and group 2 make 3.
        QTest::newRow("ITL and TrgIn") << QStringList{"-SwCmd", "+TrgIn"} << "TRUE" << "FALSE" << 3;
        // Once the last checked source is removed, both flags are FALSE on the boards and in the
        // map.
        QTest::newRow("last one unchecked") << QStringList{"-ITL", "-SwCmd"} << "FALSE" << "FALSE" << 0;
    }
    void triggerSourcesFromTheList()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, external);
        QFETCH(QString, software);
        QFETCH(int, selfTriggers);
        selfTriggerOn({5, 63});
        window->common1Groups[2].insert(QStringLiteral("/group/2/par/Gr_Trg_Global_Gen"), QStringLiteral("TRUE"));
        Kel1Boards boards(families("XX320,XX310"));
        auto panel = openPanel(boards);
        auto* list = child<QListWidget>(*panel, "lWidget_Trg_Src");
        for (const QString& click : clicks) {
            // The log is cleared before each click, so the 98 records checked below come from the
            // last click alone, whatever the number of clicks.
            window->logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->clear();
            clickSource(list, click.mid(1), click.startsWith(QLatin1Char('+')) ? Qt::Checked : Qt::Unchecked);
        }
        for (int b = 0; b < 2; ++b) {
            QCOMPARE(boards.value(b, kExt), external);
            QCOMPARE(boards.value(b, kSw), software);
        }
        QCOMPARE(window->common1Global.value(kExt), external);
        QCOMPARE(window->common1Global.value(kSw), software);
        QCOMPARE(selfTriggerEntriesOn(*window), selfTriggers);
        QCOMPARE(records(*window).size(), 98);
    }

    void sourcesWithoutSelfTriggerWriteDisabled()
    {
        Kel1Boards boards(families("XX310,XX310"));
        auto panel = openPanel(boards);
        // Removing SwCmd here leaves both boards with both flags off, and the first device then
        // reports its trigger source as "Disabled".
        clickSource(child<QListWidget>(*panel, "lWidget_Trg_Src"), QStringLiteral("SwCmd"), Qt::Unchecked);
        for (int b = 0; b < 2; ++b) {
            QCOMPARE(boards.value(b, kSw), QStringLiteral("FALSE"));
            QCOMPARE(boards.value(b, kExt), QStringLiteral("FALSE"));
        }
        QCOMPARE(panel->devices[0]->triggerSourceText, QStringLiteral("Disabled"));
    }

    // Every board gets the offset of each selected channel; the maps change only when every board
    // took it, and each board's write is recorded for the channel and its group.
    void baselineOnGroupedBoards_data()
    {
        QTest::addColumn<int>("refusing");
        // -1 means that no board refuses; 1 makes the second board refuse the group offset.
        QTest::newRow("all take it") << -1;
        QTest::newRow("second board refuses") << 1;
    }
    void baselineOnGroupedBoards()
    {
        QFETCH(int, refusing);
        Kel1Boards boards(families("XX320,XX320"));
        auto panel = openPanel(boards);
        // Only the group path is made to refuse, because on grouped boards the offset goes out as
        // a group write.
        if (refusing >= 0)
            boards.fail(refusing, QStringLiteral("/group/1/par/Gr_DCOffset"));
        // In multi-select, 9 and 10 are added and 0, which is selected when the panel opens, is
        // clicked off. Its map entry therefore stays at 50.
        child<QPushButton>(*panel, "pbMulti")->click();
        panel->channelButtons[9]->click();
        panel->channelButtons[10]->click();
        panel->channelButtons[0]->click();
        // The log is cleared after the selection clicks, so only the records of the value change
        // are counted.
        window->logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->clear();
        child<QDoubleSpinBox>(*panel, "dSBox_bsl_level")->setValue(42.5);
        // With 8 channels per group on an XX320, channels 9 and 10 both fall in group 1 (9/8 =
        // 10/8 = 1), so each board gets the group path twice and never a channel path.
        QCOMPARE(boards.writes(0, QStringLiteral("DCOffset")),
                 QStringList({"SET /group/1/par/Gr_DCOffset 42.5", "SET /group/1/par/Gr_DCOffset 42.5"}));
        const bool taken = refusing < 0;
        // Board 1 also gets both writes when it refuses, so each channel is still tried on every
        // board.
        QCOMPARE(boards.writes(1, QStringLiteral("DCOffset")).size(), 2);
        const QString expected = taken ? QStringLiteral("42.5") : QStringLiteral("50");
        QCOMPARE(window->common1Channels[9].value(QStringLiteral("/ch/9/par/Ch_DCOffset")), expected);
        QCOMPARE(window->common1Channels[10].value(QStringLiteral("/ch/10/par/Ch_DCOffset")), expected);
        QCOMPARE(window->common1Groups[1].value(QStringLiteral("/group/1/par/Gr_DCOffset")), expected);
        QCOMPARE(window->common1Channels[0].value(QStringLiteral("/ch/0/par/Ch_DCOffset")), QStringLiteral("50"));
        const QStringList logged = records(*window);
        // 8 = 2 channels x 2 boards x (channel record + group record). Each record carries the
        // outcome of the whole change, so with board 1 refusing even record [0] reads FAILED.
        QCOMPARE(logged.size(), 8);
        QCOMPARE(logged[0], record(QStringLiteral("/ch/9/par/Ch_DCOffset"), QStringLiteral("42.5"), taken));
        QCOMPARE(logged[1], record(QStringLiteral("/group/1/par/Gr_DCOffset"), QStringLiteral("42.5"), taken));
        QCOMPARE(logged[7], record(QStringLiteral("/group/1/par/Gr_DCOffset"), QStringLiteral("42.5"), taken));
    }

    void thresholdWithoutGroupsTouchesChannelMapsOnly()
    {
        // Neither family has groups, so each board gets a channel write. The group 0 map keeps its
        // value of 3277 untouched, and there is one record per board.
        Kel1Boards boards(families("XX310,XX304"));
        auto panel = openPanel(boards);
        panel->channelButtons[3]->click();
        child<QDoubleSpinBox>(*panel, "dBox_thr")->setValue(1234);
        for (int b = 0; b < 2; ++b)
            QCOMPARE(boards.writes(b, QStringLiteral("Threshold")), QStringList{"SET /ch/3/par/Ch_Threshold 1234"});
        QCOMPARE(window->common1Channels[3].value(QStringLiteral("/ch/3/par/Ch_Threshold")), QStringLiteral("1234"));
        QCOMPARE(window->common1Groups[0].value(QStringLiteral("/group/0/par/Gr_Threshold")), QStringLiteral("3277"));
        QCOMPARE(records(*window).size(), 2);
    }

    void enableWritesTheSelectedChannels()
    {
        Kel1Boards boards(families("XX310,XX310"));
        auto panel = openPanel(boards);
        // No channel is clicked; channel 0 is selected when the panel opens and is the only one
        // written. Each of the two boards adds an identical record.
        child<QComboBox>(*panel, "cBox_enable")->setCurrentText(QStringLiteral("FALSE"));
        for (int b = 0; b < 2; ++b)
            QCOMPARE(boards.value(b, QStringLiteral("/ch/0/par/Ch_Enabled")), QStringLiteral("FALSE"));
        QCOMPARE(window->common1Channels[0].value(QStringLiteral("/ch/0/par/Ch_Enabled")), QStringLiteral("FALSE"));
        const QString logged = record(QStringLiteral("/ch/0/par/Ch_Enabled"), QStringLiteral("FALSE"));
        QCOMPARE(records(*window), QStringList({logged, logged}));
    }

    // The dialog offers the channels of the largest board, so "Ok" keeps the upper channels.
    void maskDialogOffersTheLargestBoard_data()
    {
        QTest::addColumn<QString>("boardList");
        QTest::newRow("8 then 64 channels") << "XX310,XX320";
        QTest::newRow("64 then 8 channels") << "XX320,XX310";
    }
    void maskDialogOffersTheLargestBoard()
    {
        QFETCH(QString, boardList);
        // Channel 40 exists only on the 64-channel board, so the dialog must open with bit 40 set
        // for both orders of the boards.
        selfTriggerOn({40});
        Kel1Boards boards(families(boardList));
        auto panel = openPanel(boards);
        int offered = 0;
        quint64 openedWith = 0;
        // The responder is installed before the slot is invoked, so it can answer the dialog that
        // the slot opens: it clicks channel 2 and then "Ok".
        answerMaskDialog(
            [&offered](QList<QPushButton*> channels) {
                offered = channels.size();
                channels.value(2)->click();
            },
            QStringLiteral("Ok"), &openedWith);
        // The slot is reached by name through the meta-object system, the same way a connection
        // would call it.
        QMetaObject::invokeMethod(panel.get(), "SetMask");
        QCOMPARE(offered, 64);
        QCOMPARE(openedWith, quint64(1) << 40);
        // Bit 40 plus channel 2 (value 4) makes the mask 0x10000000004, and the line edit shows it
        // in hex.
        const quint64 mask = (quint64(1) << 40) | 4;
        QCOMPARE(child<QLineEdit>(*panel, "lineEdit_trig_mask")->text(), QString::number(mask, 16));
        QCOMPARE(selfTriggerEntry(*window, 2), QStringLiteral("TRUE"));
        QCOMPARE(selfTriggerEntry(*window, 40), QStringLiteral("TRUE"));
        for (int b = 0; b < 2; ++b)
            QVERIFY(!boards.writes(b, QStringLiteral("Trg_Global_Gen")).isEmpty());
    }

    void aRefusedMaskIsNotShown()
    {
        Kel1Boards boards(families("XX310,XX310"));
        auto panel = openPanel(boards);
        // Board 1 refuses channel 2's propagate flag. Board 0 still gets its write, but the mask
        // text, the channel maps and the records stay as they were.
        boards.fail(1, QStringLiteral("/ch/2/par/Ch_Out_Propagate"));
        quint64 openedWith = 0;
        answerMaskDialog([](QList<QPushButton*> channels) { channels.value(2)->click(); }, QStringLiteral("Ok"),
                         &openedWith);
        const QString before = child<QLineEdit>(*panel, "lineEdit_trgout_mask")->text();
        const QVector<ParameterMap> channels = window->common1Channels;
        QMetaObject::invokeMethod(panel.get(), "SetTrgoutMask");
        QCOMPARE(child<QLineEdit>(*panel, "lineEdit_trgout_mask")->text(), before);
        QCOMPARE(window->common1Channels, channels);
        QVERIFY(!boards.writes(0, QStringLiteral("Out_Propagate")).isEmpty());
        QVERIFY(records(*window).isEmpty());
    }

    void externalClockLeavesVmeBoardsAlone()
    {
        // The middle board is the VME form factor; it receives no write at all, and there is a
        // single record for the external clock.
        Kel1Boards boards(families("XX310,XX310;FormFactor=VME,XX320"));
        auto panel = openPanel(boards);
        child<QComboBox>(*panel, "cBox_clk_source")->setCurrentText(QStringLiteral("External"));
        QCOMPARE(boards.value(0, QStringLiteral("/par/DT_Ext_Clock")), QStringLiteral("TRUE"));
        QVERIFY(boards.writes(1).isEmpty());
        QCOMPARE(boards.value(2, QStringLiteral("/par/DT_Ext_Clock")), QStringLiteral("TRUE"));
        QCOMPARE(window->common1Global.value(QStringLiteral("/par/DT_Ext_Clock")), QStringLiteral("TRUE"));
        QCOMPARE(records(*window), QStringList{record(QStringLiteral("/par/DT_Ext_Clock"), QStringLiteral("TRUE"))});
        // The combo is moved back to Internal with signals blocked; the refresh must then restore
        // External from the global map.
        auto* clock = child<QComboBox>(*panel, "cBox_clk_source");
        {
            const QSignalBlocker blocker(clock);
            clock->setCurrentText(QStringLiteral("Internal"));
        }
        panel->refreshClockSource();
        QCOMPARE(clock->currentText(), QStringLiteral("External"));
    }

    void trgoutFollowsTheSelector()
    {
        // Channels 0 and 40 propagate, so the TRGOUT mask shown after choosing TRIGGER is
        // 0x10000000001.
        window->common1Channels[0].insert(QStringLiteral("/ch/0/par/Ch_Out_Propagate"), QStringLiteral("TRUE"));
        window->common1Channels[40].insert(QStringLiteral("/ch/40/par/Ch_Out_Propagate"), QStringLiteral("TRUE"));
        // The map value OUT_PROPAGATION_RUN must select the item "RUN" when the panel opens.
        window->common1Global.insert(QStringLiteral("/par/Out_Selection"), QStringLiteral("OUT_PROPAGATION_RUN"));
        Kel1Boards boards(families("XX320,XX310"));
        auto panel = openPanel(boards);
        auto* selector = child<QComboBox>(*panel, "cBox_trgout1");
        QCOMPARE(selector->currentText(), QStringLiteral("RUN"));
        selector->setCurrentText(QStringLiteral("TRIGGER"));
        QCOMPARE(child<QLineEdit>(*panel, "lineEdit_trgout_mask")->text(), QStringLiteral("10000000001"));
        QVERIFY(child<QPushButton>(*panel, "pB_trgout_mask")->isEnabled());
        for (int b = 0; b < 2; ++b)
            QCOMPARE(boards.value(b, QStringLiteral("/par/OUT_Selection")), QStringLiteral("OUT_PROPAGATION_TRIGGER"));
        QCOMPARE(window->common1Global.value(QStringLiteral("/par/Out_Selection")),
                 QStringLiteral("OUT_PROPAGATION_TRIGGER"));
        QCOMPARE(records(*window),
                 QStringList{record(QStringLiteral("/par/OUT_Selection"), QStringLiteral("OUT_PROPAGATION_TRIGGER"))});
        // With REFCLK the mask button is disabled again, so the mask editor is offered only for
        // some selections.
        selector->setCurrentText(QStringLiteral("REFCLK"));
        QVERIFY(!child<QPushButton>(*panel, "pB_trgout_mask")->isEnabled());
    }

    void mapsSelectTheModeItems_data()
    {
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("software");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("checked");
        // Map values in mixed letter case ("True", "False") select the items too. The expected
        // checked list follows the list's own item order.
        QTest::newRow("TrgIn and SwCmd") << "TRUE" << "True" << "EXTERNAL_TRGIN" << QStringList{"SwCmd", "TrgIn"};
        QTest::newRow("software") << "False" << "True" << "SW_TRIGGER_ONLY" << QStringList{"SwCmd"};
        // With both flags off, no mode matches: the combo shows empty text and is marked red.
        QTest::newRow("none: marked") << "FALSE" << "FALSE" << "" << QStringList{};
    }
    void mapsSelectTheModeItems()
    {
        QFETCH(QString, external);
        QFETCH(QString, software);
        QFETCH(QString, mode);
        QFETCH(QStringList, checked);
        window->common1Global.insert(kExt, external);
        window->common1Global.insert(kSw, software);
        Kel1Boards boards(families("XX310,XX310"));
        auto panel = openPanel(boards);
        auto* selector = child<QComboBox>(*panel, "cBox_trg_mode");
        QCOMPARE(selector->currentText(), mode);
        QCOMPARE(selector->styleSheet().contains(QLatin1String("red")), mode.isEmpty());
        auto* list = child<QListWidget>(*panel, "lWidget_Trg_Src");
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                shown << list->item(i)->text();
        }
        QCOMPARE(shown, checked);
        // Opening the panel and filling the controls from the maps writes no records.
        QVERIFY(records(*window).isEmpty());
    }
};

OSTREL2_TEST_CLASS(Common1HandlersTest)
#include "Common1HandlersTest.moc"
