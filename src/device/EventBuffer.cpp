// One decoded event of one board: per-channel sample arrays, counts and header fields.
#include "EventBuffer.h"

EventBuffer::EventBuffer(int channels, quint64 samplesPerChannel)
    : samples(static_cast<std::size_t>(qMax(channels, 0)), nullptr)
    , sampleCounts(static_cast<std::size_t>(qMax(channels, 0)), 0)
    , capacity(samplesPerChannel)
{
    arrays.reserve(samples.size());
    for (std::size_t c = 0; c < samples.size(); ++c)
        arrays.emplace_back(new quint16[samplesPerChannel]);  // uninitialised: pages are touched only when filled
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
    if (channel < 0 || channel >= ChannelCount())
        return nullptr;
    return arrays[static_cast<std::size_t>(channel)].get();
}

void EventBuffer::ResetSampleReferences()
{
    for (std::size_t c = 0; c < samples.size(); ++c)
        samples[c] = arrays[c].get();
}

quint64 EventBuffer::DeliveredChannels(int channels) const
{
    quint64 mask = 0;
    const int limit = qMin(qMin(channels, ChannelCount()), 64);
    for (int c = 0; c < limit; ++c) {
        if (sampleCounts[static_cast<std::size_t>(c)] != 0)
            mask |= quint64(1) << c;
    }
    return mask;
}
