// Run state, trigger sources and event memory of one simulated board.
#include "BoardImpl.h"

#include <algorithm>
#include <cmath>

namespace nodra {
namespace data {

namespace {

bool has(uint32_t bits, uint32_t bit)
{
    return (bits & bit) != 0;
}

bool channelIn(uint64_t mask, int channel)
{
    // The shift is defined only for a channel below 64.
    return (mask >> channel) & 1;
}

} // namespace

// active starts as the normalized default request, so a board that was never configured still has
// a shape.
Board::Impl::Impl() : active(normalized(requested)) {}

// ---- settings --------------------------------------------------------------------------------

void Board::Impl::configureLocked(const RunConfig& config, uint64_t now)
{
    requested = config;
    if (!armed) {
        shapeDirty = true; // built at the next arm: writes before a run cost nothing
        return;
    }
    // A running board takes the signal, trigger and bus settings at once; the event shape
    // (channels, lengths, family, memory) stays as armed.
    const RunConfig next = normalized(config);
    // Only signal, trigger and bus settings come from config; every shape field is copied back
    // from active, so a run armed with 8 channels keeps 8 even when config asks for 16.
    RunConfig live = next;
    live.generation = active.generation;
    live.family = active.family;
    live.channels = active.channels;
    live.enabledMask = active.enabledMask;
    live.recordLength = active.recordLength;
    live.preTrigger = active.preTrigger;
    live.decimation = active.decimation;
    live.adcBits = active.adcBits;
    live.samplePeriodNs = active.samplePeriodNs;
    live.clockTickNs = active.clockTickNs;
    live.memoryEvents = active.memoryEvents;
    live.packed300 = active.packed300;
    live.seed = active.seed;
    // The per-channel tables are sized to the armed channel count: missing entries get offset 50,
    // gain 1 and threshold 0, and extra entries are cut off.
    live.dcOffsetPercent.resize(static_cast<size_t>(live.channels), 50.0);
    live.gain.resize(static_cast<size_t>(live.channels), 1.0);
    live.threshold.resize(static_cast<size_t>(live.channels), 0);
    active = normalized(live);
    shapeDirty = true; // the requested shape applies at the next arm
    rebuildSignalLocked();
    // Sources are rescheduled from the later of now and the time generation has reached, so no
    // trigger is placed before events already produced.
    const uint64_t from = std::max(now, generatedNs);
    scheduleSourcesLocked(from);
    if (running)
        alignTestPulseLocked(from);
}

void Board::Impl::rebuildShapeLocked()
{
    active = normalized(requested);
    // A reader holding the previous layout keeps it through its own shared pointer while this one
    // replaces it.
    layout = std::make_shared<const RawLayout>(active);
    rebuildSignalLocked();
    shapeDirty = false;
}

void Board::Impl::rebuildSignalLocked()
{
    signal = std::make_shared<const SignalTables>(active);
    // A channel is watched when it self-triggers this board (only with TriggerSelf on) or feeds
    // trigger out; all watched channels share one self-trigger timer.
    const uint64_t watched = (has(active.triggerSources, TriggerSelf) ? active.selfTriggerMask : 0) | active.trgOutSelfMask;
    selfChannels.clear();
    double localShare = 0.0;
    for (int c = 0; c < active.channels; ++c) {
        if (!channelIn(watched, c))
            continue;
        selfChannels.push_back(static_cast<uint8_t>(c));
        if (has(active.triggerSources, TriggerSelf) && channelIn(active.selfTriggerMask, c))
            localShare += signal->acceptance(c);
    }
    // The mean acceptance, over all watched channels, of those that trigger locally: watched 0, 1
    // and 2 with 0 and 1 local at 0.5 each give 1.0 / 3, about 0.33. skipSourcesLocked uses it to
    // estimate how many skipped self triggers would have been taken.
    selfLocalShare = selfChannels.empty() ? 0.0 : localShare / double(selfChannels.size());
}

bool Board::Impl::sendsOnBus() const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Unlike sendsTriggers, a board that only drives the run level still counts as sending on the
    // bus.
    return armed && (active.trgOutSources != 0 || active.trgOutSelfMask != 0 || active.driveRunLevel);
}

bool Board::Impl::sendsTriggers() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return armed && (active.trgOutSources != 0 || active.trgOutSelfMask != 0);
}

bool Board::Impl::awaitsStart() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return armed && !running;
}

bool Board::Impl::drivesRunLevel() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return active.driveRunLevel;
}

