// The state of one simulated board's data path: settings, run state, trigger sources, event
// memory, the raw stream and the injected faults. The board's mutex guards all of it except
// the reader's scratch space, which belongs to the one read in progress (readMutex).
#pragma once

#include "RawLayout.h"
#include "Rng.h"
#include "SharedPulser.h"
#include "SignalTables.h"
#include "TriggerRecord.h"
#include "VEXA_NodraData.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace nodra {
namespace data {

// What a state change means for the other boards on the bus.
struct BusEffect {
    bool triggerOut = false; // a trigger leaves on TRGOUT at `time`
    bool acquired = false; // the sender took that trigger itself
    bool runStarted = false;
    bool runEnded = false;
    uint64_t time = 0;
};

struct FaultPlan {
    bool failArmed = false;
    uint64_t failAt = 0;
    int failCode = 0;
    int failTimes = 0;
    bool deadArmed = false;
    uint64_t deadAt = 0;
    int deadCode = 0;
    bool dead = false;
    bool flagsArmed = false;
    uint64_t flagsAt = 0;
    uint32_t flags = 0;
    uint32_t raised = 0;
    bool burstArmed = false;
    uint64_t burstAt = 0;
    uint32_t burst = 0;
    bool endArmed = false;
    uint64_t endAt = 0;
};

// What one raw read sends, decided under the lock and written outside it.
struct RawPlan {
    bool startRecord = false;
    bool endRecord = false;
    bool continuing = false; // the rest of an event larger than a block
    bool oversized = false; // one event larger than a block begins
    uint32_t events = 0;
    uint32_t maxBytes = 0;
    uint64_t epoch = 0;
    uint64_t eventsInRun = 0;
};

struct Board::Impl {
    static constexpr uint64_t kNever = ~0ULL;

    Impl();

    // Bus side; each takes the board's mutex.
    // The board's next trigger, when firing it in time order with the other boards' can matter:
    // every trigger while triggers travel on the line (lineCarriesTriggers), otherwise only those
    // before the board's run has started (they may start it, or are ignored up to the start).
    // kNever for a running board that only has to catch up with the time.
    uint64_t nextOrderedSource(bool lineCarriesTriggers) const;
    // Armed and putting triggers on the trigger line.
    bool sendsTriggers() const;
    // Armed and not running: a trigger or the run level may still start it.
    bool awaitsStart() const;
    BusEffect fireNext(uint64_t now);
    void generateUntil(uint64_t now);
    void generateUntilLocked(uint64_t now);
    BusEffect receiveTrigger(uint64_t time);
    BusEffect startByRunLevel(uint64_t time);
    BusEffect endByRunLevel(uint64_t time);
    bool sendsOnBus() const;
    bool drivesRunLevel() const;
    void notifyReaders();

    // Commands; the caller holds the board's mutex.
    void configureLocked(const RunConfig& config, uint64_t now);
    BusEffect armLocked(uint64_t now);
    BusEffect startLocked(uint64_t now, uint32_t startKind);
    // Ends the run (a stop leaves the board armed unless it disarms itself; a disarm always disarms).
    BusEffect endRunLocked(uint64_t now, bool disarm);
    BusEffect stopLocked(uint64_t now);
    BusEffect disarmLocked(uint64_t now);
    void clearLocked();
    void forgetRunLocked(); // back to the state of a board never armed
    BusEffect softwareTriggerLocked(uint64_t now);
    uint32_t statusLocked() const;

    // Reads.
    // Waits for `take` to succeed; `over` says when the run has nothing more to give.
    template <typename Take, typename Over>
    int await(int timeoutMs, Take take, Over over);
    bool takeEventLocked(TriggerRecord& record);
    bool takeRawLocked(RawPlan& plan);
    void writeRawBlock(const RawPlan& plan, const SignalTables& signal, const RawLayout& layout, uint8_t* buffer,
                       uint32_t* size);
    void synthesizeEvent(const TriggerRecord& record, const SignalTables& signal, const RawLayout& layout);
    // Counts events handed to a read and applies the faults due; true when the run must end now
    // (endRunByFault, once the lock is released).
    bool deliverLocked(uint64_t events);
    bool failDueLocked(int& code);
    bool applyDueFaultsLocked(); // true when the run must end now
    void endRunByFault();

    // Internals; the caller holds the board's mutex.
    void rebuildShapeLocked();
    void rebuildSignalLocked();
    void beginRunLocked(uint64_t time);
    // The next test pulse after `after` of a chained board, in step with its run's start.
    void alignTestPulseLocked(uint64_t after);
    void scheduleSourcesLocked(uint64_t from);
    uint64_t nextSourceLocked() const;
    BusEffect fireNextLocked(uint64_t now);
    void skipSourcesLocked(uint64_t now, bool countLost);
    // The inputs a pulse of nextExternalNs reaches: TRGIN, and GPIO too when both are wired to a
    // shared pulser.
    uint32_t externalInputsLocked() const;
    // The trigger kind the board takes from such a pulse, 0 when it takes none.
    uint32_t externalPulseKindLocked() const;
    uint64_t nextExternalPulseLocked(uint64_t after);
    void acceptLocked(TriggerKind kind, uint64_t time, Placement placement, uint8_t channel, uint16_t amplitude,
                      BusEffect& effect);
    uint64_t ticksLocked(uint64_t time);
    uint64_t intervalLocked(double rateHz);

    mutable std::mutex mutex;
    std::condition_variable wake;

    RunConfig requested;
    RunConfig active; // normalized
    bool shapeDirty = true;
    std::shared_ptr<const SignalTables> signal;
    std::shared_ptr<const RawLayout> layout;

    bool armed = false;
    bool running = false;
    bool ended = false;
    uint64_t startNs = 0;
    uint64_t generatedNs = 0;
    uint32_t nextTriggerId = 0;
    uint64_t lost = 0;
    uint64_t acquiredInRun = 0; // events stored into the memory since the arm
    uint64_t droppedInRun = 0;  // triggers lost since the arm (a clear does not forget them)
    void dropLocked(uint64_t count)
    {
        lost += count;
        droppedInRun += count;
    }

    std::vector<TriggerRecord> memory;
    uint32_t head = 0;
    uint32_t stored = 0;

    uint64_t nextSelfNs = kNever;
    uint64_t nextExternalNs = kNever; // TRGIN, or TRGIN and GPIO on a shared pulser
    uint64_t nextGpioNs = kNever; // a GPIO pulser of the board's own
    SharedPulser sharedPulser;
    uint64_t nextTestNs = kNever;
    std::vector<uint8_t> selfChannels; // channels whose pulses are watched
    double selfLocalShare = 0.0; // fraction of those pulses this board acquires
    Rng rng;

    bool startRecordDue = false;
    bool rawStreamOpen = false; // from the arm until the raw stream's end or a clear afterwards
    bool endRecordSent = false;
    uint64_t epoch = 0; // changes whenever the memory is emptied by a command

    FaultPlan faults;
    // Whether faults shows a silent board or raised flags; read without the mutex by every read.
    std::atomic<bool> faultsShown{false};
    void showFaultsLocked() { faultsShown = faults.dead || faults.raised != 0; }
    uint64_t delivered = 0;
    uint64_t interruptions = 0;

    // The read in progress.
    std::mutex readMutex;
    std::vector<TriggerRecord> batch;
    std::vector<uint16_t> scratch;
    std::vector<uint8_t> pending;
    size_t pendingOffset = 0;
    size_t pendingSize = 0;
    uint64_t pendingEpoch = 0;
};

} // namespace data
} // namespace nodra
