// The setup dialog: tabs, COMMON and the mode list of each kind of setup, the start mode with its
// chain order, run delays, records and clocks, the fall-back to the asynchronous mode, the I/O
// level, the matching window and full multiplicity, and the dialog's form.
#include "SetupFixture.h"
#include "TestRunner.h"

#include <QtTest>

using namespace setuptest;

namespace {
// Mode list the tests expect for second-generation setups and for a setup with a board of unknown
// model; ASYNC comes first.
const QStringList kFormModes{"ASYNC", "CHAIN_SYNC-CLKIN", "CHAIN_SIN-GPIO", "CHAIN_SIN-TRGOUT", "CHAIN_1ST_TRIGGER"};
// Mode list the tests expect when every board is first generation, as with the two XX320 boards in
// the data rows.
const QStringList kFirstGenerationModes{"ASYNC", "CHAIN_TRGIN-TRGOUT", "CHAIN_ONE2ALL_EXTOR", "CHAIN_SIN-TRGOUT",
                                        "CHAIN_1ST_TRIGGER"};

// Collects a combo box's item texts in order, so a whole list can be checked with one QCOMPARE.
QStringList items(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Collects the tab titles in order; an empty list means the dialog built no board tab.
QStringList tabs(QTabWidget* tabWidget)
{
    QStringList names;
    for (int i = 0; i < tabWidget->count(); ++i)
        names << tabWidget->tabText(i);
    return names;
}

// Gives each board's chain index as text, in the order of the device list; the tests read -1 as a
// board outside any chain.
QStringList chainIndexes(const QList<VEXADevice*>& boards)
{
    QStringList indexes;
    for (const VEXADevice* board : boards)
        indexes << QString::number(board->chainIndex);
    return indexes;
}
} // namespace

// init builds a fresh SetupWindow and cleanup drops it, so no boards, recorded writes or
// main-window state carry over from one test to the next.
class SystemSettingsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SetupWindow> setup;

    Ostrel2& window() { return *setup->window; }
    // The unique_ptr owns the dialog, so each test destroys its dialog when it returns, before
    // cleanup resets the setup the dialog points into.
    std::unique_ptr<SystemSettings> open() { return std::make_unique<SystemSettings>(&window(), &window().devices); }

private slots:
    void init() { setup = std::make_unique<SetupWindow>(); }
    void cleanup() { setup.reset(); }

    // One board gets only its own tab and a disabled selector. Two boards of one generation also
    // get a COMMON tab. A G320 with an XX310, or offline boards with distinct serials, are offered
    // only ASYNC.
    void eachSetupGetsItsTabsModesAndControls_data()
    {
        QTest::addColumn<QStringList>("boards");     // family, or family:settings
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QStringList>("tabNames");
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<bool>("modeEnabled");
        QTest::addColumn<bool>("windowEnabled");     // the window spin box at a chained global mode
        QTest::addColumn<bool>("handlers");          // the mode, window and multiplicity handlers run

        QTest::newRow("one board") << QStringList{"G320"} << false << QStringList{"B0"} << kFormModes << false
                                   << false << false;
        QTest::newRow("two second generation")
            << QStringList{"G320", "G325"} << false << QStringList{"B0", "B1", "COMMON"} << kFormModes << true << true
            << true;
        QTest::newRow("two first generation")
            << QStringList{"XX320", "XX320"} << false << QStringList{"B0", "B1", "COMMON"} << kFirstGenerationModes
            << true << true << true;
        QTest::newRow("G320 with XX310") << QStringList{"G320", "XX310"} << false << QStringList{"B0", "B1"}
                                         << QStringList{"ASYNC"} << true << false << true;
        // The second board reports a model outside any family: it gets no tab, yet the selector
        // behaves as it does for two boards, with COMMON and the full list.
        QTest::newRow("model of no family")
            << QStringList{"G320", "G320:ModelName=ZZ9999"} << false << QStringList{"B0", "COMMON"} << kFormModes
            << true << true << true;
        // Offline, two boards with the same serial give no tabs and a disabled selector, as a
        // single board does.
        QTest::newRow("offline, equal serials") << QStringList{"G320:Serial=777", "G320:Serial=777;ModelName=G320B"} << true
                                                << QStringList{} << kFormModes << false << false << false;
        QTest::newRow("offline, distinct serials") << QStringList{"G320", "G320"} << true << QStringList{}
                                                   << QStringList{"ASYNC"} << true << false << true;
    }

