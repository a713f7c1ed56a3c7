// Runs of one simulated board: read results (-11, -12, injected codes) at the moments a reader
// relies on, a stop ending a blocked read, trigger ids and the finite event memory, the fields
// of a decoded read, and the injected faults.
#include "DataTestSupport.h"
#include "TestRunner.h"

#include <QElapsedTimer>
#include <QtTest>

#include <future>
#include <thread>

using namespace nodra::data;
using namespace datatest;

// Drives one simulated board with a manual clock and checks the read results, status words and
// injected faults that a reader depends on.
class DataRunTest : public QObject
{
    Q_OBJECT

private:
    // Four channels, all enabled, with 64 samples of 14 bits: a G320 for the second generation or
    // an XX310 for the first.
    static RunConfig smallRun(Generation generation = Generation::Second)
    {
        return softwareRun(generation, generation == Generation::Second ? "G320" : "XX310", 4, 0xF, 64, 14);
    }

    // Configures, arms and starts `board`.
    static void startRun(Board& board, const RunConfig& config)
    {
        board.configure(config);
        board.arm();
        board.start();
    }

    // Every trigger comes 500 ns after the one before, so the first one after the start is 31
    // ticks at 16 ns.
    static void trigger(Board& board, ManualClock& clock, int count)
    {
        for (int i = 0; i < count; ++i) {
            clock.advance(500);
            board.softwareTrigger();
        }
    }

private slots:
    void timeOutWithoutEvents_data()
    {
        QTest::addColumn<bool>("armed");
        QTest::newRow("running board") << true;
        QTest::newRow("board never armed") << false;
    }

    void timeOutWithoutEvents()
    {
        QFETCH(bool, armed);
        ManualClock clock;
        Board board;
        board.configure(smallRun());
        if (armed) {
            board.arm();
            board.start();
        }
        DecodedReader reader(Generation::Second, 4, 64);
        QElapsedTimer elapsed;
        elapsed.start();
        // The 30 ms timeout is checked against a 25 ms floor to allow for timer granularity.
        QCOMPARE(reader.read(board, 30), NODRA_TIMEOUT);
        QVERIFY(elapsed.elapsed() >= 25);
        uint8_t block[256];
        // Preset to a nonzero value so the check below shows readRaw really wrote zero.
        uint32_t size = 99;
        board.clear();
        if (!armed) {
            QCOMPARE(board.readRaw(10, block, &size), NODRA_TIMEOUT);
            QCOMPARE(size, 0u);
        }
    }

