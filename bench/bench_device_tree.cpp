// Speed of loading the Device Manager: the main window reads the parameter trees of a G325 and an
// XX320 board (64 channels each) into the dock, as after "Yes" to its question, while a 10 ms timer
// on the GUI thread probes how late the window answers.
//
// BM_DeviceTreeLoad/<delay_us>: every library call on the boards first waits delay_us (0 or 100,
// the stand-in's CallDelayUs). Counters: load_ms (the loading, from its start until both trees are
// in the view), walk_ms (a plain depth-first walk of the same trees over the C interface, the same
// calls, in the same run), nodes (per walk), latency_max_ms (the probe's worst lateness, probed on
// a window shown and painted once; gui_stall_max_ms and starved_max_ms tell the part of it the GUI
// thread caused and its longest wait for a core) and goal_ratio: without delay load_ms within
// 300 ms, with it load_ms within 1.2 times walk_ms, and latency_max_ms within 50 ms in both (1 or
// more: met).
#include "GuiLatencyProbe.h"
#include "TemporaryHome.h"
#include "app/Ostrel2.h"
#include "config/VEXATreeWidget.h"
#include "config/deviceManagerPanel.h"
#include "device/VEXADevice.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr double kLoadGoalMs = 300.0;
constexpr double kDelayedLoadGoalFactor = 1.2;
constexpr double kLatencyGoalMs = 50.0;

// A main window with a G325 and an XX320 connected, every call on them delayed by delayUs.
std::unique_ptr<Ostrel2> windowWithTwoBoards(int delayUs)
{
    nodraSimResetRegistry();
    auto window = std::make_unique<Ostrel2>();
    window->resetSettleMs = 0;
    const struct {
        int code;
        const char* argument;
        const char* family;
        const char* name;
    } boards[] = {{0, "tree-g325", "G325", "G325"}, {100, "nodra/usb?link_num=0", "XX320", "XX320"}};
    for (const auto& board : boards) {
        const QByteArray url = Ostrel2::deviceUrl(board.code, QString::fromLatin1(board.argument)).toLocal8Bit();
        const QByteArray settings = QStringLiteral("Family=%1;Channels=64;ModelName=M%1;Serial=77;CallDelayUs=%2")
                                        .arg(QString::fromLatin1(board.family))
                                        .arg(delayUs)
                                        .toLocal8Bit();
        nodraSimDefineBoard(url.constData(), settings.constData());
        if (window->openDevice(board.code, QString::fromLatin1(board.argument), QString::fromLatin1(board.name), false)
            == -1)
            return nullptr;
    }
    return window;
}

// Visits every node below node as the tree walk does (list, then name and type of each child).
int plainWalk(uint64_t node)
{
    std::vector<uint64_t> children(1024);
    const int count = nodraListChildren(node, "/", children.data(), 1024);
    int nodes = 0;
    for (int i = 0; i < count && i < 1024; ++i) {
        char name[NODRA_NAME_SIZE] = {};
        int type = 0;
        if (nodraNodeInfo(children[std::size_t(i)], "", name, &type) != NODRA_OK)
            return nodes;
        ++nodes;
        if (type != 2 && type != 6 && type <= 9)
            nodes += plainWalk(children[std::size_t(i)]);
    }
    return nodes;
}

void BM_DeviceTreeLoad(benchmark::State& state)
{
    const int delayUs = int(state.range(0));
    std::unique_ptr<Ostrel2> window;
    double loadMs = 0;
    double walkMs = 0;
    int nodes = 0;
    GuiLatencyProbe probe;
    for (auto _ : state) {
        // A fresh window each time: its trees are loaded for the first time.
        window.reset();
        window = windowWithTwoBoards(delayUs);
        if (!window) {
            state.SkipWithError("the simulated boards could not be connected");
            return;
        }
        GuiLatencyProbe::showSettled(*window);

        probe.start();
        QElapsedTimer load;
        load.start();
        window->loadDeviceTrees();
        const double ms = load.nsecsElapsed() * 1e-6;
        probe.stop();
        state.SetIterationTime(ms * 1e-3);
        loadMs = std::max(loadMs, ms);
        if (window->deviceManagerPane->tree()->topLevelItemCount() != 2) {
            state.SkipWithError("a tree did not load");
            return;
        }

        QElapsedTimer walk;
        walk.start();
        nodes = 0;
        for (VEXADevice* board : qAsConst(window->devices))
            nodes += plainWalk(board->handle);
        walkMs = std::max(walkMs, walk.nsecsElapsed() * 1e-6);
    }
    const double latencyMax = probe.maxMs();
    const double loadGoal = delayUs == 0 ? kLoadGoalMs : kDelayedLoadGoalFactor * walkMs;
    state.counters["load_ms"] = benchmark::Counter(loadMs);
    state.counters["walk_ms"] = benchmark::Counter(walkMs);
    state.counters["nodes"] = benchmark::Counter(nodes);
    probe.reportTo(state);
    state.counters["goal_ratio"] =
        benchmark::Counter(std::min(loadGoal / std::max(loadMs, 1e-3), kLatencyGoalMs / std::max(latencyMax, 1e-3)));
    window.reset();
}
BENCHMARK(BM_DeviceTreeLoad)->Arg(0)->Arg(100)->ArgName("delay_us")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    testsupport::useTemporaryHome();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    nodraSimResetRegistry();
    return 0;
}
