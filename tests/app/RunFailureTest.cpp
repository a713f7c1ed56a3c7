// Runs that go wrong: a start that fails part way is taken back; an output folder that cannot be
// written stops the start before any board is touched; a burst of failure reports stops the run
// once with one box; a reader that ends while its board is armed stops the run with a warning; a
// stop or a failure during the start waits for the start's end; a board taken away during a run
// is freed when the run has ended.
#include "RunFixture.h"
#include "TestRunner.h"
#include "acquisition/deviceReadoutThread.h"

#include <VEXA_NodraSim.h>
#include <VEXA_NodraSimData.h>

#include <QDeadlineTimer>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

using runtest::RunFixture;

namespace {
// Turns text into the local 8-bit encoding for the simulator's C calls. Each caller takes
// constData() of the returned temporary within one full expression, so the pointer stays valid for
// that call.
QByteArray local(const QString& text)
{
    return text.toLocal8Bit();
}
} // namespace

// Each test drives the window through a start or a run that goes wrong, using simulated boards,
// then checks the commands the boards received, the boxes shown and the log, and that the window
// is left with nothing of the run.
class RunFailureTest : public QObject
{
    Q_OBJECT

private:
    // Made anew in init and destroyed in cleanup, so every test function and every data row starts
    // with fresh boards and a fresh window.
    std::unique_ptr<RunFixture> fixture;

    // Connects one board per entry, named A, B, C ... in order, and gives board i the chain index
    // chainIndexes[i]. With {2, 0, 1}, board B gets index 0.
    void connectBoards(const QList<int>& chainIndexes, bool firstGeneration = true, const QString& settings = {})
    {
        for (int i = 0; i < chainIndexes.size(); ++i) {
            // The name is the letter i places after 'A': with twelve boards, i = 10 gives "K", the
            // name the eleventh-board refusal below expects.
            VEXADevice* board = fixture->connectBoard(QString(QChar('A' + i)), firstGeneration, settings);
            QVERIFY(board);
            board->chainIndex = chainIndexes[i];
        }
        // The target is set to ALL only when more than one board is connected.
        if (chainIndexes.size() > 1)
            fixture->selectTarget(QStringLiteral("ALL"));
        // Clears what connecting recorded, so later comparisons of logged commands see only the
        // run's commands.
        fixture->clearRecords();
    }

    // Makes the simulated board's command at path answer NODRA_COMMUNICATION_ERROR. The first test
    // clears the fault with the same call, passing NODRA_OK as the error.
    void failCommand(const QString& board, const QString& path)
    {
        QCOMPARE(nodraSimFailPath(local(fixture->url(board)).constData(), local(path).constData(), NODRA_SIM_COMMAND,
                                  NODRA_COMMUNICATION_ERROR),
                 NODRA_OK);
    }

    // Nothing of a run is left and every command a run locks can be used again.
    void verifyNothingRuns()
    {
        Ostrel2& window = *fixture->window;
        QVERIFY(!window.runInProgress());
        QVERIFY(fixture->runControlsStopped());
        // The status timer must be stopped once the run is over.
        QVERIFY(!window.statusTimer->isActive());
        // These menus, actions and the reset button must all be enabled again after the run,
        // whatever way it ended.
        for (QObject* item : QList<QObject*>{window.configurationMenu, window.settingsMenu, window.loadConfigAction,
                                             window.saveConfigAction, window.recordSettingsAction, window.resetButton})
            QVERIFY(item->property("enabled").toBool());
        // Every board still in the list must have an arm count of zero.
        for (const VEXADevice* board : qAsConst(window.devices))
            QCOMPARE(board->armed.load(), 0);
    }

private slots:
    void init() { fixture = std::make_unique<RunFixture>(); }
    void cleanup() { fixture.reset(); }