    void endOfRunAfterLastEvent_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("autoDisarm");
        QTest::addColumn<uint32_t>("statusAfter");
        QTest::newRow("software stop") << "stop" << true << 0u;
        // A stop with auto-disarm off leaves the board armed. A disarm leaves status 0 whether or
        // not auto-disarm is on.
        QTest::newRow("software stop, board stays armed") << "stop" << false << uint32_t(StatusArmed);
        QTest::newRow("disarm") << "disarm" << true << 0u;
        QTest::newRow("disarm, no auto-disarm") << "disarm" << false << 0u;
    }

    void endOfRunAfterLastEvent()
    {
        QFETCH(QString, ending);
        QFETCH(bool, autoDisarm);
        QFETCH(uint32_t, statusAfter);
        ManualClock clock;
        Board board;
        RunConfig config = smallRun();
        config.autoDisarm = autoDisarm;
        startRun(board, config);
        QCOMPARE(board.status(), uint32_t(StatusArmed | StatusRunning));
        trigger(board, clock, 3);
        if (ending == "stop")
            board.stop();
        else
            board.disarm();
        QCOMPARE(board.status(), statusAfter);

        DecodedReader reader(Generation::Second, 4, 64);
        // Events already in memory stay readable after the run ends, in trigger order 0, 1, 2.
        for (uint32_t id = 0; id < 3; ++id) {
            QCOMPARE(reader.read(board, 10), NODRA_OK);
            QCOMPARE(reader.event.triggerId, id);
        }
        QCOMPARE(reader.read(board, 10), NODRA_STOP);
        // The stop result repeats. It is not consumed by the first read that returns it.
        QCOMPARE(reader.read(board, 10), NODRA_STOP);

        // Clearing a board that is no longer armed drops its raw stream (a raw reader started
        // before the next run waits for it) but the acquisition stays ended.
        if (!(statusAfter & StatusArmed)) {
            board.clear();
            QCOMPARE(reader.read(board, 10), NODRA_STOP);
            uint8_t block[256];
            uint32_t size = 0;
            QCOMPARE(board.readRaw(10, block, &size), NODRA_TIMEOUT);
            QCOMPARE(size, 0u);
        }
    }

    void clearDiscardsEventsAndRestartsIds()
    {
        ManualClock clock;
        Board board;
        startRun(board, smallRun());
        trigger(board, clock, 4);
        // The four stored events are dropped, so the reader finds nothing and times out, and the
        // next trigger gets id 0 again.
        board.clear();
        DecodedReader reader(Generation::Second, 4, 64);
        QCOMPARE(reader.read(board, 10), NODRA_TIMEOUT);
        trigger(board, clock, 1);
        QCOMPARE(reader.read(board, 10), NODRA_OK);
        QCOMPARE(reader.event.triggerId, 0u);
    }

    void stopEndsABlockedRead_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("expected");
        QTest::newRow("disarm") << "disarm" << int(NODRA_STOP);
        QTest::newRow("software stop") << "stop" << int(NODRA_STOP);
        // A trigger does not end the run, so the blocked read wakes with the new event.
        QTest::newRow("software trigger") << "trigger" << int(NODRA_OK);
    }

    void stopEndsABlockedRead()
    {
        QFETCH(QString, command);
        QFETCH(int, expected);
        ManualClock clock;
        Board board;
        startRun(board, smallRun());
        DecodedReader reader(Generation::Second, 4, 64);
        QElapsedTimer elapsed;
        elapsed.start();
        // The read runs on its own thread with a 5 s timeout. The 30 ms wait below confirms that
        // it is really blocked.
        auto blocked = std::async(std::launch::async, [&] { return reader.read(board, 5000); });
        QCOMPARE(blocked.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);

        // Commands and status reads go through while the read waits.
        QElapsedTimer commandTime;
        commandTime.start();
        QCOMPARE(board.status(), uint32_t(StatusArmed | StatusRunning));
        board.configure(smallRun());
        if (command == "disarm")
            board.disarm();
        else if (command == "stop")
            board.stop();
        else
            board.softwareTrigger();
        // Commands must not queue behind the blocked read.
        QVERIFY(commandTime.elapsed() < 1000);

        QCOMPARE(blocked.wait_for(std::chrono::seconds(4)), std::future_status::ready);
        QCOMPARE(blocked.get(), expected);
        // The command, not the 5000 ms timeout, must end the read.
        QVERIFY(elapsed.elapsed() < 4000);
    }

    void triggerIdsWrapAt24Bits()
    {
        ManualClock clock;
        Board board;
        startRun(board, smallRun());
        DecodedReader reader(Generation::Second, 4, 64);
        trigger(board, clock, 1);
        QCOMPARE(reader.read(board, 10), NODRA_OK);
        QCOMPARE(reader.event.triggerId, 0u);
        // The expected ids show that 2^24 − 2 ids are skipped from the next trigger on: 1 + (2^24
        // − 2) = 0xFFFFFF, after which the ids wrap to 0 and 1.
        board.loseTriggersAfter(0, (1u << 24) - 2);
        trigger(board, clock, 3);
        for (uint32_t id : {0xFFFFFFu, 0u, 1u}) {
            QCOMPARE(reader.read(board, 10), NODRA_OK);
            QCOMPARE(reader.event.triggerId, id);
        }
    }

    void fullMemoryMakesTheBoardBusy_data()
    {
        QTest::addColumn<bool>("softwareTriggers");
        QTest::newRow("software triggers") << true;
        QTest::newRow("test pulses in bulk") << false;
    }

    void fullMemoryMakesTheBoardBusy()
    {
        QFETCH(bool, softwareTriggers);
        ManualClock clock;
        Board board;
        RunConfig config = smallRun();
        // Memory for four events: of ten triggers, four are kept and six are lost while the board
        // is busy.
        config.memoryEvents = 4;
        if (!softwareTriggers) {
            config.triggerSources = TriggerTestPulse;
            config.testPulsePeriodNs = 1000;
        }
        startRun(board, config);
        if (softwareTriggers)
            trigger(board, clock, 10);
        else
            clock.advance(10000 + 500); // ten pulses
        QCOMPARE(board.status(), uint32_t(StatusArmed | StatusRunning | StatusBusy));
        QCOMPARE(board.lostTriggers(), uint64_t(6));

        DecodedReader reader(Generation::Second, 4, 64);
        for (uint32_t id = 0; id < 4; ++id) {
            QCOMPARE(reader.read(board, 10), NODRA_OK);
            QCOMPARE(reader.event.triggerId, id);
        }
        // Reading the four events frees the memory and clears the busy bit.
        QCOMPARE(board.status(), uint32_t(StatusArmed | StatusRunning));
        // The next accepted trigger shows the six lost ones as a gap.
        if (softwareTriggers)
            trigger(board, clock, 1);
        else
            clock.advance(1000);
        QCOMPARE(reader.read(board, 10), NODRA_OK);
        // Ids 4–9 went to the lost triggers, so the next accepted one is 10.
        QCOMPARE(reader.event.triggerId, 10u);
    }

    void decodedFieldsAndAbsentChannels()
    {
        ManualClock clock;
        Board board;
        RunConfig config = softwareRun(Generation::Second, "G320", 4, 0xB, 64, 14); // channel 2 disabled
        startRun(board, config);
        trigger(board, clock, 1);
        DecodedReader reader(Generation::Second, 4, 64);
        // The reader is told to pass no array for channel 1, so channel 1 reports zero samples
        // even though it is enabled.
        reader.setAbsent(1);
        QCOMPARE(reader.read(board, 10), NODRA_OK);
        QCOMPARE(reader.event.counts, (std::vector<uint32_t>{64, 0, 0, 64}));
        QCOMPARE(reader.event.samples[1].front(), kGuard); // a null array is not written
        QCOMPARE(reader.event.samples[2].front(), kGuard); // a disabled channel is not written
        QVERIFY(reader.event.samples[0].front() != kGuard);
        // Three header words plus three channels of 16 words, each word holding four of the 64
        // samples.
        QCOMPARE(reader.event.eventSize, uint32_t(8 * (3 + 3 * 16)));
        QCOMPARE(reader.event.flags, uint16_t(TriggerSoftware));
        QVERIFY(reader.guardsIntact());
    }

    void injectedReadFailures_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<QVector<int>>("results");
        // The first two reads succeed, then -5 comes back the given number of times. -1 means
        // every later read fails.
        QTest::newRow("once") << 1 << QVector<int>{0, 0, -5, 0, 0};
        QTest::newRow("twice") << 2 << QVector<int>{0, 0, -5, -5, 0};
        QTest::newRow("for ever") << -1 << QVector<int>{0, 0, -5, -5, -5};
    }

    void injectedReadFailures()
    {
        QFETCH(int, times);
        QFETCH(QVector<int>, results);
        ManualClock clock;
        Board board;
        startRun(board, smallRun());
        trigger(board, clock, 5);
        board.failReadsAfter(2, -5, times);
        DecodedReader reader(Generation::Second, 4, 64);
        QVector<int> seen;
        for (int i = 0; i < results.size(); ++i)
            seen << reader.read(board, 10);
        QCOMPARE(seen, results);
    }

    void boardStopsAnswering()
    {
        ManualClock clock;
        Board board;
        startRun(board, smallRun());
        trigger(board, clock, 3);
        // After one more read the board goes silent. Later reads wait out their whole timeout and
        // return -5 until the faults are cleared.
        board.stopAnsweringAfter(1, -5);
        DecodedReader reader(Generation::Second, 4, 64);
        QCOMPARE(reader.read(board, 10), NODRA_OK);
        QVERIFY(board.faults().unresponsive);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(reader.read(board, 40), -5);
        // 35 ms is the floor for a 40 ms timeout, allowing for timer granularity.
        QVERIFY(elapsed.elapsed() >= 35); // it keeps the caller waiting, as a silent board does
        board.clearFaults();
        QCOMPARE(reader.read(board, 10), NODRA_OK);
    }

    void flagsRaisedMidRun()
    {
        ManualClock clock;
        Board board;
        startRun(board, smallRun());
        trigger(board, clock, 3);
        // The raised flags show in faults() only once the second read after this call has
        // happened.
        board.raiseFlagsAfter(2, 0x800);
        DecodedReader reader(Generation::Second, 4, 64);
        QCOMPARE(reader.read(board, 10), NODRA_OK);
        QCOMPARE(board.faults().raisedFlags, 0u);
        QCOMPARE(reader.read(board, 10), NODRA_OK);
        QCOMPARE(board.faults().raisedFlags, 0x800u);
    }

    void runEndsByItself()
    {
        ManualClock clock;
        Board board;
        startRun(board, smallRun());
        trigger(board, clock, 2);
        // After one read the run ends. The second event, already in memory, is still delivered
        // before the stop result.
        board.endRunAfter(1);
        DecodedReader reader(Generation::Second, 4, 64);
        QCOMPARE(reader.read(board, 10), NODRA_OK);
        QVERIFY(!board.running());
        QCOMPARE(reader.read(board, 10), NODRA_OK); // already in memory
        QCOMPARE(reader.read(board, 10), NODRA_STOP);
    }

    void firstGenerationArmingStartsTheRun()
    {
        ManualClock clock;
        Board board;
        board.configure(smallRun(Generation::First));
        board.arm();
        // For the first generation, arming alone puts the board in the running state, with no
        // start command.
        QVERIFY(board.running());
        trigger(board, clock, 1);
        DecodedReader reader(Generation::First, 4, 64);
        QCOMPARE(reader.read(board, 10), NODRA_OK);
        QCOMPARE(reader.event.timestamp, uint64_t(500 / 16));
        // Its raw endpoint has no end record: after the run, reads only time out.
        board.disarm();
        uint8_t block[64];
        uint32_t size = 0;
        // No raw block arrives once the run is over, while the decoded read reports the stop.
        QCOMPARE(board.readRaw(10, block, &size), NODRA_TIMEOUT);
        QCOMPARE(reader.read(board, 10), NODRA_STOP);
    }
};

OSTREL2_TEST_CLASS(DataRunTest)
#include "DataRunTest.moc"
