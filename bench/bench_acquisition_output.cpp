// Output speed of a run: the raw writer against a plain sequential writer of the same block size
// on the same disk, both writing the same 90-byte header first (goal: at least 90%), decoded
// binary output (goal: at least 50% of the plain writer) and decoded text output (goal: at least
// 10 million samples/s). The ratios are reported as counters ("vs_plain", and "goal_ratio", the
// ratio over its goal: 1 or more is met); files go to OSTREL2_BENCH_DIR, or to the system's
// temporary folder. The writer cases run twice: "page cache" times the writes alone, "disk" also
// syncs each file's data to the disk (fdatasync) at the end of the pass, inside the measured time.
// Where the folder is on a memory file system (tmpfs), "disk" means memory too.
#include "acquisition/DecodedOutputFile.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/dataSaveThread.h"
#include "app/Ostrel2.h"
#include "device/VEXAKel2Device.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include "TemporaryHome.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kBytesPerPass = 128LL << 20;
constexpr int kHeaderBytes = 90; // the raw file header of a four-channel board
constexpr double kRawSaveGoal = 0.9;
constexpr double kDecodedBinaryGoal = 0.5;
constexpr double kDecodedTextGoalSamplesPerS = 10e6;

enum Storage { PageCache = 0, Disk = 1 };

const char* storageLabel(int storage)
{
    return storage == Disk ? "disk (fdatasync at the end)" : "page cache";
}

// Pushes the file's data to the disk; the time it takes belongs to the pass.
void syncToDisk(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::close(fd);
}

QTemporaryDir& benchFolder()
{
    static QTemporaryDir folder(qEnvironmentVariableIsSet("OSTREL2_BENCH_DIR")
                                    ? qEnvironmentVariable("OSTREL2_BENCH_DIR") + QStringLiteral("/ostrel2-bench-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/ostrel2-bench-XXXXXX"));
    return folder;
}

std::vector<char> patternBlock(std::size_t size)
{
    std::vector<char> block(size);
    for (std::size_t i = 0; i < size; ++i)
        block[i] = static_cast<char>(i * 131u + 7u);
    return block;
}

// Blocks the plain writer cycles through, as many as the raw ring holds, so that both writers copy
// from the same amount of memory.
std::vector<std::vector<char>> patternBlocks(std::size_t size)
{
    return std::vector<std::vector<char>>(VEXADevice::kRawRingSize, patternBlock(size));
}

// Seconds a plain C stream without its own buffer takes to write `total` bytes in blocks, after
// `headerBytes` bytes when given, and to sync them to the disk when storage is Disk.
double plainWriteSeconds(const std::vector<std::vector<char>>& blocks, qint64 total, std::size_t headerBytes = 0,
                         int storage = PageCache)
{
    const QByteArray path = (benchFolder().path() + QStringLiteral("/plain.bin")).toLocal8Bit();
    const std::size_t size = blocks.front().size();
    const std::vector<char> header(headerBytes, 'H');
    QElapsedTimer timer;
    timer.start();
    std::FILE* file = std::fopen(path.constData(), "wb");
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (headerBytes != 0)
        std::fwrite(header.data(), 1, headerBytes, file);
    std::size_t next = 0;
    for (qint64 done = 0; done < total; done += static_cast<qint64>(size)) {
        std::fwrite(blocks[next].data(), 1, size, file);
        next = (next + 1) % blocks.size();
    }
    std::fclose(file);
    if (storage == Disk)
        syncToDisk(QString::fromLocal8Bit(path));
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::remove(path.constData());
    return seconds;
}

// The main window and a board whose raw ring the raw writer empties.
struct RawSaveSetup
{
    std::unique_ptr<Ostrel2> window = std::make_unique<Ostrel2>();
    VEXAKel2Device* board = new VEXAKel2Device(QStringLiteral("bench"), QStringLiteral("virtual"), QString(), 0, true);

