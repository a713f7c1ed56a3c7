// Decoded and raw reads of a simulated board. A read waits on the board's condition (never
// holding the lock that commands and status reads take), takes what it sends under the lock
// and makes the samples outside it.
#include "BoardImpl.h"
#include "TriggerBus.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace nodra {
namespace data {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Writes `value` into element `index` of `target`, cut to the width of `type`. Signed and unsigned
// types of one width share a case because only the low bits are stored; for example, U16 with
// 0x12345 stores 0x2345.
void storeValue(ReadFormat::Type type, void* target, size_t index, uint64_t value)
{
    switch (type) {
    case ReadFormat::Type::U8:
    case ReadFormat::Type::I8:
        static_cast<uint8_t*>(target)[index] = static_cast<uint8_t>(value);
        break;
    case ReadFormat::Type::U16:
    case ReadFormat::Type::I16:
        static_cast<uint16_t*>(target)[index] = static_cast<uint16_t>(value);
        break;
    case ReadFormat::Type::U32:
    case ReadFormat::Type::I32:
        static_cast<uint32_t*>(target)[index] = static_cast<uint32_t>(value);
        break;
    case ReadFormat::Type::U64:
    case ReadFormat::Type::I64:
        static_cast<uint64_t*>(target)[index] = value;
        break;
    }
}

// Writes one event into the caller's fields. A channel gets samples only when it delivers and
// its array pointer is set; its count says how many were written.
void fillDecoded(const TriggerRecord& event, const SignalTables& signal, const RawLayout& layout,
                 const ReadTarget* targets, int count)
{
    const RunConfig& config = layout.config();
    const uint64_t delivering = layout.deliveredMask();
    // Finds the caller's per-channel array of waveform buffers, if the format has one; the last
    // Waveform entry wins. `waveforms` stays null when that entry's pointer is null.
    bool formatHasWaveforms = false;
    uint16_t* const* waveforms = nullptr;
    for (int i = 0; i < count; ++i) {
        if (targets[i].entry.field == ReadFormat::Field::Waveform) {
            formatHasWaveforms = true;
            waveforms = static_cast<uint16_t* const*>(targets[i].pointer);
        }
    }
    // When the format has waveforms, a channel counts as delivering only if the caller gave it a
    // buffer. Example: with mask 0b101 and waveforms[2] null, only channel 0 delivers, and
    // WaveformSize reports 0 for channels 1 and 2.
    auto delivers = [&](int channel) {
        if (!((delivering >> channel) & 1))
            return false;
        return !formatHasWaveforms || (waveforms && waveforms[channel]);
    };

    for (int i = 0; i < count; ++i) {
        const ReadTarget& target = targets[i];
        if (!target.pointer)
            continue;
        switch (target.entry.field) {
        case ReadFormat::Field::Timestamp:
            storeValue(target.entry.type, target.pointer, 0, event.timestamp);
            break;
        case ReadFormat::Field::TriggerId:
            // Only the low 24 bits of the id are reported, so 0x1000005 reads as 5.
            storeValue(target.entry.type, target.pointer, 0, event.triggerId & 0xFFFFFF);
            break;
        case ReadFormat::Field::EventSize:
            storeValue(target.entry.type, target.pointer, 0, layout.eventBytes());
            break;
        case ReadFormat::Field::Flags:
            storeValue(target.entry.type, target.pointer, 0, event.kind);
            break;
        case ReadFormat::Field::WaveformSize:
            // Writes one entry per configured channel, so the target array must hold
            // config.channels elements.
            for (int c = 0; c < config.channels; ++c)
                storeValue(target.entry.type, target.pointer, static_cast<size_t>(c),
                           delivers(c) ? config.recordLength : 0);
            break;
        case ReadFormat::Field::Waveform:
            for (int c = 0; c < config.channels; ++c) {
                if (delivers(c))
                    signal.synthesize(c, event, waveforms[c]);
            }
            break;
        }
    }
}

} // namespace

