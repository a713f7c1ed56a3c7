// The pulse train of a named pulser, walked by one board.
#include "SharedPulser.h"

#include "Text.h"

#include <algorithm>
#include <cmath>

namespace nodra {
namespace data {

namespace {

// Pulses per span on average: enough that a span is seldom empty, few enough that finding the
// first pulse after a given time draws little.
constexpr double kPulsesPerSpan = 64.0;
constexpr double kLongestSpanNs = 4.0e18; // far beyond any run, still inside 64 bits

} // namespace

void SharedPulser::wire(const std::string& name, double rateHz)
{
    nameKey = text::hash64(name);
    meanGapNs = rateHz > 0.0 ? 1e9 / rateHz : 0.0;
    spanNs = static_cast<uint64_t>(std::clamp(kPulsesPerSpan * meanGapNs, 1.0, kLongestSpanNs));
    walking = false;
}

uint64_t SharedPulser::firstAfter(uint64_t time)
{
    if (meanGapNs <= 0.0)
        return kNever;
    // Within the span the walk stands in, going on from its place meets the same pulses.
    if (!walking || time < current || time / spanNs != span)
        enterSpan(time / spanNs);
    uint64_t pulse = next();
    while (pulse <= time)
        pulse = next();
    return pulse;
}

uint64_t SharedPulser::next()
{
    if (meanGapNs <= 0.0)
        return kNever;
    for (;;) {
        const uint64_t gap = gapNs();
        if (spanEnd - current > gap) {
            current += gap;
            return current;
        }
        // The train starts afresh at every span: with exponential gaps that is still one
        // Poisson train, and any span can be entered without drawing the ones before it.
        enterSpan(span + 1);
    }
}

void SharedPulser::enterSpan(uint64_t index)
{
    span = index;
    current = index * spanNs;
    spanEnd = current + spanNs;
    walking = true;
    rng.reseed(Rng::mix(nameKey ^ Rng::mix(index + 1)));
}

uint64_t SharedPulser::gapNs()
{
    const double uniform = double(rng.next() >> 11) * 0x1.0p-53;
    return std::max<uint64_t>(1, static_cast<uint64_t>(-std::log1p(-uniform) * meanGapNs));
}

} // namespace data
} // namespace nodra
