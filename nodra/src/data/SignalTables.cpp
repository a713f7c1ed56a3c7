// Signal tables of a simulated board and the synthesis of one channel's waveform.
#include "SignalTables.h"

#include "Rng.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace nodra {
namespace data {

namespace {

// Pulse shape is exp(-t/kDecayNs) - exp(-t/kRiseNs), with both time constants in nanoseconds.
constexpr double kRiseNs = 8.0;
constexpr double kDecayNs = 120.0;
constexpr uint32_t kMaxPulseSamples = 4096;
// Records longer than kNoiseSpan are copied in chunks, and each chunk moves its window start by
// this stride modulo kNoiseSpan so that consecutive chunks are not the same noise.
constexpr uint32_t kNoiseStride = 10007; // moves the noise window between long blocks

// Integral of exp(-t/decay) - exp(-t/rise).
double pulseIntegral(double t)
{
    // An antiderivative of the pulse, so the difference of two calls is the pulse's area over that
    // interval.
    return -kDecayNs * std::exp(-t / kDecayNs) + kRiseNs * std::exp(-t / kRiseNs);
}

double pulsePeak()
{
    // The pulse peaks where its derivative is zero; with 8 and 120 ns that is about 23.2 ns, at a
    // height of about 0.769, which buildPulse maps to 32767.
    const double peakTime = kRiseNs * kDecayNs / (kDecayNs - kRiseNs) * std::log(kDecayNs / kRiseNs);
    return std::exp(-peakTime / kDecayNs) - std::exp(-peakTime / kRiseNs);
}

} // namespace

// topCount is the largest ADC code, e.g. 14 bits gives 16383; baselines, levels and heightScale
// must be filled before the build steps, which read them.
SignalTables::SignalTables(const RunConfig& config)
    : recordLength(config.recordLength),
      preTrigger(config.preTrigger),
      topCount(static_cast<uint16_t>((1u << config.adcBits) - 1))
{
    const size_t channels = static_cast<size_t>(config.channels);
    baselines.resize(channels);
    levels.resize(channels);
    heightScale.resize(channels);
    testPulseHeight.resize(channels);
    for (size_t c = 0; c < channels; ++c) {
        // Offset percent of the full range, e.g. 14 bits at 50% gives a baseline of 8192, clamped
        // into [0, topCount].
        const double baseline = std::trunc(std::ldexp(1.0, config.adcBits) * config.dcOffsetPercent[c] / 100.0);
        baselines[c] = static_cast<int>(std::clamp(baseline, 0.0, double(topCount)));
        // A relative threshold rides on the baseline: baseline 8192 with threshold 100 gives level
        // 8292.
        levels[c] = config.thresholdRelative ? baselines[c] + config.threshold[c] : config.threshold[c];
        const double scale = std::clamp(double(topCount) * config.gain[c], 0.0, 65535.0 * 256.0);
        heightScale[c] = static_cast<uint32_t>(scale);
        testPulseHeight[c] = static_cast<uint32_t>(std::min(65535.0, scale * config.testPulseFraction));
    }
    // buildAmplitudes calls crosses, which needs baselines, levels and heightScale, so it runs
    // last.
    buildNoise(config);
    buildPulse(config);
    buildAmplitudes(config);
}

void SignalTables::buildNoise(const RunConfig& config)
{
    // The seed is xored with a different constant than in buildAmplitudes, so the noise and the
    // heights come from separate streams of the same seed.
    std::mt19937_64 engine(config.seed ^ 0x6E6F697365ULL);
    // Decimation averages samples, dividing sigma by its square root, e.g. 4 counts at decimation
    // 4 gives 2.
    const double sigma = config.noiseCounts / std::sqrt(double(config.decimation));
    // The distribution needs a positive sigma, so 1.0 stands in when sigma is 0 and the values are
    // then set to 0 without drawing.
    std::normal_distribution<double> gauss(0.0, sigma > 0 ? sigma : 1.0);
    std::vector<int> noise(kNoiseSpan);
    for (int& value : noise)
        value = sigma > 0 ? static_cast<int>(std::lround(gauss(engine))) : 0;

    // Channels with equal baselines share one noise block, found by baseline value.
    std::map<int, uint32_t> startOfBaseline;
    noiseStart.resize(baselines.size());
    for (size_t c = 0; c < baselines.size(); ++c) {
        auto found = startOfBaseline.find(baselines[c]);
        if (found == startOfBaseline.end()) {
            const uint32_t start = static_cast<uint32_t>(noisyBaselines.size());
            // Two spans per block let a chunk of up to kNoiseSpan samples start at any offset
            // below kNoiseSpan and stay inside the block.
            noisyBaselines.resize(start + 2 * kNoiseSpan);
            for (uint32_t i = 0; i < 2 * kNoiseSpan; ++i) {
                const int value = baselines[c] + noise[i % kNoiseSpan];
                noisyBaselines[start + i] = static_cast<uint16_t>(std::clamp(value, 0, int(topCount)));
            }
            found = startOfBaseline.emplace(baselines[c], start).first;
        }
        noiseStart[c] = found->second;
    }
}

void SignalTables::buildPulse(const RunConfig& config)
{
    // Each sample holds the pulse averaged over its (decimated) sampling interval.
    const double period = config.samplePeriodNs * config.decimation;
    // Enough samples for eight decay times, e.g. 4 ns period gives 241 samples, clamped to [2,
    // kMaxPulseSamples].
    const uint32_t length = std::clamp<uint32_t>(static_cast<uint32_t>(std::ceil(8.0 * kDecayNs / period)) + 1, 2,
                                                 kMaxPulseSamples);
    const double peak = pulsePeak();
    pulse.resize(length);
    for (uint32_t k = 0; k < length; ++k) {
        const double mean = (pulseIntegral((k + 1) * period) - pulseIntegral(k * period)) / period;
        pulse[k] = static_cast<uint16_t>(std::clamp(std::lround(32767.0 * mean / peak), 0L, 32767L));
    }
}

void SignalTables::buildAmplitudes(const RunConfig& config)
{
    // A continuum with two peaks, as a scintillator sees a two-line source.
    std::mt19937_64 engine(config.seed ^ 0x7370656374ULL);
    std::uniform_real_distribution<double> pick(0.0, 1.0);
    // Heights as fractions of full scale: 55% exponential with mean 0.08, 30% near 0.20, 15% near
    // 0.35.
    std::exponential_distribution<double> continuum(1.0 / 0.08);
    std::normal_distribution<double> firstLine(0.20, 0.006);
    std::normal_distribution<double> secondLine(0.35, 0.008);
    heightFractions.resize(kAmplitudes);
    for (uint16_t& fraction : heightFractions) {
        const double choice = pick(engine);
        const double height = choice < 0.55 ? continuum(engine) : choice < 0.85 ? firstLine(engine) : secondLine(engine);
        // Clamping below 1 keeps the Q16 value within uint16_t, at most 65470.
        fraction = static_cast<uint16_t>(std::clamp(height, 0.003, 0.999) * 65536.0);
    }

    acceptanceOf.resize(baselines.size());
    for (size_t c = 0; c < baselines.size(); ++c) {
        uint32_t crossing = 0;
        for (uint32_t i = 0; i < kAmplitudes; ++i)
            crossing += crosses(static_cast<int>(c), i) ? 1 : 0;
        // E.g. 1024 crossing indices out of 4096 give an acceptance of 0.25.
        acceptanceOf[c] = double(crossing) / kAmplitudes;
    }

    exponentials.resize(kAmplitudes);
    for (uint32_t i = 0; i < kAmplitudes; ++i)
        exponentials[i] = -std::log((i + 0.5) / kAmplitudes);
}

uint32_t SignalTables::amplitudeCounts(int channel, uint32_t amplitudeIndex) const
{
    // Q16 fraction times full-scale height, e.g. 13107 (0.2) times 16383 shifted right by 16 gives
    // 3276.
    const uint64_t counts = (uint64_t(heightFractions[amplitudeIndex % kAmplitudes])
                             * heightScale[static_cast<size_t>(channel)]) >> 16;
    return static_cast<uint32_t>(std::min<uint64_t>(counts, 65535));
}

bool SignalTables::crosses(int channel, uint32_t amplitudeIndex) const
{
    const size_t c = static_cast<size_t>(channel);
    const int peak = std::min(baselines[c] + int(amplitudeCounts(channel, amplitudeIndex)), int(topCount));
    return peak > levels[c];
}

void SignalTables::synthesize(int channel, const TriggerRecord& event, uint16_t* out) const
{
    // The same event seed and channel always give the same waveform; the multiplier separates the
    // channels' draws.
    const uint64_t draw = Rng::mix(event.seed + 0x9E3779B97F4A7C15ULL * uint64_t(channel + 1));
    const uint16_t* noisy = noisyBaselines.data() + noiseStart[static_cast<size_t>(channel)];
    uint32_t offset = static_cast<uint32_t>(draw % kNoiseSpan);
    uint16_t* target = out;
    for (uint32_t remaining = recordLength; remaining > 0;) {
        const uint32_t chunk = std::min(remaining, kNoiseSpan);
        std::memcpy(target, noisy + offset, chunk * sizeof(uint16_t));
        target += chunk;
        remaining -= chunk;
        offset = (offset + kNoiseStride) % kNoiseSpan;
    }

    // High bits pick the height, so they do not repeat the low bits that picked the noise offset.
    const uint32_t drawnIndex = static_cast<uint32_t>(draw >> 44) % kAmplitudes;
    switch (event.placement) {
    case Placement::AtTrigger: {
        // Only the triggering channel carries the event's chosen height; the other channels get a
        // random height at the same position.
        const uint32_t index = channel == event.channel ? event.amplitudeIndex : drawnIndex;
        addPulse(out, preTrigger, amplitudeCounts(channel, index));
        break;
    }
    case Placement::TestPulse:
        addPulse(out, preTrigger, testPulseHeight[static_cast<size_t>(channel)]);
        break;
    case Placement::Random:
        // The top bit gives about half of the records a pulse, at a position chosen from the
        // middle bits.
        if (draw >> 63)
            addPulse(out, static_cast<uint32_t>(draw >> 8) % recordLength, amplitudeCounts(channel, drawnIndex));
        break;
    }
}

void SignalTables::addPulse(uint16_t* out, uint32_t position, uint32_t amplitude) const
{
    // A pulse near the record's end is cut off there; position must not exceed recordLength.
    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(pulse.size()), recordLength - position);
    uint16_t* const target = out + position;
    const uint16_t* const shape = pulse.data();
    const uint32_t top = topCount;
    for (uint32_t k = 0; k < length; ++k)
        target[k] = static_cast<uint16_t>(std::min<uint32_t>(target[k] + ((amplitude * shape[k]) >> 15), top));
}

} // namespace data
} // namespace nodra
