// Helpers of the data-path tests: the two generations' read formats, a decoded read into owned
// buffers (through the variadic call, as the reader thread makes it) and run configurations.
#pragma once

#include "VEXA_NodraData.h"

#include <QByteArray>
#include <QMetaType>

#include <cstdint>
#include <vector>

namespace datatest {

// The first generation's format text, exactly as the device layer passes it.
extern const char* const kFirstGenerationFormat;
extern const char* const kSecondGenerationFormat;

struct DecodedEvent {
    uint64_t timestamp = 0;
    uint32_t triggerId = 0;
    uint32_t eventSize = 0;
    uint16_t flags = 0;
    std::vector<uint32_t> counts;
    std::vector<std::vector<uint16_t>> samples; // capacity + guard values per channel
};

// Guard samples after each channel's capacity; a read that writes past its record length
// changes them.
constexpr uint16_t kGuard = 0xBEEF;
constexpr int kGuardSamples = 8;

class DecodedReader
{
public:
    DecodedReader(nodra::data::Generation generation, int channels, uint32_t capacity);

    // nodraReadData-style call with one pointer per format field.
    int read(nodra::data::Board& board, int timeoutMs);
    // Channels whose array pointer is null this read.
    void setAbsent(int channel) { pointers[static_cast<size_t>(channel)] = nullptr; }
    bool guardsIntact() const;

    DecodedEvent event;

private:
    nodra::data::ReadFormat format;
    std::vector<uint16_t*> pointers;
    uint32_t capacity;
};

// Reads raw blocks until the call answers `endCode`; returns them concatenated.
QByteArray readRawStream(nodra::data::Board& board, int endCode, int* blocks = nullptr,
                         uint32_t* largestBlock = nullptr, bool* blocksStartAtHeaders = nullptr);

// A run with software triggers only, on a board of the given kind.
nodra::data::RunConfig softwareRun(nodra::data::Generation generation, const char* family, int channels,
                                   uint64_t enabledMask, uint32_t recordLength, int adcBits);

// Holds the shared clock by hand for the life of the object.
class ManualClock
{
public:
    explicit ManualClock(uint64_t startNs = 1000000000ULL) { nodra::data::SimClock::useManual(startNs); }
    ~ManualClock() { nodra::data::SimClock::useRealTime(); }
    void advance(uint64_t ns) { nodra::data::SimClock::advance(ns); }
    uint64_t now() const { return nodra::data::SimClock::nowNs(); }
};

} // namespace datatest

Q_DECLARE_METATYPE(nodra::data::Generation)