void Board::Impl::notifyReaders()
{
    std::lock_guard<std::mutex> lock(mutex);
    wake.notify_all();
}

// ---- run state -------------------------------------------------------------------------------

BusEffect Board::Impl::armLocked(uint64_t now)
{
    // The shape is built on the first arm and after a shape setting; memory is reallocated only
    // when its size changes.
    if (shapeDirty || !layout)
        rebuildShapeLocked();
    if (memory.size() != active.memoryEvents)
        memory.assign(active.memoryEvents, TriggerRecord());
    head = 0;
    stored = 0;
    nextTriggerId = 0;
    lost = 0;
    acquiredInRun = 0;
    droppedInRun = 0;
    // The epoch is bumped here and in clearLocked, each time the memory is emptied.
    ++epoch;
    armed = true;
    running = false;
    ended = false;
    endRecordSent = false;
    rawStreamOpen = true;
    startRecordDue = layout->hasStartOfRun();
    rng.reseed(active.seed);
    // Generation never moves back, so an arm cannot schedule triggers before time already
    // generated.
    generatedNs = std::max(generatedNs, now);
    scheduleSourcesLocked(generatedNs);
    wake.notify_all();
    // Arming starts the run at once only when StartOnArm is among the start sources; otherwise the
    // board waits armed.
    return startLocked(now, StartOnArm);
}

void Board::Impl::beginRunLocked(uint64_t time)
{
    running = true;
    ended = false;
    startNs = time;
    endRecordSent = false;
    alignTestPulseLocked(time);
    wake.notify_all();
}

void Board::Impl::alignTestPulseLocked(uint64_t after)
{
    // Boards of one chain share the clock and start together, so their internal test pulses
    // of equal period run in step from the shared start, also after a setting written during
    // the run; an unchained board keeps the phase of its arm or of the setting.
    const bool chained = active.driveRunLevel || has(active.startSources, StartOnRunLevel | StartOnEncodedClock);
    // Nothing to align for an unchained board, a board without test pulses or a time before the
    // run's start. scheduleSourcesLocked leaves nextTestNs at kNever for a period below 1 ns, so
    // the division below sees a period of at least 1.
    if (!chained || nextTestNs == kNever || after < startNs)
        return;
    const uint64_t period = static_cast<uint64_t>(active.testPulsePeriodNs);
    // The next pulse strictly after `after` on the grid from startNs: start 1000, period 300 and
    // after 1700 give 1000 + (700 / 300 + 1) * 300 = 1900.
    nextTestNs = startNs + ((after - startNs) / period + 1) * period;
}

BusEffect Board::Impl::startLocked(uint64_t now, uint32_t startKind)
{
    BusEffect effect;
    effect.time = now;
    // A start needs an armed, idle board whose start sources include startKind; otherwise the
    // effect carries only the time.
    if (armed && !running && has(active.startSources, startKind)) {
        beginRunLocked(now);
        effect.runStarted = true;
    }
    return effect;
}

BusEffect Board::Impl::endRunLocked(uint64_t now, bool disarm)
{
    BusEffect effect;
    effect.time = now;
    // An idle, disarmed board reports nothing to the bus.
    if (!armed && !running)
        return effect;
    // runEnded is set only when a run was going, so stopping an armed board that never started
    // ends nothing on the bus but still marks it ended.
    effect.runEnded = running;
    running = false;
    ended = true;
    if (disarm)
        armed = false;
    wake.notify_all();
    return effect;
}

BusEffect Board::Impl::stopLocked(uint64_t now)
{
    // Stop disarms only when autoDisarm is set; otherwise the board stays armed.
    return endRunLocked(now, active.autoDisarm);
}

BusEffect Board::Impl::disarmLocked(uint64_t now)
{
    return endRunLocked(now, true);
}

void Board::Impl::clearLocked()
{
    head = 0;
    stored = 0;
    nextTriggerId = 0;
    lost = 0;
    // Memory is emptied and the epoch bumped in every state; only the stream flags below depend on
    // the run being over.
    ++epoch;
    if (!armed && !running) {
        // The raw stream of an ended run is gone with the data; a decoded read still reports
        // the end of the acquisition.
        rawStreamOpen = false;
        startRecordDue = false;
        endRecordSent = false;
    }
    wake.notify_all();
}

void Board::Impl::forgetRunLocked()
{
    clearLocked();
    ended = false;
}

