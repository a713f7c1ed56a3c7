// Several simulated boards on the shared clock and bus: followers started by their master's
// run level, encoded clock or first trigger; triggers sent on TRGOUT reaching the other boards
// with time stamps that agree within the configured offset and jitter; boards wired to one pulser
// taking its pulses alike; the end of the master's run ending the S-IN followers.
#include "DataTestSupport.h"
#include "TestRunner.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace nodra::data;
using namespace datatest;

// Each test pairs a master Board with a follower Board on one ManualClock. It drives the clock and
// the master, then judges the follower by running(), status() or the events readAll decodes from
// it.
class DataChainTest : public QObject
{
    Q_OBJECT

private:
    // Chain head: a software run that drives the run level, forwards its software triggers on
    // TRGOUT and starts only when start() is called. The family name follows the generation
    // ("G320" for second, "XX310" otherwise).
    static RunConfig master(Generation generation = Generation::Second)
    {
        RunConfig config = softwareRun(generation, generation == Generation::Second ? "G320" : "XX310", 2, 0x3, 64, 14);
        config.driveRunLevel = true;
        config.trgOutSources = TriggerSoftware;
        config.startSources = StartOnCommand;
        return config;
    }

    // Chain member: the same software-run base, but it takes triggers only from its external input
    // and starts by startKind. The seed is fixed at 7 so the follower's run is repeatable.
    static RunConfig follower(uint32_t startKind, Generation generation = Generation::Second)
    {
        RunConfig config = softwareRun(generation, generation == Generation::Second ? "G320" : "XX310", 2, 0x3, 64, 14);
        config.triggerSources = TriggerExternal;
        config.startSources = startKind;
        config.seed = 7;
        return config;
    }

    // Drains the board with one reused DecodedReader and a 10-unit timeout per read, stopping at
    // the first result other than NODRA_OK. Each read overwrites reader.event, so it is copied
    // into the vector. A board with nothing to give yields an empty vector.
    static std::vector<DecodedEvent> readAll(Board& board, Generation generation)
    {
        DecodedReader reader(generation, 2, 64);
        std::vector<DecodedEvent> events;
        while (reader.read(board, 10) == NODRA_OK)
            events.push_back(reader.event);
        return events;
    }

private slots:
    // One row per way a follower can be started through the chain; the test expects each of them
    // to start when the master does.
    void masterStartsItsFollowers_data()
    {
        QTest::addColumn<uint32_t>("startKind");
        QTest::newRow("S-IN level") << uint32_t(StartOnRunLevel);
        QTest::newRow("encoded clock") << uint32_t(StartOnEncodedClock);
        QTest::newRow("first trigger") << uint32_t(StartOnFirstTrigger);
    }

    // Arming alone must not start the follower. With the follower armed before the master, 1000
    // units of clock leave it in StatusArmed and not running, and the single first.start() must
    // then start both boards.
    void masterStartsItsFollowers()
    {
        QFETCH(uint32_t, startKind);
        ManualClock clock;
        Board first;
        Board second;
        first.configure(master());
        second.configure(follower(startKind));
        second.arm();
        first.arm();
        clock.advance(1000);
        QVERIFY(!second.running());
        QCOMPARE(second.status(), uint32_t(StatusArmed));
        first.start();
        QVERIFY(first.running());
        QVERIFY(second.running());
    }

    // The master neither drives the run level nor sends anything on TRGOUT, so its start and its
    // software trigger must not reach the run-level follower. The follower stays stopped and gives
    // no events.
    void unlinkedBoardsRunApart()
    {
        ManualClock clock;
        Board first;
        Board second;
        RunConfig alone = master();
        alone.driveRunLevel = false;
        alone.trgOutSources = 0;
        first.configure(alone);
        second.configure(follower(StartOnRunLevel));
        second.arm();
        first.arm();
        first.start();
        QVERIFY(!second.running());
        first.softwareTrigger();
        QCOMPARE(readAll(second, Generation::Second).size(), size_t(0));
    }

    // Rows: board generation, the follower's jitter and its time offset, all in ns. The
    // first-generation row uses 16 ns jitter and a 40 ns cable.
    void chainedBoardsStampTheSameTriggers_data()
    {
        QTest::addColumn<Generation>("generation");
        QTest::addColumn<double>("jitterNs");
        QTest::addColumn<double>("offsetNs");
        QTest::newRow("second generation") << Generation::Second << 0.0 << 0.0;
        QTest::newRow("second generation, 24 ns jitter") << Generation::Second << 24.0 << 0.0;
        QTest::newRow("first generation, 40 ns cable") << Generation::First << 16.0 << 40.0;
    }

