// Speed of the event builder with merged files off, and of the event ring's hand-over alone.
//
// BM_RingHandOver: one producer thread hands events over through one board's ring to a consumer
// that takes them one at a time and sleeps on an arrival notifier while the ring is empty, as the
// builder does; the ceiling the builder works under.
// BM_BuilderSmall/<boards>: events of 1 channel of 128 samples from 1 or 4 boards in a chained
// start mode (matching window), each board's ring filled by a producer thread that hands over
// events as fast as the ring takes them. Goal: at least 1,500,000 merged events/s from one board,
// 750,000/s from four; goal_ratio is merged/s over it.
// BM_BuilderLarge: events of 64 channels of 10,000 samples from one board; "copy_share" is the
// builder's sample bandwidth as a share of the single-core bandwidth of a memcpy of 256 MiB
// buffers, larger than the caches, measured in the same run (BM_MemoryCopy); goal at least 0.4,
// goal_ratio is copy_share over it.
// BM_StandInToBuilder/<boards>/<trigger period ns>: simulated boards of the device library on
// their test pulse, each read by its reader thread into its ring, merged in a chained start mode:
// at 200 ns far faster than they can be read (saturation), at 1000 and 2000 ns the goal rates, at
// 1250 and 2500 ns just below them, at 10,000 ns well below them. Rates are counted over the
// board time the run lasts (about half a second). "lost" counts the triggers the boards dropped
// because the readers or the builder fell behind, read once the boards are drained, "build_miss" the events missing from merged
// events, "merged/s" the merged events built, "cpu_us_per_merged" the CPU time of all threads per
// merged event (the rates need a core for each reader and one for the builder; this cost does not).
#include "acquisition/RunStatistics.h"
#include "acquisition/PlotDataTask.h"
#include "acquisition/deviceReadoutThread.h"
#include "acquisition/eventBuildThread.h"
#include "app/Ostrel2.h"
#include "device/EventArrivalNotifier.h"
#include "device/VEXAKel2Device.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>
#include <VEXA_NodraSimData.h>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include "ProcessCpuTime.h"
#include "MainWindowBenchmarks.h"
#include <QThread>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

Ostrel2* mainWindow = nullptr;

constexpr int kSmallSamples = 128;
constexpr int kLargeChannels = 64;
constexpr int kLargeSamples = 10000;

// An offline board of `channels` channels and records of `samples` samples.
std::unique_ptr<VEXADevice> offlineBoard(int index, int channels, int samples)
{
    auto board = std::make_unique<VEXAKel2Device>(QStringLiteral("bench%1").arg(index), QStringLiteral("virtual"),
                                                  QString(), 0, true);
    board->SetOfflineDeviceInfo(index, 1000 + index, 14, 2000, quint16(channels), QVector<quint32>(channels, 0),
                                QVector<quint32>(channels, 122070));
    board->SetOfflineRecordLength(samples);
    board->clockTickNs = 8;
    board->armed = 1;
    return board;
}

// Hands over `events` events as fast as the ring takes them: event k at k µs, trigger id k + 1.
void produce(VEXADevice& board, int events)
{
    int slot = 0;
    for (int k = 0; k < events; ++k) {
        board.WaitForFreeEventSlot([] { return false; });
        EventBuffer& buffer = *board.eventPool[std::size_t(slot)];
        buffer.timestamp = quint64(k) * 125;
        buffer.triggerId = quint32(k + 1);
        board.PublishEvent();
        slot = (slot + 1) % VEXADevice::kEventRingSize;
    }
    // As a reader that finishes.
    board.poolReleased = true;
    board.WakeEventConsumer();
}

