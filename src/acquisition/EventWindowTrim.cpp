// Bounds, channel mask, pad trim and threshold realignment of a decoded event.
#include "EventWindowTrim.h"

#include "device/EventBuffer.h"

#include <algorithm>

EventWindowTrim::EventWindowTrim(int channelCount, const Realignment& realignment)
    : channelCount(channelCount)
    , realignment(realignment)
{
}

int EventWindowTrim::apply(EventBuffer& event, quint32 pad, bool softwareTriggered) const
{
    const int channels = std::min(channelCount, event.ChannelCount());
    const quint32 capacity = static_cast<quint32>(std::min<quint64>(event.Capacity(), 0xFFFFFFFFu));
    for (int c = 0; c < channels; ++c) {
        quint32& count = event.sampleCounts[static_cast<std::size_t>(c)];
        count = std::min(count, capacity);
        // A channel without samples has no reference: the builder copies only channels that have one.
        if (count == 0)
            event.samples[static_cast<std::size_t>(c)] = nullptr;
    }
    event.channelMask = event.DeliveredChannels(channels);

    const int shift = realignment.enabled && !softwareTriggered ? crossingShift(event, pad) : 0;
    for (int c = 0; c < channels; ++c) {
        if (!((event.channelMask >> c) & 1u))
            continue;
        quint32& count = event.sampleCounts[static_cast<std::size_t>(c)];
        // The window moves inside the samples the board delivered, never beyond them.
        event.samples[static_cast<std::size_t>(c)] += std::min(static_cast<quint32>(shift), count);
        count = count > pad ? count - pad : 0;
    }
    return shift;
}

// The displacement that puts the window at the first sample above its level on any channel of the
// self-trigger mask, searched from the pre-trigger position over the pad; the whole pad when no
// channel crosses.
int EventWindowTrim::crossingShift(const EventBuffer& event, quint32 pad) const
{
    const int pre = std::max(realignment.preTrigger, 0);
    const int end = pre + static_cast<int>(std::min<quint32>(pad, 0x7FFFFFFF - static_cast<quint32>(pre)));
    int first = end;
    const int channels = std::min({channelCount, event.ChannelCount(), 32});
    for (int c = 0; c < channels; ++c) {
        const quint16* samples = event.samples[static_cast<std::size_t>(c)];
        if (!((realignment.selfTriggerMask >> c) & 1u) || !samples)
            continue;
        const int last = static_cast<int>(std::min<quint32>(static_cast<quint32>(end),
                                                            event.sampleCounts[static_cast<std::size_t>(c)]));
        const int level = realignment.levels[static_cast<std::size_t>(c)];
        for (int k = pre; k < last; ++k) {
            if (samples[k] > level) {
                first = std::min(first, k);
                break;
            }
        }
    }
    return first - pre;
}