    // The master takes software triggers and channel-0 self triggers (threshold 50, 200 kHz) and
    // sends both on TRGOUT. The run-level follower must record the same triggers, in order and
    // with the same ids.
    void chainedBoardsStampTheSameTriggers()
    {
        QFETCH(Generation, generation);
        QFETCH(double, jitterNs);
        QFETCH(double, offsetNs);
        ManualClock clock;
        Board first;
        Board second;
        RunConfig sender = master(generation);
        sender.triggerSources = TriggerSoftware | TriggerSelf;
        sender.selfTriggerMask = 0x1;
        sender.trgOutSelfMask = 0x1;
        sender.selfRateHz = 2e5;
        sender.threshold = {50};
        if (generation == Generation::First)
            sender.startSources = StartOnArm; // arming starts a first-generation master
        first.configure(sender);
        RunConfig receiver = follower(StartOnRunLevel, generation);
        receiver.jitterNs = jitterNs;
        receiver.timeOffsetNs = offsetNs;
        second.configure(receiver);
        second.arm();
        first.arm();
        first.start();
        // Five software triggers, 7919 clock units apart, come on top of the self triggers.
        // Together they give the more than ten events checked below.
        for (int i = 0; i < 5; ++i) {
            clock.advance(7919);
            first.softwareTrigger();
        }
        first.stop();

        const std::vector<DecodedEvent> sent = readAll(first, generation);
        const std::vector<DecodedEvent> received = readAll(second, generation);
        QVERIFY2(sent.size() > 10, qPrintable(QString::number(sent.size()))); // self triggers and software ones
        QCOMPARE(received.size(), sent.size());
        // Timestamps count board ticks, 8 ns on second generation and 16 ns on first, so the
        // difference is turned into ns before the window check.
        const double tick = generation == Generation::Second ? 8.0 : 16.0;
        for (size_t i = 0; i < sent.size(); ++i) {
            QCOMPARE(received[i].triggerId, sent[i].triggerId);
            const double difference = (double(received[i].timestamp) - double(sent[i].timestamp)) * tick;
            // Window check, one tick of rounding either side: offset − tick ≤ difference ≤ offset
            // + jitter + tick. First-generation row: 40 − 16 = 24 up to 40 + 16 + 16 = 72 ns, so a
            // whole-tick difference of 2, 3 or 4 ticks passes.
            QVERIFY2(difference >= offsetNs - tick && difference <= offsetNs + jitterNs + tick,
                     qPrintable(QString("event %1: %2 ns").arg(i).arg(difference)));
        }
    }

    // The follower starts by run level or encoded clock (chained, so expected in step), or only on
    // its own command (unchained).
    void chainedTestPulsesRunInStepFromTheSharedStart_data()
    {
        QTest::addColumn<uint32_t>("startKind");
        QTest::addColumn<bool>("inStep");
        QTest::newRow("S-IN level") << uint32_t(StartOnRunLevel) << true;
        QTest::newRow("encoded clock") << uint32_t(StartOnEncodedClock) << true;
        QTest::newRow("unchained, started by command") << uint32_t(StartOnCommand) << false;
    }