void BM_RingHandOver(benchmark::State& state)
{
    const int events = 500000;
    auto board = offlineBoard(0, 1, kSmallSamples);
    auto notifier = std::make_shared<EventArrivalNotifier>();
    board->AttachEventArrivalNotifier(notifier);
    qint64 taken = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        board->AllocEventBuffers(kSmallSamples, VEXADevice::kEventRingSize);
        QElapsedTimer clock;
        clock.start();
        std::thread producer(produce, std::ref(*board), events);
        int slot = 0;
        quint64 sum = 0;
        bool sleepAnnounced = false;
        quint64 token = 0;
        for (int k = 0; k < events;) {
            if (board->TakeEvent(slot, [&sum](EventBuffer& event) { sum += event.triggerId; })) {
                slot = (slot + 1) % VEXADevice::kEventRingSize;
                ++k;
                if (sleepAnnounced)
                    notifier->cancelSleep();
                sleepAnnounced = false;
            } else if (!sleepAnnounced) {
                token = notifier->prepareSleep();
                sleepAnnounced = true;
            } else {
                notifier->sleep(token, std::chrono::milliseconds(1));
                sleepAnnounced = false;
            }
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
        const double run = clock.nsecsElapsed() * 1e-9;
        state.SetIterationTime(run);
        seconds += run;
        taken += events;
    }
    board->DetachEventArrivalNotifier(notifier.get());
    state.counters["events/s"] = benchmark::Counter(double(taken) / seconds);
}
BENCHMARK(BM_RingHandOver)->UseManualTime()->Unit(benchmark::kMillisecond);

void prepareWindow(const QList<VEXADevice*>& boards)
{
    mainWindow->devices = boards;
    mainWindow->globalStartMode = QStringLiteral("SW_CHAIN_SIN-GPIO");
    mainWindow->fullMatchingOnly = false;
    mainWindow->offlineMode = false;
    mainWindow->saveDataEnabled = 0;
    mainWindow->setOutputSettings(QString(), QString(), QString(), QString(), QString(), QStringLiteral("NO"), 0,
                                  false);
}

// A new event ring for the run, every slot holding a full event.
void prepareRing(VEXADevice& board, int channels, int samples)
{
    board.AllocEventBuffers(quint64(samples), VEXADevice::kEventRingSize);
    for (auto& buffer : board.eventPool) {
        for (int c = 0; c < channels; ++c) {
            std::fill_n(buffer->ChannelArray(c), samples, quint16(8000 + c));
            buffer->sampleCounts[std::size_t(c)] = quint32(samples);
        }
        buffer->channelMask = channels >= 64 ? ~quint64(0) : (quint64(1) << channels) - 1;
        buffer->eventSize = quint32(2 * channels * samples + 32);
    }
}

// One run over producer-filled rings; returns its seconds.
double builderRun(const std::vector<std::unique_ptr<VEXADevice>>& boards, int channels, int samples,
                          int events)
{
    QList<VEXADevice*> list;
    for (const auto& board : boards) {
        prepareRing(*board, channels, samples);
        list << board.get();
    }
    prepareWindow(list);
    eventBuildThread builder(mainWindow, list);
    QElapsedTimer clock;
    clock.start();
    builder.startRun();
    builder.start();
    std::vector<std::thread> producers;
    for (const auto& board : boards)
        producers.emplace_back(produce, std::ref(*board), events);
    for (std::thread& producer : producers)
        producer.join();
    builder.wait();
    const double seconds = clock.nsecsElapsed() * 1e-9;
    mainWindow->devices.clear();
    return seconds;
}

