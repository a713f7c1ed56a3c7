// Speed of the simulated boards' data path: decoded and raw reads from one and from four
// boards (read in turn by one thread), with small events (1 channel of 128 samples) and large
// ones (64 channels of 10,000 samples). The boards trigger themselves far faster than they are
// read, so every read finds an event waiting, as a reader that falls behind would. The data
// path is measured on its own and through the device library's calls, as the program reads.
#include "VEXA_Nodra.h"
#include "VEXA_NodraData.h"
#include "VEXA_NodraSim.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace nodra::data;

namespace {

// Channels and samples per channel of one event, shared by every benchmark below.
struct Shape {
    int channels;
    uint32_t samples;
};

constexpr Shape kSmall{1, 128};
constexpr Shape kLarge{64, 10000};

// Each board gets its own seed, so boards started together do not produce identical data.
RunConfig benchRun(const Shape& shape, uint64_t seed)
{
    RunConfig config;
    config.generation = Generation::Second;
    config.family = "G320";
    config.channels = shape.channels;
    // Shifting 1ULL by 64 is undefined behaviour, so 64 channels take all bits directly; 1 channel
    // gives (1 << 1) - 1 = 1.
    config.enabledMask = shape.channels >= 64 ? ~0ULL : (1ULL << shape.channels) - 1;
    config.recordLength = shape.samples;
    // The pre-trigger is a quarter of the record: 32 samples for kSmall and 2500 for kLarge.
    config.preTrigger = shape.samples / 4;
    config.triggerSources = TriggerTestPulse;
    config.testPulsePeriodNs = 10; // 100 MHz of triggers: the memory is always full
    config.memoryEvents = 65536;
    // The 8 << 20 = 8,388,608 byte raw block limit matches the buffer that rawReads reads into.
    config.maxRawBlockBytes = 8u << 20;
    config.seed = seed;
    return config;
}

// Each board is configured, armed and started in that order, with seeds 1 to count.
std::vector<std::unique_ptr<Board>> startBoards(int count, const Shape& shape)
{
    std::vector<std::unique_ptr<Board>> boards;
    for (int i = 0; i < count; ++i) {
        boards.emplace_back(new Board);
        boards.back()->configure(benchRun(shape, 1 + static_cast<uint64_t>(i)));
        boards.back()->arm();
        boards.back()->start();
    }
    return boards;
}

// Owned buffers of one decoded read in the reader thread's six-field form.
class DecodedBuffers
{
public:
    // The pointers are taken once samples is fully built. samples is never resized afterwards, so
    // the pointers stay valid for the object's life.
    explicit DecodedBuffers(const Shape& shape)
        : samples(static_cast<size_t>(shape.channels), std::vector<uint16_t>(shape.samples)),
          counts(static_cast<size_t>(shape.channels))
    {
        for (auto& channel : samples)
            pointers.push_back(channel.data());
        const ReadFormat::Type u16 = ReadFormat::Type::U16;
        const ReadFormat::Type u32 = ReadFormat::Type::U32;
        // The third value of each target matches the dim of the same field in kDecodedFormat: 0
        // for scalars, 1 for the per-channel sizes, 2 for the per-channel sample pointers.
        targets[0] = {{ReadFormat::Field::Timestamp, ReadFormat::Type::U64, 0}, &timestamp};
        targets[1] = {{ReadFormat::Field::TriggerId, u32, 0}, &triggerId};
        targets[2] = {{ReadFormat::Field::Waveform, u16, 2}, pointers.data()};
        targets[3] = {{ReadFormat::Field::WaveformSize, u32, 1}, counts.data()};
        targets[4] = {{ReadFormat::Field::EventSize, u32, 0}, &eventSize};
        targets[5] = {{ReadFormat::Field::Flags, u16, 0}, &flags};
    }

    // The targets point into this object's own members, so a copy would still write into the
    // original.
    DecodedBuffers(const DecodedBuffers&) = delete;
    DecodedBuffers& operator=(const DecodedBuffers&) = delete;

