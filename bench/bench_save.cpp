// Save of ten connected 64-channel boards, and the last configuration a run of one board keeps for
// it at its start, on simulated boards connected to the main window as the connection dialog
// connects them. Both take from the boards what they hold (Save from every connected board, the
// last configuration from its own board), read back whole through the device library, before the
// live configuration is copied to the file.
//
// Save: ten second-generation boards (G320), or five of them beside five first-generation boards
// (XX320), each of 64 channels; the boards hold the values their connection gave them, or (own
// values) a DC offset and a threshold of their own on every channel, written past the live
// configuration, which Save then records under each board's own groups. Timed per Save: what Save
// does before its box, the read-back and the copy to the chosen file. Goal: at most 0.5 s per Save.
// Last configuration: one G320 of 64 channels whose every library call first waits 100 µs, as a
// board on a network answers, with the values of its connection or values of its own as above.
// Timed per run start: what the start of a run of that one board adds, the read-back and the copy
// to the board's last configuration. Goal: at most 100 ms per run start. The stand-in waits by
// sleeping, and a sleep of 100 µs lasts longer on a busy or virtual machine: that too is counted.
//
// Save of slow boards: ten G320 of 64 channels whose every library call first waits 1 ms (a
// network link), read at once, against one such board alone. Timed per Save as above, with the
// window shown: first Saves of the one board connected (one_board_ms, the quickest of three after
// one not timed), then, once nine more are connected, Saves of all ten (ten_boards_ms, their mean;
// the iteration time), while a 10 ms timer on the GUI thread probes how late the window answers
// (GuiLatencyProbe: gui_stall_max_ms, the longest stall the window's own work or waits caused, the
// file written after the reads included). Goals: ten boards within 1.5 times one board, and no
// stall over 100 ms; goal_ratio is the smaller of 1.5 / (ten_boards_ms / one_board_ms) and
// 100 ms / gui_stall_max_ms.
//
// The copies are written through QSaveFile, whose commit syncs the file to the disk (fdatasync)
// before it takes the target's name, and the live configuration's own write before the copy syncs
// its file and its lock file too: the figures are the disk's, on the file system of the temporary
// folder (the home folder and the saved file are there). library_calls counts the calls into the
// device library per Save or run start; file_bytes is the size of the written file.
#include "GuiLatencyProbe.h"
#include "LibraryCallCount.h"
#include "MainWindowBenchmarks.h"

#include "config/LiveConfiguration.h"
#include "device/VEXADevice.h"
#include "device/VEXANodraException.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

constexpr double kSaveGoalSeconds = 0.5;
constexpr double kRunStartGoalSeconds = 0.1;
constexpr int kSavedBoards = 10;
constexpr double kSlowBoardsGoalFactor = 1.5;
constexpr double kStallGoalMs = 100.0;
constexpr int kOneBoardSaves = 3;
constexpr int kProbeTailMs = 30;
constexpr int kEthernet = 0;
constexpr int kFirstGenerationUsb = 100;

Ostrel2* mainWindow = nullptr;

// Defines a simulated board by its settings and connects it as the connection dialog does.
bool connectBoard(int typeCode, const QString& argument, const QString& settings, const QString& name)
{
    const QByteArray url = Ostrel2::deviceUrl(typeCode, argument).toLocal8Bit();
    const QByteArray definition = settings.toLocal8Bit();
    // The connection is not timed: a simulated board needs no time to settle after its reset.
    mainWindow->resetSettleMs = 0;
    return nodraSimDefineBoard(url.constData(), definition.constData()) == NODRA_OK
           && mainWindow->openDevice(typeCode, argument, name, true) != -1;
}

// Ten 64-channel boards B0 to B9: all G320, or (mixed) B5 to B9 XX320.
bool connectSavedBoards(bool mixed)
{
    for (int n = 0; n < kSavedBoards; ++n) {
        const QString name = QStringLiteral("B%1").arg(n);
        const QString serial = QString::number(43000 + n);
        const bool connected =
            mixed && n >= kSavedBoards / 2
                ? connectBoard(kFirstGenerationUsb, QStringLiteral("savehost/usb?link_num=%1").arg(n),
                               QStringLiteral("Family=XX320;Channels=64;Serial=") + serial, name)
                : connectBoard(kEthernet, QStringLiteral("save-board-%1").arg(n),
                               QStringLiteral("Family=G320;Channels=64;Serial=") + serial, name);
        if (!connected)
            return false;
    }
    return true;
}

// A DC offset and a threshold of its own on every channel of every board, written to the boards
// alone, as a board comes to hold values by a way the live configuration did not record.
bool giveBoardsValuesOfTheirOwn()
{
    try {
        for (VEXADevice* board : qAsConst(mainWindow->devices)) {
            for (int channel = 0; channel < board->channelCount; ++channel) {
                board->SetDCOffset(channel, 10.0 + channel);
                board->SetThreshold(channel, 200 + channel);
            }
        }
    } catch (const VEXANodraException&) {
        return false;
    }
    return true;
}

void disconnectAllBoards()
{
    while (!mainWindow->devices.isEmpty())
        mainWindow->disconnectDevice();
}

// Each case starts as the program does, on boards at power-on, so that no case finds what an
// earlier one left in the live configuration (the common groups of a first generation, say).
void startAfresh()
{
    testsupport::restartMainWindow();
    nodraSimResetRegistry();
}