uint32_t Board::Impl::statusLocked() const
{
    uint32_t status = 0;
    if (armed)
        status |= StatusArmed;
    if (running)
        status |= StatusRunning;
    // Busy when memory holds memory.size() events while the board is armed or running.
    if ((armed || running) && stored >= memory.size())
        status |= StatusBusy;
    return status;
}

BusEffect Board::Impl::startByRunLevel(uint64_t time)
{
    std::lock_guard<std::mutex> lock(mutex);
    BusEffect effect;
    effect.time = time;
    // A board set to start by run level, encoded clock or first trigger starts on the chain's
    // start signal.
    if (armed && !running && has(active.startSources, StartOnRunLevel | StartOnEncodedClock | StartOnFirstTrigger)) {
        beginRunLocked(time);
        effect.runStarted = true;
    }
    return effect;
}

BusEffect Board::Impl::endByRunLevel(uint64_t time)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Only a board started by the run level stops when it falls, and stopLocked then decides on
    // disarming.
    if (running && has(active.startSources, StartOnRunLevel))
        return stopLocked(time);
    return BusEffect();
}

// ---- triggers --------------------------------------------------------------------------------

uint64_t Board::Impl::intervalLocked(double rateHz)
{
    // The gap is drawn around a mean of 1e9 / rate ns: 1000 Hz gives a mean gap of 1e6 ns. A
    // source gets a time only when its rate is above zero, so the rate here is never zero.
    const double mean = 1e9 / rateHz;
    // At least 1 ns, so one source never fires twice at the same time.
    return std::max<uint64_t>(1, static_cast<uint64_t>(mean * signal->exponential(rng.next())));
}

uint32_t Board::Impl::externalInputsLocked() const
{
    // A board on a shared pulser has the pulser on both its external and GPIO inputs.
    return active.sharedTrigger.empty() ? uint32_t(TriggerExternal) : uint32_t(TriggerExternal | TriggerGpio);
}

uint32_t Board::Impl::externalPulseKindLocked() const
{
    const uint32_t sources = active.triggerSources;
    // TRGIN takes the pulse unless inhibited; GPIO takes it only when wired to a shared pulser and
    // GPIO is a trigger source.
    if (has(sources, TriggerExternal) && !active.trgInInhibit)
        return TriggerExternal;
    if (has(sources, externalInputsLocked() & TriggerGpio))
        return TriggerGpio; // one pulse on both inputs is one trigger
    return 0;
}

uint64_t Board::Impl::nextExternalPulseLocked(uint64_t after)
{
    // Every board wired to one name reads the same pulser, so their pulses fall at the same times.
    if (!active.sharedTrigger.empty())
        return sharedPulser.firstAfter(after);
    return after + intervalLocked(active.externalRateHz);
}

void Board::Impl::scheduleSourcesLocked(uint64_t from)
{
    const uint32_t sources = active.triggerSources;
    const uint32_t out = active.trgOutSources;
    nextSelfNs = !selfChannels.empty() && active.selfRateHz > 0 ? from + intervalLocked(active.selfRateHz) : kNever;
    sharedPulser.wire(active.sharedTrigger, active.externalRateHz);
    // A source is scheduled when the board acquires it or only forwards it on trigger out.
    const bool external = has(sources | out, externalInputsLocked()) && active.externalRateHz > 0;
    nextExternalNs = external ? nextExternalPulseLocked(from) : kNever;
    // With a shared pulser, GPIO pulses come from the external schedule, so no GPIO timer runs.
    const bool gpio = active.sharedTrigger.empty() && has(sources | out, TriggerGpio) && active.gpioRateHz > 0;
    nextGpioNs = gpio ? from + intervalLocked(active.gpioRateHz) : kNever;
    const bool test = has(sources | out, TriggerTestPulse) && active.testPulsePeriodNs >= 1.0;
    nextTestNs = test ? from + static_cast<uint64_t>(active.testPulsePeriodNs) : kNever;
}

uint64_t Board::Impl::nextOrderedSource(bool lineCarriesTriggers) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // While running, sources are reported only when lineCarriesTriggers is set; an armed board
    // that has not started always reports its next source.
    if (running && !lineCarriesTriggers)
        return kNever;
    return nextSourceLocked();
}

uint64_t Board::Impl::nextSourceLocked() const
{
    if (!armed)
        return kNever;
    // kNever when nothing is scheduled or the board is disarmed.
    return std::min(std::min(nextSelfNs, nextExternalNs), std::min(nextGpioNs, nextTestNs));
}