    void chainedTestPulsesRunInStepFromTheSharedStart()
    {
        // The boards are armed and one is set anew during the run at instants off the pulse
        // period: chained boards still pulse together from the start; a board started on its
        // own keeps the phase of its arm.
        QFETCH(uint32_t, startKind);
        QFETCH(bool, inStep);
        // With an 8 ns tick, a 1000 ns period is 125 ticks.
        const double periodNs = 1000.0;
        ManualClock clock;
        Board first;
        Board second;
        RunConfig sender = master();
        sender.triggerSources = TriggerTestPulse;
        sender.trgOutSources = 0;
        sender.testPulsePeriodNs = periodNs;
        RunConfig receiver = follower(startKind);
        receiver.triggerSources = TriggerTestPulse;
        receiver.testPulsePeriodNs = periodNs;
        first.configure(sender);
        second.configure(receiver);
        // Follower armed at 0, master armed at 333, master started at 333 + 2417 = 2750. None of
        // these instants falls on a multiple of the 1000 ns period.
        second.arm();
        clock.advance(333);
        first.arm();
        clock.advance(2417);
        first.start();
        // StartOnCommand takes nothing from the master, so the unchained follower is started by
        // hand at the same instant.
        if (!inStep)
            second.start();
        clock.advance(4321);
        // Reconfiguring the follower 4321 ns into the run must not move its pulses.
        second.configure(receiver);
        // Ends the run 10 × 1000 + 500 = 10500 ns after the start; the 4321 ns already spent are
        // subtracted. The master then sees pulses at 1000 … 10000 ns, ten in all.
        clock.advance(10 * 1000 + 500 - 4321);
        first.stop();
        second.stop();

        const std::vector<DecodedEvent> sent = readAll(first, Generation::Second);
        const std::vector<DecodedEvent> received = readAll(second, Generation::Second);
        const uint32_t periodTicks = uint32_t(periodNs / 8.0);
        // The master's i-th pulse lies at (i + 1) × 125 ticks: 125 for the first, 1250 for the
        // tenth.
        QCOMPARE(sent.size(), size_t(10));
        for (size_t i = 0; i < sent.size(); ++i)
            QCOMPARE(sent[i].timestamp, uint32_t((i + 1) * periodTicks));
        if (inStep) {
            QCOMPARE(received.size(), sent.size());
            for (size_t i = 0; i < sent.size(); ++i)
                QCOMPARE(received[i].timestamp, sent[i].timestamp);
        } else {
            // Armed 2,750 ns before its start: its first pulse keeps that phase, 250 ns after the start.
            QCOMPARE(received.size(), size_t(11));
            // Pulses at 250, 1250, … 10250 ns after the start fit in the 10500 ns run, giving 11.
            // The first, 250 / 8, is truncated to 31 ticks.
            QCOMPARE(received[0].timestamp, uint32_t(250 / 8));
        }
    }

    // Rows: the follower is reconfigured mid-run with room for 1024 events, or not reconfigured
    // but able to hold only 8 events.
    void boardsOnOnePulserTakeItsPulsesAlike_data()
    {
        QTest::addColumn<bool>("setAnew");
        QTest::addColumn<uint32_t>("followerMemory");
        QTest::newRow("follower set anew during the run") << true << 1024u;
        QTest::newRow("follower's memory full for a while") << false << 8u;
    }

    void boardsOnOnePulserTakeItsPulsesAlike()
    {
        // Each board walks the pulser's train on its own: a board armed later, set anew during the
        // run or dropping pulses while its memory is full still takes each pulse where the other
        // board takes it.
        QFETCH(bool, setAnew);
        QFETCH(uint32_t, followerMemory);
        ManualClock clock;
        Board first;
        Board second;
        RunConfig sender = master();
        // Both boards name the same shared trigger "bench" at 1 MHz. Neither sends anything on
        // TRGOUT, so the pulser is their only common trigger.
        sender.triggerSources = TriggerExternal;
        sender.trgOutSources = 0;
        sender.sharedTrigger = "bench";
        sender.externalRateHz = 1e6;
        RunConfig receiver = follower(StartOnRunLevel);
        receiver.sharedTrigger = "bench";
        receiver.externalRateHz = 1e6;
        receiver.memoryEvents = followerMemory;
        first.configure(sender);
        second.configure(receiver);
        // The master is armed 77777 units before the follower, and the master starts 33331 units
        // after that. Each board therefore meets the pulser's train at a different point after
        // arming.
        first.arm();
        clock.advance(77777);
        second.arm();
        clock.advance(33331);
        first.start();
        clock.advance(20011);
        if (setAnew)
            second.configure(receiver);
        // This read, 20011 units into the run, empties the follower's memory. In the 8-event row
        // the follower then takes pulses again after dropping some, so its total falls strictly
        // between 8 and the master's count.
        std::vector<DecodedEvent> received = readAll(second, Generation::Second);
        clock.advance(40009);
        first.stop();
        const std::vector<DecodedEvent> rest = readAll(second, Generation::Second);
        received.insert(received.end(), rest.begin(), rest.end());
        const std::vector<DecodedEvent> sent = readAll(first, Generation::Second);

        QVERIFY2(sent.size() > 30, qPrintable(QString::number(sent.size())));
        // If the follower's memory can hold everything the master recorded, the counts must match.
        // Otherwise it must have taken more than one memory's worth but fewer than the master.
        if (followerMemory >= sent.size())
            QCOMPARE(received.size(), sent.size());
        else
            QVERIFY(received.size() > followerMemory && received.size() < sent.size());
        // Matching is by timestamp value, not index: dropped pulses shift the follower's indices,
        // but each pulse it keeps must carry a timestamp the master also recorded.
        for (const DecodedEvent& event : received) {
            const bool alike = std::any_of(sent.begin(), sent.end(), [&](const DecodedEvent& other) {
                return other.timestamp == event.timestamp;
            });
            QVERIFY2(alike, qPrintable(QString("follower's pulse at %1 ticks").arg(event.timestamp)));
        }
    }

