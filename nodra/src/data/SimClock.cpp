// The clock every simulated board of the process reads: real time, or a time tests move.
#include "TriggerBus.h"
#include "VEXA_NodraData.h"

#include <atomic>
#include <chrono>

namespace nodra {
namespace data {

namespace {

// Shared by every board in the process; manualNs counts only while manualMode is set.
std::atomic<bool> manualMode{false};
std::atomic<uint64_t> manualNs{0};

std::chrono::steady_clock::time_point epoch()
{
    // A function-local static, so the epoch is fixed on first use and both real time and
    // steadyTimeOf count from it.
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

} // namespace

uint64_t SimClock::nowNs()
{
    if (manualMode.load(std::memory_order_acquire))
        return manualNs.load(std::memory_order_acquire);
    const auto elapsed = std::chrono::steady_clock::now() - epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

void SimClock::useManual(uint64_t startNs)
{
    // The time is stored before the flag, so a reader that acquires the flag as set then sees
    // startNs.
    manualNs.store(startNs, std::memory_order_release);
    manualMode.store(true, std::memory_order_release);
    // Waking every board's readers lets waiters see the new clock at once.
    TriggerBus::instance().wakeAll();
}

void SimClock::useRealTime()
{
    manualMode.store(false, std::memory_order_release);
    TriggerBus::instance().wakeAll();
}

bool SimClock::isManual()
{
    return manualMode.load(std::memory_order_acquire);
}

void SimClock::advance(uint64_t ns)
{
    manualNs.fetch_add(ns, std::memory_order_acq_rel);
    TriggerBus::instance().wakeAll();
}

std::chrono::steady_clock::time_point steadyTimeOf(uint64_t simNs)
{
    // Maps a simulated time onto steady_clock from the same epoch.
    return epoch() + std::chrono::nanoseconds(simNs);
}

} // namespace data
} // namespace nodra