uint64_t Board::Impl::ticksLocked(uint64_t time)
{
    // Time since start plus the set offset and up to jitterNs of random delay, in clock ticks:
    // start 1000, time 1500, offset -100 and an 8 ns tick give 400 / 8 = 50 ticks.
    int64_t sinceStart = static_cast<int64_t>(time - startNs) + std::llround(active.timeOffsetNs);
    if (active.jitterNs > 0)
        sinceStart += static_cast<int64_t>(rng.below(static_cast<uint64_t>(active.jitterNs) + 1));
    // A negative offset that reaches before the start clamps to tick 0.
    if (sinceStart < 0)
        return 0;
    return static_cast<uint64_t>(double(sinceStart) / active.clockTickNs);
}

void Board::Impl::acceptLocked(TriggerKind kind, uint64_t time, Placement placement, uint8_t channel,
                               uint16_t amplitude, BusEffect& effect)
{
    if (!running) {
        if (!(armed && has(active.startSources, StartOnFirstTrigger)))
            return;
        beginRunLocked(time);
        effect.runStarted = true;
    }
    effect.acquired = true;
    // The id advances even for a dropped trigger, so gaps in stored ids show lost triggers.
    const uint32_t id = nextTriggerId++;
    if (stored == memory.size()) {
        dropLocked(1); // the board is busy: the trigger is counted, the event is lost
        return;
    }
    // Memory is a ring: the new record goes stored places after head, wrapping at memory.size().
    TriggerRecord& record = memory[(head + stored) % memory.size()];
    // Ids keep 24 bits: id 0x1000005 is stored as 5.
    record.triggerId = id & 0xFFFFFF;
    record.timestamp = ticksLocked(time);
    record.seed = rng.next();
    record.kind = static_cast<uint16_t>(kind);
    record.amplitudeIndex = amplitude;
    record.channel = channel;
    record.placement = placement;
    ++stored;
    ++acquiredInRun;
    wake.notify_all();
}

BusEffect Board::Impl::fireNextLocked(uint64_t now)
{
    BusEffect effect;
    const uint64_t time = nextSourceLocked();
    // When nothing is due yet, the effect is empty and carries no time.
    if (time > now)
        return effect;
    effect.time = time;
    const uint32_t sources = active.triggerSources;
    const uint32_t out = active.trgOutSources;
    // On a tie, self comes first, then external, then GPIO, then the test pulse.
    if (time == nextSelfNs) {
        nextSelfNs = time + intervalLocked(active.selfRateHz);
        // A random watched channel and amplitude are drawn; a pulse that does not cross the
        // channel's threshold gives no trigger and no trigger out.
        const uint8_t channel = selfChannels[rng.below(selfChannels.size())];
        const uint16_t amplitude = static_cast<uint16_t>(rng.next() % SignalTables::kAmplitudes);
        if (!signal->crosses(channel, amplitude))
            return effect;
        const bool local = has(sources, TriggerSelf) && channelIn(active.selfTriggerMask, channel);
        if (local)
            acceptLocked(TriggerSelf, time, Placement::AtTrigger, channel, amplitude, effect);
        // Trigger out goes for channels in trgOutSelfMask, or for a self trigger taken locally
        // when TriggerSelf is among the trigger-out sources.
        effect.triggerOut = channelIn(active.trgOutSelfMask, channel) || (local && has(out, TriggerSelf));
    } else if (time == nextExternalNs) {
        nextExternalNs = nextExternalPulseLocked(time);
        const uint32_t kind = externalPulseKindLocked();
        if (kind != 0)
            acceptLocked(static_cast<TriggerKind>(kind), time, Placement::Random, 0xFF, 0, effect);
        // The pulse goes out on trigger out even when this board does not acquire it.
        effect.triggerOut = has(out, externalInputsLocked());
    } else if (time == nextGpioNs) {
        nextGpioNs = time + intervalLocked(active.gpioRateHz);
        if (has(sources, TriggerGpio))
            acceptLocked(TriggerGpio, time, Placement::Random, 0xFF, 0, effect);
        effect.triggerOut = has(out, TriggerGpio);
    } else {
        // The last branch is the test pulse, as the time equals one of the four scheduled times.
        nextTestNs = time + static_cast<uint64_t>(active.testPulsePeriodNs);
        if (has(sources, TriggerTestPulse))
            acceptLocked(TriggerTestPulse, time, Placement::TestPulse, 0xFF, 0, effect);
        effect.triggerOut = has(out, TriggerTestPulse);
    }
    return effect;
}

