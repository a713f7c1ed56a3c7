// Merged event sizing and bounded filling.
#include "GlobalEvent.h"

#include <algorithm>
#include <cstring>

void GlobalEvent::resize(int boards, int channels, int samples)
{
    // Every board gets the same layout; the board count is held to 0..kMaxBoards, and the other
    // overload bounds channels and samples.
    const int boardCount = std::clamp(boards, 0, kMaxBoards);
    resize(std::vector<BoardLayout>(static_cast<std::size_t>(boardCount), BoardLayout{channels, samples}));
}

void GlobalEvent::resize(const std::vector<BoardLayout>& boards)
{
    // Boards past kMaxBoards are dropped; a board's channels are held to 0..kChannelStride and
    // negative sample counts become 0.
    layout.assign(boards.begin(), boards.begin() + std::min<std::size_t>(boards.size(), kMaxBoards));
    for (BoardLayout& board : layout) {
        board.channels = std::clamp(board.channels, 0, kChannelStride);
        board.samples = std::max(board.samples, 0);
    }
    const std::size_t boardCount = layout.size();
    // Each board owns kChannelStride slots whatever its own channel count, so slots above that
    // count stay empty vectors.
    const std::size_t channelSlots = boardCount * kChannelStride;

    timeStampNs = 0;
    eventNumber = 0;
    boardPresent.assign(boardCount, false);
    channelEnabled.assign(channelSlots, false);
    relativeTimeNs.assign(boardCount, 0);
    eventCounter.assign(boardCount, 0);
    maxSamples.assign(boardCount, 0);

    // Clearing first makes every slot empty; resize alone would keep the old contents of the slots
    // that remain.
    waveforms.clear();
    waveforms.resize(channelSlots);
    sampleCounts.assign(boardCount, {});
    for (std::size_t b = 0; b < boardCount; ++b) {
        const BoardLayout& board = layout[b];
        for (int c = 0; c < board.channels; ++c)
            waveforms[b * kChannelStride + static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(board.samples), 0);
        sampleCounts[b].assign(static_cast<std::size_t>(board.channels), 0);
    }
}

int GlobalEvent::channelCapacity(int board) const
{
    // A board out of range has capacity 0, so hasChannel rejects all of its channels.
    return board >= 0 && board < boardCount() ? layout[static_cast<std::size_t>(board)].channels : 0;
}

int GlobalEvent::sampleCapacity(int board) const
{
    return board >= 0 && board < boardCount() ? layout[static_cast<std::size_t>(board)].samples : 0;
}

bool GlobalEvent::hasChannel(int board, int channel) const
{
    return channel >= 0 && channel < channelCapacity(board);
}

void GlobalEvent::clearSampleCounts(int board)
{
    // Until beginBoard or storeChannel refills it, sampleCount reads 0 for every channel of the
    // board.
    if (board >= 0 && board < boardCount())
        sampleCounts[static_cast<std::size_t>(board)].clear();
}

void GlobalEvent::beginBoard(int board, int channels)
{
    if (board < 0 || board >= boardCount())
        return;
    // The vector keeps the capacity resize gave it, so this never allocates.
    const int bounded = std::clamp(channels, 0, channelCapacity(board));
    // The channel count is capped by the board's layout: a request for 20 channels on a board laid
    // out for 16 gives 16 zero counts.
    sampleCounts[static_cast<std::size_t>(board)].assign(static_cast<std::size_t>(bounded), 0);
}

int GlobalEvent::storeChannel(int board, int channel, const quint16* samples, quint32 count, bool enabled)
{
    if (!hasChannel(board, channel))
        return 0;
    const std::size_t slot = static_cast<std::size_t>(sourceKey(board, channel));
    std::vector<quint16>& buffer = waveforms[slot];
    // Samples past the buffer are dropped: a count of 5000 into a 4096-sample buffer copies,
    // records and returns 4096.
    const int stored = static_cast<int>(std::min<quint64>(count, buffer.size()));
    if (samples != nullptr && stored > 0)
        std::memcpy(buffer.data(), samples, static_cast<std::size_t>(stored) * sizeof(quint16));

    std::vector<int>& counts = sampleCounts[static_cast<std::size_t>(board)];
    // The list may be short after clearSampleCounts or a smaller beginBoard; it grows up to this
    // channel, and any gaps read as 0.
    if (counts.size() <= static_cast<std::size_t>(channel))
        counts.resize(static_cast<std::size_t>(channel) + 1, 0);
    counts[static_cast<std::size_t>(channel)] = stored;
    channelEnabled[slot] = enabled;
    return stored;
}

int GlobalEvent::largestSampleCount(int board) const
{
    if (board < 0 || board >= boardCount())
        return 0;
    const std::vector<int>& counts = sampleCounts[static_cast<std::size_t>(board)];
    // An empty list gives 0 instead of dereferencing the end iterator.
    return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
}

const quint16* GlobalEvent::channelSamples(int board, int channel) const
{
    // The pointer spans the whole buffer, so readers bound it with sampleCount.
    return hasChannel(board, channel) ? waveforms[static_cast<std::size_t>(sourceKey(board, channel))].data() : nullptr;
}

int GlobalEvent::sampleCount(int board, int channel) const
{
    if (!hasChannel(board, channel))
        return 0;
    const std::vector<int>& counts = sampleCounts[static_cast<std::size_t>(board)];
    // A channel the list doesn't reach counts as 0 samples.
    return static_cast<std::size_t>(channel) < counts.size() ? counts[static_cast<std::size_t>(channel)] : 0;
}
