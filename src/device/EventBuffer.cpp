// One decoded event of one board: per-channel sample arrays, counts and header fields.
#include "EventBuffer.h"

namespace {
// Channels from 64 on have no bit in a 64-bit mask, so they always count as included. With mask
// 0b101, channel 1 is out, channel 2 is in, and channel 70 is in.
bool inMask(quint64 mask, std::size_t channel)
{
    return channel >= 64 || ((mask >> channel) & 1u);
}
} // namespace

// A negative channel count is clamped to 0. That gives a buffer with no channels, where every
// lookup returns null or 0.
EventBuffer::EventBuffer(int channels, quint64 samplesPerChannel, quint64 arrayChannels)
    : samples(static_cast<std::size_t>(qMax(channels, 0)), nullptr)
    , sampleCounts(static_cast<std::size_t>(qMax(channels, 0)), 0)
    , capacity(samplesPerChannel)
    , arrayChannels(arrayChannels)
{
    arrays.reserve(samples.size());
    for (std::size_t c = 0; c < samples.size(); ++c) {
        // Uninitialised: pages are touched only when filled.
        arrays.emplace_back(inMask(arrayChannels, c) ? new quint16[samplesPerChannel] : nullptr);
    }
    // This runs only after every array exists. Each reference then starts at its own array, and a
    // channel without an array starts as null.
    ResetSampleReferences();
}

EventBuffer::~EventBuffer() = default;

int EventBuffer::ChannelCount() const
{
    return static_cast<int>(samples.size());
}

quint64 EventBuffer::Capacity() const
{
    return capacity;
}

quint16* EventBuffer::ChannelArray(int channel) const
{
    // A channel number out of range gives null, the same answer as a channel that has no array.
    if (channel < 0 || channel >= ChannelCount())
        return nullptr;
    return arrays[static_cast<std::size_t>(channel)].get();
}

bool EventBuffer::HasArrays(quint64 mask) const
{
    const int limit = qMin(ChannelCount(), 64);
    // below has one bit per channel the buffer holds; shifting by 64 would be undefined, so 64 or
    // more channels get the full mask. With 3 channels, arrayChannels 0b101 and mask 0b010, the
    // test gives 0b010 & 0b111 & ~0b101 = 0b010, so the result is false.
    const quint64 below = limit >= 64 ? ~quint64(0) : (quint64(1) << limit) - 1;
    return (mask & below & ~arrayChannels) == 0;
}

quint64 EventBuffer::ArrayBytes() const
{
    quint64 held = 0;
    // Only allocated arrays count, at capacity quint16 values each. Two arrays of 1000 samples
    // give 4000 bytes.
    for (const auto& array : arrays) {
        if (array)
            held += capacity * sizeof(quint16);
    }
    return held;
}

void EventBuffer::ResetSampleReferences()
{
    for (std::size_t c = 0; c < samples.size(); ++c)
        samples[c] = arrays[c].get();
}

quint64 EventBuffer::DeliveredChannels(int channels) const
{
    quint64 mask = 0;
    // Channels from 64 on are never reported, because the mask has no bit for them.
    const int limit = qMin(qMin(channels, ChannelCount()), 64);
    for (int c = 0; c < limit; ++c) {
        if (sampleCounts[static_cast<std::size_t>(c)] != 0)
            mask |= quint64(1) << c;
    }
    return mask;
}