    // Each row lists the commands the window logs, in order, after board B's failing command. The
    // failure's own command does not appear in the lists.
    void aStartFailingPartWayIsTakenBack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("failing");  // command of board B that fails
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QStringList>("inhibits");  // board B's inhibit writes
        QTest::addColumn<QString>("error");         // the failure's text in the log
        // B holds chain index 0. A and C are armed before B's arm fails; then B is stopped and A
        // and C are disarmed, in the same order they were armed.
        QTest::newRow("chain master") << "SW_CHAIN_SIN-GPIO" << "/cmd/ArmAcquisition"
                                      << QStringList{"A ArmAcquisition", "C ArmAcquisition", "B SwStopAcquisition",
                                                     "A DisArmAcquisition", "C DisArmAcquisition"}
                                      << QStringList() << "Error arming acquisition for B";
        // The board whose start failed is stopped as well: its arm may have gone out.
        QTest::newRow("second asynchronous board")
            << "SW_ASYNC" << "/cmd/ArmAcquisition"
            << QStringList{"A SwStartAcquisition", "A SwStopAcquisition", "B SwStopAcquisition"} << QStringList()
            << "Error arming acquisition for B";
        // B's trigger fails after the arms. The inhibit the start sets on B must be set back to
        // FALSE as the start is taken back.
        QTest::newRow("inhibited master")
            << "SW_CHAIN_TRGIN-TRGOUT" << "/cmd/SendSWTrigger"
            << QStringList{"A ArmAcquisition", "C ArmAcquisition", "B SwStopAcquisition", "A DisArmAcquisition",
                           "C DisArmAcquisition"}
            << QStringList{"SET /par/Ext_Trg_Inhibit TRUE", "SET /par/Ext_Trg_Inhibit FALSE"}
            << "Error sending SW trigger to B";
    }

    void aStartFailingPartWayIsTakenBack()
    {
        QFETCH(QString, mode);
        QFETCH(QString, failing);
        QFETCH(QStringList, logged);
        QFETCH(QStringList, inhibits);
        QFETCH(QString, error);
        // The order {2, 0, 1} makes B the board with chain index 0, the board the failing rows aim
        // at.
        connectBoards({2, 0, 1});
        Ostrel2& window = *fixture->window;
        window.globalStartMode = mode;
        // The fault is in place before Start, so the start meets it part way.
        failCommand(QStringLiteral("B"), failing);

        window.startAcquisition();
        // The whole ordered list is compared, so an extra, missing or reordered command fails the
        // row.
        QCOMPARE(fixture->loggedCommands(), logged);
        QCOMPARE(fixture->boardCommands(QStringLiteral("B")).filter(QStringLiteral("Inhibit")), inhibits);
        QVERIFY(fixture->logLines().join('\n').contains(error));
        // A board the start never reached is left alone.
        if (mode == QLatin1String("SW_ASYNC"))
            QVERIFY(fixture->boardCommands(QStringLiteral("C")).isEmpty());
        // No build thread may be left over from the start that was taken back.
        QVERIFY(!window.buildThread);
        verifyNothingRuns();
        QVERIFY(fixture->waitForRunEnd());

        // The boards can be started again once the fault is gone.
        QCOMPARE(nodraSimFailPath(local(fixture->url("B")).constData(), local(failing).constData(), NODRA_SIM_COMMAND,
                                  NODRA_OK),
                 NODRA_OK);
        // After the fault is cleared, the same window must start and stop a run normally.
        window.startAcquisition();
        QVERIFY(window.runInProgress());
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
    }

    void anOutputFolderThatCannotBeWrittenStopsTheStartBeforeAnyBoard_data()
    {
        QTest::addColumn<QString>("folder");  // below the temporary folder
        QTest::addColumn<bool>("raw");
        QTest::newRow("missing folder, decoded") << "missing/folder" << false;
        QTest::newRow("missing folder, raw") << "missing/folder" << true;
        // The path names the regular file made below: it exists but is not a folder.
        QTest::newRow("a file, decoded") << "plain-file" << false;
    }

    void anOutputFolderThatCannotBeWrittenStopsTheStartBeforeAnyBoard()
    {
        QFETCH(QString, folder);
        QFETCH(bool, raw);
        // Only "plain-file" is created; "missing/folder" is never made, so each row's path exists
        // only as a file or not at all.
        QTemporaryDir temporary;
        QFile file(temporary.filePath(QStringLiteral("plain-file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        connectBoards({-1, -1});
        Ostrel2& window = *fixture->window;
        const QString path = temporary.filePath(folder);
        window.setOutputSettings(path, QString(), QString(), QString(), QString(), QString(), 0, false);
        window.saveDataEnabled = 1;
        window.fastRawSave = raw;
        // Remembered to show that the refused start does not advance the run number.
        const int run = window.runNumber;

        // Set up before Start so the box the start shows is caught and its title and text can be
        // checked.
        apptest::ModalAnswer answer;
        window.startAcquisition();
        QVERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("Save Data"));
        QVERIFY2(answer.text.contains(path), qPrintable(answer.text));
        // No board has any call recorded: the folder check comes before anything is sent to a
        // board.
        for (const QString& board : QStringList{"A", "B"})
            QVERIFY(fixture->callRecord(board).isEmpty());
        QCOMPARE(window.runNumber, run);
        verifyNothingRuns();
    }

    // The run's statistics and merged event hold the first ten boards of the list: a start whose
    // run would hold a board beyond them is refused before anything of it exists, whatever it saves.
    void aRunOfBoardsBeyondTheTenthIsRefused_data()
    {
        QTest::addColumn<int>("boards");   // connected
        QTest::addColumn<int>("target");   // the board started alone (its place in the list), or 0: all
        QTest::addColumn<QString>("save"); // "off", "decoded" or "raw"
        QTest::addColumn<QString>("refusal");  // what the box says of the run; empty: it starts

        // The shared ending of the refusal for twelve boards, used by three rows that differ only
        // in what they save.
        const QString twelve = QStringLiteral("this one would hold 12. Select a single board in the control panel or "
                                              "disconnect some boards.");
        QTest::newRow("twelve boards, Save Data off") << 12 << 0 << "off" << twelve;
        QTest::newRow("twelve boards, decoded files") << 12 << 0 << "decoded" << twelve;
        QTest::newRow("twelve boards, raw files") << 12 << 0 << "raw" << twelve;
        QTest::newRow("eleven boards") << 11 << 0 << "decoded"
                                       << "this one would hold 11. Select a single board in the control panel or "
                                          "disconnect some boards.";
        // Target 11 selects names[10], board "K". It lies beyond the tenth place, so it is refused
        // even though it would run alone.
        QTest::newRow("the eleventh board alone") << 12 << 11 << "decoded"
                                                  << "board \"K\" is board 11 of 12. Select one of the first 10 or "
                                                     "disconnect some boards.";
        // An empty refusal means the start must go ahead, with no box.
        QTest::newRow("ten boards") << 10 << 0 << "decoded" << "";
        // Target 10 selects board "J", the tenth of twelve, which may run alone.
        QTest::newRow("the tenth board alone of twelve") << 12 << 10 << "raw" << "";
    }

    void aRunOfBoardsBeyondTheTenthIsRefused()
    {
        QFETCH(int, boards);
        QFETCH(int, target);
        QFETCH(QString, save);
        QFETCH(QString, refusal);
        QTemporaryDir output;
        // Builds a list of `boards` entries, each -1.
        connectBoards(QVector<int>(boards, -1).toList());
        Ostrel2& window = *fixture->window;
        QStringList names;
        for (const VEXADevice* board : qAsConst(window.devices))
            names << board->name;
        // The target counts from 1, so it is turned into a list index by subtracting 1.
        if (target > 0)
            fixture->selectTarget(names[target - 1]);
        window.setOutputSettings(output.path(), QStringLiteral("Run"), QStringLiteral("SINGLE"), QStringLiteral("YES"),
                                 QStringLiteral("ASCII"), QStringLiteral("NO"), 0, false);
        window.saveDataEnabled = save == QLatin1String("off") ? 0 : 1;
        window.fastRawSave = save == QLatin1String("raw");
        // Five read events are seeded on board 0 so the refused start can be shown to leave the
        // statistics alone (checked as 5 below).
        window.runStatistics.addReadEvents(0, 5);
        const int run = window.runNumber;

        apptest::ModalAnswer answer;
        window.startAcquisition();
        // Rows that may start run, stop and wait for the run's end.
        if (refusal.isEmpty()) {
            QVERIFY(!answer.seen);
            QVERIFY(window.runInProgress());
            window.stopAcquisition();
            QVERIFY(fixture->waitForRunEnd());
            return;
        }
        // Exactly one box appears, titled Start.
        QCOMPARE(answer.titles, QStringList{QStringLiteral("Start")});
        // The full expected text is the fixed opening, the row's refusal and the fixed ending, and
        // it must match the box exactly.
        const QString text = QStringLiteral("A run can hold at most 10 boards, the first 10 of the list: ") + refusal
                             + QStringLiteral(" The run was not started.");
        QCOMPARE(answer.text, text);
        QCOMPARE(fixture->logLines().filter(text).size(), 1);
        for (const QString& board : qAsConst(names))
            QVERIFY(fixture->callRecord(board).isEmpty());
        // The output folder is still empty: the refusal comes before any file is created.
        QCOMPARE(QDir(output.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(window.runNumber, run);
        QCOMPARE(window.runStatistics.readEvents(0), qint64(5));
        QVERIFY(!window.buildThread);
        verifyNothingRuns();
    }

    void aBurstOfReadFailuresStopsTheRunOnceWithOneBox()
    {
        connectBoards({-1, -1});
        Ostrel2& window = *fixture->window;
        for (const QString& board : QStringList{"A", "B"})
            QCOMPARE(nodraSimFailReadsAfter(local(fixture->url(board)).constData(), 0, NODRA_COMMUNICATION_ERROR, -1),
                     NODRA_OK);

        // Three answers are ready, so any further box would also be answered and would appear in
        // titles rather than blocking the test.
        apptest::ModalAnswer answer({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
        window.startAcquisition();
        QTRY_VERIFY(answer.seen);
        QVERIFY(fixture->waitForRunEnd());
        // Gives reports still in the event queue a chance to be handled, so a late second box
        // would be counted.
        QTest::qWait(50);
        QCOMPARE(answer.titles, QStringList{"Readout error"});
        QVERIFY2(answer.text.startsWith(QStringLiteral("ReadData error from device ")), qPrintable(answer.text));
        QVERIFY2(answer.text.endsWith(QStringLiteral(" :error -5")), qPrintable(answer.text));
        // Each board is stopped exactly once, however many reports arrive.
        QCOMPARE(fixture->loggedCommands().filter(QStringLiteral("SwStopAcquisition")),
                 (QStringList{"A SwStopAcquisition", "B SwStopAcquisition"}));
        // Every report is in the log. The second board may be stopped before its first read, and then
        // has nothing to report.
        const QStringList reports = fixture->logLines().filter(QStringLiteral("ReadData error from device "));
        // Either one report, or two from different boards; the same report twice fails.
        QVERIFY2(reports.size() == 1 || (reports.size() == 2 && reports[0] != reports[1]), qPrintable(reports.join('\n')));
        verifyNothingRuns();
    }

    void reportsQueuedTogetherShowTheFirstOnly()
    {
        connectBoards({-1});
        Ostrel2& window = *fixture->window;
        window.startAcquisition();
        QVERIFY(window.runInProgress());
        // All three reports are queued before any is handled. Only the first, a write failure, may
        // show a box and stop the run.
        QMetaObject::invokeMethod(&window, "ReadoutError1", Qt::QueuedConnection,
                                  Q_ARG(QString, QStringLiteral("Cannot write Acq_A_1.txt: disk full")));
        QMetaObject::invokeMethod(&window, "ReadoutError", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("A")),
                                  Q_ARG(VEXA_Nodra_ErrorCode, NODRA_COMMUNICATION_ERROR));
        QMetaObject::invokeMethod(&window, "ReadoutError1", Qt::QueuedConnection,
                                  Q_ARG(QString, QStringLiteral("second report")));

        {
            apptest::ModalAnswer answer({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
            QTRY_VERIFY(answer.seen);
            QVERIFY(fixture->waitForRunEnd());
            QTest::qWait(50);
            QCOMPARE(answer.titles, QStringList{"Readout error"});
            QCOMPARE(answer.text, QStringLiteral("Cannot write Acq_A_1.txt: disk full"));
        }
        // Only the start and a single stop reach the board, despite three reports.
        QCOMPARE(fixture->loggedCommands(), (QStringList{"A SwStartAcquisition", "A SwStopAcquisition"}));
        verifyNothingRuns();

        // The next failure, in the next run, has its box again.
        window.startAcquisition();
        // The report comes in the new run, after that run's start, and must get its own box.
        QMetaObject::invokeMethod(&window, "ReadoutError1", Qt::QueuedConnection, Q_ARG(QString, QStringLiteral("again")));
        apptest::ModalAnswer next;
        QTRY_VERIFY(next.seen);
        QCOMPARE(next.text, QStringLiteral("again"));
        QVERIFY(fixture->waitForRunEnd());
    }

    void aReaderEndingWhileItsBoardIsArmedStopsTheRunWithAWarning_data()
    {
        QTest::addColumn<bool>("statusFirst");
        // The queued handling of the reader's end runs before any status refresh.
        QTest::newRow("reader's end handled first") << false;
        // The status refresh finds the board ready between the reader's end and its handling.
        QTest::newRow("status refresh first") << true;
    }

    void aReaderEndingWhileItsBoardIsArmedStopsTheRunWithAWarning()
    {
        QFETCH(bool, statusFirst);
        // Second-generation boards, false being the connectBoards firstGeneration flag.
        connectBoards({-1, -1}, false);
        Ostrel2& window = *fixture->window;
        for (VEXADevice* board : qAsConst(window.devices))
            board->SetAcqTriggerSource(QStringLiteral("SwTrg|TestPulse"));
        // Board A is made the active device.
        window.setActiveDevice(window.devices.first());
        // Board A's simulated run is set to end by itself, so A's reader ends while the window
        // still holds the run.
        QCOMPARE(nodraSimEndRunAfter(local(fixture->url("A")).constData(), 3), NODRA_OK);

        apptest::ModalAnswer answer;
        window.startAcquisition();
        // Waits, at most ten seconds, until A's reader reports its end, then refreshes the status
        // before the window has handled that end.
        if (statusFirst) {
            const deviceReadoutThread* reader = window.readoutThreads.value(0);
            QDeadlineTimer deadline(10000);
            while (reader && !reader->readoutEnded() && !deadline.hasExpired())
                QThread::msleep(1);
            window.updateStatusLabel();
        }
        QTRY_VERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("Warning"));
        // The exact warning text, including its line break and trailing space.
        QCOMPARE(answer.text, QStringLiteral("Unexpected acquisition stop for device A.\n Readout stopped. "));
        QVERIFY(fixture->waitForRunEnd());
        // The other board, B, is stopped as the run stops.
        QVERIFY(fixture->loggedCommands().contains(QStringLiteral("B SwStopAcquisition")));
        QVERIFY(fixture->logLines().join('\n').contains(QStringLiteral("Readout stopped for A")));
        verifyNothingRuns();
    }

    void aStopOrAFailureDuringTheStartWaitsForItsEnd_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("failure");  // a failure report instead of Stop
        QTest::addColumn<QStringList>("logged");
        // In the chain mode, A and C are armed and B is started before any disarm or stop, so the
        // start finishes before the stop is carried out.
        const QStringList chain{"A ArmAcquisition", "C ArmAcquisition", "B SwStartAcquisition",
                                "A DisArmAcquisition", "B SwStopAcquisition", "C DisArmAcquisition"};
        QTest::newRow("stop, chain") << "SW_CHAIN_SIN-GPIO" << false << chain;
        QTest::newRow("failure, chain") << "SW_CHAIN_SIN-GPIO" << true << chain;
        QTest::newRow("stop, asynchronous")
            << "SW_ASYNC" << false
            << QStringList{"A SwStartAcquisition", "B SwStartAcquisition", "C SwStartAcquisition",
                           "A SwStopAcquisition", "B SwStopAcquisition", "C SwStopAcquisition"};
    }

    void aStopOrAFailureDuringTheStartWaitsForItsEnd()
    {
        QFETCH(QString, mode);
        QFETCH(bool, failure);
        QFETCH(QStringList, logged);
        connectBoards({2, 0, 1});
        Ostrel2& window = *fixture->window;
        window.globalStartMode = mode;
        // A 200 ms settle keeps the start running while the 20 ms and 40 ms timers fire inside it.
        window.startSettleMs = 200;
        const int run = window.runNumber;
        if (failure) {
            // At 20 ms, a failure report arrives during the start instead of a Stop.
            QTimer::singleShot(20, &window, [&window] { window.ReadoutError1(QStringLiteral("failed during the start")); });
        } else {
            QTimer::singleShot(20, &window, &Ostrel2::stopAcquisition);
        }
        // A second Start in the middle of the first does nothing.
        QTimer::singleShot(40, &window, &Ostrel2::startAcquisition);

        apptest::ModalAnswer answer;
        window.startAcquisition();
        // The ordered commands show the whole start being sent, then the stop.
        QCOMPARE(fixture->loggedCommands(), logged);
        // The run number goes up by exactly one, so the second Start at 40 ms began no run.
        QCOMPARE(window.runNumber, run + 1);
        // A box appears only for the failure row.
        QCOMPARE(answer.seen, failure);
        if (failure)
            QCOMPARE(answer.text, QStringLiteral("failed during the start"));
        QVERIFY(fixture->waitForRunEnd());
        verifyNothingRuns();
    }

    void aBoardTakenAwayDuringTheRunIsFreedWhenTheRunHasEnded()
    {
        connectBoards({-1, -1});
        Ostrel2& window = *fixture->window;
        window.startAcquisition();
        // A QPointer, so the reader's deletion can be seen as it becoming null.
        const QPointer<deviceReadoutThread> lostReader = window.readoutThreads[0];
        VEXADevice* lost = fixture->board(QStringLiteral("A"));
        QVERIFY(lost && lostReader);
        // As the health check takes away a board that stopped answering.
        apptest::ModalAnswer answer;
        lost->Disconnect();
        window.UpdateAfterDisconnection(lost);
        // The taken board stays held in the retired list while the run goes on.
        QCOMPARE(window.retiredDevices.size(), std::size_t(1));
        QCOMPARE(window.devices.size(), 1);
        QCOMPARE(window.readoutThreads.size(), 1);

        // Its reader, no longer in the board list, ends either way: a read in progress when the
        // board was closed ends the data quietly and the other board goes on; a read after it
        // fails, and the failure stops the run.
        QTRY_VERIFY_WITH_TIMEOUT(lostReader.isNull(), 10000);
        // The reader ends in one of two ways: with a read failure that shows a box and stops the
        // run, or quietly, leaving the run going until it is stopped here.
        if (answer.seen) {
            QCOMPARE(answer.title, QStringLiteral("Readout error"));
            QVERIFY2(answer.text.startsWith(QStringLiteral("ReadData error from device A :error ")),
                     qPrintable(answer.text));
        } else {
            QVERIFY(window.runInProgress());
            QCOMPARE(window.retiredDevices.size(), std::size_t(1));
            window.stopAcquisition();
        }
        QVERIFY(fixture->waitForRunEnd());
        // The retired board is freed only once the run has ended.
        QVERIFY(window.retiredDevices.empty());
        QVERIFY(lostReader.isNull());
        QVERIFY(fixture->runControlsStopped());
    }
};

OSTREL2_TEST_CLASS(RunFailureTest)
#include "RunFailureTest.moc"
