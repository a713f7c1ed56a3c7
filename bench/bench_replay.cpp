// Replay of raw files: 2 GiB files recorded from a simulated G320 and XX310 (OSTREL2_BENCH_DIR, or
// the system's temporary folder; OSTREL2_BENCH_REPLAY_MB changes the size for a quick run), read by
// a plain reader of 1 MiB blocks, by the replay decoder alone, and replayed continuously through
// the main window (reader and builder), each with the file's pages dropped first (cold) and cached
// (warm). Cold replay has a goal: the lower of 80 % of the plain reader's cold rate and 1 GB/s
// (goal_ratio 1 or more), on the rate of the replay's data phase; the rate of the whole replay,
// with the fixed wait before the builder starts, is shown beside it (_whole). On a memory file
// system no page can be dropped and the cold cases say so.
#include "MainWindowBenchmarks.h"

#include "acquisition/RawFileBlockReader.h"
#include "acquisition/RawFileHeader.h"
#include "acquisition/ReplayEventDecoder.h"
#include "acquisition/ReplayFileInfo.h"
#include "acquisition/StartOfRunRecord.h"
#include "acquisition/eventBuildThread.h"
#include "device/EventBuffer.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraData.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QTimer>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

Ostrel2* mainWindow = nullptr;
constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = 0x858458f6;
constexpr qint64 kPlainBlock = qint64(1) << 20;

struct Family
{
    nodra::data::Generation generation;
    const char* code;
    quint32 number;
    int channels;
    int adcBits;
};

const Family kFamilies[] = {{nodra::data::Generation::Second, "G320", 320, 16, 14},
                            {nodra::data::Generation::First, "XX310", 310, 8, 14}};

