// Run statistics: per-board and total event and byte counters of the current run, shared without
// locks by the reader threads, the event builder and the statistics panel.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <vector>

class RunStatistics
{
public:
    // Boards the main window sizes the counters for.
    static constexpr int kDefaultBoards = 10;

    explicit RunStatistics(int boards = 0);

    // Every per-board counter gets `boards` entries, all zero; totals zero. Never call during a run.
    void resize(int boards);
    // Zeroes every counter, one after the other; sizes are kept. A concurrent addition may survive.
    void reset();
    int boardCount() const { return boards; }

    // Additions (one atomic add each). A board outside 0 .. boardCount()-1 is ignored.
    void addReadEvents(int board, int n);
    void addReadBytes(int board, int n);
    void addProcessedEvents(int board, int n);
    void addLostEvents(int board, int n);
    void addBuildMissEvents(int board, int n);
    void addTotalBytes(int n);
    void addGlobalEvents(int n);
    void addOutOfSyncEvents(int n);

    // The statistics panel stores the values of its previous refresh here to derive rates.
    void setPrevReadEvents(int board, qint64 value);
    void setPrevReadBytes(int board, qint64 value);

    // Reads (one atomic load each). A board outside the range reads 0.
    qint64 readEvents(int board) const;
    qint64 readBytes(int board) const;
    qint64 processedEvents(int board) const;
    qint64 lostEvents(int board) const;
    qint64 buildMissEvents(int board) const;
    qint64 prevReadEvents(int board) const;
    qint64 prevReadBytes(int board) const;
    qint64 totalBytes() const;
    qint64 globalEvents() const;
    qint64 outOfSyncEvents() const;

    // Events a board missed between trigger counters `previous` and `current` of its 24-bit
    // counter: (current - previous - 1) mod 2^24. Which pairs count is the event builder's rule.
    static qint64 triggerCounterGap(quint64 current, quint64 previous);

private:
    using Counters = std::vector<std::atomic<qint64>>;

    bool validBoard(int board) const { return board >= 0 && board < boards; }
    void add(Counters& counters, int board, int n);
    qint64 load(const Counters& counters, int board) const;
    void zeroAll();

    int boards = 0;
    Counters readEventCounts;
    Counters readByteCounts;
    Counters processedEventCounts;
    Counters lostEventCounts;
    Counters buildMissEventCounts;
    Counters prevReadEventCounts;
    Counters prevReadByteCounts;
    std::atomic<qint64> totalByteCount{0};
    std::atomic<qint64> globalEventCount{0};
    std::atomic<qint64> outOfSyncEventCount{0};
};
