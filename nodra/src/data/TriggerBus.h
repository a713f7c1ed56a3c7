// The cabling shared by every simulated board of the process: the run level (S-IN, GPIO or
// TRGOUT set to "Run", the start encoded in the clock) and the trigger line (TRGOUT to TRGIN).
// While some board sends triggers, or the run level may still start an armed board, boards
// advance together in time order under the bus lock, so each board's events stay in time order;
// otherwise every board advances on its own.
#pragma once

#include "BoardImpl.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace nodra {
namespace data {

// Wall-clock instant of a simulated time (real-time mode only).
std::chrono::steady_clock::time_point steadyTimeOf(uint64_t simNs);

class TriggerBus
{
public:
    static TriggerBus& instance();

    void attach(Board::Impl* board);
    void detach(Board::Impl* board);

    // Brings `board` up to now: alone, or with every board while triggers travel. No lock held.
    void advance(Board::Impl* board);
    // Brings every board up to now while triggers travel between them or a run may still start
    // and returns true; false otherwise (no board sends, or every armed board runs and only the
    // run level is on the bus), so that each board catches up alone under its own lock. No lock held.
    bool advanceShared();
    // Wakes every blocked read (the manual clock moved).
    void wakeAll();

    // The rest runs under lock().
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex); }
    void advanceLocked(uint64_t now);
    void apply(Board::Impl* from, const BusEffect& effect);
    void recountSenders();

private:
    void propagateTrigger(Board::Impl* from, uint64_t time, bool acquiredBySender);
    void raiseRunLevel(Board::Impl* from, uint64_t time);
    void lowerRunLevel(Board::Impl* from, uint64_t time);

    std::mutex mutex;
    std::vector<Board::Impl*> boards;
    std::atomic<int> senders{0}; // armed boards that put triggers or their run level on the bus
    // Some board sends, and triggers travel on the line or an armed board waits for its start.
    std::atomic<bool> advanceInOrder{false};
};

} // namespace data
} // namespace nodra