// Runs one loop per wake-up. It brings the simulation up to now, then checks in order: an
// interruption, a silent board, a due read failure, an item to take, and the end of the run. It
// then sleeps until the deadline or the board's next trigger, whichever comes first. `take` and
// `over` run under the board's mutex.
template <typename Take, typename Over>
int Board::Impl::await(int timeoutMs, Take take, Over over)
{
    TriggerBus& bus = TriggerBus::instance();
    // The wall clock is read only once a read has to wait: most reads find an event at once.
    SteadyClock::time_point deadline{};
    bool deadlineSet = false;
    auto waitEnd = [&] {
        if (!deadlineSet) {
            deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
            deadlineSet = true;
        }
        return deadline;
    };
    // Taken at the first lock, so only interruptions that arrive after this read began stop it.
    uint64_t interruptionsSeen = kNever;
    for (;;) {
        // A board alone on the bus catches up under the lock the read takes anyway.
        const bool advanced = bus.advanceShared();
        std::unique_lock<std::mutex> lock(mutex);
        if (!advanced)
            generateUntilLocked(SimClock::nowNs());
        if (interruptionsSeen == kNever)
            interruptionsSeen = interruptions;
        if (interruptions != interruptionsSeen)
            return NODRA_STOP;
        if (faults.dead) {
            // A board that does not answer lets the caller wait its whole time-out.
            wake.wait_until(lock, waitEnd(), [&] { return !faults.dead || interruptions != interruptionsSeen; });
            if (interruptions != interruptionsSeen)
                return NODRA_STOP;
            if (faults.dead)
                return faults.deadCode;
            continue;
        }
        int code = 0;
        // Checked before `take`, so a due failure returns its code even when events are waiting,
        // and nothing is taken from memory.
        if (failDueLocked(code))
            return code;
        if (take())
            return NODRA_OK;
        if (over())
            return NODRA_STOP;
        const auto end = waitEnd();
        if (SteadyClock::now() >= end)
            return NODRA_TIMEOUT;
        auto until = end;
        const uint64_t next = nextSourceLocked();
        // Under a manual clock, simulated time does not follow the wall clock, so only the
        // deadline or a notify ends the wait. Otherwise the read wakes when the next trigger is
        // due and generates it on the next pass.
        if (!SimClock::isManual() && next != kNever)
            until = std::min(until, steadyTimeOf(next));
        wake.wait_until(lock, until);
    }
}

// readMutex lets one read at a time use this board's batch and scratch buffers. `take` copies the
// event and keeps shared pointers to the current tables under the lock, so a reconfigure during
// fillDecoded cannot change the tables being used.
int Board::readDecoded(int timeoutMs, const ReadTarget* targets, int count)
{
    std::lock_guard<std::mutex> reading(impl->readMutex);
    TriggerRecord event;
    std::shared_ptr<const SignalTables> signal;
    std::shared_ptr<const RawLayout> layout;
    bool endRun = false;
    const auto take = [&] {
        if (!impl->takeEventLocked(event))
            return false;
        signal = impl->signal;
        layout = impl->layout;
        endRun = impl->deliverLocked(1);
        return true;
    };
    const int result = impl->await(timeoutMs, take, [&] { return impl->ended && !impl->running; });
    if (result != NODRA_OK)
        return result;
    // Samples are made outside the board's mutex, so commands and status reads are not held up.
    fillDecoded(event, *signal, *layout, targets, count);
    // Ends the run after the event is written. endRunByFault takes the bus lock and the board
    // mutex itself, so it must run after await has released the lock.
    if (endRun)
        impl->endRunByFault();
    return NODRA_OK;
}

// Takes one void* argument per format entry, up to 32. Entries past 32 are dropped and their
// arguments are not consumed.
int Board::readDecoded(int timeoutMs, const ReadFormat& format, va_list args)
{
    constexpr int kMaxFields = 32;
    ReadTarget targets[kMaxFields];
    const int count = static_cast<int>(std::min<size_t>(format.entries().size(), kMaxFields));
    for (int i = 0; i < count; ++i) {
        targets[i].entry = format.entries()[static_cast<size_t>(i)];
        targets[i].pointer = va_arg(args, void*);
    }
    return readDecoded(timeoutMs, targets, count);
}