    void eachSetupGetsItsTabsModesAndControls()
    {
        QFETCH(QStringList, boards);
        QFETCH(bool, offline);
        QFETCH(QStringList, tabNames);
        QFETCH(QStringList, modes);
        QFETCH(bool, modeEnabled);
        QFETCH(bool, windowEnabled);
        QFETCH(bool, handlers);
        // Section 0 is the family and section 1 onward is the settings, which is empty when there
        // is no colon. For example, "G320:Serial=777" adds a G320 with the settings "Serial=777".
        for (const QString& board : boards)
            setup->add(board.section(QLatin1Char(':'), 0, 0), board.section(QLatin1Char(':'), 1));
        window().offlineMode = offline;
        // This state is set before the dialog opens. clear then empties the write records, so
        // writeCount below counts only what opening the dialog writes.
        window().globalStartMode = QStringLiteral("SW_CHAIN_SIN-TRGOUT");
        window().matchingWindowNs = 500;
        setup->clear();

        auto dialog = open();
        SettingsForm ui(*dialog);
        QCOMPARE(tabs(ui.tabWidget_Boards), tabNames);
        QCOMPARE(items(ui.cBox_SMode), modes);
        // The stored SW_CHAIN_SIN-TRGOUT shows without its SW_ prefix when the list holds that
        // mode; otherwise no item is selected and the text is empty.
        QCOMPARE(ui.cBox_SMode->currentText(), modes.contains("CHAIN_SIN-TRGOUT") ? "CHAIN_SIN-TRGOUT" : "");
        QCOMPARE(ui.cBox_SMode->isEnabled(), modeEnabled);
        QCOMPARE(ui.cBox_sw_hw->isEnabled(), modeEnabled);
        QCOMPARE(ui.label_coinc_win->isEnabled(), modeEnabled);
        QCOMPARE(ui.doubleSpinBox_coinc_win->isEnabled(), windowEnabled);
        QCOMPARE(ui.checkBox_matching->isEnabled(), windowEnabled);
        QCOMPARE(ui.cBox_IOlevel->isHidden(), offline);
        // The stored 500 ns shows in microseconds: 500 / 1000 = 0.5.
        QCOMPARE(ui.doubleSpinBox_coinc_win->value(), 0.5);
        // Opening the dialog writes to no board and leaves the stored global mode as it was.
        QCOMPARE(setup->writeCount(), 0);
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_CHAIN_SIN-TRGOUT"));

        // The window handler, and the start-mode handler reached through the software/hardware one
        // (the selector shows a chained mode: the order dialog is cancelled, the setup goes async).
        OrderAnswer cancel;
        // When the handlers run, 0.25 µs reaches the main window as 250 ns.
        ui.doubleSpinBox_coinc_win->setValue(0.25);
        ui.cBox_sw_hw->setCurrentIndex(1);
        QCOMPARE(window().matchingWindowNs, handlers ? 250.0 : 500.0);
        // The order dialog appears only when the handlers run, a mode is shown and the setup is
        // online. The G320-with-XX310 row and the offline row with distinct serials list only
        // ASYNC, so the text is empty and nothing is reapplied.
        const bool reapplied = handlers && !ui.cBox_SMode->currentText().isEmpty() && !offline;
        QCOMPARE(cancel.seen, reapplied ? 1 : 0);
        if (reapplied) {
            QCOMPARE(window().globalStartMode, QStringLiteral("SW_ASYNC"));
            // Every board has left the chain (index -1).
            for (const VEXADevice* board : qAsConst(window().devices))
                QCOMPARE(board->chainIndex, -1);
        } else {
            QCOMPARE(window().globalStartMode, QStringLiteral("SW_CHAIN_SIN-TRGOUT"));
        }
    }