void BM_BuilderSmall(benchmark::State& state)
{
    const int boardCount = int(state.range(0));
    const int events = 200000;
    std::vector<std::unique_ptr<VEXADevice>> boards;
    for (int b = 0; b < boardCount; ++b)
        boards.push_back(offlineBoard(b, 1, kSmallSamples));
    qint64 merged = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const double run = builderRun(boards, 1, kSmallSamples, events);
        state.SetIterationTime(run);
        seconds += run;
        merged += mainWindow->runStatistics.globalEvents();
        if (mainWindow->runStatistics.globalEvents() != events)
            state.SkipWithError("events were not merged one per time stamp");
    }
    const double goal = boardCount == 1 ? 1.5e6 : 7.5e5;
    state.counters["merged/s"] = benchmark::Counter(double(merged) / seconds);
    state.counters["goal_ratio"] = benchmark::Counter(double(merged) / seconds / goal);
}
BENCHMARK(BM_BuilderSmall)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// Single-core memory-copy bandwidth over buffers larger than the caches.
double memoryCopyBytesPerSecond()
{
    const std::size_t bytes = std::size_t(256) << 20;
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes, 0);
    const int rounds = 4;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    return double(bytes) * rounds / (clock.nsecsElapsed() * 1e-9);
}

void BM_MemoryCopy(benchmark::State& state)
{
    double bandwidth = 0.0;
    for (auto _ : state)
        bandwidth = memoryCopyBytesPerSecond();
    state.counters["bytes/s"] = benchmark::Counter(bandwidth);
}
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond);

void BM_BuilderLarge(benchmark::State& state)
{
    const int events = 2000;
    std::vector<std::unique_ptr<VEXADevice>> boards;
    boards.push_back(offlineBoard(0, kLargeChannels, kLargeSamples));
    const double copyBandwidth = memoryCopyBytesPerSecond();
    const double eventBytes = double(kLargeChannels) * kLargeSamples * sizeof(quint16);
    double seconds = 0.0;
    qint64 merged = 0;
    for (auto _ : state) {
        const double run = builderRun(boards, kLargeChannels, kLargeSamples, events);
        state.SetIterationTime(run);
        seconds += run;
        merged += mainWindow->runStatistics.globalEvents();
    }
    const double bandwidth = double(merged) * eventBytes / seconds;
    state.counters["merged/s"] = benchmark::Counter(double(merged) / seconds);
    state.counters["bytes/s"] = benchmark::Counter(bandwidth);
    state.counters["copy_share"] = benchmark::Counter(bandwidth / copyBandwidth);
    state.counters["goal_ratio"] = benchmark::Counter(bandwidth / copyBandwidth / 0.4);
}
BENCHMARK(BM_BuilderLarge)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Simulated boards, read by their reader threads ---------------------------------------------

// A simulated second-generation board on its test pulse (period in ns), channel 0 alone enabled,
// records of kSmallSamples samples; opened through the library.
std::unique_ptr<VEXADevice> standInBoard(int index, double periodNs)
{
    const QByteArray url = QStringLiteral("kel2://bench-builder-%1").arg(index).toLocal8Bit();
    nodraSimDefineBoard(url.constData(), "Family=G320;Channels=4;MemoryEvents=65536");
    uint64_t handle = 0;
    if (nodraOpen(url.constData(), &handle) != NODRA_OK)
        return nullptr;
    auto set = [handle](const char* path, const QByteArray& value) { nodraSetValue(handle, path, value.constData()); };
    set("/par/AcqTriggerSource", "TestPulse");
    set("/par/TestPulsePeriod", QByteArray::number(periodNs));
    set("/par/StartSource", "SWcmd");
    set("/par/PreTriggerS", "16");
    for (int c = 0; c < 4; ++c)
        set(QStringLiteral("/ch/%1/par/ChEnable").arg(c).toLatin1().constData(), c == 0 ? "True" : "False");
    auto board = std::make_unique<VEXAKel2Device>(QStringLiteral("sim%1").arg(index), QStringLiteral("ETHERNET"),
                                                  QString::fromLatin1(url), handle, false);
    board->SetRecordLength(QString::number(kSmallSamples * board->SamplePeriodNs()));
    return board;
}

// Moves the held library clock along with the real time elapsed on clock, for ms milliseconds of
// real time from clock's start; returns the seconds the library clock moved.
double followRealTime(const QElapsedTimer& clock, int ms)
{
    const qint64 startNs = clock.nsecsElapsed();
    qint64 advancedNs = startNs;
    while (clock.elapsed() < ms) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        const qint64 now = clock.nsecsElapsed();
        nodraSimAdvanceClock(quint64(now - advancedNs));
        advancedNs = now;
    }
    return double(advancedNs - startNs) * 1e-9;
}

