// Merged event: sizing to the run's boards, channels and record lengths, and bounded filling
// that never reallocates.
#include "acquisition/GlobalEvent.h"

#include "TestRunner.h"

#include <QtTest>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Returns 1, 2, 3, …: distinct non-zero values, so a misplaced, missing or zero-filled sample
// shows in the comparisons.
std::vector<quint16> ramp(int count)
{
    std::vector<quint16> samples(static_cast<std::size_t>(count));
    std::iota(samples.begin(), samples.end(), quint16(1));
    return samples;
}

} // namespace

class TestGlobalEvent : public QObject
{
    Q_OBJECT

private slots:
    void uniformResizeShapesEveryField()
    {
        GlobalEvent event;
        // Two boards of 4 channels with 100 samples each.
        event.resize(2, 4, 100);
        QCOMPARE(event.boardCount(), 2);
        QCOMPARE(event.boardPresent, std::vector<bool>(2, false));
        // Enabled flags take 64 slots per board, whatever the board's channel count.
        QCOMPARE(event.channelEnabled, std::vector<bool>(2 * 64, false));
        QCOMPARE(event.relativeTimeNs, std::vector<qint32>(2, 0));
        QCOMPARE(event.eventCounter, std::vector<quint32>(2, 0));
        QCOMPARE(event.maxSamples, std::vector<int>(2, 0));
        QCOMPARE(event.sampleCounts, std::vector<std::vector<int>>(2, std::vector<int>(4, 0)));
        QCOMPARE(int(event.waveforms.size()), 2 * 64);
        for (int b = 0; b < 2; ++b) {
            for (int c = 0; c < 64; ++c) {
                // Channels past the board's 4 still have a waveform slot, but an empty one.
                const std::size_t expected = c < 4 ? 100 : 0;
                QCOMPARE(event.waveforms[static_cast<std::size_t>(GlobalEvent::sourceKey(b, c))].size(), expected);
            }
        }
    }

    // Each board gets buffers for its own channels and record length only: a 64-channel board
    // of short records beside a 2-channel board of long ones.
    void perBoardLayout()
    {
        GlobalEvent event;
        // Each pair is {channels, samples per channel} for one board.
        event.resize({{64, 10}, {2, 1000}});
        QCOMPARE(event.channelCapacity(0), 64);
        QCOMPARE(event.channelCapacity(1), 2);
        QCOMPARE(event.sampleCapacity(0), 10);
        QCOMPARE(event.sampleCapacity(1), 1000);
        QCOMPARE(event.waveforms[static_cast<std::size_t>(GlobalEvent::sourceKey(0, 63))].size(), std::size_t(10));
        QCOMPARE(event.waveforms[static_cast<std::size_t>(GlobalEvent::sourceKey(1, 1))].size(), std::size_t(1000));
        QCOMPARE(event.waveforms[static_cast<std::size_t>(GlobalEvent::sourceKey(1, 2))].size(), std::size_t(0));
        std::size_t total = 0;
        for (const auto& buffer : event.waveforms)
            total += buffer.size();
        // 640 + 2000 = 2640 samples in all: no board gets buffers beyond its own shape.
        QCOMPARE(total, std::size_t(64 * 10 + 2 * 1000));
    }

    void sizesAreLimited()
    {
        GlobalEvent event;
        // 12 boards are cut to kMaxBoards, 70 channels to 64, and a negative length to 0. Board 9
        // is the last kept and board 10 lies past the limit.
        event.resize(12, 70, -5);
        QCOMPARE(event.boardCount(), GlobalEvent::kMaxBoards);
        QCOMPARE(event.channelCapacity(9), 64);
        QCOMPARE(event.sampleCapacity(9), 0);
        QCOMPARE(event.channelCapacity(10), 0);
    }

