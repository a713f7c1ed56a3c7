// Commands, status and fault settings of a simulated board. Every command first brings the
// boards up to now under the bus lock, then changes this board, then tells the bus what
// the change means for the others (a start, an end, a trigger sent on).
#include "BoardImpl.h"
#include "TriggerBus.h"

namespace nodra {
namespace data {

namespace {

// Runs `change` on the board at the current time, under the bus lock and then the board's.
template <typename Change>
void command(Board::Impl& board, Change change)
{
    // The bus lock is taken before the board's in every command and held until the bus has applied
    // the effect.
    TriggerBus& bus = TriggerBus::instance();
    auto busLock = bus.lock();
    const uint64_t now = SimClock::nowNs();
    // Every board is brought up to now first, so triggers that fell before the command are handled
    // under the old state.
    bus.advanceLocked(now);
    BusEffect effect;
    {
        std::lock_guard<std::mutex> lock(board.mutex);
        effect = change(now);
    }
    // Applied after the board's mutex is released; the bus is still locked, so no other command
    // runs in between.
    bus.apply(&board, effect);
    // A command can change which boards send on the bus (arm, disarm, a new trigger-out setting),
    // so the count is redone after each one.
    bus.recountSenders();
}

} // namespace

Board::Board() : impl(new Impl)
{
    // The bus holds the Impl pointer from here until the destructor detaches it.
    TriggerBus::instance().attach(impl.get());
}

Board::~Board()
{
    TriggerBus::instance().detach(impl.get());
}

void Board::configure(const RunConfig& config)
{
    command(*impl, [&](uint64_t now) {
        impl->configureLocked(config, now);
        return BusEffect();
    });
}

RunConfig Board::configuration() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Before an arm, a pending shape is reported as the next arm will build it; an armed board
    // reports what it runs, even while a setting made during the run waits for the next arm.
    return impl->shapeDirty && !impl->armed ? normalized(impl->requested) : impl->active;
}

void Board::arm()
{
    command(*impl, [&](uint64_t now) { return impl->armLocked(now); });
}

void Board::start()
{
    command(*impl, [&](uint64_t now) { return impl->startLocked(now, StartOnCommand); });
}

void Board::stop()
{
    command(*impl, [&](uint64_t now) { return impl->stopLocked(now); });
}

void Board::disarm()
{
    command(*impl, [&](uint64_t now) { return impl->disarmLocked(now); });
}

void Board::clear()
{
    command(*impl, [&](uint64_t) {
        impl->clearLocked();
        return BusEffect();
    });
}

void Board::softwareTrigger()
{
    command(*impl, [&](uint64_t now) { return impl->softwareTriggerLocked(now); });
}

void Board::reset()
{
    command(*impl, [&](uint64_t now) {
        // The disarm's effect still goes to the bus, so boards chained to this one see the run
        // end; forgetRunLocked then also clears the ended flag.
        BusEffect effect = impl->disarmLocked(now);
        impl->forgetRunLocked();
        return effect;
    });
}

void Board::interruptReads()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Takes no bus lock: only the counter changes, and every waiting reader is woken.
    ++impl->interruptions;
    impl->wake.notify_all();
}

uint32_t Board::status() const
{
    // The bus first brings this board up to now, so Busy reflects triggers that filled memory
    // since the last command.
    TriggerBus::instance().advance(impl.get());
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->statusLocked();
}

bool Board::running() const
{
    // No advance here: the flag is as the last command or advance left it.
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->running;
}

uint64_t Board::lostTriggers() const
{
    TriggerBus::instance().advance(impl.get());
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->lost;
}

void Board::runCounts(uint64_t& produced, uint64_t& dropped) const
{
    TriggerBus::instance().advance(impl.get());
    std::lock_guard<std::mutex> lock(impl->mutex);
    produced = impl->acquiredInRun;
    dropped = impl->droppedInRun;
}

// ---- faults ----------------------------------------------------------------------------------

void Board::failReadsAfter(uint64_t events, int code, int times)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    FaultPlan& faults = impl->faults;
    faults.failArmed = times != 0;
    // The count runs from the events delivered so far: with 100 delivered, events 5 sets the
    // failure at the 105th. times 0 leaves the failure unarmed.
    faults.failAt = impl->delivered + events;
    faults.failCode = code;
    faults.failTimes = times;
    impl->wake.notify_all();
}

void Board::stopAnsweringAfter(uint64_t events, int code)
{
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->faults.deadArmed = true;
        impl->faults.deadAt = impl->delivered + events;
        impl->faults.deadCode = code;
        // A fault already due, as with events 0, is applied at once.
        impl->applyDueFaultsLocked();
    }
}

void Board::raiseFlagsAfter(uint64_t events, uint32_t flags)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->faults.flagsArmed = true;
    impl->faults.flagsAt = impl->delivered + events;
    impl->faults.flags = flags;
    impl->applyDueFaultsLocked();
}

void Board::loseTriggersAfter(uint64_t events, uint32_t count)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->faults.burstArmed = true;
    impl->faults.burstAt = impl->delivered + events;
    impl->faults.burst = count;
    impl->applyDueFaultsLocked();
}

void Board::endRunAfter(uint64_t events)
{
    bool endNow = false;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->faults.endArmed = true;
        impl->faults.endAt = impl->delivered + events;
        endNow = impl->applyDueFaultsLocked();
    }
    // The run is ended by fault only after the board's mutex has been released.
    if (endNow)
        impl->endRunByFault();
}

void Board::resumeAnswering()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->faults.dead = false;
    impl->showFaultsLocked();
    impl->wake.notify_all();
}

void Board::clearFaults()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->faults = FaultPlan();
    impl->showFaultsLocked();
    impl->wake.notify_all();
}

FaultState Board::faults() const
{
    // The atomic flag lets a board with nothing shown answer without taking its mutex.
    if (!impl->faultsShown.load())
        return FaultState();
    std::lock_guard<std::mutex> lock(impl->mutex);
    FaultState state;
    state.unresponsive = impl->faults.dead;
    state.raisedFlags = impl->faults.raised;
    return state;
}

} // namespace data
} // namespace nodra
