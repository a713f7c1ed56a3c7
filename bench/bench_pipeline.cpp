// Speed of a whole run under run control: the main window starts and stops simulated boards of the
// device library (second generation, 4 channels of 1,000 samples, triggered by their test pulse),
// their readers, the event builder and the writers, as the Start and Stop buttons do. The start's
// fixed waits are set to 0 so that the measured time is the acquisition's.
//
// BM_Pipeline/<boards>/<output>: 1 or 4 boards, output 0 decoded without files, 1 decoded with
// ASCII files, 2 decoded with binary files, 3 raw-save mode (raw files). The boards trigger every
// 200 ns, far faster than they can be read: the run goes at the stand-in's full speed. Counters:
// merged_per_s (merged events the builder made), read_per_s and MB/s read over all boards,
// cpu_us_per_event (process CPU time per event read) and lost (triggers the boards dropped because
// the run fell behind). Every count is taken after the stop has drained the boards.
// BM_PipelineSmall/<boards>/<offered>: files off, small events (1 channel of 128 samples), one
// board or four chained boards merged in full matching, so that only merged events that hold one
// event of every board count (those missing a board are counted out of sync). Goals: 1,000,000
// merged events/s from one board, 500,000/s from four, none lost over 10 s at that rate.
// Offered 1: the boards trigger at the goal's rate for 10 s; goal_ratio is the share of each
// board's triggers that reached a merged event (1: the goal's rate merged, nothing lost).
// Offered 0: the boards trigger at full speed for 1 s. For one board goal_ratio is merged_per_s
// over the goal. Four boards at full speed each drop other triggers once their memory is full, so
// few merged events hold all four: that case shows the readers' rate and has no goal_ratio.
// BM_IdleRun/<boards>: a run with no trigger at all for 2 s; cpu_percent_of_core is the process's
// CPU time as a share of one core. Goal: below 2 (no thread spins); goal_ratio is 2 over it.
// BM_GuiLatency/<boards>: a 10 ms timer on the GUI thread of the shown window during a 2 s run at
// full speed, the plot drawing the run's data; latency_max_ms and latency_p99_ms are how late it
// fired. Goal: the maximum below 50 ms; goal_ratio is 50 ms over the maximum.
// BM_ScriptedRunLatency: a settings script replays START_ACQ, a 2 s run of two boards and STOP_ACQ;
// the same 10 ms timer measures how late it fires through the start wait, the run wait and the
// scripted stop. goal_ratio is 50 ms over latency_max_ms (1 or more: the goal is met).
// Both latency cases probe a window that has been shown and painted once, and also report
// gui_stall_max_ms and starved_max_ms: how much of the worst lateness the GUI thread's own work or
// waits caused, and the longest time it stood ready without a core on the shared machine.
#include "GuiLatencyProbe.h"
#include "acquisition/RunStatistics.h"
#include "app/Ostrel2.h"
#include "app/controlPanel.h"
#include "device/VEXADevice.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>
#include "ProcessCpuTime.h"
#include "TemporaryHome.h"