    // Rows: the run-level follower disarms itself at the end of the run, or stays armed for the
    // next one.
    void masterStopEndsSinLevelFollowers_data()
    {
        QTest::addColumn<bool>("autoDisarm");
        QTest::newRow("auto-disarm") << true;
        QTest::newRow("stays armed for the next level") << false;
    }

    void masterStopEndsSinLevelFollowers()
    {
        QFETCH(bool, autoDisarm);
        ManualClock clock;
        Board first;
        Board second;
        first.configure(master());
        RunConfig receiver = follower(StartOnRunLevel);
        receiver.autoDisarm = autoDisarm;
        second.configure(receiver);
        second.arm();
        first.arm();
        first.start();
        clock.advance(1000);
        first.softwareTrigger();
        first.stop();
        QVERIFY(!second.running());
        // After the master stops, the follower's status is 0 with auto-disarm and StatusArmed
        // without it.
        QCOMPARE(second.status(), autoDisarm ? 0u : uint32_t(StatusArmed));
        DecodedReader reader(Generation::Second, 2, 64);
        // The one software trigger arrives once, then NODRA_STOP marks the end of the follower's
        // run.
        QCOMPARE(reader.read(second, 10), NODRA_OK);
        QCOMPARE(reader.read(second, 10), NODRA_STOP);
        if (!autoDisarm) {
            // Still armed, the follower starts again with the master's next arm and start, with no
            // arm of its own.
            first.arm();
            first.start();
            QVERIFY(second.running());
        }
    }

    void firstTriggerStartsTheChain()
    {
        // Both armed; the master's software trigger starts it and, through TRGOUT, the follower.
        ManualClock clock;
        Board first;
        Board second;
        // A first-generation master that starts on its first trigger and does not drive the run
        // level, so TRGOUT is the only link between the boards.
        RunConfig sender = master(Generation::First);
        sender.startSources = StartOnFirstTrigger;
        sender.driveRunLevel = false;
        first.configure(sender);
        second.configure(follower(StartOnFirstTrigger, Generation::First));
        second.arm();
        first.arm();
        // 5000 units pass with both boards armed and waiting for a trigger.
        clock.advance(5000);
        QVERIFY(!first.running());
        first.softwareTrigger();
        QVERIFY(first.running());
        QVERIFY(second.running());
        const std::vector<DecodedEvent> sent = readAll(first, Generation::First);
        const std::vector<DecodedEvent> received = readAll(second, Generation::First);
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(received.size(), size_t(1));
        // The trigger that starts each board is stamped at 0 on both.
        QCOMPARE(sent[0].timestamp, 0u);
        QCOMPARE(received[0].timestamp, 0u);
    }

    void inhibitedTrgInTakesNothing()
    {
        ManualClock clock;
        Board first;
        Board second;
        first.configure(master());
        RunConfig receiver = follower(StartOnRunLevel);
        // The follower still starts through the run level but must take nothing on TRGIN while
        // inhibited.
        receiver.trgInInhibit = true;
        second.configure(receiver);
        second.arm();
        first.arm();
        first.start();
        first.softwareTrigger();
        QCOMPARE(readAll(second, Generation::Second).size(), size_t(0));
        receiver.trgInInhibit = false; // released while armed, as the master is in its chain start
        second.configure(receiver);
        first.softwareTrigger();
        // Only the trigger sent after the release is recorded; the inhibited one is not kept for
        // later.
        QCOMPARE(readAll(second, Generation::Second).size(), size_t(1));
    }
};

OSTREL2_TEST_CLASS(DataChainTest)
#include "DataChainTest.moc"