    // Reads into all six targets at once; the callers count the event only when the result is
    // NODRA_OK.
    int read(Board& board) { return board.readDecoded(100, targets, 6); }

private:
    std::vector<std::vector<uint16_t>> samples;
    std::vector<uint16_t*> pointers;
    std::vector<uint32_t> counts;
    uint64_t timestamp = 0;
    uint32_t triggerId = 0;
    uint32_t eventSize = 0;
    uint16_t flags = 0;
    ReadTarget targets[6];
};

// kIsRate counters are divided by the run time, which is wall time because every benchmark uses
// UseRealTime.
void reportRates(benchmark::State& state, int64_t events, int64_t bytes)
{
    state.SetItemsProcessed(events);
    state.SetBytesProcessed(bytes);
    state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}

// Each board has its own buffers. One iteration reads once from each board in turn on this thread.
void decodedReads(benchmark::State& state, const Shape& shape)
{
    const int boardCount = static_cast<int>(state.range(0));
    auto boards = startBoards(boardCount, shape);
    std::vector<std::unique_ptr<DecodedBuffers>> buffers;
    for (int b = 0; b < boardCount; ++b)
        buffers.emplace_back(new DecodedBuffers(shape));
    int64_t events = 0;
    for (auto _ : state) {
        for (size_t b = 0; b < boards.size(); ++b) {
            if (buffers[b]->read(*boards[b]) == NODRA_OK)
                ++events;
        }
    }
    // Bytes count only the samples: for kLarge, one event is 64 * 10000 * 2 = 1,280,000 bytes.
    reportRates(state, events, events * shape.channels * int64_t(shape.samples) * 2);
}

void rawReads(benchmark::State& state, const Shape& shape)
{
    const int boardCount = static_cast<int>(state.range(0));
    auto boards = startBoards(boardCount, shape);
    // The raw event size for kSmall is 8 * (3 + 1 * 32) = 280 bytes; for kLarge it is 8 * (3 + 64
    // * 2500) = 1,280,024 bytes. The events reported are bytes divided by this size, truncated.
    const uint32_t eventBytes = 8 * (3 + shape.channels * ((shape.samples + 3) / 4));
    std::vector<uint8_t> block(8u << 20);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (auto& board : boards) {
            uint32_t size = 0;
            if (board->readRaw(50, block.data(), &size) == NODRA_OK)
                bytes += size;
        }
        benchmark::DoNotOptimize(block.data());
    }
    reportRates(state, bytes / eventBytes, bytes);
}

// ---- through the library calls --------------------------------------------------------------

const char* const kDecodedFormat =
    "[ {\"name\":\"TIMESTAMP\",\"type\":\"U64\"}, {\"name\":\"TRIGGER_ID\",\"type\":\"U32\"}, "
    "{\"name\":\"WAVEFORM\",\"type\":\"U16\",\"dim\":2}, {\"name\":\"WAVEFORM_SIZE\",\"type\":\"U32\",\"dim\":1}, "
    "{\"name\":\"EVENT_SIZE\",\"type\":\"U32\"}, {\"name\":\"FLAGS\",\"type\":\"U16\"} ]";

// A second-generation board that self-triggers on every pulse of channel 0, far faster than read.
struct LibraryBoard {
    // The device handle and its scope and raw endpoint handles; each stays 0 until nodraOpen or
    // nodraNodeHandle sets it.
    uint64_t handle = 0;
    uint64_t scope = 0;
    uint64_t raw = 0;

    // Each index gets its own URL and seed. All settings and the active endpoint are set before
    // the board is armed and started.
    LibraryBoard(int index, const Shape& shape, bool rawData)
    {
        const std::string url = "kel2://bench-" + std::to_string(index);
        const std::string settings = "Family=G320;Channels=" + std::to_string(shape.channels)
                                     + ";SelfTriggerRate=100000000;MemoryEvents=65536;Seed=" + std::to_string(index + 1);
        nodraSimDefineBoard(url.c_str(), settings.c_str());
        nodraOpen(url.c_str(), &handle);
        nodraNodeHandle(handle, "/endpoint/scope", &scope);
        nodraNodeHandle(handle, "/endpoint/raw", &raw);
        nodraSetValue(handle, "/par/RecordLengthS", std::to_string(shape.samples).c_str());
        nodraSetValue(handle, "/par/PreTriggerS", std::to_string(shape.samples / 4).c_str());
        // The range form sets every channel in one call: 64 channels give "/ch/0..63/par/".
        const std::string channels = "/ch/0.." + std::to_string(shape.channels - 1) + "/par/";
        nodraSetValue(handle, (channels + "ChEnable").c_str(), "True");
        nodraSetValue(handle, (channels + "TriggerThr").c_str(), "0");
        nodraSetValue(handle, "/par/AcqTriggerSource", "ITLA");
        nodraSetValue(handle, "/par/ITLAMask", "1");
        nodraSetValue(handle, "/endpoint/par/activeendpoint", rawData ? "raw" : "scope");
        nodraSetReadFormat(scope, kDecodedFormat);
        nodraSendCommand(handle, "/cmd/ArmAcquisition");
        nodraSendCommand(handle, "/cmd/SwStartAcquisition");
    }
    // Acquisition is disarmed before the handle is closed.
    ~LibraryBoard()
    {
        nodraSendCommand(handle, "/cmd/DisarmAcquisition");
        nodraClose(handle);
    }
};

