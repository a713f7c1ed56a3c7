// Run statistics counters: each operation reaches its own counter, reset and resize, board
// bounds, the trigger-counter gap, and exact totals under concurrent updates.
#include "acquisition/RunStatistics.h"

#include "TestRunner.h"

#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

struct PerBoardCounter
{
    const char* name;
    std::function<void(RunStatistics&, int board, int n)> add;
    std::function<qint64(const RunStatistics&, int board)> read;
};

const std::vector<PerBoardCounter>& perBoardCounters()
{
    // Built once on first call; each entry's position is the index the data rows pass to
    // eachOperationReachesOnlyItsCounter. The two "prev" entries set their value rather than add
    // to it.
    static const std::vector<PerBoardCounter> counters = {
        {"readEvents", [](RunStatistics& s, int b, int n) { s.addReadEvents(b, n); },
         [](const RunStatistics& s, int b) { return s.readEvents(b); }},
        {"readBytes", [](RunStatistics& s, int b, int n) { s.addReadBytes(b, n); },
         [](const RunStatistics& s, int b) { return s.readBytes(b); }},
        {"processedEvents", [](RunStatistics& s, int b, int n) { s.addProcessedEvents(b, n); },
         [](const RunStatistics& s, int b) { return s.processedEvents(b); }},
        {"lostEvents", [](RunStatistics& s, int b, int n) { s.addLostEvents(b, n); },
         [](const RunStatistics& s, int b) { return s.lostEvents(b); }},
        {"buildMissEvents", [](RunStatistics& s, int b, int n) { s.addBuildMissEvents(b, n); },
         [](const RunStatistics& s, int b) { return s.buildMissEvents(b); }},
        {"prevReadEvents", [](RunStatistics& s, int b, int n) { s.setPrevReadEvents(b, n); },
         [](const RunStatistics& s, int b) { return s.prevReadEvents(b); }},
        {"prevReadBytes", [](RunStatistics& s, int b, int n) { s.setPrevReadBytes(b, n); },
         [](const RunStatistics& s, int b) { return s.prevReadBytes(b); }},
    };
    return counters;
}

// Sum of every counter the statistics hold, per board and total.
qint64 everyCounter(const RunStatistics& stats)
{
    // The tests add only non-negative values, so a sum of zero means every counter is zero. A sum
    // equal to one counter's values means no other counter or total moved.
    qint64 sum = stats.totalBytes() + stats.globalEvents() + stats.outOfSyncEvents();
    for (int b = 0; b < stats.boardCount(); ++b) {
        for (const PerBoardCounter& counter : perBoardCounters())
            sum += counter.read(stats, b);
    }
    return sum;
}

} // namespace

class TestRunStatistics : public QObject
{
    Q_OBJECT

private slots:
    void eachOperationReachesOnlyItsCounter_data()
    {
        QTest::addColumn<int>("counter");
        // Each row is named after its counter, so a failure names the counter that went wrong.
        for (int i = 0; i < static_cast<int>(perBoardCounters().size()); ++i)
            QTest::newRow(perBoardCounters()[static_cast<std::size_t>(i)].name) << i;
    }

    void eachOperationReachesOnlyItsCounter()
    {
        QFETCH(int, counter);
        const PerBoardCounter& tested = perBoardCounters()[static_cast<std::size_t>(counter)];
        RunStatistics stats(RunStatistics::kDefaultBoards);
        // Board 3 gets 7 then 5. An added counter ends at 12, while a set ("prev") counter keeps
        // only the last value, 5.
        tested.add(stats, 3, 7);
        tested.add(stats, 3, 5);
        // INT_MAX on board 9 checks that the largest int argument is stored whole.
        tested.add(stats, 9, 2147483647);
        // Whether the counter is set rather than added is read from its name, so entries must keep
        // the "prev" prefix.
        const bool isSet = QByteArray(tested.name).startsWith("prev");
        QCOMPARE(tested.read(stats, 3), isSet ? qint64(5) : qint64(12));
        QCOMPARE(tested.read(stats, 9), qint64(2147483647));
        // For an added counter this is 12 + 2147483647. Any other counter or total holding a value
        // would make the sum larger.
        QCOMPARE(everyCounter(stats), tested.read(stats, 3) + tested.read(stats, 9));
    }

    void totalsAndSixtyFourBitWidth()
    {
        RunStatistics stats(2);
        for (int i = 0; i < 3; ++i) {
            // Three times INT_MAX is 6442450941, which does not fit in 32 bits, so equality shows
            // the totals and per-board bytes are 64-bit.
            stats.addTotalBytes(2147483647);
            stats.addReadBytes(1, 2147483647);
        }
        stats.addGlobalEvents(4);
        stats.addOutOfSyncEvents(2);
        QCOMPARE(stats.totalBytes(), qint64(3) * 2147483647);
        QCOMPARE(stats.readBytes(1), qint64(3) * 2147483647);
        QCOMPARE(stats.globalEvents(), qint64(4));
        QCOMPARE(stats.outOfSyncEvents(), qint64(2));
    }

