// Event builder, with the boards' rings filled before the builder starts: matching by time stamp
// within the window, full matching, lost events from trigger-counter gaps, the asynchronous
// one-event-per-board merge, the end of the builder, boards outside the run, disarmed boards, the
// merged files it writes (with rotation and failures) and the plot pacing.
#include "BuilderFixture.h"
#include "TestRunner.h"

#include "acquisition/RunStatistics.h"

#include <QSignalSpy>
#include <QtTest>

using namespace buildertest;

namespace {

QStringList lines(const QByteArray& bytes)
{
    QStringList result = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

// The sync-test file without its header line.
QStringList syncTestLines(const QByteArray& bytes)
{
    const int headerEnd = bytes.indexOf('\n');
    return headerEnd < 0 ? QStringList() : lines(bytes.mid(headerEnd + 1));
}

} // namespace

class BuilderTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;

private slots:
    void initTestCase()
    {
        acqtest::useTemporaryHome();
        window = std::make_unique<Ostrel2>();
    }

    void cleanupTestCase() { window.reset(); }

    void plotPeriodByRecordLength_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("periodMs");
        QTest::newRow("999") << 999 << 300;
        QTest::newRow("1000") << 1000 << 500;
        QTest::newRow("29999") << 29999 << 500;
        QTest::newRow("30000") << 30000 << 600;
        QTest::newRow("69999") << 69999 << 800;
        QTest::newRow("70000") << 70000 << 1000;
        QTest::newRow("88000") << 88000 << 1500;
        QTest::newRow("624999") << 624999 << 3000;
        QTest::newRow("625000") << 625000 << 4000;
    }

    void plotPeriodByRecordLength()
    {
        QFETCH(int, samples);
        QFETCH(int, periodMs);
        QCOMPARE(eventBuildThread::plotPeriodForRecordLength(samples), periodMs);
    }

    // Online the period follows the longest record of the boards; in replay the main window's
    // period, cut to whole milliseconds, whatever the record length.
    void plotPeriodOfTheRun()
    {
        BuilderRig rig(*window);
        rig.addBoard(1, 16);
        rig.addBoard(1, 1000);
        QCOMPARE(rig.makeBuilder().plotPeriod(), 500);
        QCOMPARE(rig.builder->mergedRecordLength(), 1000);

        window->offlineMode = true;
        window->plotPeriodMs = 250.7;
        QCOMPARE(rig.makeBuilder().plotPeriod(), 250);
        window->plotPeriodMs = 300.0;
    }

    // Two boards, the first counting in 8 ns ticks, the second in 1 ns ticks, a 100 ns window.
    void windowMatching_data()
    {
        QTest::addColumn<QList<quint64>>("firstBoardNs");
        QTest::addColumn<QList<quint64>>("secondBoardNs");
        QTest::addColumn<QStringList>("expected"); // sync-test lines

        QTest::newRow("a difference equal to the window is inside, one more is not")
            << QList<quint64>{1000, 2000} << QList<quint64>{1100, 2101}
            << QStringList{"0\t1000\t\t\t\t\t1100\t\t\t\t\t", "1\t2000\t\t\t\t\t\t\t\t\t\t",
                           "2\t\t\t\t\t\t2101\t\t\t\t\t"};
        QTest::newRow("an event outside the window is the reference of the next")
            << QList<quint64>{1200} << QList<quint64>{1000, 1150}
            << QStringList{"0\t\t\t\t\t\t1000\t\t\t\t\t", "1\t1200\t\t\t\t\t1150\t\t\t\t\t"};
        QTest::newRow("a board that finished early is not waited for")
            << QList<quint64>{1000, 2000, 3000} << QList<quint64>{1040}
            << QStringList{"0\t1000\t\t\t\t\t1040\t\t\t\t\t", "1\t2000\t\t\t\t\t\t\t\t\t\t",
                           "2\t3000\t\t\t\t\t\t\t\t\t\t"};
    }

    void windowMatching()
    {
        QFETCH(QList<quint64>, firstBoardNs);
        QFETCH(QList<quint64>, secondBoardNs);
        QFETCH(QStringList, expected);

        BuilderRig rig(*window);
        RingBoard& first = rig.addBoard(1, 16, 8);
        RingBoard& second = rig.addBoard(1, 16, 1);
        quint32 id = 1;
        for (quint64 ns : firstBoardNs)
            first.publishAt(ns / 8, id++);
        id = 1;
        for (quint64 ns : secondBoardNs)
            second.publishAt(ns, id++);
        rig.makeBuilder();
        rig.start();
        QVERIFY(rig.finishAndWait());

        const QByteArray sync = rig.syncTestBytes();
        QVERIFY(sync.startsWith("ID\tBoard 0 Timestamp\tBoard 1 Timestamp\t\n"));
        QCOMPARE(syncTestLines(sync), expected);
        const RunStatistics& stats = window->runStatistics;
        QCOMPARE(stats.globalEvents(), qint64(expected.size()));
        QCOMPARE(stats.processedEvents(0), qint64(firstBoardNs.size()));
        QCOMPARE(stats.processedEvents(1), qint64(secondBoardNs.size()));
        QCOMPARE(stats.outOfSyncEvents(), qint64(0));
        QCOMPARE(stats.lostEvents(0) + stats.lostEvents(1), qint64(0));
    }

    // Three boards, the third missing the event at 2 µs: that merged event is discarded, the two
    // events that were in it are consumed all the same, and numbering goes on without a gap.
    void fullMatchingKeepsOnlyCompleteEvents()
    {
        BuilderRig rig(*window);
        window->fullMatchingOnly = true;
        RingBoard& a = rig.addBoard();
        RingBoard& b = rig.addBoard();
        RingBoard& c = rig.addBoard();
        for (quint64 t : {1000, 2000, 3000}) {
            a.publishAt(t, quint32(t / 1000));
            b.publishAt(t + 10, quint32(t / 1000));
        }
        c.publishAt(1020, 1);
        c.publishAt(3020, 3);
        rig.makeBuilder();
        rig.start();
        QVERIFY(rig.finishAndWait());

        QCOMPARE(syncTestLines(rig.syncTestBytes()),
                 (QStringList{"0\t1000\t\t\t1010\t\t\t1020\t\t\t", "1\t3000\t\t\t3010\t\t\t3020\t\t\t"}));
        const QStringList merged = lines(rig.mergedBytes());
        QCOMPARE(merged.filter(QStringLiteral("Event n. ")), (QStringList{"Event n. 0", "Event n. 1"}));
        QCOMPARE(merged.filter(QStringLiteral("TimeStamp: ")), (QStringList{"TimeStamp: 1000", "TimeStamp: 3000"}));
        const RunStatistics& stats = window->runStatistics;
        QCOMPARE(stats.globalEvents(), qint64(2));
        QCOMPARE(stats.outOfSyncEvents(), qint64(1));
        QCOMPARE(stats.buildMissEvents(0), qint64(0));
        QCOMPARE(stats.buildMissEvents(2), qint64(1));
        QCOMPARE(stats.processedEvents(0), qint64(3));
        QCOMPARE(stats.processedEvents(1), qint64(3));
        QCOMPARE(stats.processedEvents(2), qint64(2));
        // The third board lost the event with trigger id 2.
        QCOMPARE(stats.lostEvents(2), qint64(1));
    }

    // A board whose reader still runs but delivers nothing is waited for 100 ms, then the merged
    // events go on without it and are discarded; the builder ends once its reader has finished.
    void fullMatchingStopsWaitingForASilentBoard()
    {
        BuilderRig rig(*window);
        window->fullMatchingOnly = true;
        RingBoard& a = rig.addBoard();
        RingBoard& b = rig.addBoard();
        RingBoard& silent = rig.addBoard();
        a.publishAt(1000, 1);
        a.publishAt(2000, 2);
        b.publishAt(1000, 1);
        b.publishAt(2000, 2);
        a.finish();
        b.finish();
        rig.makeBuilder();
        rig.start();
        QTRY_COMPARE_WITH_TIMEOUT(window->runStatistics.outOfSyncEvents(), qint64(2), 5000);
        QVERIFY(rig.builder->isRunning());
        silent.finish();
        QVERIFY(rig.waitForBuilder(5000));

        const RunStatistics& stats = window->runStatistics;
        QCOMPARE(stats.globalEvents(), qint64(0));
        QCOMPARE(stats.buildMissEvents(2), qint64(2));
        QCOMPARE(stats.processedEvents(0), qint64(2));
        QCOMPARE(stats.processedEvents(1), qint64(2));
        QCOMPARE(syncTestLines(rig.syncTestBytes()), QStringList());
    }

    void lostEvents_data()
    {
        QTest::addColumn<QString>("startMode");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("eventByEvent");
        QTest::addColumn<QList<quint32>>("counters");
        QTest::addColumn<qint64>("lost");

        const QString chained = QStringLiteral("SW_CHAIN_SIN-GPIO");
        const QString async = QStringLiteral("SW_ASYNC");
        QTest::newRow("gap of three") << chained << false << false << QList<quint32>{1, 5, 9} << qint64(6);
        QTest::newRow("repeated and next counters") << chained << false << false << QList<quint32>{1, 1, 2} << qint64(0);
        QTest::newRow("first counter 5") << chained << false << false << QList<quint32>{5, 6} << qint64(4);
        QTest::newRow("wrap below the previous") << chained << false << false << QList<quint32>{1, 0xFFFFFF, 1}
                                                 << qint64(0xFFFFFD + 1);
        QTest::newRow("zero is not counted but becomes previous")
            << chained << false << false << QList<quint32>{3, 0, 2} << qint64(2 + 1);
        QTest::newRow("replay, event by event") << chained << true << true << QList<quint32>{1, 5, 9} << qint64(0);
        QTest::newRow("replay, continuous") << chained << true << false << QList<quint32>{1, 5, 9} << qint64(6);
        QTest::newRow("async: gap of three") << async << false << false << QList<quint32>{1, 5, 9} << qint64(6);
        QTest::newRow("async: wrap is not counted") << async << false << false << QList<quint32>{1, 0xFFFFFF, 1}
                                                    << qint64(0xFFFFFD);
        QTest::newRow("async replay: first gap skipped") << async << true << false << QList<quint32>{5, 6, 9}
                                                         << qint64(2);
    }

    // Lost events of one board are exactly the trigger ids missing between its events.
    void lostEvents()
    {
        QFETCH(QString, startMode);
        QFETCH(bool, offline);
        QFETCH(bool, eventByEvent);
        QFETCH(QList<quint32>, counters);
        QFETCH(qint64, lost);

        BuilderRig rig(*window);
        window->globalStartMode = startMode;
        window->offlineMode = offline;
        window->eventByEventReplay = eventByEvent;
        RingBoard& board = rig.addBoard();
        quint64 t = 1000;
        for (quint32 counter : counters)
            board.publishAt(t += 1000, counter);
        rig.makeBuilder();
        rig.start();
        QVERIFY(rig.finishAndWait());
        window->eventByEventReplay = false;
        QCOMPARE(window->runStatistics.lostEvents(0), lost);
        QCOMPARE(window->runStatistics.readEvents(0), qint64(counters.size()));
    }

    // Each pass merges the next event of every board that has one, whatever their time stamps;
    // nothing is written to the merged file.
    void asyncMergesOneEventPerBoard()
    {
        BuilderRig rig(*window);
        window->globalStartMode = QStringLiteral("SW_ASYNC");
        RingBoard& a = rig.addBoard(2);
        RingBoard& b = rig.addBoard(1);
        RingBoard& c = rig.addBoard(1);
        for (int i = 0; i < 3; ++i)
            a.publish({quint64(10 + i), quint32(i + 1), {ramp(0, 5), ramp(0, 3)}, 32});
        b.publish({5000, 1, {ramp(0, 7)}, 16});
        for (int i = 0; i < 2; ++i)
            c.publish({quint64(900000 + i), quint32(i + 1), {ramp(0, 2)}, 8});
        rig.makeBuilder();
        rig.start();
        QVERIFY(rig.finishAndWait());

        const RunStatistics& stats = window->runStatistics;
        QCOMPARE(stats.globalEvents(), qint64(3));
        QCOMPARE(stats.processedEvents(0), qint64(3));
        QCOMPARE(stats.processedEvents(1), qint64(1));
        QCOMPARE(stats.processedEvents(2), qint64(2));
        QCOMPARE(stats.readBytes(0), qint64(3 * 32));
        QCOMPARE(stats.totalBytes(), qint64(3 * 32 + 16 + 2 * 8));

        // The first merged event goes to the plot at once, with every board's first event.
        const std::vector<PlotSnapshot> plots = rig.plots->snapshots();
        QCOMPARE(int(plots.size()), 1);
        QVERIFY(plots[0].async);
        QCOMPARE(plots[0].eventNumber, quint32(0));
        QCOMPARE(plots[0].boardPresent, std::vector<bool>(3, true));
        QCOMPARE(plots[0].sampleCounts, (std::vector<std::vector<int>>{{5, 3}, {7}, {2}}));
        QCOMPARE(plots[0].relativeTimeNs, std::vector<qint32>(3, 0));
        QCOMPARE(rig.mergedBytes(), QByteArray());
    }

    // The builder ends only when the reader of every board of the run has finished and every
    // event was taken; it then releases the boards' rings.
    void endsWhenEveryReaderHasFinished_data()
    {
        QTest::addColumn<QString>("startMode");
        QTest::addColumn<bool>("fullMatching");
        QTest::newRow("async") << "SW_ASYNC" << false;
        QTest::newRow("window") << "SW_CHAIN_SIN-GPIO" << false;
        QTest::newRow("full matching") << "SW_CHAIN_SIN-GPIO" << true;
    }

    void endsWhenEveryReaderHasFinished()
    {
        QFETCH(QString, startMode);
        QFETCH(bool, fullMatching);
        BuilderRig rig(*window);
        window->globalStartMode = startMode;
        window->fullMatchingOnly = fullMatching;
        RingBoard& a = rig.addBoard();
        RingBoard& b = rig.addBoard();
        rig.makeBuilder();
        rig.start();
        a.publishAt(1000, 1);
        b.publishAt(1000, 1);
        a.finish();
        QVERIFY(!rig.waitForBuilder(50));
        b.publishAt(2000, 2);
        b.finish();
        QVERIFY(rig.waitForBuilder(5000));
        QCOMPARE(window->runStatistics.readEvents(1), qint64(2));
        for (auto& board : rig.boards) {
            QVERIFY(board->board->eventPool.empty());
            QVERIFY(board->board->poolReleased);
        }
    }

    void builderWithoutBoardsEndsAtOnce()
    {
        BuilderRig rig(*window);
        rig.makeBuilder();
        rig.start();
        QVERIFY(rig.waitForBuilder(5000));
        QCOMPARE(window->runStatistics.globalEvents(), qint64(0));
    }

    // A run on one board of three: the others (disarmed, one still marked as busy by an earlier
    // raw run) are neither merged nor waited for, and the board keeps its index.
    void boardsOutsideTheRunAreLeftAlone()
    {
        BuilderRig rig(*window);
        RingBoard& idle = rig.addBoard();
        RingBoard& runBoard = rig.addBoard(1, 16);
        RingBoard& leftOver = rig.addBoard();
        idle.board->armed = 0;
        leftOver.board->armed = 0;
        leftOver.board->poolReleased = false;
        runBoard.publishAt(1000, 1);
        runBoard.publishAt(2000, 2);
        runBoard.finish();
        rig.makeBuilder({runBoard.board.get()});
        QCOMPARE(rig.builder->runBoardIndexes(), std::vector<int>{1});
        QCOMPARE(rig.builder->mergedEvent().sampleCapacity(0), 0);
        QCOMPARE(rig.builder->mergedEvent().sampleCapacity(1), 16);
        rig.start();
        QVERIFY(rig.waitForBuilder(5000));

        QCOMPARE(window->runStatistics.globalEvents(), qint64(2));
        QCOMPARE(window->runStatistics.processedEvents(1), qint64(2));
        QCOMPARE(syncTestLines(rig.syncTestBytes()), (QStringList{"0\t1000\t\t\t\t\t", "1\t2000\t\t\t\t\t"}));
        QVERIFY(rig.syncTestBytes().startsWith("ID\tBoard 1 Timestamp\t\n"));
        // The left-over board's ring is not touched.
        QVERIFY(!leftOver.board->poolReleased);
        QCOMPARE(int(leftOver.board->eventPool.size()), VEXADevice::kEventRingSize);
    }

    // The builder keeps its own copy of the board list: a board taken out of the window's list
    // during the run is still merged at its index.
    void boardLeavingTheWindowListKeepsItsPlace()
    {
        BuilderRig rig(*window);
        RingBoard& a = rig.addBoard();
        RingBoard& b = rig.addBoard();
        rig.makeBuilder();
        window->devices.removeAll(a.board.get());
        a.publishAt(1000, 1);
        b.publishAt(1000, 1);
        rig.start();
        QVERIFY(rig.finishAndWait());
        QCOMPARE(syncTestLines(rig.syncTestBytes()), QStringList{"0\t1000\t\t\t\t\t1000\t\t\t\t\t"});
    }

    // A stopped (disarmed) board does not end a chained run: its reader drains what the board
    // still holds, and the builder merges all of it, ending only once every reader has finished.
    void disarmedBoardsAreDrainedBeforeTheRunEnds_data()
    {
        QTest::addColumn<bool>("fullMatching");
        QTest::newRow("window") << false;
        QTest::newRow("full matching") << true;
    }

    void disarmedBoardsAreDrainedBeforeTheRunEnds()
    {
        QFETCH(bool, fullMatching);
        BuilderRig rig(*window);
        window->fullMatchingOnly = fullMatching;
        RingBoard& a = rig.addBoard();
        RingBoard& b = rig.addBoard();
        a.publishAt(1000, 1);
        b.publishAt(1000, 1);
        a.board->armed = 0;
        b.board->armed = 0;
        rig.makeBuilder();
        rig.start();
        QVERIFY(!rig.waitForBuilder(300));
        // Drained after the stop.
        a.publishAt(2000, 2);
        b.publishAt(2000, 2);
        a.finish();
        b.finish();
        QVERIFY(rig.waitForBuilder(5000));
        const QStringList lines = syncTestLines(rig.syncTestBytes());
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QLatin1String("0\t1000\t")) && lines[0].count(QLatin1String("1000")) == 2);
        QVERIFY(lines[1].startsWith(QLatin1String("1\t2000\t")) && lines[1].count(QLatin1String("2000")) == 2);
        QCOMPARE(window->runStatistics.processedEvents(0), qint64(2));
        QCOMPARE(window->runStatistics.processedEvents(1), qint64(2));
        QCOMPARE(a.board->FilledEventBuffers(), 0);
    }

    // The merged file of a run of two boards, text in ADC counts with headers: only the boards
    // present and the channels with samples, the second board starting 40 ns later.
    void mergedTextFileOfARun()
    {
        BuilderRig rig(*window);
        RingBoard& a = rig.addBoard(3, 16, 8);
        RingBoard& b = rig.addBoard(2, 16, 1);
        a.publish({125, 7, {{10, 11, 12}, {}, {20, 21}}, 64});
        b.publish({1040, 9, {{}, {300, 301}}, 32});
        a.publish({250, 8, {{13}, {}, {}}, 64});
        rig.makeBuilder();
        rig.start();
        QVERIFY(rig.finishAndWait());

        // Offline boards of 2000 ps per sample and no decimation.
        const QByteArray expected = "Event n. 0\r\n"
                                    "TimeStamp: 1000\r\n"
                                    "Dev 0 Samples: 3\r\n"
                                    "1 Sample = 0.002 us\r\n"
                                    "S \tCH: 0\tCH: 2\t\r\n"
                                    "0\t10\t20\t\r\n"
                                    "1\t11\t21\t\r\n"
                                    "2\t12\t\t\r\n"
                                    "Dev 1 Samples: 2\r\n"
                                    "1 Sample = 0.002 us\r\n"
                                    "S \tCH: 1\t\r\n"
                                    "0\t300\t\r\n"
                                    "1\t301\t\r\n"
                                    "Event n. 1\r\n"
                                    "TimeStamp: 2000\r\n"
                                    "Dev 0 Samples: 1\r\n"
                                    "1 Sample = 0.002 us\r\n"
                                    "S \tCH: 0\t\r\n"
                                    "0\t13\t\r\n";
        QCOMPARE(rig.mergedBytes(), expected);
        QCOMPARE(QFileInfo(rig.mergedFiles().value(0)).fileName().left(8), QStringLiteral("Acq_SYNC"));
        QVERIFY(rig.mergedFiles().value(0).endsWith(QStringLiteral("-03.txt")));

        // What the merged event held last: the second event, the second board absent.
        const GlobalEvent& merged = rig.builder->mergedEvent();
        QCOMPARE(merged.eventNumber, quint32(1));
        QCOMPARE(merged.eventCounter, (std::vector<quint32>{8, 9}));
        QCOMPARE(merged.relativeTimeNs, (std::vector<qint32>{0, -960}));
    }

    // With 2 events per file, 5 written events make three files (the later ones named apart
    // within the same second); the sync-test file begins anew with each.
    void mergedFilesRotate()
    {
        BuilderRig rig(*window);
        rig.setOutput(QStringLiteral("ASCII"), QStringLiteral("YES"), QStringLiteral("YES"), 2);
        RingBoard& a = rig.addBoard();
        for (quint32 i = 1; i <= 5; ++i)
            a.publishAt(1000 * i, i);
        rig.makeBuilder();
        rig.start();
        QVERIFY(rig.finishAndWait());

        const QStringList files = rig.mergedFiles();
        QCOMPARE(files.size(), 3);
        QList<int> eventsPerFile;
        for (const QString& file : files)
            eventsPerFile << lines(acqtest::readFile(file)).filter(QStringLiteral("Event n. ")).size();
        std::sort(eventsPerFile.begin(), eventsPerFile.end());
        QCOMPARE(eventsPerFile, (QList<int>{1, 2, 2}));
        QCOMPARE(syncTestLines(rig.syncTestBytes()), QStringList{"4\t5000\t\t\t\t\t"});
    }

    // Merged output that is off or cannot be written: nothing is lost of the building itself, and
    // failures reach the connected error slot as the other writers' do.
    void mergedOutputSettings_data()
    {
        QTest::addColumn<QString>("sync");
        QTest::addColumn<int>("saveData");
        QTest::addColumn<int>("mergedFiles");
        QTest::addColumn<int>("syncTestLines");
        QTest::newRow("sync NO") << "NO" << 1 << 0 << 0;
        QTest::newRow("Save Data off") << "YES" << 0 << 1 << 0;
        QTest::newRow("written") << "YES" << 1 << 1 << 2;
    }

    void mergedOutputSettings()
    {
        QFETCH(QString, sync);
        QFETCH(int, saveData);
        QFETCH(int, mergedFiles);
        QFETCH(int, syncTestLines);
        BuilderRig rig(*window);
        rig.setOutput(QStringLiteral("BINARY"), QStringLiteral("YES"), sync, 0);
        window->saveDataEnabled = saveData;
        RingBoard& a = rig.addBoard();
        a.publishAt(1000, 1);
        a.publishAt(2000, 2);
        rig.makeBuilder();
        rig.start();
        QVERIFY(rig.finishAndWait());
        window->saveDataEnabled = 1;
        QCOMPARE(rig.mergedFiles().size(), mergedFiles);
        QCOMPARE(::syncTestLines(rig.syncTestBytes()).size(), syncTestLines);
        QCOMPARE(window->runStatistics.globalEvents(), qint64(2));
    }

    void mergedFileFailuresAreReported_data()
    {
        QTest::addColumn<bool>("missingFolder");
        QTest::addColumn<QString>("message");
        QTest::newRow("cannot create") << true << "Unable to create file: ";
        QTest::newRow("disk full") << false << "Unable to write file ";
    }

    void mergedFileFailuresAreReported()
    {
        QFETCH(bool, missingFolder);
        QFETCH(QString, message);
        BuilderRig rig(*window);
        if (missingFolder)
            window->setOutputSettings(rig.output.path() + QStringLiteral("/missing"), QStringLiteral("Acq"),
                                      QStringLiteral("SINGLE"), QStringLiteral("YES"), QStringLiteral("ASCII"),
                                      QStringLiteral("YES"), 0, false);
        RingBoard& a = rig.addBoard();
        for (quint32 i = 1; i <= 3; ++i)
            a.publishAt(1000 * i, i);
        rig.makeBuilder();
        if (!missingFolder)
            rig.builder->setOutputFileFactory(acqtest::fullDiskFactory(40, QStringLiteral("_SYNC_")));
        QSignalSpy errors(rig.builder.get(), &eventBuildThread::GenericError);
        rig.start();
        QVERIFY(rig.finishAndWait());
        QTRY_COMPARE(errors.size(), 1);
        QVERIFY2(errors.first().first().toString().startsWith(message), qPrintable(errors.first().first().toString()));
        QCOMPARE(window->runStatistics.globalEvents(), qint64(3));
    }

    // The plot gets the first merged event at once and none more within the plot period.
    void plotPreparationIsPaced()
    {
        BuilderRig rig(*window);
        RingBoard& a = rig.addBoard();
        for (quint32 i = 1; i <= 20; ++i)
            a.publishAt(1000 * i, i);
        rig.makeBuilder();
        rig.start();
        QVERIFY(rig.finishAndWait());
        const std::vector<PlotSnapshot> plots = rig.plots->snapshots();
        QCOMPARE(int(plots.size()), 1);
        QVERIFY(!plots[0].async);
        QCOMPARE(plots[0].eventNumber, quint32(0));
    }

    // A trace follows the first board of that name; an unknown name changes nothing; a trace
    // without channel shows nothing (its key must not name the previous board's last channel).
    void traceSources()
    {
        BuilderRig rig(*window);
        rig.addBoard(4);
        rig.addBoard(4);
        eventBuildThread& builder = rig.makeBuilder();
        builder.setTraceSource(0, QStringLiteral("B1"), 3);
        builder.setTraceSource(1, QStringLiteral("B0"), 2);
        builder.setTraceSource(1, QStringLiteral("nobody"), 1);
        builder.setTraceSource(8, QStringLiteral("B0"), 1);
        builder.setTraceSource(2, QStringLiteral("B1"), 0);
        builder.setTraceSource(2, QStringLiteral("B1"), -1);
        const QHash<int, int> expected{{0, 64 + 3}, {1, 2}};
        QCOMPARE(builder.traceSourceTable(), expected);
    }
};

OSTREL2_TEST_CLASS(BuilderTest)
#include "BuilderTest.moc"