int Board::readRaw(int timeoutMs, uint8_t* buffer, uint32_t* size)
{
    if (!buffer || !size)
        return NODRA_INVALID_PARAM;
    *size = 0;
    std::lock_guard<std::mutex> reading(impl->readMutex);
    RawPlan plan;
    std::shared_ptr<const SignalTables> signal;
    std::shared_ptr<const RawLayout> layout;
    bool endRun = false;
    const auto take = [&] {
        // Reset on every attempt, because await may call `take` several times before it succeeds.
        plan = RawPlan();
        if (!impl->takeRawLocked(plan))
            return false;
        signal = impl->signal;
        layout = impl->layout;
        endRun = impl->deliverLocked(plan.events);
        return true;
    };
    // Only a stream closed by its end-of-run record ends; the first generation's never does.
    const int result = impl->await(timeoutMs, take, [&] { return impl->endRecordSent && !impl->running; });
    if (result != NODRA_OK)
        return result;
    impl->writeRawBlock(plan, *signal, *layout, buffer, size);
    if (endRun)
        impl->endRunByFault();
    return NODRA_OK;
}

// `memory` is a ring: `head` wraps modulo its size, so with size 4 a head of 3 becomes 0.
bool Board::Impl::takeEventLocked(TriggerRecord& record)
{
    if (stored == 0)
        return false;
    record = memory[head];
    head = (head + 1) % static_cast<uint32_t>(memory.size());
    --stored;
    return true;
}

// Plans one block, under the lock. The rest of an oversized event goes first, and alone. Otherwise
// the block holds an optional start record, as many whole events as fit, and the end record once
// everything is drained. Returns false when there is nothing to send.
bool Board::Impl::takeRawLocked(RawPlan& plan)
{
    plan.maxBytes = active.maxRawBlockBytes;
    plan.epoch = epoch;
    if (pendingOffset < pendingSize) {
        // The epoch changes whenever a command empties the memory. The rest of an event from an
        // older epoch is dropped instead of sent.
        if (pendingEpoch == epoch) {
            plan.continuing = true;
            return true;
        }
        pendingOffset = pendingSize = 0; // the rest of that event was cleared
    }
    if (!layout)
        return false;
    uint32_t used = 0;
    if (startRecordDue) {
        plan.startRecord = true;
        startRecordDue = false;
        used += RawLayout::kStartOfRunBytes;
    }
    const uint32_t eventBytes = layout->eventBytes();
    // Example: maxBytes 1000, nothing used, 300-byte events gives fit 3, so 100 bytes are left
    // over.
    uint32_t fit = (plan.maxBytes - used) / eventBytes;
    // An event larger than a block is only started in an otherwise empty block. When a start
    // record is due, the start record goes out first and the event follows on the next read.
    if (fit == 0 && stored > 0 && used == 0) {
        plan.oversized = true;
        fit = 1;
    }
    const uint32_t count = std::min(stored, fit);
    if (batch.size() < count)
        batch.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        takeEventLocked(batch[i]);
    plan.events = count;
    if (!plan.oversized)
        used += count * eventBytes;
    // The end record needs a drained memory, a finished run, a layout that has one, an open stream
    // and no earlier end record. If the block lacks room for it, the next read sends it alone.
    const bool endDue = stored == 0 && ended && !running && layout->hasEndOfRun() && rawStreamOpen && !endRecordSent;
    if (endDue && !plan.oversized && plan.maxBytes - used >= RawLayout::kEndOfRunBytes) {
        plan.endRecord = true;
        plan.eventsInRun = acquiredInRun;
        endRecordSent = true;
    }
    return plan.startRecord || plan.events > 0 || plan.endRecord;
}

// Lays the samples out by channel in `scratch`, `recordLength` apart. Channels that do not deliver
// keep their old contents.
void Board::Impl::synthesizeEvent(const TriggerRecord& record, const SignalTables& signal, const RawLayout& layout)
{
    const RunConfig& config = layout.config();
    const size_t stride = config.recordLength;
    const size_t needed = stride * static_cast<size_t>(config.channels);
    if (scratch.size() < needed)
        scratch.resize(needed);
    for (int c = 0; c < config.channels; ++c) {
        if ((layout.deliveredMask() >> c) & 1)
            signal.synthesize(c, record, scratch.data() + static_cast<size_t>(c) * stride);
    }
}

