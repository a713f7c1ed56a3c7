// BriefSpin: a wait of a few microseconds on the CPU for another thread's progress, for the ring
// hand-overs where a wake-up through the kernel costs both threads more than the wait. Always
// bounded; a caller that gives up goes on to a condition wait.
#pragma once

#include <chrono>
#include <thread>
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define OSTREL2_HAS_MM_PAUSE 1
#endif

namespace BriefSpin {

// A pause of some dozens of cycles that leaves the core to its sibling thread.
inline void cpuRelax()
{
#ifdef OSTREL2_HAS_MM_PAUSE
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Looks at ready() every few hundred nanoseconds (so that the cache line it reads stays mostly
// with the thread that writes it) until it returns true or bound has passed; returns its last
// answer.
template <typename Ready>
bool until(std::chrono::microseconds bound, Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    do {
        if (ready())
            return true;
        for (int i = 0; i < 64; ++i)
            cpuRelax();
    } while (std::chrono::steady_clock::now() < deadline);
    return ready();
}

} // namespace BriefSpin
