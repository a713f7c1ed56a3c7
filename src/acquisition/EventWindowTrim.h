// The finishing touches the reader gives each decoded event before it publishes it: counts bounded
// by the buffer, the mask of the channels that delivered samples (a channel without samples loses
// its waveform reference, which marks it absent), and the trim of the samples a board acquires
// beyond the requested record length (the pad). When the board triggers itself with a latency,
// the window is moved to the first sample above the threshold level found on a self-trigger
// channel between the pre-trigger position and the pad; events of a software trigger keep their
// first samples.
#pragma once

#include <QtGlobal>

#include <array>

class EventBuffer;

class EventWindowTrim
{
public:
    struct Realignment
    {
        bool enabled = false;
        int preTrigger = 0;                // samples
        quint32 selfTriggerMask = 0;       // channels whose crossings move the window
        std::array<int, 32> levels{};      // per channel: threshold + baseline, in counts
    };

    EventWindowTrim(int channelCount, const Realignment& realignment);

    // Finishes an event just read. Returns the number of samples the window moved.
    int apply(EventBuffer& event, quint32 pad, bool softwareTriggered) const;

private:
    int crossingShift(const EventBuffer& event, quint32 pad) const;

    int channelCount;
    Realignment realignment;
};