    // A board whose model read fails gets no tab, yet it is still listed in the order dialog and
    // still gets a run delay.
    void aFailedModelReadLeavesTheBoardWithoutTabButInTheChain()
    {
        setup->addAll({"G320", "G320", "G320"});
        // Board 1's model read fails from the moment the dialog starts reading.
        setup->fail(1, QStringLiteral("/par/ModelName"), NODRA_SIM_READ);
        auto dialog = open();
        QCOMPARE(tabs(SettingsForm(*dialog).tabWidget_Boards), QStringList({"B0", "B2", "COMMON"}));
        QVERIFY(setup->log().contains(QLatin1String("Error getting model of B1")));

        OrderAnswer accept(acceptOrder);
        SettingsForm(*dialog).cBox_SMode->setCurrentText(QStringLiteral("CHAIN_SYNC-CLKIN"));
        // shown holds the board names of each order dialog shown: one dialog, with B1 between B0
        // and B2.
        QCOMPARE(accept.shown, QList<QStringList>({{"B0", "B1", "B2"}}));
        // B1 is second of three in the chain and gets 48. The next test's data fit delay = (2 −
        // chain index) × 48 for three boards, so (2 − 1) × 48 = 48.
        QCOMPARE(setup->writes(1, "/par/RunDelay"), QStringList({"48"}));
    }

    // Moving the first board down swaps the chain indexes of B0 and B1. Each delay follows the
    // board's chain index, not its place in the list: B0 at index 1 gets 48 and B1 at index 0 gets
    // 96.
    void aChainedModeDelaysEachBoardByItsPlaceAndRecordsIt_data()
    {
        QTest::addColumn<bool>("moveFirstDown");
        QTest::addColumn<QStringList>("indexes");
        QTest::addColumn<QStringList>("delays");
        QTest::newRow("list order") << false << QStringList{"0", "1", "2"} << QStringList{"96", "48", "0"};
        QTest::newRow("first board moved down") << true << QStringList{"1", "0", "2"} << QStringList{"48", "96", "0"};
    }

    void aChainedModeDelaysEachBoardByItsPlaceAndRecordsIt()
    {
        QFETCH(bool, moveFirstDown);
        QFETCH(QStringList, indexes);
        QFETCH(QStringList, delays);
        setup->addAll({"G320", "G320", "G320"});
        auto dialog = open();

        // Selecting row 0 and pressing down moves the first board one place lower before OK
        // accepts the order.
        OrderAnswer order([moveFirstDown](OrderForm& list) {
            if (moveFirstDown) {
                list.tableWidget->selectRow(0);
                list.pushButton_down->click();
            }
            list.okButton->click();
        });
        SettingsForm(*dialog).cBox_SMode->setCurrentText(QStringLiteral("CHAIN_SYNC-CLKIN"));
        QCOMPARE(order.seen, 1);
        QCOMPARE(chainIndexes(window().devices), indexes);
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_CHAIN_SYNC-CLKIN"));
        // For each board, the run delay is written exactly once and recorded with the same value.
        for (int n = 0; n < 3; ++n) {
            QCOMPARE(setup->writes(n, "/par/RunDelay"), QStringList{delays[n]});
            QCOMPARE(setup->recorded(n, "/par/RunDelay"), delays[n]);
            // The start-mode record: the chain's master starts by software, the others by the clock.
            QCOMPARE(setup->recorded(n, "/par/StartSource"), indexes[n] == "0" ? "SWcmd" : "EncodedClkIn");
            // With the default clocks, the master gets no clock write and every other board gets
            // one write of FPClkIn.
            QCOMPARE(setup->writes(n, "/par/ClockSource"),
                     indexes[n] == "0" ? QStringList() : QStringList{"FPClkIn"});
        }
        // Under a chained mode, the software/hardware selector, the window spin box and the
        // full-multiplicity box are all enabled.
        QVERIFY(SettingsForm(*dialog).cBox_sw_hw->isEnabled());
        QVERIFY(SettingsForm(*dialog).doubleSpinBox_coinc_win->isEnabled());
        QVERIFY(SettingsForm(*dialog).checkBox_matching->isEnabled());
    }