    explicit RawSaveSetup(std::size_t blockSize)
    {
        window->devices << board;
        window->saveDataEnabled = 1;
        window->fastRawSave = true;
        window->setOutputSettings(benchFolder().path(), QStringLiteral("Bench"), QStringLiteral("SINGLE"),
                                  QStringLiteral("YES"), QStringLiteral("ASCII"), QStringLiteral("NO"), 0, false);
        const std::vector<char> block = patternBlock(blockSize);
        for (auto& buffer : board->rawBuffers)
            buffer.assign(block.begin(), block.end());
    }

    // Seconds the raw writer takes to save `total` bytes handed over through the ring, and to
    // sync them to the disk when storage is Disk.
    double saveSeconds(qint64 total, int storage)
    {
        board->ResetRawRing();
        const quint32 size = static_cast<quint32>(board->rawBuffers[0].size());
        QElapsedTimer timer;
        timer.start();
        dataSaveThread saver(window.get(), board, 1);
        saver.openRawOutputFiles(QByteArray(kHeaderBytes, 'H'));
        saver.startSave();
        saver.start();
        int slot = -1;
        for (qint64 done = 0; done < total; done += size) {
            while (!board->WaitForFreeRawSlot(20)) {
            }
            slot = (slot + 1) % VEXADevice::kRawRingSize;
            board->PublishRawBlock(slot, size);
        }
        saver.stopRun();
        saver.wait();
        if (storage == Disk) {
            for (const QString& path : saver.filePaths())
                syncToDisk(path);
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        for (const QString& path : saver.filePaths())
            QFile::remove(path);
        return seconds;
    }
};

// Block size in KiB, and the bytes written before the first block: the page cache takes blocks
// that start off their own size's alignment more slowly, which a raw file's header causes.
void BM_PlainWriter(benchmark::State& state)
{
    const auto blocks = patternBlocks(static_cast<std::size_t>(state.range(0)) << 10);
    for (auto _ : state)
        state.SetIterationTime(plainWriteSeconds(blocks, kBytesPerPass, static_cast<std::size_t>(state.range(1))));
    state.SetBytesProcessed(state.iterations() * kBytesPerPass);
}
BENCHMARK(BM_PlainWriter)
    ->Args({64, 0})
    ->Args({64, kHeaderBytes})
    ->Args({1024, 0})
    ->Args({8192, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_RawSave/<block KiB>/<storage>: raw save and the plain writer alternate, so both meet the same
// disk state; vs_plain is their throughput ratio, the plain writer writing the raw file's header
// first as well (goal: at least 0.9).
void BM_RawSave(benchmark::State& state)
{
    const std::size_t blockSize = static_cast<std::size_t>(state.range(0)) << 10;
    const int storage = static_cast<int>(state.range(1));
    RawSaveSetup setup(blockSize);
    const auto blocks = patternBlocks(blockSize);
    double rawSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const double seconds = setup.saveSeconds(kBytesPerPass, storage);
        rawSeconds += seconds;
        plainSeconds += plainWriteSeconds(blocks, kBytesPerPass, kHeaderBytes, storage);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerPass);
    state.SetLabel(storageLabel(storage));
    state.counters["vs_plain"] = plainSeconds / rawSeconds;
    state.counters["goal_ratio"] = plainSeconds / rawSeconds / kRawSaveGoal;
}
BENCHMARK(BM_RawSave)
    ->ArgsProduct({{64, 1024, 8192}, {PageCache, Disk}})
    ->ArgNames({"block_kib", "storage"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One event of `channels` channels of `samples` samples around a baseline.
std::unique_ptr<EventBuffer> benchEvent(int channels, int samples)
{
    auto event = std::make_unique<EventBuffer>(channels, static_cast<quint64>(samples));
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < samples; ++k)
            event->samples[static_cast<std::size_t>(c)][k] = static_cast<quint16>(8192 + (k * 37 + c * 11) % 2000);
        event->sampleCounts[static_cast<std::size_t>(c)] = static_cast<quint32>(samples);
    }
    event->triggerId = 1;
    event->timestamp = 123456789;
    return event;
}

DecodedOutputFile::Board benchBoard(int channels)
{
    DecodedOutputFile::Board board;
    board.name = QStringLiteral("bench");
    board.enabledChannels = channels >= 64 ? ~0ULL : (1ULL << channels) - 1;
    board.conversion.channelCount = channels;
    board.conversion.baselineCounts = QVector<qint32>(channels, 8192);
    board.conversion.voltsPerCount = QVector<double>(channels, 2.0 / 16384);
    board.conversion.samplePeriodNs = 2.0;
    return board;
}

OutputSettings benchSettings(const QString& format, const QString& fileType)
{
    OutputSettings settings;
    settings.folder = benchFolder().path();
    settings.format = format;
    settings.fileType = fileType;
    return settings;
}

// Seconds to write `events` events to a decoded output opened with settings and unit, and to
// sync them to the disk when storage is Disk.
double decodedWriteSeconds(const OutputSettings& settings, int yUnit, const EventBuffer& event, int events,
                           int storage = PageCache)
{
    DecodedOutputFile output(benchBoard(event.ChannelCount()), 1);
    QElapsedTimer timer;
    timer.start();
    output.open(settings, yUnit, OutputFileName::currentTimePart());
    for (int i = 0; i < events; ++i)
        output.write(event);
    const QStringList paths = output.paths();
    output.close();
    if (storage == Disk) {
        for (const QString& path : paths)
            syncToDisk(path);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (const QString& path : paths)
        QFile::remove(path);
    return seconds;
}

// BM_DecodedBinary/<unit>/<storage>: decoded binary output of 16 channels x 4096 samples per
// event, one board file, in counts (unit 1) or millivolts (unit 0); vs_plain against the plain
// writer at 1 MiB blocks (goal: at least 0.5).
void BM_DecodedBinary(benchmark::State& state)
{
    const int yUnit = static_cast<int>(state.range(0));
    const int storage = static_cast<int>(state.range(1));
    const auto event = benchEvent(16, 4096);
    const qint64 eventBytes = 28 + 16 * (2 + 4096 * (yUnit == 1 ? 2 : 4));
    const int events = static_cast<int>(kBytesPerPass / eventBytes);
    const auto blocks = patternBlocks(1 << 20);
    const OutputSettings settings = benchSettings(QStringLiteral("BINARY"), QStringLiteral("SINGLE"));
    double decodedSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const double seconds = decodedWriteSeconds(settings, yUnit, *event, events, storage);
        decodedSeconds += seconds;
        plainSeconds += plainWriteSeconds(blocks, events * eventBytes, 0, storage);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * events * eventBytes);
    state.SetLabel(storageLabel(storage));
    state.counters["vs_plain"] = plainSeconds / decodedSeconds;
    state.counters["goal_ratio"] = plainSeconds / decodedSeconds / kDecodedBinaryGoal;
}
BENCHMARK(BM_DecodedBinary)
    ->ArgsProduct({{1, 0}, {PageCache, Disk}})
    ->ArgNames({"counts", "storage"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Decoded text output in samples/s (goal: at least 10 million): counts (arg 1) or millivolts
// (arg 0), one board file (second arg 0) or one file per channel (1).
void BM_DecodedText(benchmark::State& state)
{
    const int yUnit = static_cast<int>(state.range(0));
    const QString fileType = state.range(1) == 0 ? QStringLiteral("SINGLE") : QStringLiteral("MULTIPLE");
    const auto event = benchEvent(16, 4096);
    const int events = 64;
    const OutputSettings settings = benchSettings(QStringLiteral("ASCII"), fileType);
    double seconds = 0.0;
    for (auto _ : state) {
        const double pass = decodedWriteSeconds(settings, yUnit, *event, events);
        seconds += pass;
        state.SetIterationTime(pass);
    }
    const double samples = double(state.iterations()) * events * 16 * 4096;
    state.SetItemsProcessed(state.iterations() * events * 16 * 4096);
    state.counters["goal_ratio"] = samples / seconds / kDecodedTextGoalSamplesPerS;
}
BENCHMARK(BM_DecodedText)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::useTemporaryHome();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
