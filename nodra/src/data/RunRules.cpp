// Limits and layout choices for simulated runs.
#include "RunRules.h"

#include <algorithm>

namespace nodra {
namespace data {

namespace {

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

template <typename T>
void fillOut(std::vector<T>& values, int channels, T fallback)
{
    // Short lists repeat their last value, an empty one uses fallback, and long ones are cut; gain
    // {2.0} with 4 channels becomes {2, 2, 2, 2}.
    const T last = values.empty() ? fallback : values.back();
    values.resize(static_cast<size_t>(channels), last);
}

// A group is carried whole as soon as one of its channels is enabled.
uint64_t wholeGroups(uint64_t mask)
{
    uint64_t result = 0;
    for (int group = 0; group < 8; ++group) {
        const uint64_t groupBits = 0xFFULL << (8 * group);
        // Channel 8 alone (0x100) gives 0xFF00.
        if (mask & groupBits)
            result |= groupBits;
    }
    return result;
}

} // namespace

LayoutKind layoutKindOf(const RunConfig& config)
{
    // The second generation has one layout whatever the family.
    if (config.generation == Generation::Second)
        return LayoutKind::Second;
    const std::string& family = config.family;
    // Families are matched by substring in this order, so the first number found wins; an
    // unrecognized family falls to U16.
    if (contains(family, "320"))
        return LayoutKind::Packed12Groups;
    if (contains(family, "310") || contains(family, "305"))
        return LayoutKind::U16Bits14;
    if (contains(family, "331"))
        return LayoutKind::Words10;
    if (contains(family, "301") || contains(family, "311"))
        return LayoutKind::Bytes8;
    if (contains(family, "300") || contains(family, "370"))
        return config.packed300 ? LayoutKind::Packed12x5 : LayoutKind::U16;
    return LayoutKind::U16;
}

int layoutSampleBits(LayoutKind kind)
{
    switch (kind) {
    case LayoutKind::Packed12Groups:
    case LayoutKind::Packed12x5:
        return 12;
    case LayoutKind::U16Bits14:
        return 14;
    case LayoutKind::Words10:
        return 10;
    case LayoutKind::Bytes8:
        return 8;
    case LayoutKind::Second:
    case LayoutKind::U16:
        break;
    }
    // Second and U16 leave the switch and carry 16 bits.
    return 16;
}

bool layoutUsesGroups(LayoutKind kind)
{
    return kind == LayoutKind::Packed12Groups;
}

RunConfig normalized(const RunConfig& requested)
{
    RunConfig config = requested;
    const LayoutKind kind = layoutKindOf(config);
    // Channels are clamped before building the mask, since channelBits(64) is all ones and a
    // larger shift would be invalid.
    config.channels = std::clamp(config.channels, 1, 64);
    const uint64_t existing = channelBits(config.channels);

    config.enabledMask &= existing;
    // The grouped layout widens the mask to whole groups and then cuts it to existing channels;
    // other first-generation layouts keep 16 channels, the width of their header mask.
    if (config.generation == Generation::First) {
        if (layoutUsesGroups(kind))
            config.enabledMask = wholeGroups(config.enabledMask) & existing;
        else
            config.enabledMask &= 0xFFFF;
    }
    config.selfTriggerMask &= existing;
    config.trgOutSelfMask &= existing;

    config.recordLength = std::clamp<uint32_t>(config.recordLength, 1, 1u << 24);
    // recordLength is at least 1 here, so recordLength - 1 cannot wrap; preTrigger ends at most at
    // the last sample.
    config.preTrigger = std::min(config.preTrigger, config.recordLength - 1);
    config.decimation = std::clamp<uint32_t>(config.decimation, 1, 1u << 15);
    // ADC width is capped by the layout, e.g. 14 bits for U16Bits14.
    config.adcBits = std::clamp(config.adcBits, 1, layoutSampleBits(kind));
    // The negated comparison also replaces NaN.
    if (!(config.samplePeriodNs > 0.0))
        config.samplePeriodNs = 1.0;
    if (!(config.clockTickNs > 0.0))
        config.clockTickNs = 8.0;

    fillOut(config.dcOffsetPercent, config.channels, 50.0);
    fillOut(config.gain, config.channels, 1.0);
    fillOut(config.threshold, config.channels, 0);

    config.selfRateHz = std::max(0.0, config.selfRateHz);
    config.externalRateHz = std::max(0.0, config.externalRateHz);
    config.gpioRateHz = std::max(0.0, config.gpioRateHz);
    config.noiseCounts = std::max(0.0, config.noiseCounts);
    config.testPulseFraction = std::clamp(config.testPulseFraction, 0.0, 1.0);
    config.jitterNs = std::max(0.0, config.jitterNs);
    // Event memory between 1 and 65536 events, raw blocks between 64 bytes and 1 GiB.
    config.memoryEvents = std::clamp<uint32_t>(config.memoryEvents, 1, 65536);
    config.maxRawBlockBytes = std::clamp<uint32_t>(config.maxRawBlockBytes, 64, 1u << 30);
    return config;
}

} // namespace data
} // namespace nodra