QString benchFolder()
{
    const QString folder = qEnvironmentVariableIsSet("OSTREL2_BENCH_DIR") ? qEnvironmentVariable("OSTREL2_BENCH_DIR")
                                                                        : QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

qint64 fileBytesWanted()
{
    bool ok = false;
    const qint64 mb = qEnvironmentVariable("OSTREL2_BENCH_REPLAY_MB").toLongLong(&ok);
    return (ok && mb > 0 ? mb : 2048) << 20;
}

// About 32 MiB of the board's raw stream: 1024 samples per channel, every channel on.
QByteArray recordStream(const Family& family)
{
    nodra::data::RunConfig config;
    config.generation = family.generation;
    config.family = family.code;
    config.channels = family.channels;
    config.enabledMask = (quint64(1) << family.channels) - 1;
    config.recordLength = 1024;
    config.preTrigger = 256;
    config.adcBits = family.adcBits;
    config.triggerSources = nodra::data::TriggerTestPulse;
    config.testPulsePeriodNs = 10;
    config.memoryEvents = 65536;
    config.maxRawBlockBytes = 8u << 20;
    config.startSources = family.generation == nodra::data::Generation::First ? nodra::data::StartOnArm
                                                                                : nodra::data::StartOnCommand;
    config.clockTickNs = family.generation == nodra::data::Generation::Second ? 8.0 : 16.0;
    nodra::data::Board board;
    board.configure(config);
    board.arm();
    board.start();
    QByteArray stream;
    std::vector<uint8_t> block(config.maxRawBlockBytes);
    while (stream.size() < (32 << 20)) {
        uint32_t size = 0;
        if (board.readRaw(100, block.data(), &size) == NODRA_OK)
            stream.append(reinterpret_cast<const char*>(block.data()), static_cast<int>(size));
    }
    board.disarm();
    return stream;
}

// The raw file of the family, made once: the header, then the recorded events over and over (a
// second-generation file inside its start-of-run and end-of-run records).
QString rawFile(const Family& family)
{
    const qint64 wanted = fileBytesWanted();
    const QString path = benchFolder() + QStringLiteral("/ostrel2-bench-replay-%1-%2MB.obin").arg(family.code).arg(wanted >> 20);
    if (QFileInfo(path).size() >= wanted)
        return path;
    const bool second = family.generation == nodra::data::Generation::Second;
    QByteArray stream = recordStream(family);
    QByteArray start;
    if (second) {
        start = stream.left(StartOfRunRecord::kSize);
        stream.remove(0, StartOfRunRecord::kSize);
    }
    // Whole events only: the stream is cut after the last complete one.
    const qint64 eventBytes = second ? qint64(qFromBigEndian<quint64>(stream.constData()) & 0x1FFFFFFF) * 8
                                     : qint64(qFromLittleEndian<quint32>(stream.constData()) & 0x0FFFFFFF) * 4;
    stream.truncate(static_cast<int>(stream.size() / eventBytes * eventBytes));
    RawFileHeader header;
    header.familyNumber = family.number;
    header.serialNumber = family.number;
    header.adcBits = static_cast<quint32>(family.adcBits);
    header.samplePeriodPs = 4000;
    header.channels.resize(family.channels);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(header.toBytes() + start);
    while (file.size() < wanted)
        file.write(stream);
    if (second) {
        QByteArray end(24, '\0');
        qToBigEndian<quint64>(0x3200000200000003ULL, end.data());
        file.write(end);
    }
    return path;
}

bool onMemoryFileSystem(const QString& path)
{
    struct statfs info {};
    return statfs(QFile::encodeName(path).constData(), &info) == 0
           && (static_cast<long>(info.f_type) == kTmpfsMagic || static_cast<long>(info.f_type) == kRamfsMagic);
}

// Drops the file's cached pages, so that the next read comes from the disk.
void dropPages(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void prepare(const QString& path, bool cold)
{
    if (cold) {
        dropPages(path);
        return;
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    std::vector<char> block(kPlainBlock);
    while (file.read(block.data(), kPlainBlock) > 0) {
    }
}

// Seconds the plain reader takes for the whole file.
double plainRead(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    std::vector<char> block(kPlainBlock);
    while (file.read(block.data(), kPlainBlock) > 0) {
    }
    return clock.nsecsElapsed() * 1e-9;
}

// Events the decoder reads from the whole file, read ahead as continuous replay reads it, and the
// seconds it takes.
double decodeAll(const QString& path, qint64& events)
{
    ReplayFileInfo info;
    QString reason;
    if (!ReplayFileInfo::inspect(path, info, reason))
        return 0.0;
    QElapsedTimer clock;
    clock.start();
    RawFileBlockReader file;
    file.open(path);
    file.startReadAhead();
    file.seek(info.dataStart + (info.deviceKind == 0 ? StartOfRunRecord::kSize : 0));
    ReplayEventDecoder decoder({info.deviceKind, info.family(), info.header.channels.size(), info.recordLengthSamples});
    EventBuffer slot(info.header.channels.size(), quint64(info.recordLengthSamples));
    events = 0;
    while (decoder.readEvent(file, slot, true) == ReplayEventDecoder::Outcome::Decoded)
        ++events;
    return clock.nsecsElapsed() * 1e-9;
}

// A continuous replay through the window: its whole length, from Start until the window has the
// run back, and its data phase, from the builder's start to its end. Before the builder starts,
// the window waits a fixed 300 ms (the readers only fill their rings meanwhile); afterwards it
// takes the ended builder back through its event loop.
struct ReplayTimes
{
    double wholeSeconds = 0.0;
    double dataSeconds = 0.0;  // 0 when the builder's start was not seen
    qint64 events = 0;
};

ReplayTimes replayAll(const QString& path)
{
    Ostrel2& window = *mainWindow;
    window.replayStopSettleMs = 0;
    window.loadRawFiles({path});
    QElapsedTimer clock;
    std::atomic<qint64> builderStartNs{-1};
    std::atomic<qint64> builderEndNs{-1};
    // The builder is made before the window's wait and started after it: its start and end are
    // timed on its own thread.
    QTimer hook;
    QObject::connect(&hook, &QTimer::timeout, &hook, [&] {
        eventBuildThread* builder = window.buildThread;
        if (!builder)
            return;
        hook.stop();
        if (builder->isRunning())
            return;
        QObject::connect(
            builder, &QThread::started, builder, [&] { builderStartNs = clock.nsecsElapsed(); }, Qt::DirectConnection);
        QObject::connect(
            builder, &QThread::finished, builder, [&] { builderEndNs = clock.nsecsElapsed(); }, Qt::DirectConnection);
    });
    hook.start(1);
    clock.start();
    window.startOfflineAcq();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!window.buildThread && !window.runInProgress())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    ReplayTimes times;
    times.wholeSeconds = clock.nsecsElapsed() * 1e-9;
    if (builderStartNs >= 0 && builderEndNs > builderStartNs)
        times.dataSeconds = (builderEndNs - builderStartNs) * 1e-9;
    times.events = window.runStatistics.processedEvents(0);
    window.setActiveDevice(window.devices.first());
    window.disconnectDevice();
    return times;
}

enum class Reader { Plain, Decoder, Replay };

void report(benchmark::State& state, qint64 bytes, qint64 events, double seconds, const char* suffix = "")
{
    state.counters[std::string("MB/s") + suffix] = benchmark::Counter(double(bytes) / seconds / 1e6);
    if (events > 0)
        state.counters[std::string("events/s") + suffix] = benchmark::Counter(double(events) / seconds);
}

// The cold replay's goal: the lower of 80 % of the plain reader's cold rate and 1 GB/s.
double goalRatio(qint64 bytes, double seconds, double plainSeconds)
{
    const double goalMBs = std::min(0.8 * double(bytes) / plainSeconds / 1e6, 1000.0);
    return double(bytes) / seconds / 1e6 / goalMBs;
}

void BM_Replay(benchmark::State& state, Reader reader, bool cold)
{
    const Family& family = kFamilies[state.range(0)];
    state.SetLabel(family.code);
    const QString path = rawFile(family);
    if (path.isEmpty()) {
        state.SkipWithError("the raw file cannot be written");
        return;
    }
    if (cold && onMemoryFileSystem(path)) {
        state.SkipWithError("cold cannot be measured: the file lies on a memory file system");
        return;
    }
    const qint64 bytes = QFileInfo(path).size();
    for (auto _ : state) {
        double plainSeconds = 0.0;
        if (reader == Reader::Replay && cold) {
            prepare(path, true);
            plainSeconds = plainRead(path);
        }
        prepare(path, cold);
        qint64 events = 0;
        double seconds = 0.0;
        switch (reader) {
        case Reader::Plain:
            seconds = plainRead(path);
            break;
        case Reader::Decoder:
            seconds = decodeAll(path, events);
            break;
        case Reader::Replay: {
            // The rates of the data phase carry the goal: the wait before the builder starts is a
            // fixed cost of every replay, whatever the file's size. The whole replay's are shown
            // beside them.
            const ReplayTimes times = replayAll(path);
            events = times.events;
            seconds = times.dataSeconds > 0.0 ? times.dataSeconds : times.wholeSeconds;
            report(state, bytes, events, times.wholeSeconds, "_whole");
            break;
        }
        }
        state.SetIterationTime(seconds);
        report(state, bytes, events, seconds);
        if (plainSeconds > 0.0)
            state.counters["goal_ratio"] = benchmark::Counter(goalRatio(bytes, seconds, plainSeconds));
    }
}

void familyArgs(benchmark::internal::Benchmark* bench)
{
    // Three runs of each: cold reads vary much from run to run on a shared machine (the medians
    // are the figures to read).
    bench->ArgName("family")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Replay, plain_reader_cold, Reader::Plain, true)->Apply(familyArgs);
BENCHMARK_CAPTURE(BM_Replay, plain_reader_warm, Reader::Plain, false)->Apply(familyArgs);
BENCHMARK_CAPTURE(BM_Replay, decoder_cold, Reader::Decoder, true)->Apply(familyArgs);
BENCHMARK_CAPTURE(BM_Replay, decoder_warm, Reader::Decoder, false)->Apply(familyArgs);
BENCHMARK_CAPTURE(BM_Replay, replay_cold, Reader::Replay, true)->Apply(familyArgs);
BENCHMARK_CAPTURE(BM_Replay, replay_warm, Reader::Replay, false)->Apply(familyArgs);

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runBenchmarksWithMainWindow(argc, argv, mainWindow);
}