    void lostEventsOfZeroChangeNothing()
    {
        RunStatistics stats(RunStatistics::kDefaultBoards);
        // Adding zero to an empty counter leaves 0, and adding zero after 3 leaves 3.
        stats.addLostEvents(4, 0);
        QCOMPARE(stats.lostEvents(4), qint64(0));
        stats.addLostEvents(4, 3);
        stats.addLostEvents(4, 0);
        QCOMPARE(stats.lostEvents(4), qint64(3));
    }

    void resetZeroesEveryBoardAndKeepsTheSize()
    {
        RunStatistics stats(RunStatistics::kDefaultBoards);
        for (int b = 0; b < RunStatistics::kDefaultBoards; ++b) {
            // Board b gets b + 1, so every counter on every board is non-zero before the reset.
            for (const PerBoardCounter& counter : perBoardCounters())
                counter.add(stats, b, b + 1);
        }
        stats.addTotalBytes(10);
        stats.addGlobalEvents(11);
        stats.addOutOfSyncEvents(12);
        stats.reset();
        QCOMPARE(stats.boardCount(), RunStatistics::kDefaultBoards);
        QCOMPARE(everyCounter(stats), qint64(0));
        // Board 9 still takes updates after the reset, which shows reset zeroes values without
        // shrinking the boards.
        stats.addReadEvents(9, 1);
        QCOMPARE(stats.readEvents(9), qint64(1));
    }

    void resizeGivesZeroedBoards()
    {
        RunStatistics stats;
        // A default-constructed object has no boards until resize.
        QCOMPARE(stats.boardCount(), 0);
        stats.resize(3);
        stats.addReadEvents(2, 5);
        stats.addTotalBytes(5);
        // Growing from 3 to kDefaultBoards drops board 2's 5 and also totalBytes' 5. The expected
        // sum of zero covers the totals too.
        stats.resize(RunStatistics::kDefaultBoards);
        QCOMPARE(stats.boardCount(), RunStatistics::kDefaultBoards);
        QCOMPARE(everyCounter(stats), qint64(0));
    }

    void boardsOutsideTheCountersAreIgnored_data()
    {
        QTest::addColumn<int>("board");
        // -1 is below the range, and kDefaultBoards is the first index past the last board.
        QTest::newRow("negative") << -1;
        QTest::newRow("one past the last") << RunStatistics::kDefaultBoards;
        QTest::newRow("far beyond") << 1000;
    }

    void boardsOutsideTheCountersAreIgnored()
    {
        QFETCH(int, board);
        RunStatistics stats(RunStatistics::kDefaultBoards);
        for (const PerBoardCounter& counter : perBoardCounters()) {
            // An add to an out-of-range board must not land on any valid board or total. Reading
            // it back gives 0.
            counter.add(stats, board, 5);
            QCOMPARE(counter.read(stats, board), qint64(0));
        }
        QCOMPARE(everyCounter(stats), qint64(0));
    }

    void triggerCounterGap_data()
    {
        QTest::addColumn<quint64>("current");
        QTest::addColumn<quint64>("previous");
        QTest::addColumn<qint64>("gap");
        // The gap counts the trigger numbers missed between two events: after 5, the event 9 means
        // 6, 7 and 8 were lost, giving 3.
        QTest::newRow("5 then 9") << quint64(9) << quint64(5) << qint64(3);
        QTest::newRow("consecutive") << quint64(8) << quint64(7) << qint64(0);
        // The counter runs modulo 2^24, so after 0xFFFFFF comes 0. Reaching 1 therefore skips only
        // 0, giving a gap of 1.
        QTest::newRow("wrap of the 24-bit counter") << quint64(1) << quint64(0xFFFFFF) << qint64(1);
        // A previous value of 0 at the start of a run means counter 5 missed 1 to 4, giving 4.
        QTest::newRow("first event of a run, counter 5") << quint64(5) << quint64(0) << qint64(4);
        // Values above 24 bits are used as they are, without wrapping, so 0x1000000 to 0x1000005
        // gives 4.
        QTest::newRow("32-bit counter past 24 bits") << quint64(0x1000005) << quint64(0x1000000) << qint64(4);
    }

    void triggerCounterGap()
    {
        QFETCH(quint64, current);
        QFETCH(quint64, previous);
        QFETCH(qint64, gap);
        QCOMPARE(RunStatistics::triggerCounterGap(current, previous), gap);
    }

