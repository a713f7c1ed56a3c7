// Starting and stopping a run over all boards in every start mode: which board is armed, started
// or software-triggered, in which order over the boards (the log) and with which library commands
// on each board (the simulated boards' call records); the stop sequence of each mode, whose end of
// the boards' data ends every readout quietly; a run on the active board alone, whose acquisition
// time grows while the other board is idle; the last-configuration copy of a single board.
#include "RunFixture.h"
#include "TestRunner.h"
#include "acquisition/deviceReadoutThread.h"
#include "acquisition/eventBuildThread.h"
#include "app/logPanel.h"
#include "display/statisticsPanel.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

using runtest::RunFixture;

namespace {
// First-generation library commands.
const QString kArm = QStringLiteral("CMD /cmd/ArmAcquisition");
// The record line of the clear that precedes every first-generation arm of a software start.
const QString kClear = QStringLiteral("CMD /cmd/ClearData");
// The record line of the software trigger the master gets in the trigger-based chain modes.
const QString kTrigger = QStringLiteral("CMD /cmd/SendSWTrigger");
const QString kDisarm = QStringLiteral("CMD /cmd/DisarmAcquisition");
// The inhibit and release writes are the only parameter writes `boardCommands` keeps from the
// record.
const QString kInhibit = QStringLiteral("SET /par/Ext_Trg_Inhibit TRUE");
const QString kRelease = QStringLiteral("SET /par/Ext_Trg_Inhibit FALSE");
// A first-generation start is a clear and an arm.
const QStringList kStart{kClear, kArm};
// The statistics column that `theAcquisitionTimeOfTheOnlyRunningBoardGrows` reads for both rows.
constexpr int kAcqTimeColumn = 1;
} // namespace

// `init` and `cleanup` build and drop a new fixture around every test and data row, so no board,
// record or run carries from one to the next.
class RunSequenceTest : public QObject
{
    Q_OBJECT

private:
    // Owned per test. Resetting it in `cleanup` closes the window and joins any run a failed check
    // left running.
    std::unique_ptr<RunFixture> fixture;

    // Boards A, B, C, ... with these chain indexes; the target is "ALL" (or the one board).
    void connectChain(const QList<int>& chainIndexes)
    {
        for (int i = 0; i < chainIndexes.size(); ++i) {
            // Named 'A' plus the position. The chain {2, 0, 1} gives A index 2, B index 0 and C
            // index 1.
            VEXADevice* board = fixture->connectBoard(QString(QChar('A' + i)));
            QVERIFY(board);
            board->chainIndex = chainIndexes[i];
        }
        // A single board keeps whatever target connecting left selected.
        if (chainIndexes.size() > 1)
            fixture->selectTarget(QStringLiteral("ALL"));
        // Cleared last, so the commands of connecting are missing from every later comparison.
        fixture->clearRecords();
    }

private slots:
    void init() { fixture = std::make_unique<RunFixture>(); }
    void cleanup() { fixture.reset(); }

    void eachStartModeStartsAndStopsTheBoardsInItsOrder_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("chain");
        QTest::addColumn<QStringList>("started");   // logged commands of the start
        QTest::addColumn<QStringList>("masterCalls");   // board B's library commands at the start
        QTest::addColumn<QStringList>("followerCalls"); // board A's
        QTest::addColumn<QStringList>("stopped");   // logged commands of the stop
        const QList<int> chain{2, 0, 1};  // B is the master, C the first follower
        // Expected stop when every board is disarmed, the master included.
        const QStringList disarmAll{"A DisArmAcquisition", "B DisArmAcquisition", "C DisArmAcquisition"};
        // Expected stop when the followers are disarmed and the master B is stopped by software.
        const QStringList stopMaster{"A DisArmAcquisition", "B SwStopAcquisition", "C DisArmAcquisition"};
        // Followers A and C are armed in list order before the master B is started, so they are
        // ready when the master's start reaches them.
        const QStringList armFollowersStartMaster{"A ArmAcquisition", "C ArmAcquisition", "B SwStartAcquisition"};

