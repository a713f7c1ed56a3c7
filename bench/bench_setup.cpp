// Opening the setup dialog on four 64-channel boards of one generation: the board tabs with their
// panels and the COMMON tab, read from the simulated boards. Goal: at most 1 s per opening. The
// library calls of one opening are counted.
#include "LibraryCallCount.h"
#include "MainWindowBenchmarks.h"

#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"
#include "setup/SystemSettings.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
constexpr double kGoalSeconds = 1.0;
constexpr int kBoards = 4;

Ostrel2* mainWindow = nullptr;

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

    benchsupport::timeEachCountingCalls(state, kGoalSeconds, [] {
        SystemSettings dialog(mainWindow, &mainWindow->devices);
        benchmark::DoNotOptimize(&dialog);
        return QString();
    });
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