BusEffect Board::Impl::fireNext(uint64_t now)
{
    std::lock_guard<std::mutex> lock(mutex);
    return fireNextLocked(now);
}

void Board::Impl::skipSourcesLocked(uint64_t now, bool countLost)
{
    // Every trigger up to now is lost (full memory) or ignored (not started), counted in bulk.
    uint64_t lostNow = 0;
    auto skipped = [&](uint64_t next, double rate, double acquiredShare) {
        if (next > now)
            return false;
        // Arrivals up to now are estimated from the rate: next 1000, now 11000 and 1e5 Hz give
        // 10000 * 1e5 / 1e9 + 1 = 2; each source is then moved past now.
        const uint64_t count = static_cast<uint64_t>(double(now - next) * rate / 1e9) + 1;
        // Only the share this board would have taken counts as lost.
        lostNow += static_cast<uint64_t>(std::llround(double(count) * acquiredShare));
        return true;
    };
    const uint32_t sources = active.triggerSources;
    if (skipped(nextSelfNs, active.selfRateHz, selfLocalShare))
        nextSelfNs = now + intervalLocked(active.selfRateHz);
    if (skipped(nextExternalNs, active.externalRateHz, externalPulseKindLocked() != 0 ? 1.0 : 0.0))
        nextExternalNs = nextExternalPulseLocked(now);
    if (skipped(nextGpioNs, active.gpioRateHz, has(sources, TriggerGpio) ? 1.0 : 0.0))
        nextGpioNs = now + intervalLocked(active.gpioRateHz);
    if (nextTestNs <= now) {
        const uint64_t period = static_cast<uint64_t>(active.testPulsePeriodNs);
        // Test pulses are periodic, so their count is exact and the next pulse keeps its phase.
        const uint64_t count = (now - nextTestNs) / period + 1;
        lostNow += has(sources, TriggerTestPulse) ? count : 0;
        nextTestNs += count * period;
    }
    // With countLost false (run not started) the triggers are dropped uncounted, and the trigger
    // ids do not advance.
    if (countLost) {
        dropLocked(lostNow);
        nextTriggerId += static_cast<uint32_t>(lostNow);
    }
}

void Board::Impl::generateUntil(uint64_t now)
{
    std::lock_guard<std::mutex> lock(mutex);
    generateUntilLocked(now);
}

void Board::Impl::generateUntilLocked(uint64_t now)
{
    // Generation only moves forward; a time already reached does nothing.
    if (now <= generatedNs)
        return;
    while (armed && nextSourceLocked() <= now) {
        // A board that is not running and cannot start by a trigger, or one running with full
        // memory, can take no due trigger, so everything up to now is skipped in bulk instead of
        // one at a time.
        const bool waitsForStart = !running && !has(active.startSources, StartOnFirstTrigger);
        if (waitsForStart || (running && stored == memory.size())) {
            skipSourcesLocked(now, running);
            break;
        }
        fireNextLocked(now);
    }
    generatedNs = now;
}

BusEffect Board::Impl::receiveTrigger(uint64_t time)
{
    std::lock_guard<std::mutex> lock(mutex);
    BusEffect effect;
    effect.time = time;
    // A TRGIN wired to a shared pulser holds the pulser's cable, not the chain's trigger line.
    if (!armed || active.trgInInhibit || !active.sharedTrigger.empty())
        return effect;
    // A trigger on the chain line is acquired only with TriggerExternal on; otherwise it can only
    // start a board waiting for its first trigger.
    if (has(active.triggerSources, TriggerExternal)) {
        acceptLocked(TriggerExternal, time, Placement::AtTrigger, 0xFF, 0, effect);
    } else if (!running && has(active.startSources, StartOnFirstTrigger)) {
        beginRunLocked(time);
        effect.runStarted = true;
    }
    return effect;
}

BusEffect Board::Impl::softwareTriggerLocked(uint64_t now)
{
    BusEffect effect;
    effect.time = now;
    if (!armed)
        return effect;
    if (has(active.triggerSources, TriggerSoftware)) {
        acceptLocked(TriggerSoftware, now, Placement::Random, 0xFF, 0, effect);
    } else if (!running && has(active.startSources, StartOnFirstTrigger)) {
        beginRunLocked(now);
        effect.runStarted = true;
    }
    // A software trigger goes out whenever trigger out lists it, even if this board does not
    // acquire it; a disarmed board has already returned and sends nothing.
    effect.triggerOut = has(active.trgOutSources, TriggerSoftware);
    return effect;
}

} // namespace data
} // namespace nodra
