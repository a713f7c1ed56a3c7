// EventBuffer: one decoded event of one board, a slot of the board's event ring. Its sample
// arrays are allocated once and reused for every event the slot receives. A slot may have arrays
// for some of its channels only (a replay holds only the channels its file delivers); the others
// are always absent.
#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

class EventBuffer
{
public:
    static constexpr quint64 kEveryChannel = ~quint64(0);

    // channels sample arrays of samplesPerChannel values each (left uninitialised), counts and
    // header fields 0, every waveform reference at the start of its channel's array. Only the
    // channels of arrayChannels get an array (channels from 64 on always do); the reference of
    // any other channel is null.
    EventBuffer(int channels, quint64 samplesPerChannel, quint64 arrayChannels = kEveryChannel);
    ~EventBuffer();

    EventBuffer(const EventBuffer&) = delete;
    EventBuffer& operator=(const EventBuffer&) = delete;

    // Waveform references, one per channel, in the layout the library's decoded read fills
    // (samples.data() is the per-channel pointer array). The reader may move a reference inside
    // its channel's array or clear it to mark the channel absent; the arrays stay owned here.
    std::vector<quint16*> samples;
    std::vector<quint32> sampleCounts;
    quint32 eventSize = 0;
    quint32 triggerId = 0;
    quint64 timestamp = 0;  // in units of the board's clockTickNs
    quint16 flags = 0;
    quint64 channelMask = 0;  // bit n: channel n delivered at least one sample

    int ChannelCount() const;
    // Sample capacity of each channel's array.
    quint64 Capacity() const;
    // Start of a channel's own array, whatever its reference currently points at; null for a
    // channel without one.
    quint16* ChannelArray(int channel) const;
    // Whether every channel of mask below ChannelCount() has an array.
    bool HasArrays(quint64 mask) const;
    // Bytes of sample arrays the slot holds.
    quint64 ArrayBytes() const;
    // Points every waveform reference back at the start of its channel's array.
    void ResetSampleReferences();
    // Bit n set for every channel n below channels whose sample count is not 0.
    quint64 DeliveredChannels(int channels) const;

private:
    std::vector<std::unique_ptr<quint16[]>> arrays;
    quint64 capacity;
    quint64 arrayChannels;
};
