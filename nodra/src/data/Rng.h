// Small, fast pseudo-random generator of the simulated boards (splitmix64), and a mixing
// function that turns an event seed and a channel number into independent draws.
#pragma once

#include <cstdint>

namespace nodra {
namespace data {

class Rng
{
public:
    explicit Rng(uint64_t seed = 1) : state(seed) {}

    void reseed(uint64_t seed) { state = seed; }

    uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ULL;
        return mix(state);
    }

    // Uniform in [0, bound) for bound > 0 (slightly biased for huge bounds, which is fine here).
    uint64_t below(uint64_t bound) { return bound ? next() % bound : 0; }

    static uint64_t mix(uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    uint64_t state;
};

} // namespace data
} // namespace nodra
