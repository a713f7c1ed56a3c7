// Precomputed signal of a simulated board: per-channel baselines with noise, one pulse shape
// (fast rise, exponential decay) and a table of pulse heights drawn from a detector-like
// spectrum. An event's samples are made from these tables and the event's seed alone, so a
// waveform costs one block copy plus the pulse, with no random draw per sample.
#pragma once

#include "TriggerRecord.h"
#include "VEXA_NodraData.h"

#include <cstdint>
#include <vector>

namespace nodra {
namespace data {

class SignalTables
{
public:
    static constexpr uint32_t kAmplitudes = 4096;

    // `config` must be normalized.
    explicit SignalTables(const RunConfig& config);

    // The recordLength samples of one channel of an event.
    void synthesize(int channel, const TriggerRecord& event, uint16_t* out) const;

    // Whether a pulse of height index `amplitudeIndex` on `channel` crosses its threshold.
    bool crosses(int channel, uint32_t amplitudeIndex) const;
    // Fraction of the pulses on `channel` that cross its threshold.
    double acceptance(int channel) const { return acceptanceOf[static_cast<size_t>(channel)]; }
    // An exponential variate of mean 1 picked by `draw`.
    double exponential(uint64_t draw) const { return exponentials[draw % exponentials.size()]; }
    uint32_t amplitudeCounts(int channel, uint32_t amplitudeIndex) const;

private:
    void buildNoise(const RunConfig& config);
    void buildPulse(const RunConfig& config);
    void buildAmplitudes(const RunConfig& config);
    void addPulse(uint16_t* out, uint32_t position, uint32_t amplitude) const;

    static constexpr uint32_t kNoiseSpan = 32768; // samples of noise before it repeats

    uint32_t recordLength;
    uint32_t preTrigger;
    uint16_t topCount;
    std::vector<uint16_t> noisyBaselines; // 2 x kNoiseSpan per distinct baseline
    std::vector<uint32_t> noiseStart; // per channel: offset of its baseline in noisyBaselines
    std::vector<int> baselines;
    std::vector<int> levels; // absolute threshold level per channel
    std::vector<uint32_t> heightScale; // full-scale pulse height per channel, counts
    std::vector<uint32_t> testPulseHeight;
    std::vector<uint16_t> pulse; // Q15 pulse shape, peak 32767
    std::vector<uint16_t> heightFractions; // Q16 fractions of full scale
    std::vector<double> acceptanceOf;
    std::vector<double> exponentials;
};

} // namespace data
} // namespace nodra