namespace {

constexpr int kRunMs = 1000;
constexpr int kLongRunMs = 2000;
constexpr int kGoalRateRunMs = 10000;
constexpr int kFullSpeedPeriodNs = 200;
constexpr int kSmallEventSamples = 128;
constexpr double kMergedGoalOneBoard = 1e6;
constexpr double kMergedGoalChain = 5e5;
constexpr double kIdleCpuGoalPercent = 2.0;
constexpr double kLatencyGoalMs = 50.0;

enum Output { NoFiles = 0, AsciiFiles = 1, BinaryFiles = 2, RawSave = 3 };

QTemporaryDir* outputFolder = nullptr;

using testsupport::processCpuSeconds;

// Runs the GUI thread's event loop for ms milliseconds.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitForRunEnd(Ostrel2& window)
{
    QElapsedTimer waited;
    waited.start();
    while (window.buildThread || window.runInProgress()) {
        if (waited.elapsed() > 30000)
            return false;
        runEventLoop(5);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void clearOutputFolder()
{
    QDir folder(outputFolder->path());
    for (const QString& file : folder.entryList(QDir::Files))
        folder.remove(file);
}

// What the boards of a benchmark run are like.
struct BoardShape
{
    int channels = 4;
    int samples = 0;       // record length in samples; 0 keeps the board's own
    bool chained = false;  // started as a chain whose merged events hold one event of every board
};

// A main window with `boards` simulated boards connected, all started together ("ALL",
// asynchronous start mode unless chained), each triggered by its test pulse every periodNs (0: never).
std::unique_ptr<Ostrel2> windowWithBoards(int boards, int periodNs, BoardShape shape = {})
{
    static int made = 0;
    nodraSimResetRegistry();
    auto window = std::make_unique<Ostrel2>();
    window->resetSettleMs = 0;
    window->startSettleMs = 0;
    window->rawHeaderNoticeMs = 0;
    window->statusSettleMs = 0;
    for (int b = 0; b < boards; ++b) {
        const QString argument = QStringLiteral("pipeline-%1").arg(++made);
        const QByteArray url = Ostrel2::deviceUrl(0, argument).toLocal8Bit();
        nodraSimDefineBoard(url.constData(), QStringLiteral("Family=G310;Channels=%1;Serial=%2")
                                                 .arg(shape.channels)
                                                 .arg(9000 + made)
                                                 .toLocal8Bit()
                                                 .constData());
        if (window->openDevice(0, argument, QStringLiteral("P%1").arg(b), true) == -1)
            return nullptr;
        VEXADevice* board = window->devices.last();
        board->triggerMode = 1;
        if (shape.chained) {
            // The first board's run level starts and ends the others' runs.
            board->chainIndex = b;
            nodraSetValue(board->handle, b == 0 ? "/par/TRGOUTMode" : "/par/StartSource", b == 0 ? "Run" : "SINLevel");
            if (b == 0)
                nodraSetValue(board->handle, "/par/StartSource", "SWcmd|FirstTrigger");
        }
        board->SetAcqTriggerSource(periodNs > 0 ? QStringLiteral("TestPulse") : QStringLiteral("SwTrg"));
        if (periodNs > 0)
            nodraSetValue(board->handle, "/par/TestPulsePeriod", QByteArray::number(periodNs).constData());
        if (shape.samples > 0)
            board->SetRecordLength(QString::number(shape.samples * board->SamplePeriodNs()));
    }
    if (boards > 1)
        window->controlPane->selectDevice(QStringLiteral("ALL"));
    window->globalStartMode = shape.chained ? QStringLiteral("SW_CHAIN_SYNC-CLKIN") : QStringLiteral("SW_ASYNC");
    return window;
}

void chooseOutput(Ostrel2& window, int output)
{
    const bool files = output != NoFiles;
    window.setOutputSettings(outputFolder->path(), QStringLiteral("Bench"), QStringLiteral("SINGLE"),
                             QStringLiteral("YES"), output == BinaryFiles ? QStringLiteral("BINARY") : QStringLiteral("ASCII"),
                             QStringLiteral("NO"), 0, false);
    window.saveDataEnabled = files ? 1 : 0;
    window.fastRawSave = output == RawSave;
}

struct RunTotals
{
    qint64 merged = 0;
    qint64 events = 0;
    qint64 bytes = 0;
    qint64 lost = 0;
    double seconds = 0.0;
    double cpu = 0.0;

    void add(const RunTotals& run)
    {
        merged += run.merged;
        events += run.events;
        bytes += run.bytes;
        lost += run.lost;
        seconds += run.seconds;
        cpu += run.cpu;
    }
};

RunTotals totalsOf(const Ostrel2& window, int boards)
{
    RunTotals totals;
    totals.merged = window.runStatistics.globalEvents();
    for (int b = 0; b < boards; ++b) {
        totals.events += window.runStatistics.readEvents(b);
        totals.bytes += window.runStatistics.readBytes(b);
        totals.lost += window.runStatistics.lostEvents(b);
    }
    return totals;
}

// One run of runMs from Start to Stop; its counts are read once the stop drained the boards, its
// time is from Start to the run's end.
bool timedRun(Ostrel2& window, int boards, RunTotals& run, int runMs)
{
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    window.startAcquisition();
    runEventLoop(runMs);
    window.stopAcquisition();
    if (!waitForRunEnd(window))
        return false;
    run = totalsOf(window, boards);
    run.seconds = wall.nsecsElapsed() * 1e-9;
    run.cpu = processCpuSeconds() - cpuBefore;
    return true;
}

// One timed run per benchmark iteration, summed; the output folder is emptied after each run.
// False (the case skipped with an error) when a run did not end.
bool timedRuns(benchmark::State& state, Ostrel2& window, int boards, RunTotals& sum, int runMs = kRunMs)
{
    for (auto _ : state) {
        RunTotals run;
        if (!timedRun(window, boards, run, runMs)) {
            state.SkipWithError("the run did not end");
            return false;
        }
        state.SetIterationTime(run.seconds);
        sum.add(run);
        clearOutputFolder();
    }
    return true;
}

void reportRuns(benchmark::State& state, const RunTotals& sum)
{
    state.counters["merged_per_s"] = benchmark::Counter(double(sum.merged) / sum.seconds);
    state.counters["read_per_s"] = benchmark::Counter(double(sum.events) / sum.seconds);
    state.counters["MB/s"] = benchmark::Counter(double(sum.bytes) / sum.seconds / 1e6);
    state.counters["cpu_us_per_event"] = benchmark::Counter(sum.events > 0 ? sum.cpu / double(sum.events) * 1e6 : 0.0);
    state.counters["lost"] = benchmark::Counter(double(sum.lost));
}

void BM_Pipeline(benchmark::State& state)
{
    const int boards = int(state.range(0));
    const int output = int(state.range(1));
    std::unique_ptr<Ostrel2> window = windowWithBoards(boards, kFullSpeedPeriodNs);
    if (!window) {
        state.SkipWithError("the simulated boards could not be connected");
        return;
    }
    chooseOutput(*window, output);
    RunTotals sum;
    if (!timedRuns(state, *window, boards, sum))
        return;
    reportRuns(state, sum);
    window.reset();
}
BENCHMARK(BM_Pipeline)
    ->ArgsProduct({{1, 4}, {NoFiles, AsciiFiles, BinaryFiles, RawSave}})
    ->ArgNames({"boards", "output"})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_IdleRun(benchmark::State& state)
{
    const int boards = int(state.range(0));
    std::unique_ptr<Ostrel2> window = windowWithBoards(boards, 0);
    if (!window) {
        state.SkipWithError("the simulated boards could not be connected");
        return;
    }
    chooseOutput(*window, NoFiles);
    double share = 0.0;
    int runs = 0;
    for (auto _ : state) {
        window->startAcquisition();
        // The run settles first; then only its idle cost is measured.
        runEventLoop(200);
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(kLongRunMs);
        const double elapsed = wall.nsecsElapsed() * 1e-9;
        share += (processCpuSeconds() - cpuBefore) / elapsed;
        ++runs;
        state.SetIterationTime(elapsed);
        window->stopAcquisition();
        waitForRunEnd(*window);
    }
    const double percent = 100.0 * share / runs;
    state.counters["cpu_percent_of_core"] = benchmark::Counter(percent);
    state.counters["goal_ratio"] = benchmark::Counter(percent > 0.0 ? kIdleCpuGoalPercent / percent : 0.0);
    window.reset();
}
void BM_PipelineSmall(benchmark::State& state)
{
    const int boards = int(state.range(0));
    const bool atGoalRate = state.range(1) == 1;
    const double goal = boards == 1 ? kMergedGoalOneBoard : kMergedGoalChain;
    const int periodNs = atGoalRate ? int(1e9 / goal) : kFullSpeedPeriodNs;
    std::unique_ptr<Ostrel2> window
        = windowWithBoards(boards, periodNs, BoardShape{1, kSmallEventSamples, boards > 1});
    if (!window) {
        state.SkipWithError("the simulated boards could not be connected");
        return;
    }
    chooseOutput(*window, NoFiles);
    window->fullMatchingOnly = boards > 1;
    RunTotals sum;
    if (!timedRuns(state, *window, boards, sum, atGoalRate ? kGoalRateRunMs : kRunMs))
        return;
    reportRuns(state, sum);
    const double triggersPerBoard = double(sum.events + sum.lost) / boards;
    if (atGoalRate)
        state.counters["goal_ratio"] = benchmark::Counter(triggersPerBoard > 0 ? double(sum.merged) / triggersPerBoard : 0.0);
    else if (boards == 1)
        state.counters["goal_ratio"] = benchmark::Counter(double(sum.merged) / sum.seconds / goal);
    window.reset();
}
BENCHMARK(BM_PipelineSmall)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"boards", "offered"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_IdleRun)->Arg(1)->Arg(4)->ArgName("boards")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GuiLatency(benchmark::State& state)
{
    const int boards = int(state.range(0));
    std::unique_ptr<Ostrel2> window = windowWithBoards(boards, kFullSpeedPeriodNs);
    if (!window) {
        state.SkipWithError("the simulated boards could not be connected");
        return;
    }
    chooseOutput(*window, NoFiles);
    // The plot draws what the run delivers on a shown window.
    GuiLatencyProbe::showSettled(*window);
    GuiLatencyProbe probe;
    for (auto _ : state) {
        window->startAcquisition();
        QElapsedTimer clock;
        clock.start();
        probe.start();
        runEventLoop(kLongRunMs);
        probe.stop();
        state.SetIterationTime(clock.nsecsElapsed() * 1e-9);
        window->stopAcquisition();
        waitForRunEnd(*window);
    }
    probe.reportTo(state);
    state.counters["goal_ratio"] = benchmark::Counter(kLatencyGoalMs / std::max(probe.maxMs(), 1e-3));
    state.counters["latency_p99_ms"] = benchmark::Counter(probe.percentileMs(0.99));
    state.counters["read_per_s"] =
        benchmark::Counter(double(totalsOf(*window, boards).events) / (kLongRunMs * 1e-3));
    window.reset();
}
BENCHMARK(BM_GuiLatency)->Arg(1)->Arg(4)->ArgName("boards")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScriptedRunLatency(benchmark::State& state)
{
    constexpr int kBoards = 2;
    std::unique_ptr<Ostrel2> window = windowWithBoards(kBoards, kFullSpeedPeriodNs);
    if (!window) {
        state.SkipWithError("the simulated boards could not be connected");
        return;
    }
    chooseOutput(*window, NoFiles);
    GuiLatencyProbe::showSettled(*window);
    const QString script = outputFolder->filePath(QStringLiteral("scripted-run.osets"));
    {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("SW_OPTION START_ACQ ALL\r\nSW_OPTION STOP_ACQ ALL ") + QByteArray::number(kLongRunMs)
                   + "\r\n");
    }
    GuiLatencyProbe probe;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        probe.start();
        window->openSettingsFile(script);
        probe.stop();
        state.SetIterationTime(clock.nsecsElapsed() * 1e-9);
        waitForRunEnd(*window);
    }
    probe.reportTo(state);
    state.counters["goal_ratio"] = benchmark::Counter(kLatencyGoalMs / std::max(probe.maxMs(), 1e-3));
    window.reset();
}
BENCHMARK(BM_ScriptedRunLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    testsupport::useTemporaryHome();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QTemporaryDir output;
    outputFolder = &output;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    nodraSimResetRegistry();
    return 0;
}
