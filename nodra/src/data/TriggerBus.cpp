// Run level and trigger line shared by the simulated boards of the process.
#include "TriggerBus.h"

#include <algorithm>

namespace nodra {
namespace data {

namespace {

// Bound on triggers fired one by one in one advance; past it every board catches up alone.
constexpr int kMaxOrderedFirings = 1000000;

} // namespace

TriggerBus& TriggerBus::instance()
{
    // Never destroyed, like the registry that holds the boards on it.
    static TriggerBus* const bus = new TriggerBus;
    return *bus;
}

void TriggerBus::attach(Board::Impl* board)
{
    std::lock_guard<std::mutex> guard(mutex);
    boards.push_back(board);
}

void TriggerBus::detach(Board::Impl* board)
{
    std::lock_guard<std::mutex> guard(mutex);
    boards.erase(std::remove(boards.begin(), boards.end(), board), boards.end());
    recountSenders();
}

void TriggerBus::advance(Board::Impl* board)
{
    if (!advanceShared())
        board->generateUntil(SimClock::nowNs());
}

bool TriggerBus::advanceShared()
{
    if (!advanceInOrder.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> guard(mutex);
    advanceLocked(SimClock::nowNs());
    return true;
}

void TriggerBus::advanceLocked(uint64_t now)
{
    if (senders.load(std::memory_order_acquire) != 0) {
        // Fire the earliest due trigger of all boards, one at a time, so a propagated trigger
        // reaches every other board before that board's own later triggers, and a run level
        // raised by a first trigger reaches the others before their own later triggers. When
        // only the run level travels, a running board's triggers reach no other board: it
        // catches up below in one go (a full memory then drops its triggers in bulk).
        const bool lineCarriesTriggers = std::any_of(boards.begin(), boards.end(),
                                                     [](const Board::Impl* board) { return board->sendsTriggers(); });
        bool runStarted = false;
        for (int fired = 0; fired < kMaxOrderedFirings; ++fired) {
            Board::Impl* earliest = nullptr;
            uint64_t earliestTime = Board::Impl::kNever;
            for (Board::Impl* board : boards) {
                const uint64_t time = board->nextOrderedSource(lineCarriesTriggers);
                if (time <= now && time < earliestTime) {
                    earliest = board;
                    earliestTime = time;
                }
            }
            if (!earliest)
                break;
            const BusEffect effect = earliest->fireNext(now);
            runStarted = runStarted || effect.runStarted;
            apply(earliest, effect);
        }
        if (runStarted)
            recountSenders();
    }
    for (Board::Impl* board : boards)
        board->generateUntil(now);
}

void TriggerBus::apply(Board::Impl* from, const BusEffect& effect)
{
    if (effect.runStarted && from->drivesRunLevel())
        raiseRunLevel(from, effect.time);
    if (effect.triggerOut)
        propagateTrigger(from, effect.time, effect.acquired);
    if (effect.runEnded && from->drivesRunLevel())
        lowerRunLevel(from, effect.time);
}

void TriggerBus::propagateTrigger(Board::Impl* from, uint64_t time, bool acquiredBySender)
{
    // The sender's own TRGIN sees the line too (an OR of the chain), unless it took the trigger.
    for (Board::Impl* board : boards) {
        if (board == from && acquiredBySender)
            continue;
        const BusEffect effect = board->receiveTrigger(time);
        if (effect.runStarted && board->drivesRunLevel())
            raiseRunLevel(board, time);
    }
}

void TriggerBus::raiseRunLevel(Board::Impl* from, uint64_t time)
{
    for (Board::Impl* board : boards) {
        if (board == from)
            continue;
        const BusEffect effect = board->startByRunLevel(time);
        if (effect.runStarted && board->drivesRunLevel())
            raiseRunLevel(board, time);
    }
}

void TriggerBus::lowerRunLevel(Board::Impl* from, uint64_t time)
{
    for (Board::Impl* board : boards) {
        if (board == from)
            continue;
        const BusEffect effect = board->endByRunLevel(time);
        if (effect.runEnded && board->drivesRunLevel())
            lowerRunLevel(board, time);
    }
}

void TriggerBus::recountSenders()
{
    int count = 0;
    bool ordered = false;
    for (Board::Impl* board : boards) {
        count += board->sendsOnBus() ? 1 : 0;
        ordered = ordered || board->sendsTriggers() || board->awaitsStart();
    }
    senders.store(count, std::memory_order_release);
    // Once every armed board runs and no trigger travels, a board's advance changes no other
    // board (a running board's run level only ends through a command or a fault, both under
    // the bus lock), so reads need not take the bus lock.
    advanceInOrder.store(count != 0 && ordered, std::memory_order_release);
}

void TriggerBus::wakeAll()
{
    std::lock_guard<std::mutex> guard(mutex);
    for (Board::Impl* board : boards)
        board->notifyReaders();
}

} // namespace data
} // namespace nodra
