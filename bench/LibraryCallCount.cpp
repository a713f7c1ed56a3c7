// Wrappers of the device library's board entry points: each call is counted, then passed to the
// library's own entry point of that name, found past this program's wrapper. They share this file
// with the count and the timing loop, so that a benchmark using either links them in.
#include "LibraryCallCount.h"

#include <VEXA_Nodra.h>

#include <QElapsedTimer>

#include <atomic>
#include <dlfcn.h>

namespace {

// Shared by every wrapper and read by the timing loop; atomic because the wrappers run on
// whichever threads call the library.
std::atomic<long> libraryCalls{0};

template<class Function>
Function libraryEntry(const char* name)
{
    // RTLD_NEXT skips this executable's own definition and returns the next one in load order, the
    // library's entry point of that name.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

long benchsupport::libraryCallCount()
{
    return libraryCalls;
}

void benchsupport::timeEachCountingCalls(benchmark::State& state, double goalSeconds,
                                         const std::function<QString()>& operation)
{
    double seconds = 0.0;
    long calls = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        // Calls are counted as the rise of the shared count across the run, so calls made by any
        // thread meanwhile are included.
        const long before = libraryCalls;
        clock.start();
        const QString problem = operation();
        const double elapsed = double(clock.nsecsElapsed()) * 1e-9;
        // Makes the measured run the iteration's time for benchmarks registered with manual time.
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        calls += libraryCalls - before;
        // Returning here leaves the counters unset, so no figure rests on the unfinished
        // iterations.
        if (!problem.isEmpty()) {
            state.SkipWithError(problem.toLocal8Bit().constData());
            return;
        }
    }
    // Four runs totalling 0.2 s give 0.05 s a run; a goal of 0.1 s then gives a goal_ratio of 2,
    // which meets it.
    const double perOperation = seconds / double(state.iterations());
    // 40 calls over four runs give 10.
    state.counters["library_calls"] = benchmark::Counter(double(calls) / double(state.iterations()));
    state.counters["goal_ratio"] = benchmark::Counter(goalSeconds / perOperation);
}

extern "C" {
VEXA_Nodra_ErrorCode nodraGetValue(uint64_t handle, const char* path, char* value)
{
    // Resolved once, on the first call; decltype keeps the pointer's type equal to the declared
    // signature.
    static const auto entry = libraryEntry<decltype(&nodraGetValue)>("nodraGetValue");
    // Counted before forwarding, so a call that the library fails still counts.
    ++libraryCalls;
    return entry(handle, path, value);
}
VEXA_Nodra_ErrorCode nodraSetValue(uint64_t handle, const char* path, const char* value)
{
    static const auto entry = libraryEntry<decltype(&nodraSetValue)>("nodraSetValue");
    ++libraryCalls;
    return entry(handle, path, value);
}
VEXA_Nodra_ErrorCode nodraSendCommand(uint64_t handle, const char* path)
{
    static const auto entry = libraryEntry<decltype(&nodraSendCommand)>("nodraSendCommand");
    ++libraryCalls;
    return entry(handle, path);
}
VEXA_Nodra_ErrorCode nodraNodeHandle(uint64_t handle, const char* path, uint64_t* node)
{
    static const auto entry = libraryEntry<decltype(&nodraNodeHandle)>("nodraNodeHandle");
    ++libraryCalls;
    return entry(handle, path, node);
}
int nodraListChildren(uint64_t handle, const char* path, uint64_t* children, int capacity)
{
    static const auto entry = libraryEntry<decltype(&nodraListChildren)>("nodraListChildren");
    ++libraryCalls;
    return entry(handle, path, children, capacity);
}
VEXA_Nodra_ErrorCode nodraNodePath(uint64_t node, char* path)
{
    static const auto entry = libraryEntry<decltype(&nodraNodePath)>("nodraNodePath");
    ++libraryCalls;
    return entry(node, path);
}
VEXA_Nodra_ErrorCode nodraNodeInfo(uint64_t node, const char* path, char* name, int* kind)
{
    static const auto entry = libraryEntry<decltype(&nodraNodeInfo)>("nodraNodeInfo");
    ++libraryCalls;
    return entry(node, path, name, kind);
}
}