// One run of about half a second with files off, readers and builder started as run control
// starts them.
void BM_StandInToBuilder(benchmark::State& state)
{
    const int boardCount = int(state.range(0));
    const double periodNs = double(state.range(1));
    std::vector<std::unique_ptr<VEXADevice>> boards;
    QList<VEXADevice*> list;
    for (int b = 0; b < boardCount; ++b) {
        boards.push_back(standInBoard(b, periodNs));
        if (!boards.back()) {
            state.SkipWithError("simulated board not opened");
            return;
        }
        list << boards.back().get();
    }
    qint64 merged = 0;
    qint64 lost = 0;
    qint64 buildMiss = 0;
    double seconds = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        prepareWindow(list);
        std::vector<deviceReadoutThread*> readers;
        for (VEXADevice* board : list) {
            board->SetDataFormat(QStringLiteral("WAVEFORMS"));
            readers.push_back(new deviceReadoutThread(mainWindow, board, 1));
        }
        eventBuildThread builder(mainWindow, list);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = testsupport::processCpuSeconds();
        // Every board starts at the same instant of the library's clock, so their pulses agree;
        // from then on the clock follows real time.
        // The boards' clock never goes back: a board does not trigger again before the time it
        // reached in an earlier run.
        static quint64 runStartNs = 0;
        runStartNs += 100000000000ULL;
        nodraSimHoldClock(runStartNs);
        for (VEXADevice* board : list) {
            board->ArmAcquisition();
            board->StartAcquisition();
        }
        for (deviceReadoutThread* reader : readers) {
            reader->armReadout();
            reader->start();
        }
        builder.startRun();
        builder.start();
        // The boards' clock stands still before and after: what was merged by the end was merged
        // within the run's time. Starting the boards and the readers' stop (a read waits out its
        // time-out) are not part of it.
        const double run = followRealTime(clock, 500);
        cpu += testsupport::processCpuSeconds() - cpuBefore;
        const RunStatistics& stats = mainWindow->runStatistics;
        merged += stats.globalEvents();
        // As a stop does: the boards are disarmed keeping what they hold, the readers drain them
        // and the builder merges the rest. Drops show in the counts only once the events after
        // them are read, so the losses are read after the drain.
        for (VEXADevice* board : list)
            board->DisarmKeepingData();
        for (deviceReadoutThread* reader : readers)
            reader->wait();
        builder.wait();
        for (int b = 0; b < boardCount; ++b) {
            lost += stats.lostEvents(b);
            buildMiss += stats.buildMissEvents(b);
        }
        nodraSimReleaseClock();
        for (VEXADevice* board : list)
            board->DisarmAcquisition();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(run);
        seconds += run;
    }
    mainWindow->devices.clear();
    for (auto& board : boards) {
        board->Disconnect();
    }
    state.counters["merged/s"] = benchmark::Counter(double(merged) / seconds);
    state.counters["lost"] = benchmark::Counter(double(lost), benchmark::Counter::kAvgIterations);
    state.counters["build_miss"] = benchmark::Counter(double(buildMiss), benchmark::Counter::kAvgIterations);
    state.counters["cpu_us_per_merged"] = benchmark::Counter(merged > 0 ? cpu / double(merged) * 1e6 : 0.0);
}
BENCHMARK(BM_StandInToBuilder)
    ->Args({1, 200})
    ->Args({1, 1000})
    ->Args({1, 1250})
    ->Args({1, 10000})
    ->Args({4, 200})
    ->Args({4, 2000})
    ->Args({4, 2500})
    ->Args({4, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runBenchmarksWithMainWindow(argc, argv, mainWindow);
}
