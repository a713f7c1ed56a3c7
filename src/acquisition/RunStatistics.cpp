// Run statistics counters: relaxed atomic additions, loads and stores; no locks.
#include "RunStatistics.h"

#include <algorithm>

RunStatistics::RunStatistics(int boards)
{
    resize(boards);
}

void RunStatistics::resize(int boardCount)
{
    // A negative count becomes 0, after which every per-board addition is ignored and every
    // per-board read is 0.
    boards = std::max(0, boardCount);
    const auto size = static_cast<std::size_t>(boards);
    for (Counters* counters : {&readEventCounts, &readByteCounts, &processedEventCounts, &lostEventCounts,
                               &buildMissEventCounts, &prevReadEventCounts, &prevReadByteCounts}) {
        // Atomics cannot be moved, so the vector is replaced rather than resized.
        Counters(size).swap(*counters);
    }
    // The swap gives fresh vectors but leaves the three totals untouched; zeroAll() clears those
    // too.
    zeroAll();
}

void RunStatistics::reset()
{
    // Unlike resize(), the vectors are kept, so a concurrent addition on another thread never
    // touches freed storage.
    zeroAll();
}

void RunStatistics::zeroAll()
{
    for (Counters* counters : {&readEventCounts, &readByteCounts, &processedEventCounts, &lostEventCounts,
                               &buildMissEventCounts, &prevReadEventCounts, &prevReadByteCounts}) {
        for (auto& counter : *counters)
            counter.store(0, std::memory_order_relaxed);
    }
    totalByteCount.store(0, std::memory_order_relaxed);
    globalEventCount.store(0, std::memory_order_relaxed);
    outOfSyncEventCount.store(0, std::memory_order_relaxed);
}

void RunStatistics::add(Counters& counters, int board, int n)
{
    // An out-of-range board is dropped silently; a negative n subtracts, and n is widened to 64
    // bits by the add.
    if (validBoard(board))
        counters[static_cast<std::size_t>(board)].fetch_add(n, std::memory_order_relaxed);
}

qint64 RunStatistics::load(const Counters& counters, int board) const
{
    // An out-of-range board reads 0, which looks the same as a counter that is really zero.
    return validBoard(board) ? counters[static_cast<std::size_t>(board)].load(std::memory_order_relaxed) : 0;
}

void RunStatistics::addReadEvents(int board, int n) { add(readEventCounts, board, n); }
void RunStatistics::addReadBytes(int board, int n) { add(readByteCounts, board, n); }
void RunStatistics::addProcessedEvents(int board, int n) { add(processedEventCounts, board, n); }
void RunStatistics::addBuildMissEvents(int board, int n) { add(buildMissEventCounts, board, n); }

void RunStatistics::addLostEvents(int board, int n)
{
    // A zero is skipped, sparing an atomic read-modify-write for a count that would not change.
    if (n != 0)
        add(lostEventCounts, board, n);
}

// The totals have no board index, so these additions are never dropped.
void RunStatistics::addTotalBytes(int n) { totalByteCount.fetch_add(n, std::memory_order_relaxed); }
void RunStatistics::addGlobalEvents(int n) { globalEventCount.fetch_add(n, std::memory_order_relaxed); }
void RunStatistics::addOutOfSyncEvents(int n) { outOfSyncEventCount.fetch_add(n, std::memory_order_relaxed); }

void RunStatistics::setPrevReadEvents(int board, qint64 value)
{
    // A plain store, not an addition: each refresh of the panel overwrites the previous value.
    if (validBoard(board))
        prevReadEventCounts[static_cast<std::size_t>(board)].store(value, std::memory_order_relaxed);
}

void RunStatistics::setPrevReadBytes(int board, qint64 value)
{
    if (validBoard(board))
        prevReadByteCounts[static_cast<std::size_t>(board)].store(value, std::memory_order_relaxed);
}

qint64 RunStatistics::readEvents(int board) const { return load(readEventCounts, board); }
qint64 RunStatistics::readBytes(int board) const { return load(readByteCounts, board); }
qint64 RunStatistics::processedEvents(int board) const { return load(processedEventCounts, board); }
qint64 RunStatistics::lostEvents(int board) const { return load(lostEventCounts, board); }
qint64 RunStatistics::buildMissEvents(int board) const { return load(buildMissEventCounts, board); }
qint64 RunStatistics::prevReadEvents(int board) const { return load(prevReadEventCounts, board); }
qint64 RunStatistics::prevReadBytes(int board) const { return load(prevReadByteCounts, board); }
qint64 RunStatistics::totalBytes() const { return totalByteCount.load(std::memory_order_relaxed); }
qint64 RunStatistics::globalEvents() const { return globalEventCount.load(std::memory_order_relaxed); }
qint64 RunStatistics::outOfSyncEvents() const { return outOfSyncEventCount.load(std::memory_order_relaxed); }

qint64 RunStatistics::triggerCounterGap(quint64 current, quint64 previous)
{
    // The unsigned subtraction wraps and the mask keeps 24 bits. For consecutive counters
    // (previous 5, current 6) the gap is 0; across the wrap (previous 0xFFFFFF, current 2) it is
    // 2; for equal counters it is 0xFFFFFF.
    return static_cast<qint64>((current - previous - 1) & 0xFFFFFFu);
}
