// The merged multi-board event: what the event builder fills from the boards' event rings and
// what the plot preparation and the merged-file writer read. Sized to the run's boards, their
// channel counts and record lengths; every copy into it is bounded by that size.
#pragma once

#include <QtGlobal>

#include <vector>

class GlobalEvent
{
public:
    static constexpr int kMaxBoards = 10;
    // Board b's channel c lives at index b * kChannelStride + c.
    static constexpr int kChannelStride = 64;

    struct BoardLayout
    {
        int channels = 0; // channels of the board (at most kChannelStride)
        int samples = 0;  // samples per channel buffer (the board's record length)
    };

    quint64 timeStampNs = 0;            // reference time T0 (earliest board time stamp)
    quint32 eventNumber = 0;            // merged event number, from 0 per run
    std::vector<bool> boardPresent;     // per board
    std::vector<bool> channelEnabled;   // per board * 64 + channel
    std::vector<qint32> relativeTimeNs; // per board: its time stamp minus T0
    std::vector<quint32> eventCounter;  // per board: its event's trigger counter
    // Per board * 64 + channel; the first sampleCounts[b][c] entries are valid. Allocated by resize
    // only, never reallocated by the filling operations.
    std::vector<std::vector<quint16>> waveforms;
    std::vector<std::vector<int>> sampleCounts; // per board, one count per channel
    std::vector<int> maxSamples;                // per board: largest channel count

    // Sizes the event for `boards` boards of `channels` channels with `samples` samples each.
    void resize(int boards, int channels, int samples);
    // Sizes the event board by board. Boards beyond kMaxBoards and channels beyond
    // kChannelStride are left out. Flags, counts and times are cleared.
    void resize(const std::vector<BoardLayout>& layout);

    static int sourceKey(int board, int channel) { return board * kChannelStride + channel; }
    int boardCount() const { return static_cast<int>(layout.size()); }
    int channelCapacity(int board) const;
    int sampleCapacity(int board) const;

    // The board has no event in this pass: its channel counts are emptied.
    void clearSampleCounts(int board);
    // Starts taking a board's event: `channels` counts of 0 (bounded by the board's capacity).
    void beginBoard(int board, int channels);
    // Stores one channel of the board's event: the count, bounded by the channel's buffer, and
    // the samples when `samples` is set. Returns the count stored (0 for a board or channel
    // outside the layout).
    int storeChannel(int board, int channel, const quint16* samples, quint32 count, bool enabled);
    // Largest stored channel count of the board (0 when it has none).
    int largestSampleCount(int board) const;

    // Read access for the plot preparation and the merged files; null and 0 outside the layout.
    const quint16* channelSamples(int board, int channel) const;
    int sampleCount(int board, int channel) const;

private:
    bool hasChannel(int board, int channel) const;

    std::vector<BoardLayout> layout;
};