    void aCancelledOrderLeavesEveryBoardAsynchronous()
    {
        setup->addAll({"G320", "G320"});
        // The boards start out chained, so the test shows that cancelling clears their indexes.
        setup->board(0)->chainIndex = 0;
        setup->board(1)->chainIndex = 1;
        auto dialog = open();
        OrderAnswer cancel;
        SettingsForm(*dialog).cBox_SMode->setCurrentText(QStringLiteral("CHAIN_1ST_TRIGGER"));
        QCOMPARE(cancel.seen, 1);
        // After the cancel, the selector itself is moved back to ASYNC.
        QCOMPARE(SettingsForm(*dialog).cBox_SMode->currentText(), QStringLiteral("ASYNC"));
        QCOMPARE(chainIndexes(window().devices), QStringList({"-1", "-1"}));
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_ASYNC"));
        for (int n = 0; n < 2; ++n) {
            // Each board gets exactly one software start and a zero run delay, and its trigger-out
            // mode is not written.
            QCOMPARE(setup->writes(n, "/par/StartSource"), QStringList{"SWcmd"});
            QCOMPARE(setup->writes(n, "/par/RunDelay"), QStringList{"0"});
            QVERIFY(setup->writes(n, "/par/TrgOutMode").isEmpty());
        }
        QVERIFY(!SettingsForm(*dialog).doubleSpinBox_coinc_win->isEnabled());
        QVERIFY(!SettingsForm(*dialog).checkBox_matching->isEnabled());
    }