std::vector<std::unique_ptr<LibraryBoard>> openBoards(int count, const Shape& shape, bool rawData)
{
    std::vector<std::unique_ptr<LibraryBoard>> boards;
    for (int i = 0; i < count; ++i)
        boards.emplace_back(new LibraryBoard(i, shape, rawData));
    return boards;
}

void libraryDecodedReads(benchmark::State& state, const Shape& shape)
{
    const int boardCount = static_cast<int>(state.range(0));
    auto boards = openBoards(boardCount, shape, false);
    // One set of buffers serves all boards, since each read overwrites it before the next.
    std::vector<std::vector<uint16_t>> samples(static_cast<size_t>(shape.channels), std::vector<uint16_t>(shape.samples));
    std::vector<uint16_t*> pointers;
    for (auto& channel : samples)
        pointers.push_back(channel.data());
    std::vector<uint32_t> counts(static_cast<size_t>(shape.channels));
    uint64_t timestamp = 0;
    uint32_t triggerId = 0;
    uint32_t eventSize = 0;
    uint16_t flags = 0;
    int64_t events = 0;
    for (auto _ : state) {
        for (auto& board : boards) {
            for (auto& pointer : pointers) // the reader thread resets its references before each read
                pointer = samples[static_cast<size_t>(&pointer - pointers.data())].data();
            if (nodraReadData(board->scope, 100, &timestamp, &triggerId, pointers.data(), counts.data(), &eventSize,
                              &flags)
                == NODRA_OK)
                ++events;
        }
    }
    reportRates(state, events, events * shape.channels * int64_t(shape.samples) * 2);
}

void libraryRawReads(benchmark::State& state, const Shape& shape)
{
    const int boardCount = static_cast<int>(state.range(0));
    auto boards = openBoards(boardCount, shape, true);
    // The same raw event size as in rawReads, so the two event rates compare directly.
    const uint32_t eventBytes = 8 * (3 + shape.channels * ((shape.samples + 3) / 4));
    std::vector<uint8_t> block(8u << 20);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (auto& board : boards) {
            uint32_t size = 0;
            // Reads from the raw endpoint, made active by openBoards(..., true).
            if (nodraReadData(board->raw, 50, block.data(), &size) == NODRA_OK)
                bytes += size;
        }
        benchmark::DoNotOptimize(block.data());
    }
    reportRates(state, bytes / eventBytes, bytes);
}

// Each wrapper pairs one read path with one event shape.
void BM_DecodedSmall(benchmark::State& state) { decodedReads(state, kSmall); }
void BM_DecodedLarge(benchmark::State& state) { decodedReads(state, kLarge); }
void BM_RawSmall(benchmark::State& state) { rawReads(state, kSmall); }
void BM_RawLarge(benchmark::State& state) { rawReads(state, kLarge); }
void BM_LibraryDecodedSmall(benchmark::State& state) { libraryDecodedReads(state, kSmall); }
void BM_LibraryDecodedLarge(benchmark::State& state) { libraryDecodedReads(state, kLarge); }
void BM_LibraryRawSmall(benchmark::State& state) { libraryRawReads(state, kSmall); }
void BM_LibraryRawLarge(benchmark::State& state) { libraryRawReads(state, kLarge); }

} // namespace

// Each benchmark runs with 1 and 4 boards, and its rates are taken against wall-clock time.
BENCHMARK(BM_DecodedSmall)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_DecodedLarge)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_RawSmall)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_RawLarge)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_LibraryDecodedSmall)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_LibraryDecodedLarge)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_LibraryRawSmall)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_LibraryRawLarge)->Arg(1)->Arg(4)->UseRealTime();

BENCHMARK_MAIN();