// Runs outside the board's mutex, using only this read's buffers and the plan. An oversized event
// is encoded whole into `pending` and sent in maxBytes pieces. Example: a 2500-byte event with
// maxBytes 1000 goes out as 1000, 1000 and 500 bytes over three reads.
void Board::Impl::writeRawBlock(const RawPlan& plan, const SignalTables& signal, const RawLayout& layout,
                                uint8_t* buffer, uint32_t* size)
{
    uint8_t* out = buffer;
    if (plan.continuing) {
        const size_t chunk = std::min<size_t>(pendingSize - pendingOffset, plan.maxBytes);
        std::memcpy(out, pending.data() + pendingOffset, chunk);
        pendingOffset += chunk;
        *size = static_cast<uint32_t>(chunk);
        return;
    }
    if (plan.startRecord) {
        layout.writeStartOfRun(out);
        out += RawLayout::kStartOfRunBytes;
    }
    const size_t stride = layout.config().recordLength;
    for (uint32_t i = 0; i < plan.events; ++i) {
        synthesizeEvent(batch[i], signal, layout);
        if (plan.oversized) {
            if (pending.size() < layout.eventBytes())
                pending.resize(layout.eventBytes());
            layout.encodeEvent(batch[i], scratch.data(), stride, pending.data());
            pendingSize = layout.eventBytes();
            pendingEpoch = plan.epoch;
            pendingOffset = std::min<size_t>(pendingSize, plan.maxBytes);
            std::memcpy(out, pending.data(), pendingOffset);
            out += pendingOffset;
        } else {
            layout.encodeEvent(batch[i], scratch.data(), stride, out);
            out += layout.eventBytes();
        }
    }
    if (plan.endRecord) {
        RawLayout::writeEndOfRun(out, plan.eventsInRun);
        out += RawLayout::kEndOfRunBytes;
    }
    *size = static_cast<uint32_t>(out - buffer);
}

// ---- faults ----------------------------------------------------------------------------------

bool Board::Impl::failDueLocked(int& code)
{
    // Compares the number of events delivered with the threshold. A failing read delivers nothing,
    // so the failure repeats. Example: failTimes 2 makes two reads fail and then disarms the
    // fault; failTimes 0 or less never disarms it.
    if (!faults.failArmed || delivered < faults.failAt)
        return false;
    code = faults.failCode;
    if (faults.failTimes > 0 && --faults.failTimes == 0)
        faults.failArmed = false;
    return true;
}

// Each armed fault fires once, when `delivered` reaches its threshold. The notify wakes waiting
// readers so they see a silent board at once. The end fault is only reported, because stopping
// needs the bus lock, which endRunByFault takes before the board's mutex.
bool Board::Impl::applyDueFaultsLocked()
{
    bool changed = false;
    if (faults.deadArmed && delivered >= faults.deadAt) {
        faults.deadArmed = false;
        faults.dead = true;
        changed = true;
    }
    if (faults.flagsArmed && delivered >= faults.flagsAt) {
        faults.flagsArmed = false;
        faults.raised |= faults.flags;
        changed = true;
    }
    if (faults.burstArmed && delivered >= faults.burstAt) {
        faults.burstArmed = false;
        // Skips the lost triggers' ids, so the next event's id jumps by the burst size.
        nextTriggerId += faults.burst; // a burst the busy board could not take
        dropLocked(faults.burst);
        changed = true;
    }
    if (changed) {
        showFaultsLocked();
        wake.notify_all();
    }
    if (faults.endArmed && delivered >= faults.endAt) {
        faults.endArmed = false;
        return true;
    }
    return false;
}

bool Board::Impl::deliverLocked(uint64_t events)
{
    delivered += events;
    return applyDueFaultsLocked();
}

// Takes the bus lock first and brings the bus up to now, so other boards' earlier triggers are
// handled first. It then stops this board under its own mutex and passes the stop's effect to the
// bus.
void Board::Impl::endRunByFault()
{
    TriggerBus& bus = TriggerBus::instance();
    auto busLock = bus.lock();
    const uint64_t now = SimClock::nowNs();
    bus.advanceLocked(now);
    BusEffect effect;
    {
        std::lock_guard<std::mutex> lock(mutex);
        effect = stopLocked(now);
    }
    bus.apply(this, effect);
    bus.recountSenders();
}

} // namespace data
} // namespace nodra
