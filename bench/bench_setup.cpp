// Opening the setup dialog on four 64-channel boards of one generation: the board tabs with their
// panels and the COMMON tab, read from the simulated boards. Goal: at most 1 s per opening. The
// library calls of one opening are counted by wrapping the library's entry points in this program.
#include "MainWindowBenchmarks.h"

#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"
#include "setup/SystemSettings.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <atomic>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace {
constexpr double kGoalSeconds = 1.0;
constexpr int kBoards = 4;

Ostrel2* mainWindow = nullptr;
std::atomic<long> libraryCalls{0};

// The library's own entry point of a name, found past this program's wrapper.
template<class Function>
Function libraryEntry(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

// Wrappers of the entry points a dialog uses: each call is counted, then passed to the library.
extern "C" {
VEXA_Nodra_ErrorCode nodraGetValue(uint64_t handle, const char* path, char* value)
{
    static const auto entry = libraryEntry<decltype(&nodraGetValue)>("nodraGetValue");
    ++libraryCalls;
    return entry(handle, path, value);
}
VEXA_Nodra_ErrorCode nodraSetValue(uint64_t handle, const char* path, const char* value)
{
    static const auto entry = libraryEntry<decltype(&nodraSetValue)>("nodraSetValue");
    ++libraryCalls;
    return entry(handle, path, value);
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
VEXA_Nodra_ErrorCode nodraNodeInfo(uint64_t node, const char* path, char* name, int* kind)
{
    static const auto entry = libraryEntry<decltype(&nodraNodeInfo)>("nodraNodeInfo");
    ++libraryCalls;
    return entry(node, path, name, kind);
}
}

namespace {
// Four boards of one generation, opened on fresh simulated boards.
std::vector<std::unique_ptr<VEXADevice>> openBoards(bool firstGeneration)
{
    nodraSimResetRegistry();
    std::vector<std::unique_ptr<VEXADevice>> boards;
    for (int n = 0; n < kBoards; ++n) {
        const QByteArray url = firstGeneration ? "kel1://bench/usb?link_num=" + QByteArray::number(n)
                                               : "kel2://bench-" + QByteArray::number(n);
        nodraSimDefineBoard(url.constData(), firstGeneration ? "Family=XX320;Channels=64" : "Family=G320;Channels=64");
        uint64_t handle = 0;
        nodraOpen(url.constData(), &handle);
        const QString name = QStringLiteral("B%1").arg(n);
        if (firstGeneration)
            boards.push_back(std::make_unique<VEXAKel1Device>(name, QStringLiteral("USB"), QString(), handle, false));
        else
            boards.push_back(std::make_unique<VEXAKel2Device>(name, QStringLiteral("ETH"), QString(), handle, false));
    }
    return boards;
}

void BM_OpenSetupDialog(benchmark::State& state)
{
    const bool firstGeneration = state.range(0) == 1;
    std::vector<std::unique_ptr<VEXADevice>> boards = openBoards(firstGeneration);
    mainWindow->devices.clear();
    for (const auto& board : boards)
        mainWindow->devices << board.get();

    double seconds = 0.0;
    long calls = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const long before = libraryCalls;
        clock.start();
        {
            SystemSettings dialog(mainWindow, &mainWindow->devices);
            benchmark::DoNotOptimize(&dialog);
        }
        seconds += double(clock.nsecsElapsed()) * 1e-9;
        calls += libraryCalls - before;
    }
    const double perOpening = seconds / double(state.iterations());
    state.counters["library_calls"] = benchmark::Counter(double(calls) / double(state.iterations()));
    state.counters["goal_ratio"] = benchmark::Counter(kGoalSeconds / perOpening);
    mainWindow->devices.clear();
    for (const auto& board : boards)
        nodraClose(board->handle);
}
BENCHMARK(BM_OpenSetupDialog)->ArgName("first_generation")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return testsupport::runBenchmarksWithMainWindow(argc, argv, mainWindow);
}