// What Save runs before its box: the boards read back into the live configuration, which is then
// copied to the file. Returns what went wrong, a board that could not be read included.
QString saveWithoutBox(const QString& path)
{
    QString problem;
    QStringList notRead;
    mainWindow->liveConfig->copyTo(path, &problem,
                                   [&] { notRead = mainWindow->recordWhatBoardsHold(mainWindow->devices); });
    return problem + notRead.join(QLatin1Char('\n'));
}

void BM_SaveTenBoards(benchmark::State& state)
{
    const bool mixed = state.range(0) == 1;
    const bool ownValues = state.range(1) == 1;
    QTemporaryDir folder;
    startAfresh();
    if (!connectSavedBoards(mixed) || (ownValues && !giveBoardsValuesOfTheirOwn())) {
        state.SkipWithError("a board could not be connected or given its values");
        disconnectAllBoards();
        return;
    }
    const QString path = folder.filePath(QStringLiteral("ten_boards.oconf"));
    benchsupport::timeEachCountingCalls(state, kSaveGoalSeconds, [&] { return saveWithoutBox(path); });
    state.counters["file_bytes"] = benchmark::Counter(double(QFileInfo(path).size()));
    disconnectAllBoards();
}

void BM_LastConfigurationAtRunStart(benchmark::State& state)
{
    const bool ownValues = state.range(0) == 1;
    const QString serial = QStringLiteral("43100");
    startAfresh();
    if (!connectBoard(kEthernet, QStringLiteral("slow-board"),
                      QStringLiteral("Family=G320;Channels=64;CallDelayUs=100;Serial=") + serial, QStringLiteral("B0"))
        || (ownValues && !giveBoardsValuesOfTheirOwn())) {
        state.SkipWithError("the board could not be connected or given its values");
        disconnectAllBoards();
        return;
    }
    VEXADevice* board = mainWindow->devices.first();
    const QString path = Ostrel2::lastDeviceConfigPath(serial);
    QFile::remove(path);
    benchsupport::timeEachCountingCalls(state, kRunStartGoalSeconds, [&] {
        mainWindow->saveLastDeviceConfiguration(board);
        return QString();
    });
    if (QFileInfo::exists(path))
        state.counters["file_bytes"] = benchmark::Counter(double(QFileInfo(path).size()));
    else
        state.SkipWithError("no last configuration was written");
    // A board connected later under this serial number would be offered the file.
    QFile::remove(path);
    disconnectAllBoards();
}

// Ten boards B0 to B9 on slow links (the first one alone when count is 1), G320 of 64 channels.
bool connectSlowBoards(int from, int count)
{
    for (int n = from; n < from + count; ++n) {
        if (!connectBoard(kEthernet, QStringLiteral("slow-link-%1").arg(n),
                          QStringLiteral("Family=G320;Channels=64;CallDelayUs=1000;Serial=") + QString::number(43200 + n),
                          QStringLiteral("B%1").arg(n)))
            return false;
    }
    return true;
}

// Milliseconds of one Save; a problem is reported through problem.
double timedSave(const QString& path, QString& problem)
{
    QElapsedTimer clock;
    clock.start();
    problem = saveWithoutBox(path);
    return clock.nsecsElapsed() * 1e-6;
}

void waitForProbeTicks()
{
    QEventLoop loop;
    QTimer::singleShot(kProbeTailMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_SaveSlowBoardsAtOnce(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("slow_boards.oconf"));
    startAfresh();
    GuiLatencyProbe::showSettled(*mainWindow);
    QString problem;
    double oneBoardMs = std::numeric_limits<double>::infinity();
    if (connectSlowBoards(0, 1)) {
        // A first Save, not timed, makes what the program makes once (the built-in maps, the box).
        timedSave(path, problem);
        for (int i = 0; i < kOneBoardSaves && problem.isEmpty(); ++i)
            oneBoardMs = std::min(oneBoardMs, timedSave(path, problem));
    }
    if (mainWindow->devices.size() != 1 || !problem.isEmpty() || !connectSlowBoards(1, kSavedBoards - 1)) {
        state.SkipWithError(problem.isEmpty() ? "a board could not be connected" : qPrintable(problem));
        disconnectAllBoards();
        return;
    }
    GuiLatencyProbe probe;
    double tenBoardsMs = 0.0;
    for (auto _ : state) {
        probe.start();
        const double ms = timedSave(path, problem);
        // What Save does on the GUI thread after the reads (keeping what they gave, writing the
        // file) shows in the probe's next tick.
        waitForProbeTicks();
        probe.stop();
        state.SetIterationTime(ms * 1e-3);
        tenBoardsMs += ms;
        if (!problem.isEmpty()) {
            state.SkipWithError(qPrintable(problem));
            disconnectAllBoards();
            return;
        }
    }
    tenBoardsMs /= double(state.iterations());
    const double ratio = tenBoardsMs / oneBoardMs;
    state.counters["one_board_ms"] = benchmark::Counter(oneBoardMs);
    state.counters["ten_boards_ms"] = benchmark::Counter(tenBoardsMs);
    state.counters["ten_to_one"] = benchmark::Counter(ratio);
    probe.reportTo(state);
    state.counters["goal_ratio"] = benchmark::Counter(
        std::min(kSlowBoardsGoalFactor / ratio, kStallGoalMs / std::max(probe.stallMaxMs(), 1e-3)));
    mainWindow->hide();
    disconnectAllBoards();
}

BENCHMARK(BM_LastConfigurationAtRunStart)
    ->ArgName("own_values")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_SaveTenBoards)
    ->ArgNames({"mixed", "own_values"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_SaveSlowBoardsAtOnce)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runBenchmarksWithMainWindow(argc, argv, mainWindow);
}