        // Every board is started by software on its own and gets the full clear and arm.
        QTest::newRow("SW_ASYNC") << "SW_ASYNC" << chain
                                  << QStringList{"A SwStartAcquisition", "B SwStartAcquisition", "C SwStartAcquisition"}
                                  << kStart << kStart
                                  << QStringList{"A SwStopAcquisition", "B SwStopAcquisition", "C SwStopAcquisition"};
        // In these three modes the followers only get an arm; the master alone gets clear and arm.
        for (const char* mode : {"SW_CHAIN_SYNC-CLKIN", "SW_CHAIN_SIN-GPIO", "SW_CHAIN_SIN-TRGOUT"}) {
            QTest::newRow(mode) << mode << chain << armFollowersStartMaster << kStart << QStringList{kArm}
                                << stopMaster;
        }
        // The same start as the software chain modes, but the stop disarms the master instead of
        // stopping it.
        QTest::newRow("SW_SYNC-CLKIN stops by disarming")
            << "SW_SYNC-CLKIN" << chain << armFollowersStartMaster << kStart << QStringList{kArm} << disarmAll;
        // All three are armed, the master in its list place, and the master is then triggered once
        // by software.
        QTest::newRow("SW_CHAIN_1ST_TRIGGER")
            << "SW_CHAIN_1ST_TRIGGER" << chain
            << QStringList{"A ArmAcquisition", "B ArmAcquisition", "C ArmAcquisition", "B SendSWTrigger"}
            << QStringList{kArm, kTrigger} << QStringList{kArm} << disarmAll;
        // The master's trigger is sent between an inhibit and a release of its external trigger,
        // with its clear and arm inside that window.
        QTest::newRow("SW_CHAIN_TRGIN-TRGOUT")
            << "SW_CHAIN_TRGIN-TRGOUT" << chain << armFollowersStartMaster
            << QStringList{kInhibit, kClear, kArm, kTrigger, kRelease} << QStringList{kArm} << stopMaster;
        QTest::newRow("HW_CHAIN_TRGIN-TRGOUT")
            << "HW_CHAIN_TRGIN-TRGOUT" << chain << armFollowersStartMaster
            << QStringList{kInhibit, kClear, kArm, kTrigger, kRelease} << QStringList{kArm} << disarmAll;
        // The master is cleared, armed and triggered with no inhibit around it.
        for (const char* mode : {"SW_CHAIN_ONE2ALL_EXTOR", "HW_CHAIN_ONE2ALL_EXTOR"}) {
            QTest::newRow(mode) << mode << chain << armFollowersStartMaster << QStringList{kClear, kArm, kTrigger}
                                << QStringList{kArm} << disarmAll;
        }
        // No board gets a software start. Every board, the master too, is only armed.
        for (const char* mode : {"HW_CHAIN_SYNC-CLKIN", "HW_CHAIN_SIN-GPIO"}) {
            QTest::newRow(mode) << mode << chain
                                << QStringList{"A ArmAcquisition", "B ArmAcquisition", "C ArmAcquisition"}
                                << QStringList{kArm} << QStringList{kArm} << disarmAll;
        }
        // Only the first board of chain index 0 is the master; every one of them is stopped.
        QTest::newRow("two boards of chain index 0")
            << "SW_CHAIN_SIN-GPIO" << QList<int>{1, 0, 0} << QStringList{"A ArmAcquisition", "B SwStartAcquisition"}
            << kStart << QStringList{kArm}
            << QStringList{"A DisArmAcquisition", "B SwStopAcquisition", "C SwStopAcquisition"};
        // With no board at chain index 0 there is no master, so nothing is started by software.
        QTest::newRow("a chain without master arms the followers only")
            << "SW_CHAIN_SIN-GPIO" << QList<int>{1, 2, 3}
            << QStringList{"A ArmAcquisition", "B ArmAcquisition", "C ArmAcquisition"} << QStringList{kArm}
            << QStringList{kArm} << QStringList{"A DisArmAcquisition", "B DisArmAcquisition", "C DisArmAcquisition"};
    }

    void eachStartModeStartsAndStopsTheBoardsInItsOrder()
    {
        QFETCH(QString, mode);
        QFETCH(QList<int>, chain);
        QFETCH(QStringList, started);
        QFETCH(QStringList, masterCalls);
        QFETCH(QStringList, followerCalls);
        QFETCH(QStringList, stopped);
        // The chain is connected before the mode is set. The mode is written straight to the
        // field, with no per-board start mode applied.
        connectChain(chain);
        fixture->window->globalStartMode = mode;

        fixture->window->startAcquisition();
        QCOMPARE(fixture->loggedCommands(), started);
        // In most rows B is the master and A a follower. In the row with no master, both just get
        // the arm.
        QCOMPARE(fixture->boardCommands(QStringLiteral("B")), masterCalls);
        QCOMPARE(fixture->boardCommands(QStringLiteral("A")), followerCalls);
        QVERIFY(fixture->window->runInProgress());
        QVERIFY(fixture->window->buildThread);
        // Every board the start armed is read (a reader of a board left unarmed ends at once).
        for (int i = 0; i < fixture->window->devices.size(); ++i) {
            // Devices and reader slots share indexes, so slot i is board i's reader.
            if (fixture->window->devices[i]->armed != 0)
                QVERIFY(fixture->window->readoutThreads[i] && fixture->window->readoutThreads[i]->isRunning());
        }
        QVERIFY(fixture->stopButton()->isEnabled());
        QVERIFY(!fixture->startButton()->isEnabled());

        // Clearing between start and stop leaves the stop's commands alone in the log for
        // comparison.
        fixture->clearRecords();
        fixture->window->stopAcquisition();
        QCOMPARE(fixture->loggedCommands(), stopped);
        QVERIFY(fixture->waitForRunEnd());
        QVERIFY(fixture->runControlsStopped());
        QVERIFY(!fixture->window->statusTimer->isActive());
        // Unarmed boards must also report their readout stopped.
        const QString log = fixture->logLines().join('\n');
        for (const QString& name : QStringList{"A", "B", "C"})
            QVERIFY2(log.contains(QStringLiteral("Readout stopped for ") + name), qPrintable(log));
    }

    void aRunOnTheActiveBoardLeavesTheOthersAlone()
    {
        // Chain index -1 on both boards gives neither a chain role.
        connectChain({-1, -1});
        fixture->selectTarget(QStringLiteral("B"));
        Ostrel2& window = *fixture->window;
        // Selecting a board name as the target makes that board the active device.
        QCOMPARE(window.activeDevice, fixture->board(QStringLiteral("B")));

        window.startAcquisition();
        QCOMPARE(fixture->loggedCommands(), QStringList{"B SwStartAcquisition"});
        QVERIFY(fixture->boardCommands(QStringLiteral("A")).isEmpty());
        // The board outside the run gets no reader, and its slot stays null.
        QVERIFY(!window.readoutThreads[0]);
        QVERIFY(window.readoutThreads[1]);
        QVERIFY(window.buildThread);
        QCOMPARE(window.buildThread->runBoardIndexes(), std::vector<int>{1});

        window.stopAcquisition();
        // No clear between start and stop, so the log holds both the start and the stop.
        QCOMPARE(fixture->loggedCommands(), (QStringList{"B SwStartAcquisition", "B SwStopAcquisition"}));
        QVERIFY(fixture->waitForRunEnd());
        QVERIFY(fixture->runControlsStopped());
        QVERIFY(fixture->boardCommands(QStringLiteral("A")).isEmpty());
    }

    // Two boards and three extra stops: before the run ends, after it ends and on a stopped
    // window.
    void stopIsIdempotent()
    {
        connectChain({-1, -1});
        Ostrel2& window = *fixture->window;
        window.startAcquisition();
        window.stopAcquisition();
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        window.stopAcquisition();
        // One software stop per board, so every stop after the first sent nothing.
        QCOMPARE(fixture->loggedCommands().filter(QStringLiteral("SwStopAcquisition")).size(), 2);
        QVERIFY(fixture->runControlsStopped());
        // Stop never turns a stopped window into a running one.
        window.stopAcquisition();
        QVERIFY(fixture->runControlsStopped());
    }

    // One board. A second start while the run is in progress must change neither the run number
    // nor the log.
    void aStartDuringARunIsRefused()
    {
        connectChain({-1});
        Ostrel2& window = *fixture->window;
        window.startAcquisition();
        // Read after the first start; the second start must leave it as it is.
        const int run = window.runNumber;
        window.startAcquisition();
        QCOMPARE(window.runNumber, run);
        QCOMPARE(fixture->loggedCommands(), QStringList{"A SwStartAcquisition"});
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
    }

    // Each listed item is enabled before the start, disabled while running and enabled again right
    // after the stop.
    void theStartLocksWhatARunMustNotMeetAndTheStopUnlocksIt()
    {
        connectChain({-1, -1});
        Ostrel2& window = *fixture->window;
        const QList<QObject*> locked{window.configurationMenu, window.settingsMenu, window.loadConfigAction,
                                     window.loadConfigMenuAction, window.saveConfigAction,
                                     window.saveConfigMenuAction, window.saveConfigAsMenuAction,
                                     window.loadSettingsAction, window.recordSettingsAction, window.resetButton};
        // Read through the "enabled" property, so menus, actions and the button are checked the
        // same way as plain `QObject`s.
        const auto enabled = [](QObject* item) { return item->property("enabled").toBool(); };
        for (QObject* item : locked)
            QVERIFY2(enabled(item), qPrintable(item->objectName()));

        window.startAcquisition();
        for (QObject* item : locked)
            QVERIFY(!enabled(item));
        // The tool bar's "Save As ..." stays available.
        QVERIFY(window.saveConfigAsAction->isEnabled());

        window.stopAcquisition();
        for (QObject* item : locked)
            QVERIFY(enabled(item));
        // Waited only after the unlock check, which proves the stop itself unlocks the items
        // without the run ending.
        QVERIFY(fixture->waitForRunEnd());
    }

    void theLastConfigurationIsCopiedOnlyWithASingleBoard_data()
    {
        QTest::addColumn<int>("boards");
        QTest::newRow("one board") << 1;
        QTest::newRow("two boards") << 2;
    }

    // The copy's name is built from the first board's serial in the home's "Ostrel2" folder. A
    // file is written there before the start to see whether the start replaces it.
    void theLastConfigurationIsCopiedOnlyWithASingleBoard()
    {
        QFETCH(int, boards);
        QList<int> chain;
        for (int i = 0; i < boards; ++i)
            chain << -1;
        connectChain(chain);
        Ostrel2& window = *fixture->window;
        const QString folder = fixture->home + QStringLiteral("/Ostrel2/");
        const QString copy = folder + QStringLiteral("OT2_") + window.devices.first()->serialNumber + ".oconf";
        // A file of that name is replaced.
        QDir().mkpath(folder);
        QFile stale(copy);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();

        window.startAcquisition();
        const QByteArray copied = apptest::readFile(copy);
        // With one board the start overwrites the stale file with the live configuration. With two
        // boards the file is left as it was.
        if (boards == 1)
            QCOMPARE(copied, window.liveConfig->contents());
        else
            QCOMPARE(copied, QByteArray("stale"));
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
    }

    void theStatusBarFollowsTheActiveBoard()
    {
        connectChain({-1, -1});
        Ostrel2& window = *fixture->window;
        window.startAcquisition();
        QCOMPARE(window.stateLabel->text(), QStringLiteral("Running"));
        QVERIFY(window.statusTimer->isActive());
        // The status refresh runs once a second while the run lasts.
        QCOMPARE(window.statusTimer->interval(), 1000);
        QVERIFY(!window.configurationMenu->isEnabled());

        window.stopAcquisition();
        // The label changes back at the stop itself, before the run's threads have ended.
        QCOMPARE(window.stateLabel->text(), QStringLiteral("Ready"));
        QVERIFY(fixture->waitForRunEnd());
        QVERIFY(window.configurationMenu->isEnabled());
    }

    // A board's acquisition time runs from its own start, whatever the status of the other boards
    // that the status refresh reads: the idle board before or after it in the list.
    void theAcquisitionTimeOfTheOnlyRunningBoardGrows_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("idle");
        QTest::newRow("idle board first") << "B" << "A";
        QTest::newRow("idle board last") << "A" << "B";
    }

    void theAcquisitionTimeOfTheOnlyRunningBoardGrows()
    {
        QFETCH(QString, running);
        QFETCH(QString, idle);
        connectChain({-1, -1});
        // The running board is the selected target, so the run covers it alone. Rows are taken
        // from the device list, which orders the statistics rows.
        fixture->selectTarget(running);
        Ostrel2& window = *fixture->window;
        const int runningRow = window.devices.indexOf(fixture->board(running));
        const int idleRow = window.devices.indexOf(fixture->board(idle));
        window.startAcquisition();
        QVERIFY(window.readoutThreads.value(runningRow));

        // The refresh as the status timer makes it, only more often.
        const auto acquisitionTime = [&] {
            // The same refresh the status timer makes, called on every retry of the wait below.
            window.UpdateStatsAndStatus();
            window.statisticsPane->showStats();
            return window.statisticsPane->cellText(runningRow, kAcqTimeColumn);
        };
        // A lexical comparison of the cell text. Any zero-padded time from one second on sorts at
        // or after the bound, and an empty cell sorts before it, so the wait goes on.
        QTRY_VERIFY_WITH_TIMEOUT(acquisitionTime() >= QStringLiteral("00:00:01"), 5000);
        // The idle board's cell stays empty throughout.
        QCOMPARE(window.statisticsPane->cellText(idleRow, kAcqTimeColumn), QString());
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
    }

    // A chain set up as the setup dialog sets it up, its master first in the list: after Stop the
    // end of every board's data, also of the boards the chain started, ends its readout quietly,
    // whether the boards' events or their raw data are read.
    void aChainedStopEndsEveryReadoutWithoutAFailure_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("firstGeneration");
        QTest::addColumn<bool>("rawData");
        // Second-generation boards read by events in five chain modes.
        for (const char* mode : {"SW_CHAIN_SYNC-CLKIN", "SW_CHAIN_SIN-GPIO", "SW_CHAIN_SIN-TRGOUT",
                                 "SW_CHAIN_1ST_TRIGGER", "HW_CHAIN_SIN-GPIO"})
            QTest::newRow(qPrintable(QStringLiteral("second generation ") + mode)) << mode << false << false;
        // First-generation boards read by events in four chain modes.
        for (const char* mode : {"SW_CHAIN_TRGIN-TRGOUT", "SW_CHAIN_ONE2ALL_EXTOR", "SW_CHAIN_SIN-TRGOUT",
                                 "SW_CHAIN_1ST_TRIGGER"})
            QTest::newRow(qPrintable(QStringLiteral("first generation ") + mode)) << mode << true << false;
        // One raw-data row for each generation, which takes the raw-save path in place of the
        // event builder.
        QTest::newRow("second generation SW_CHAIN_SIN-GPIO, raw data") << "SW_CHAIN_SIN-GPIO" << false << true;
        QTest::newRow("first generation SW_CHAIN_SIN-TRGOUT, raw data") << "SW_CHAIN_SIN-TRGOUT" << true << true;
    }

    void aChainedStopEndsEveryReadoutWithoutAFailure()
    {
        QFETCH(QString, mode);
        QFETCH(bool, firstGeneration);
        QFETCH(bool, rawData);
        Ostrel2& window = *fixture->window;
        const QStringList names{"A", "B", "C"};
        for (int i = 0; i < names.size(); ++i) {
            // Index i makes A, first in the list, the chain's master. Each board also gets the
            // mode through `SetStartMode`.
            VEXADevice* board = fixture->connectBoard(names[i], firstGeneration);
            QVERIFY(board);
            board->chainIndex = i;
            board->SetStartMode(mode, 0);
        }
        // Set through `setGlobalStartMode` here, not by writing the field as the other tests do.
        window.setGlobalStartMode(mode);
        fixture->selectTarget(QStringLiteral("ALL"));
        // Used only by the raw-data rows, and removed at the end of the test.
        QTemporaryDir output;
        if (rawData) {
            window.setOutputSettings(output.path(), QString(), QString(), QString(), QString(), QString(), 0, false);
            window.saveDataEnabled = 1;
            window.fastRawSave = true;
        }
        apptest::ModalAnswer anyBox;
        window.startAcquisition();
        QVERIFY(window.runInProgress());
        // The chain's followers start from the master.
        QTest::qWait(300);

        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        // Read from the log panel's text, where each readout's end carries its "[SUCCESS]" or
        // "[FAILED]" mark.
        const QString log = window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
        QVERIFY2(!log.contains(QStringLiteral("[FAILED]")), qPrintable(log));
        for (const QString& name : names)
            QVERIFY2(log.contains(QStringLiteral("Readout stopped for ") + name + QStringLiteral(" [SUCCESS]")),
                     qPrintable(log));
        QVERIFY(!anyBox.seen);
        QVERIFY(fixture->runControlsStopped());
    }

    void aSelfTriggeredBoardWithAnEmptyMaskIsNamedAtStart_data()
    {
        QTest::addColumn<bool>("firstGeneration");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("warned");
        QTest::newRow("first generation, empty mask") << true << "0" << true;
        QTest::newRow("first generation, channel 0") << true << "1" << false;
        QTest::newRow("second generation, empty mask") << false << "0" << true;
        QTest::newRow("second generation, channels 0 and 1") << false << "3" << false;
    }

    void aSelfTriggeredBoardWithAnEmptyMaskIsNamedAtStart()
    {
        QFETCH(bool, firstGeneration);
        QFETCH(QString, mask);
        QFETCH(bool, warned);
        // Two boards, but only the selected A gets the trigger source and mask, so at most one
        // board can be named.
        QVERIFY(fixture->connectBoard(QStringLiteral("A"), firstGeneration));
        QVERIFY(fixture->connectBoard(QStringLiteral("B"), firstGeneration));
        Ostrel2& window = *fixture->window;
        fixture->selectTarget(QStringLiteral("A"));
        window.applyTriggerSource(QStringLiteral("SwTrg|ITLA"));
        window.applySelfTriggerMask(mask);
        // Cleared after the setup, so the warnings counted come only from the start.
        fixture->clearRecords();

        window.startAcquisition();
        const QStringList warnings = fixture->logLines().filter(QStringLiteral("self-trigger mask"));
        QCOMPARE(warnings.size(), warned ? 1 : 0);
        if (warned)
            QVERIFY2(warnings.first().contains(QStringLiteral("A has the trigger source \"Self\"")),
                     qPrintable(warnings.first()));
        // The warning does not keep the run from starting.
        QVERIFY(window.readoutThreads.value(0));
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
    }

    void aBoardWaitingForItsHardwareStartKeepsTheRunStoppable()
    {
        for (const QString& name : QStringList{"A", "B"}) {
            VEXADevice* board = fixture->connectBoard(name, false);
            QVERIFY(board);
            // Both boards wait for a level on their start input, which the simulated run never
            // sees.
            board->SetStartSource(QStringLiteral("SINlevel"));
        }
        fixture->selectTarget(QStringLiteral("ALL"));
        Ostrel2& window = *fixture->window;
        // A hardware chain mode: the start only arms the boards, so the run waits on them.
        window.globalStartMode = QStringLiteral("HW_CHAIN_SIN-GPIO");
        window.startAcquisition();
        // The boards are armed and wait for their start level: the run is in progress.
        QCOMPARE(window.stateLabel->text(), QStringLiteral("Armed"));
        QVERIFY(fixture->stopButton()->isEnabled());
        // A status refresh while the boards wait must leave Stop available and the configuration
        // menu locked.
        window.UpdateStatsAndStatus();
        QVERIFY(fixture->stopButton()->isEnabled());
        QVERIFY(!window.configurationMenu->isEnabled());
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        QVERIFY(fixture->runControlsStopped());
    }
};

OSTREL2_TEST_CLASS(RunSequenceTest)
#include "RunSequenceTest.moc"
