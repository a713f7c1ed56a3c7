// Raw blocks of every board family against decoded reads of the same run: the samples, time
// stamps, trigger ids and event sizes read back by the replay rules must match, the second
// generation's stream must open with its start-of-run record and close with its end-of-run
// record, and no block may exceed the board's maximum raw block size.
#include "DataRawDecoder.h"
#include "DataTestSupport.h"
#include "TestRunner.h"

#include <QtTest>

using namespace nodra::data;
using namespace datatest;


// Each row runs the same triggers twice on one board, once read as decoded events and once as raw
// blocks. The raw stream is decoded by the replay rules and compared with the decoded events one
// by one.
class DataRawLayoutTest : public QObject
{
    Q_OBJECT

private:
    struct Run {
        std::vector<DecodedEvent> decoded;
        QByteArray raw;
        // The block count, the largest block and whether every block began at an event header are
        // filled in by readRawStream.
        int blocks = 0;
        uint32_t largestBlock = 0;
        bool blocksStartAtHeaders = false;
        // The clock value at each trigger. Together with startNs it gives the expected tick count
        // of every event.
        std::vector<uint64_t> triggerTimes;
        uint64_t startNs = 0;
    };

    // With 2.5 events per block, seven events need at least 2.8 blocks, so the block-count check
    // asks for three or more.
    static constexpr int kEvents = 7;

    // Arms and starts the board, sends kEvents software triggers at known times and disarms.
    static void runTriggers(Board& board, const RunConfig& config, ManualClock& clock, Run& run)
    {
        board.configure(config);
        board.arm();
        board.start();
        // Taken after start, so the expected ticks count from the start command.
        run.startNs = clock.now();
        for (int i = 0; i < kEvents; ++i) {
            // Gaps of 1000, 1137, 1274 … ns. The first event lands 1000 ns after the start, which
            // is 125 ticks at 8 ns or 62 ticks at 16 ns.
            clock.advance(1000 + 137 * static_cast<uint64_t>(i));
            run.triggerTimes.push_back(clock.now());
            board.softwareTrigger();
        }
        board.disarm();
    }

private slots:
    void decodedAndRawAgree_data()
    {
        QTest::addColumn<Generation>("generation");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("familyNumber");
        QTest::addColumn<int>("channels");
        QTest::addColumn<quint64>("enabled");
        QTest::addColumn<int>("recordLength");
        QTest::addColumn<int>("adcBits");
        QTest::addColumn<bool>("packed300");
        QTest::addColumn<double>("tickNs");
        QTest::addColumn<double>("eventsPerBlock"); // raw block size in events

        const auto second = Generation::Second;
        const auto first = Generation::First;
        // Channels 0, 1 and 3 of 16 are enabled, with 128 samples each.
        QTest::newRow("G320") << second << "G320" << "320" << 16 << quint64(0xB) << 128 << 14 << false << 8.0 << 2.5;
        QTest::newRow("G325 channels 0, 33, 63") << second << "G325" << "325" << 64
                                                 << quint64(0x8000000200000001ULL) << 64 << 14 << false << 8.0 << 2.5;
        // 0.4 events per block makes the largest allowed block smaller than one event, so every
        // event spreads over several blocks.
        QTest::newRow("G320 events split over blocks")
            << second << "G320" << "320" << 16 << quint64(0xFFFF) << 256 << 14 << false << 8.0 << 0.4;
        QTest::newRow("G310") << second << "G310" << "310" << 8 << quint64(0xFF) << 200 << 14 << false << 8.0 << 2.5;
        QTest::newRow("G331") << second << "G331" << "331" << 8 << quint64(0x81) << 40 << 14 << false << 8.0 << 2.5;
        // Two whole groups of eight on a 64-channel first-generation board.
        QTest::newRow("XX320 groups 0 and 4") << first << "XX320" << "320" << 64 << quint64(0xFF000000FFULL) << 96
                                              << 12 << false << 16.0 << 2.5;
        // Only channel 8 is enabled, but the board delivers all of group 1 (channels 8–15), which
        // the delivered mask below accounts for.
        QTest::newRow("XX320 partial group") << first << "XX320" << "320" << 32 << quint64(0x100) << 30 << 12
                                             << false << 16.0 << 2.5;
        QTest::newRow("XX310 channel 15") << first << "XX310" << "310" << 16 << quint64(0x8101) << 100 << 14 << false
                                          << 16.0 << 2.5;
        QTest::newRow("XX305") << first << "XX305" << "305" << 16 << quint64(0x3) << 64 << 14 << false << 16.0 << 2.5;
        // 99 samples fill 33 words of three 10-bit samples exactly. The next two rows leave two
        // samples (101) and one sample (100) in the last word.
        QTest::newRow("XX331 whole words") << first << "XX331" << "331" << 8 << quint64(0x5) << 99 << 10 << false
                                           << 16.0 << 2.5;
        QTest::newRow("XX331 two left") << first << "XX331" << "331" << 8 << quint64(0x5) << 101 << 10 << false
                                        << 16.0 << 2.5;
        QTest::newRow("XX331 one left") << first << "XX331" << "331" << 8 << quint64(0x80) << 100 << 10 << false
                                        << 16.0 << 2.5;
        QTest::newRow("XX304") << first << "XX304" << "304" << 16 << quint64(0xF0) << 50 << 12 << false << 20.0 << 2.5;
        QTest::newRow("XX300") << first << "XX300" << "300" << 8 << quint64(0x6) << 75 << 12 << false << 16.0 << 2.5;
        // The same run as the previous row, with 75 samples packed five per 64-bit word, 15 words
        // per channel.
        QTest::newRow("XX300 packed") << first << "XX300" << "300" << 8 << quint64(0x6) << 75 << 12 << true << 16.0 << 2.5;
    }

