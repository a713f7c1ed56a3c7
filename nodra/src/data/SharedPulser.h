// One board's walk along a named pulser that the TRGIN and GPIO inputs of several simulated
// boards are wired to, as one pulse generator fanned out to every board of a lab bench. The
// pulses form a Poisson train that depends on the pulser's name and rate alone: time is cut into
// spans of a fixed length whose pulses are drawn from a generator seeded by the name and the
// span's number, so each board walks the train on its own, with no lock and no shared state, and
// every board wired to the pulser meets the same pulse times whenever it was armed or set.
#pragma once

#include "Rng.h"

#include <cstdint>
#include <string>

namespace nodra {
namespace data {

class SharedPulser
{
public:
    static constexpr uint64_t kNever = ~0ULL;

    // Wires the walk to the pulser `name` firing at rateHz (no pulses at a rate of 0).
    void wire(const std::string& name, double rateHz);
    // The first pulse strictly after `time`, kNever without pulses; the walk goes on from it.
    uint64_t firstAfter(uint64_t time);

private:
    uint64_t next(); // the pulse after the last one
    void enterSpan(uint64_t index);
    uint64_t gapNs();

    uint64_t nameKey = 0;
    double meanGapNs = 0.0;
    uint64_t spanNs = 1;
    uint64_t span = 0;
    uint64_t spanEnd = 0;
    uint64_t current = 0; // the last pulse returned, or the start of a span just entered
    bool walking = false; // span, current and rng stand somewhere on the train
    Rng rng;
};

} // namespace data
} // namespace nodra
