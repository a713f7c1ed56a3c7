// One trigger kept in a simulated board's event memory. The samples are not stored: they are
// made from the record's seed when the event is read, the same way for decoded and raw reads.
#pragma once

#include <cstdint>

namespace nodra {
namespace data {

// Where the pulses of an event stand.
enum class Placement : uint8_t {
    Random, // a trigger unrelated to the signal: a pulse somewhere, or none
    AtTrigger, // a pulse on every channel at the pre-trigger position
    TestPulse, // the board's own test pulse at the pre-trigger position
};

struct TriggerRecord {
    uint64_t timestamp = 0; // clock ticks since the start of the run
    uint64_t seed = 0; // draws of the event's noise, amplitudes and positions
    uint32_t triggerId = 0; // 24 bits
    uint16_t kind = 0; // TriggerKind bit that caused the event
    uint16_t amplitudeIndex = 0; // amplitude of the channel that crossed its threshold
    uint8_t channel = 0xFF; // that channel, 0xFF for none
    Placement placement = Placement::Random;
};

} // namespace data
} // namespace nodra