    // Four reader threads (one per board), a builder thread touching every board and the totals,
    // and a GUI-like thread reading and storing the previous values: nothing is lost and every
    // read sees a counter only grow.
    void countersStayExactUnderConcurrentUpdates()
    {
        constexpr int kBoards = 4;
        constexpr int kRounds = 20000;
        RunStatistics stats(RunStatistics::kDefaultBoards);
        std::atomic<bool> stop{false};
        std::atomic<int> decreases{0};

        std::vector<std::thread> threads;
        for (int b = 0; b < kBoards; ++b) {
            // Each reader thread owns one board but all share totalBytes. The total must come to 4
            // × 20000 × 100.
            threads.emplace_back([&stats, b] {
                for (int i = 0; i < kRounds; ++i) {
                    stats.addReadEvents(b, 1);
                    stats.addReadBytes(b, 100);
                    stats.addTotalBytes(100);
                }
            });
        }
        // The builder writes to the same boards as the readers at the same time. Any counter that
        // is not atomic would lose updates here.
        threads.emplace_back([&stats] {
            for (int i = 0; i < kRounds; ++i) {
                for (int b = 0; b < kBoards; ++b) {
                    stats.addProcessedEvents(b, 1);
                    // i % 2 adds 1 on odd rounds and 0 on even ones, so each board ends with
                    // kRounds / 2 = 10000 lost events.
                    stats.addLostEvents(b, i % 2);
                    stats.addBuildMissEvents(b, 1);
                }
                stats.addGlobalEvents(1);
                stats.addOutOfSyncEvents(1);
            }
        });
        // The panel keeps reading and writing the "prev" counters beside the writers until told to
        // stop.
        std::thread panel([&] {
            std::vector<qint64> last(kBoards, 0);
            while (!stop.load()) {
                for (int b = 0; b < kBoards; ++b) {
                    // Nothing resets during this test, so a smaller value than the last read
                    // counts as a decrease.
                    const qint64 now = stats.readEvents(b);
                    if (now < last[static_cast<std::size_t>(b)])
                        decreases.fetch_add(1);
                    last[static_cast<std::size_t>(b)] = now;
                    stats.setPrevReadEvents(b, now);
                    stats.setPrevReadBytes(b, stats.readBytes(b));
                }
            }
        });
        for (std::thread& thread : threads)
            thread.join();
        // stop is set only after every writer has joined, so the panel's last pass runs while no
        // writer is active.
        stop.store(true);
        panel.join();

        QCOMPARE(decreases.load(), 0);
        for (int b = 0; b < kBoards; ++b) {
            // Exact counts after all joins show that no concurrent addition was lost.
            QCOMPARE(stats.readEvents(b), qint64(kRounds));
            QCOMPARE(stats.readBytes(b), qint64(kRounds) * 100);
            QCOMPARE(stats.processedEvents(b), qint64(kRounds));
            QCOMPARE(stats.lostEvents(b), qint64(kRounds / 2));
            QCOMPARE(stats.buildMissEvents(b), qint64(kRounds));
        }
        QCOMPARE(stats.totalBytes(), qint64(kBoards) * kRounds * 100);
        QCOMPARE(stats.globalEvents(), qint64(kRounds));
        QCOMPARE(stats.outOfSyncEvents(), qint64(kRounds));
    }

    // A Clear from the panel while readers add: the counters stay in place (a concurrent
    // addition may survive the reset, but nothing is torn or out of range).
    void resetDuringUpdatesKeepsCountersConsistent()
    {
        constexpr int kRounds = 20000;
        RunStatistics stats(RunStatistics::kDefaultBoards);
        std::thread reader([&stats] {
            for (int i = 0; i < kRounds; ++i) {
                stats.addReadEvents(0, 1);
                stats.addTotalBytes(1);
            }
        });
        // Two hundred resets race with the reader's 20000 additions on board 0 and on totalBytes.
        for (int i = 0; i < 200; ++i)
            stats.reset();
        reader.join();
        QCOMPARE(stats.boardCount(), RunStatistics::kDefaultBoards);
        // An addition wiped by a later reset lowers the count and one made after the last reset
        // survives, so only the range 0 to kRounds can be checked.
        QVERIFY(stats.readEvents(0) >= 0 && stats.readEvents(0) <= kRounds);
        QVERIFY(stats.totalBytes() >= 0 && stats.totalBytes() <= kRounds);
        // With the reader joined, this reset has no competing writer and must leave exactly zero
        // everywhere.
        stats.reset();
        QCOMPARE(everyCounter(stats), qint64(0));
    }
};

OSTREL2_TEST_CLASS(TestRunStatistics)
#include "RunStatisticsTest.moc"