    // For each generation: the clock path, its front-panel value and its internal value. Second
    // generation uses ClockSource with FPClkIn/Internal; first generation uses DT_Ext_Clock with
    // TRUE/FALSE.
    void clocksAreWrittenOnlyWhereTheyDiffer_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("clockPath");
        QTest::addColumn<QString>("external");  // the clock source value of the front-panel clock
        QTest::addColumn<QString>("internal");
        QTest::newRow("second generation") << "G320" << "CHAIN_SIN-GPIO" << "/par/ClockSource" << "FPClkIn"
                                           << "Internal";
        QTest::newRow("first generation") << "XX320" << "CHAIN_TRGIN-TRGOUT" << "/par/DT_Ext_Clock" << "TRUE"
                                          << "FALSE";
    }

    void clocksAreWrittenOnlyWhereTheyDiffer()
    {
        QFETCH(QString, family);
        QFETCH(QString, mode);
        QFETCH(QString, clockPath);
        QFETCH(QString, external);
        QFETCH(QString, internal);
        setup->addAll({family, family, family});
        // B0 will be the master; B1 already takes the front-panel clock, B2 does not.
        setup->set(0, clockPath, external);
        setup->set(1, clockPath, external);
        // Only the G320 row turns off B2's front-panel clock output, so the test can check that it
        // is switched back on when B2 joins the chain.
        if (family == "G320")
            setup->set(2, QStringLiteral("/par/EnClockOutFP"), QStringLiteral("False"));
        auto dialog = open();
        SettingsForm ui(*dialog);

        OrderAnswer accept(acceptOrder);
        ui.cBox_SMode->setCurrentText(mode);
        // The global mode is the selector text with an SW_ prefix because the software start is
        // selected; for example, CHAIN_SIN-GPIO becomes SW_CHAIN_SIN-GPIO.
        QCOMPARE(window().globalStartMode, "SW_" + mode);
        // B0, the master, had the external clock and gets its internal value written. B1 already
        // had the external clock and gets no write. B2 gets the external value.
        QCOMPARE(setup->writes(0, clockPath), QStringList{internal});
        QCOMPARE(setup->writes(1, clockPath), QStringList());
        QCOMPARE(setup->writes(2, clockPath), QStringList{external});
        if (family == "G320") {
            QCOMPARE(setup->writes(2, "/par/EnClockOutFP"), QStringList{"True"});
            QCOMPARE(setup->recorded(2, "/par/EnClockOutFP"), QStringLiteral("True"));
            QVERIFY(setup->writes(1, "/par/EnClockOutFP").isEmpty());
        }
        // Only a clock that was written is recorded: B2's is recorded, B1's is not.
        QCOMPARE(setup->recorded(2, clockPath), external);
        QVERIFY(setup->recorded(1, clockPath).isEmpty());

        // Back to the asynchronous mode: only the boards on the front-panel clock are rewritten.
        setup->clear();
        ui.cBox_SMode->setCurrentText(QStringLiteral("ASYNC"));
        // B0 is already internal and is not rewritten, while B1 and B2 go back to internal.
        QCOMPARE(setup->writes(0, clockPath), QStringList());
        QCOMPARE(setup->writes(1, clockPath), QStringList{internal});
        QCOMPARE(setup->writes(2, clockPath), QStringList{internal});
        // Going back to ASYNC opened no second order dialog.
        QCOMPARE(accept.seen, 1);
    }

    // ONE2ALL_EXTOR still numbers the chain in list order, but it records no start delay for any
    // board.
    void oneToAllDelaysNoBoardAndRecordsNoRunDelay()
    {
        setup->addAll({"XX320", "XX320", "XX320"});
        auto dialog = open();
        OrderAnswer accept(acceptOrder);
        SettingsForm(*dialog).cBox_SMode->setCurrentText(QStringLiteral("CHAIN_ONE2ALL_EXTOR"));
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_CHAIN_ONE2ALL_EXTOR"));
        QCOMPARE(chainIndexes(window().devices), QStringList({"0", "1", "2"}));
        for (int n = 0; n < 3; ++n)
            QVERIFY(setup->recorded(n, "/par/Start_Delay").isEmpty());
    }

    // Switching to START HARDWARE while a chained mode is selected applies the chain again, with a
    // second order dialog, and the global mode takes the HW_ prefix.
    void switchingSoftwareAndHardwareReappliesTheChain()
    {
        setup->addAll({"G320", "G320"});
        auto dialog = open();
        SettingsForm ui(*dialog);
        OrderAnswer accept(acceptOrder);
        ui.cBox_SMode->setCurrentText(QStringLiteral("CHAIN_1ST_TRIGGER"));
        ui.cBox_sw_hw->setCurrentText(QStringLiteral("START HARDWARE"));
        QCOMPARE(accept.seen, 2);
        QCOMPARE(window().globalStartMode, QStringLiteral("HW_CHAIN_1ST_TRIGGER"));
        // The asynchronous mode is always started by software, without an order dialog.
        ui.cBox_SMode->setCurrentText(QStringLiteral("ASYNC"));
        // The count stays at 2 because ASYNC opened no order dialog.
        QCOMPARE(accept.seen, 2);
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_ASYNC"));
    }

    void aBoardRefusingItsPartOfTheChainSendsTheSetupBackToAsync_data()
    {
        // A board refuses either its run-delay write (the start-mode step) or its clock write.
        QTest::addColumn<QString>("path");
        QTest::newRow("start mode") << "/par/RunDelay";
        QTest::newRow("clock") << "/par/ClockSource";
    }

    void aBoardRefusingItsPartOfTheChainSendsTheSetupBackToAsync()
    {
        QFETCH(QString, path);
        setup->addAll({"G320", "G320", "G320"});
        auto dialog = open();
        SettingsForm ui(*dialog);
        // Board 1 refuses every write to the given path.
        setup->fail(1, path, NODRA_SIM_WRITE);
        OrderAnswer accept(acceptOrder);
        ui.cBox_SMode->setCurrentText(QStringLiteral("CHAIN_SYNC-CLKIN"));
        QCOMPARE(accept.seen, 1);
        // The refusal is logged together with the fall-back, and the selector, the global mode and
        // every chain index return to asynchronous.
        QVERIFY(setup->log().contains(QLatin1String("Error setting")));
        QVERIFY(setup->log().contains(QLatin1String("the boards go back to SW_ASYNC")));
        QCOMPARE(ui.cBox_SMode->currentText(), QStringLiteral("ASYNC"));
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_ASYNC"));
        QCOMPARE(chainIndexes(window().devices), QStringList({"-1", "-1", "-1"}));
        // The master is back on the software start; the last board either never took the chain
        // (the refusal stopped the loop before it) or was sent back too.
        QCOMPARE(setup->writes(0, "/par/StartSource").last(), QStringLiteral("SWcmd"));
        const QStringList lastBoard = setup->writes(2, "/par/StartSource");
        QVERIFY(lastBoard.isEmpty() || lastBoard.last() == QLatin1String("SWcmd"));
        QVERIFY(!ui.checkBox_matching->isEnabled());
    }

    // CHAIN_TRGIN-TRGOUT is only in the first-generation list, so for two G320 boards the selector
    // starts with no item (index -1).
    void anEmptySelectorAppliesNothing()
    {
        setup->addAll({"G320", "G320"});
        window().globalStartMode = QStringLiteral("SW_CHAIN_TRGIN-TRGOUT");
        auto dialog = open();
        SettingsForm ui(*dialog);
        QCOMPARE(ui.cBox_SMode->currentIndex(), -1);
        // These controls stay enabled because the stored mode is a chained one, even though the
        // selector shows nothing.
        QVERIFY(ui.cBox_sw_hw->isEnabled());
        QVERIFY(ui.checkBox_matching->isEnabled());
        QVERIFY(ui.doubleSpinBox_coinc_win->isEnabled());
        OrderAnswer accept(acceptOrder);
        // Switching to hardware with nothing selected applies nothing: no order dialog, no writes
        // and an unchanged global mode.
        ui.cBox_sw_hw->setCurrentIndex(1);
        QCOMPARE(accept.seen, 0);
        QCOMPARE(setup->writeCount(), 0);
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_CHAIN_TRGIN-TRGOUT"));
    }

    // Offline, choosing ASYNC changes only the main window's state, the global mode and the chain
    // indexes, and writes to no board.
    void offlineAsyncSetsOnlyTheChainIndexesAndTheGlobalMode()
    {
        setup->addAll({"G320", "G320"});
        window().offlineMode = true;
        window().globalStartMode = QStringLiteral("SW_CHAIN_SYNC-CLKIN");
        setup->board(0)->chainIndex = 0;
        setup->board(1)->chainIndex = 1;
        auto dialog = open();
        SettingsForm ui(*dialog);
        // Offline boards with distinct serials list only ASYNC, so the stored chained mode is not
        // shown.
        QCOMPARE(ui.cBox_SMode->currentIndex(), -1);
        ui.cBox_SMode->setCurrentText(QStringLiteral("ASYNC"));
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_ASYNC"));
        QCOMPARE(chainIndexes(window().devices), QStringList({"-1", "-1"}));
        QCOMPARE(setup->writeCount(), 0);
        QVERIFY(!ui.doubleSpinBox_coinc_win->isEnabled());
        QVERIFY(!ui.checkBox_matching->isEnabled());
    }

    // Boards 0 and 1 keep the default level and board 2 is TTL. The selector shows no choice, red
    // text, and the parameter path as its tooltip.
    void mixedIOLevelsShowRedAndAChoiceWritesEveryBoard()
    {
        setup->addAll({"G320", "G320", "G320"});
        setup->set(2, QStringLiteral("/par/IOLevel"), QStringLiteral("TTL"));
        auto dialog = open();
        SettingsForm ui(*dialog);
        QCOMPARE(ui.cBox_IOlevel->currentIndex(), -1);
        QCOMPARE(ui.cBox_IOlevel->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(ui.cBox_IOlevel->toolTip(), QStringLiteral("/par/IOLevel"));
        QCOMPARE(setup->writeCount(), 0);

        // One choice writes the level to every board and records it there.
        ui.cBox_IOlevel->setCurrentText(QStringLiteral("TTL"));
        for (int n = 0; n < 3; ++n) {
            QCOMPARE(setup->writes(n, "/par/IOLevel"), QStringList{"TTL"});
            QCOMPARE(setup->recorded(n, "/par/IOLevel"), QStringLiteral("TTL"));
        }
        // One SET line is logged per board, three in all.
        QCOMPARE(setup->log().count(QLatin1String("SET: /par/IOLevel to TTL")), 3);
    }

    void aRefusedIOLevelKeepsTheBoardsBefore()
    {
        setup->addAll({"G320", "G320", "G320"});
        auto dialog = open();
        SettingsForm ui(*dialog);
        // With every board at the simulated default of NIM, the levels agree and no red style is
        // set.
        QCOMPARE(ui.cBox_IOlevel->currentText(), QStringLiteral("NIM"));
        QVERIFY(ui.cBox_IOlevel->styleSheet().isEmpty());
        // Board 1 refuses the write: B0 has already taken TTL, and B2 is never written because the
        // refusal stops the loop at B1.
        setup->fail(1, QStringLiteral("/par/IOLevel"), NODRA_SIM_WRITE);
        ui.cBox_IOlevel->setCurrentText(QStringLiteral("TTL"));
        QVERIFY(setup->log().contains(QLatin1String("Set value of /par/IOLevel")));
        QCOMPARE(setup->writes(0, "/par/IOLevel"), QStringList{"TTL"});
        QCOMPARE(setup->recorded(0, "/par/IOLevel"), QStringLiteral("TTL"));
        QVERIFY(setup->writes(2, "/par/IOLevel").isEmpty());
    }

    // A failed read on any one board disables the level selector for the whole setup.
    void aFailedIOLevelReadDisablesTheSelector()
    {
        setup->addAll({"G320", "G320"});
        setup->fail(1, QStringLiteral("/par/IOLevel"), NODRA_SIM_READ);
        auto dialog = open();
        SettingsForm ui(*dialog);
        QVERIFY(!ui.cBox_IOlevel->isEnabled());
        QVERIFY(setup->log().contains(QLatin1String("Get value of /par/IOLevel")));
    }

    void theWindowAndFullMultiplicityReachTheMainWindow()
    {
        setup->addAll({"G320", "G320"});
        window().globalStartMode = QStringLiteral("SW_CHAIN_SIN-GPIO");
        // 150000 ns is 150 µs, above the spin box maximum, so the box shows 99.99. Opening does
        // not write that clamped value back: the main window keeps 150000.
        window().matchingWindowNs = 150000;
        auto dialog = open();
        SettingsForm ui(*dialog);
        QCOMPARE(ui.doubleSpinBox_coinc_win->value(), 99.99);
        QCOMPARE(window().matchingWindowNs, 150000.0);
        // 0.25 µs reaches the main window as 250 ns.
        ui.doubleSpinBox_coinc_win->setValue(0.25);
        QCOMPARE(window().matchingWindowNs, 250.0);
        QVERIFY(!window().fullMatchingOnly);
        // A real mouse click on the box turns on full multiplicity in the main window.
        QTest::mouseClick(ui.checkBox_matching, Qt::LeftButton);
        QVERIFY(window().fullMatchingOnly);
    }

    void theFormHoldsItsWidgets()
    {
        setup->addAll({"G320"});
        auto dialog = open();
        SettingsForm ui(*dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("SystemSettings"));
        QVERIFY(!dialog->windowIcon().isNull());
        QCOMPARE(ui.groupBox->title(), QStringLiteral("Global Settings"));
        QVERIFY(ui.groupBox->font().bold());
        QCOMPARE(ui.cBox_SMode->minimumWidth(), 180);
        QCOMPARE(items(ui.cBox_sw_hw), QStringList({"START SOFTWARE", "START HARDWARE"}));
        QCOMPARE(ui.cBox_sw_hw->currentIndex(), 0);
        QCOMPARE(ui.label_coinc_win->text(), QStringLiteral("Build Matching Window [\u03bcs]"));
        QVERIFY(ui.label_coinc_win->font().bold());
        // The en_US locale fixes '.' as the decimal sign. With keyboard tracking off, valueChanged
        // is emitted only when editing finishes, not on each keystroke.
        QDoubleSpinBox* window = ui.doubleSpinBox_coinc_win;
        QCOMPARE(window->decimals(), 3);
        QCOMPARE(window->maximum(), 99.99);
        QCOMPARE(window->minimum(), 0.0);
        QCOMPARE(window->singleStep(), 1.0);
        QCOMPARE(window->locale(), QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(!window->keyboardTracking());
        QVERIFY(window->font().bold());
        QCOMPARE(items(ui.cBox_IOlevel), QStringList({"NIM", "TTL"}));
        QCOMPARE(ui.cBox_IOlevel->minimumWidth(), 75);
        QCOMPARE(ui.checkBox_matching->text(), QStringLiteral("Full multiplicity only"));
        // Start Mode and IO Level are looked up by text among the dialog's labels rather than by
        // object name.
        QCOMPARE(dialog->findChildren<QLabel*>().size() >= 3, true);
        QStringList labels;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Start Mode")));
        QVERIFY(labels.contains(QStringLiteral("IO Level")));
    }
};

OSTREL2_TEST_CLASS(SystemSettingsTest)
#include "SystemSettingsTest.moc"
