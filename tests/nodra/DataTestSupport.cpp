// Helpers shared by the data-path tests.
#include "DataTestSupport.h"

#include <cstdarg>

namespace datatest {

using namespace nodra::data;

// The field lists of the decoded read. Their order matches the pointers that DecodedReader::read
// passes: timestamp, trigger id, waveform arrays, per-channel counts, event size, and a last
// 16-bit field (EXTRA on the first generation, FLAGS on the second).
const char* const kFirstGenerationFormat =
    "[  { \"name\" : \"TIMESTAMP\", \"type\" : \"U64\" }, \t\t\t\t\t\t\t{ \"name\" : \"TRIGGER_ID\", \"type\" : "
    "\"U32\" }, \t\t\t\t\t\t\t{ \"name\" : \"WAVEFORM\", \"type\" : \"U16\", \"dim\" : 2 }, \t\t\t\t\t\t\t{ "
    "\"name\" : \"WAVEFORM_SIZE\", \"type\" : \"U32\", \"dim\" : 1 },\t\t\t\t\t\t\t\t{ \"name\" : "
    "\"EVENT_SIZE\", \"type\" : \"U32\" },  \t\t\t\t\t\t\t{ \"name\" : \"EXTRA\", \"type\" : \"U16\" } ]";

const char* const kSecondGenerationFormat =
    "[ {\"name\":\"TIMESTAMP\",\"type\":\"U64\"}, {\"name\":\"TRIGGER_ID\",\"type\":\"U32\"}, "
    "{\"name\":\"WAVEFORM\",\"type\":\"U16\",\"dim\":2}, {\"name\":\"WAVEFORM_SIZE\",\"type\":\"U32\",\"dim\":1}, "
    "{\"name\":\"EVENT_SIZE\",\"type\":\"U32\"}, {\"name\":\"FLAGS\",\"type\":\"U16\"} ]";

namespace {

// Packs the trailing pointers into a va_list, so Board::readDecoded receives them just as a
// variadic C read call would. va_end runs once the read returns.
int readVariadic(Board& board, const ReadFormat& format, int timeoutMs, ...)
{
    va_list args;
    va_start(args, timeoutMs);
    const int result = board.readDecoded(timeoutMs, format, args);
    va_end(args);
    return result;
}

} // namespace

DecodedReader::DecodedReader(Generation generation, int channels, uint32_t capacity) : capacity(capacity)
{
    // The format is chosen by generation, and its field order must match the argument order in
    // read().
    format.parse(generation == Generation::First ? kFirstGenerationFormat : kSecondGenerationFormat);
    // Each channel's count starts at the largest uint32 value until a read writes it.
    event.counts.assign(static_cast<size_t>(channels), 0xFFFFFFFFu);
    // Each channel holds capacity samples followed by kGuardSamples values. All of them start as
    // kGuard.
    event.samples.assign(static_cast<size_t>(channels), std::vector<uint16_t>(capacity + kGuardSamples, kGuard));
    // Each pointer is the data() address of its channel vector. It stays valid only while samples
    // is not resized, and setAbsent may set it to null.
    for (auto& channel : event.samples)
        pointers.push_back(channel.data());
}

int DecodedReader::read(Board& board, int timeoutMs)
{
    // pointers.data() is the array of per-channel waveform pointers, placed where the format has
    // WAVEFORM.
    return readVariadic(board, format, timeoutMs, &event.timestamp, &event.triggerId, pointers.data(),
                        event.counts.data(), &event.eventSize, &event.flags);
}

bool DecodedReader::guardsIntact() const
{
    for (const auto& channel : event.samples) {
        // Only the tail past capacity is checked. Any value there other than kGuard means a read
        // wrote beyond its record.
        for (size_t i = capacity; i < channel.size(); ++i) {
            if (channel[i] != kGuard)
                return false;
        }
    }
    return true;
}

QByteArray readRawStream(Board& board, int endCode, int* blocks, uint32_t* largestBlock, bool* blocksStartAtHeaders)
{
    // The buffer is sized to the configured largest raw block, so any block that readRaw returns
    // fits.
    const uint32_t capacity = board.configuration().maxRawBlockBytes;
    std::vector<uint8_t> buffer(capacity);
    QByteArray stream;
    int count = 0;
    uint32_t largest = 0;
    bool atHeaders = true;
    // At most 100000 calls are made. The loop stops early on endCode, and any other non-OK result
    // discards the whole stream and returns an empty array.
    for (int guard = 0; guard < 100000; ++guard) {
        uint32_t size = 0;
        const int result = board.readRaw(50, buffer.data(), &size);
        if (result == endCode)
            break;
        if (result != NODRA_OK)
            return QByteArray();
        // Empty reads are neither counted nor appended, and they do not affect atHeaders.
        if (size == 0)
            continue;
        ++count;
        largest = std::max(largest, size);
        // atHeaders stays true only while byte 3 of every non-empty block has 0xA in its upper
        // four bits.
        atHeaders = atHeaders && (buffer[3] >> 4) == 0xA;
        stream.append(reinterpret_cast<const char*>(buffer.data()), static_cast<int>(size));
    }
    // Each out-parameter is optional, and null ones are skipped.
    if (blocks)
        *blocks = count;
    if (largestBlock)
        *largestBlock = largest;
    if (blocksStartAtHeaders)
        *blocksStartAtHeaders = atHeaders;
    return stream;
}

RunConfig softwareRun(Generation generation, const char* family, int channels, uint64_t enabledMask,
                      uint32_t recordLength, int adcBits)
{
    RunConfig config;
    config.generation = generation;
    config.family = family;
    config.channels = channels;
    config.enabledMask = enabledMask;
    config.recordLength = recordLength;
    // The pre-trigger defaults to a quarter of the record, for example 128 of 512.
    config.preTrigger = recordLength / 4;
    config.adcBits = adcBits;
    config.triggerSources = TriggerSoftware;
    // Defaults set by generation: the first starts on arming with a 16 ns tick and absolute
    // thresholds. The second waits for a start command, with an 8 ns tick and relative thresholds.
    config.startSources = generation == Generation::First ? StartOnArm : StartOnCommand;
    config.clockTickNs = generation == Generation::Second ? 8.0 : 16.0;
    config.thresholdRelative = generation == Generation::Second;
    config.dcOffsetPercent = {20.0};
    config.threshold = {100};
    return config;
}

} // namespace datatest