    void decodedAndRawAgree()
    {
        QFETCH(Generation, generation);
        QFETCH(QString, family);
        QFETCH(QString, familyNumber);
        QFETCH(int, channels);
        QFETCH(quint64, enabled);
        QFETCH(int, recordLength);
        QFETCH(int, adcBits);
        QFETCH(bool, packed300);
        QFETCH(double, tickNs);
        QFETCH(double, eventsPerBlock);

        ManualClock clock;
        RunConfig config = softwareRun(generation, family.toLatin1().constData(), channels, enabled,
                                       static_cast<uint32_t>(recordLength), adcBits);
        config.packed300 = packed300;
        config.clockTickNs = tickNs;
        // A grouped board delivers whole groups.
        uint64_t delivered = enabled;
        if (familyNumber == "320" && generation == Generation::First) {
            for (int group = 0; group < 8; ++group)
                delivered |= (enabled >> (8 * group)) & 0xFF ? 0xFFULL << (8 * group) : 0;
        }

        Board board;
        Run decodedRun;
        runTriggers(board, config, clock, decodedRun);
        DecodedReader reader(generation, channels, static_cast<uint32_t>(recordLength));
        int result = NODRA_OK;
        // Reading goes on while events come. After the disarm in runTriggers, the reader must end
        // with NODRA_STOP, not a timeout.
        while ((result = reader.read(board, 50)) == NODRA_OK)
            decodedRun.decoded.push_back(reader.event);
        QCOMPARE(result, NODRA_STOP);
        QVERIFY(reader.guardsIntact());
        QCOMPARE(int(decodedRun.decoded.size()), kEvents);

        // The same commands at the same instants give the same run.
        config.maxRawBlockBytes = static_cast<uint32_t>(decodedRun.decoded.front().eventSize * eventsPerBlock);
        Run rawRun;
        runTriggers(board, config, clock, rawRun);
        // Second-generation raw reads end with NODRA_STOP. First-generation ones only time out
        // after the run, so that result ends their read.
        const int rawEnd = generation == Generation::Second ? NODRA_STOP : NODRA_TIMEOUT;
        rawRun.raw = readRawStream(board, rawEnd, &rawRun.blocks, &rawRun.largestBlock, &rawRun.blocksStartAtHeaders);
        QVERIFY(!rawRun.raw.isEmpty());
        QVERIFY(rawRun.largestBlock <= config.maxRawBlockBytes);
        // A fractional bound: 7 / 0.4 = 17.5 asks for at least 18 blocks.
        QVERIFY(rawRun.blocks >= kEvents / eventsPerBlock);

        RawStream stream;
        if (generation == Generation::Second) {
            stream = decodeSecondGeneration(rawRun.raw, channels, recordLength);
            QVERIFY2(stream.ok, qPrintable(stream.error));
            QVERIFY(stream.hasStartRecord);
            QVERIFY(stream.endsWithEndRecord);
            // The start record must repeat the record length, a decimation field of zero (read as
            // 1 << 0) and the delivered mask.
            QCOMPARE(stream.recordLengthFromStart(), recordLength);
            QCOMPARE(stream.decimationFromStart(), 1);
            QCOMPARE(quint64(stream.maskFromStart()), quint64(delivered));
        } else {
            stream = decodeFirstGeneration(rawRun.raw, familyNumber, channels, recordLength);
            QVERIFY2(stream.ok, qPrintable(stream.error));
            QVERIFY(rawRun.blocksStartAtHeaders);
        }
        QCOMPARE(int(stream.events.size()), kEvents);

        for (int i = 0; i < kEvents; ++i) {
            const DecodedEvent& decoded = decodedRun.decoded[static_cast<size_t>(i)];
            const RawEvent& raw = stream.events[static_cast<size_t>(i)];
            const uint64_t expectedTicks =
                static_cast<uint64_t>((rawRun.triggerTimes[static_cast<size_t>(i)] - rawRun.startNs) / tickNs);
            // Both runs must number their events from 0, because the second run's ids are compared
            // with the first run's.
            QCOMPARE(decoded.triggerId, uint32_t(i));
            QCOMPARE(raw.triggerId, decoded.triggerId);
            QCOMPARE(decoded.timestamp, expectedTicks);
            QCOMPARE(raw.timestamp, decoded.timestamp);
            QCOMPARE(raw.eventSize, decoded.eventSize);
            for (int c = 0; c < channels; ++c) {
                const bool delivers = (delivered >> c) & 1;
                // Delivered channels report the full record length. All others report 0, including
                // channels that are enabled but not delivered.
                QCOMPARE(decoded.counts[static_cast<size_t>(c)], delivers ? uint32_t(recordLength) : 0u);
                if (!delivers)
                    continue;
                // Only the first recordLength samples of the decoded array are compared with the
                // raw samples.
                const std::vector<uint16_t> expected(decoded.samples[static_cast<size_t>(c)].begin(),
                                                     decoded.samples[static_cast<size_t>(c)].begin() + recordLength);
                QCOMPARE(raw.samples[static_cast<size_t>(c)], expected);
            }
        }
    }
};

OSTREL2_TEST_CLASS(DataRawLayoutTest)
#include "DataRawLayoutTest.moc"
