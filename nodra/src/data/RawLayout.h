// The raw form of a run's events: the size of one event, the start-of-run and end-of-run
// records of second-generation boards, and the encoding of one event's samples into the words
// a board of the run's generation and family sends.
#pragma once

#include "RunRules.h"
#include "TriggerRecord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nodra {
namespace data {

class RawLayout
{
public:
    static constexpr uint32_t kStartOfRunBytes = 32;
    static constexpr uint32_t kEndOfRunBytes = 24;
    static constexpr uint64_t kStartOfRunMarker = 0x3000000300000004ULL;
    static constexpr uint64_t kEndOfRunMarker = 0x3200000200000003ULL;

    // `config` must be normalized.
    explicit RawLayout(const RunConfig& config);

    const RunConfig& config() const { return settings; }
    uint32_t eventBytes() const { return bytesPerEvent; }
    // Channels below the channel count that deliver samples.
    uint64_t deliveredMask() const { return settings.enabledMask; }
    bool hasEndOfRun() const { return layoutKind == LayoutKind::Second; }
    bool hasStartOfRun() const { return layoutKind == LayoutKind::Second; }

    // `samples` holds channel c's recordLength samples at samples + c * stride, for every channel
    // of deliveredMask(). Writes eventBytes() bytes.
    void encodeEvent(const TriggerRecord& event, const uint16_t* samples, size_t stride, uint8_t* out) const;
    void writeStartOfRun(uint8_t* out) const;
    static void writeEndOfRun(uint8_t* out, uint64_t eventsInRun);

private:
    void encodeSecond(const TriggerRecord& event, const uint16_t* samples, size_t stride, uint8_t* out) const;
    void encodeFirstHeader(const TriggerRecord& event, uint8_t* out) const;
    uint8_t* encodeGroups(const uint16_t* samples, size_t stride, uint8_t* out) const;
    uint8_t* encodeWords16(const uint16_t* samples, size_t stride, uint8_t* out) const;
    uint8_t* encodeWords10(const uint16_t* samples, size_t stride, uint8_t* out) const;
    uint8_t* encodeBytes(const uint16_t* samples, size_t stride, uint8_t* out) const;
    uint8_t* encodePacked5(const uint16_t* samples, size_t stride, uint8_t* out) const;
    uint32_t computeEventBytes() const;

    RunConfig settings;
    LayoutKind layoutKind;
    std::vector<int> channelList; // delivered channels, ascending
    uint32_t groupMask = 0; // "320": groups carried
    uint32_t bytesPerEvent = 0;
};

} // namespace data
} // namespace nodra