    void storeCopiesBoundedByTheBuffer_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stored");
        QTest::newRow("shorter than the record") << 30 << 30;
        QTest::newRow("exactly the record") << 50 << 50;
        // The stored count is min(count, 50).
        QTest::newRow("longer than the record") << 80 << 50;
        QTest::newRow("none") << 0 << 0;
    }

    void storeCopiesBoundedByTheBuffer()
    {
        QFETCH(int, count);
        QFETCH(int, stored);
        GlobalEvent event;
        event.resize(1, 2, 50);
        const std::vector<quint16> source = ramp(80);
        // beginBoard sets up the counts for the board's 2 channels before any store.
        event.beginBoard(0, 2);
        QCOMPARE(event.storeChannel(0, 1, source.data(), static_cast<quint32>(count), true), stored);
        QCOMPARE(event.sampleCount(0, 1), stored);
        QCOMPARE(event.sampleCounts[0][1], stored);
        // Index 1 is board 0, channel 1 here. The buffer keeps its 50 samples whatever the count,
        // so a long store is cut, not grown.
        QCOMPARE(event.waveforms[1].size(), std::size_t(50));
        QVERIFY(std::equal(source.begin(), source.begin() + stored, event.channelSamples(0, 1)));
        QVERIFY(event.channelEnabled[1]);
        QCOMPARE(event.largestSampleCount(0), stored);
    }

    // A channel without a sample array keeps its count (bounded) and its buffer untouched.
    void storeWithoutSamples()
    {
        GlobalEvent event;
        event.resize(1, 1, 8);
        const std::vector<quint16> source = ramp(8);
        event.storeChannel(0, 0, source.data(), 8, true);
        // A count of 2^31 with no samples is cut to the 8-sample capacity. The false flag clears
        // the enabled mark.
        QCOMPARE(event.storeChannel(0, 0, nullptr, 1u << 31, false), 8);
        QVERIFY(std::equal(source.begin(), source.end(), event.channelSamples(0, 0)));
        QVERIFY(!event.channelEnabled[0]);
    }

    void storeOutsideTheLayoutIsRefused_data()
    {
        QTest::addColumn<int>("board");
        QTest::addColumn<int>("channel");
        // Board 2 lies past the two boards, channel 3 past board 1's three, and channel 64 past
        // board 0's 64.
        QTest::newRow("board past the run") << 2 << 0;
        QTest::newRow("negative board") << -1 << 0;
        QTest::newRow("channel past the board") << 1 << 3;
        QTest::newRow("channel past 64") << 0 << 64;
        QTest::newRow("negative channel") << 0 << -1;
    }

    void storeOutsideTheLayoutIsRefused()
    {
        QFETCH(int, board);
        QFETCH(int, channel);
        GlobalEvent event;
        event.resize({{64, 4}, {3, 4}});
        const std::vector<quint16> source = ramp(4);
        // A refused store returns 0 and leaves no count, buffer, enabled flag or largest count
        // behind.
        QCOMPARE(event.storeChannel(board, channel, source.data(), 4, true), 0);
        QCOMPARE(event.sampleCount(board, channel), 0);
        QVERIFY(event.channelSamples(board, channel) == nullptr);
        QCOMPARE(int(std::count(event.channelEnabled.begin(), event.channelEnabled.end(), true)), 0);
        QCOMPARE(event.largestSampleCount(0) + event.largestSampleCount(1), 0);
    }

    // The builder's cycle: counts begun for the board's channels (never more than it has),
    // cleared for a pass without event; buffers and count vectors keep their storage throughout.
    void fillingNeverReallocates()
    {
        GlobalEvent event;
        event.resize(2, 4, 16);
        // These addresses are kept so that later reallocation would show as a changed pointer.
        const quint16* buffer = event.channelSamples(1, 3);
        const int* counts = event.sampleCounts[1].data();
        const std::vector<quint16> source = ramp(16);
        for (int round = 0; round < 3; ++round) {
            event.beginBoard(1, 10); // a board reporting more channels than the layout holds
            QCOMPARE(event.sampleCounts[1].size(), std::size_t(4));
            for (int c = 0; c < 4; ++c)
                event.storeChannel(1, c, source.data(), static_cast<quint32>(4 * c + round), c % 2 == 0);
            QCOMPARE(event.largestSampleCount(1), 12 + round);
            // Clearing empties the count vector, yet its storage stays, as the later pointer check
            // shows.
            event.clearSampleCounts(1);
            QVERIFY(event.sampleCounts[1].empty());
            QCOMPARE(event.largestSampleCount(1), 0);
            QCOMPARE(event.sampleCount(1, 3), 0);
        }
        QCOMPARE(event.channelSamples(1, 3), buffer);
        event.beginBoard(1, 4);
        // beginBoard refills the same count storage instead of allocating anew.
        QCOMPARE(event.sampleCounts[1].data(), counts);
    }

    void resizeClearsAnEarlierEvent()
    {
        GlobalEvent event;
        event.resize(2, 2, 4);
        const std::vector<quint16> source = ramp(4);
        event.beginBoard(1, 2);
        event.storeChannel(1, 1, source.data(), 4, true);
        event.boardPresent[1] = true;
        event.relativeTimeNs[1] = -40;
        event.eventCounter[1] = 7;
        event.maxSamples[1] = 4;
        event.timeStampNs = 1000;
        event.eventNumber = 3;
        // Resizing to the same shape still resets every per-event field, including the time stamp
        // and event number.
        event.resize(2, 2, 4);
        QCOMPARE(event.boardPresent, std::vector<bool>(2, false));
        QCOMPARE(int(std::count(event.channelEnabled.begin(), event.channelEnabled.end(), true)), 0);
        QCOMPARE(event.relativeTimeNs, std::vector<qint32>(2, 0));
        QCOMPARE(event.eventCounter, std::vector<quint32>(2, 0));
        QCOMPARE(event.maxSamples, std::vector<int>(2, 0));
        QCOMPARE(event.sampleCount(1, 1), 0);
        QCOMPARE(event.timeStampNs, quint64(0));
        QCOMPARE(event.eventNumber, quint32(0));
    }
};

OSTREL2_TEST_CLASS(TestGlobalEvent)
#include "GlobalEventTest.moc"
