// Save of ten connected 64-channel boards, and the last configuration a run of one board keeps for
// it at its start, on simulated boards connected to the main window as the connection dialog
// connects them. Both take from every connected board what it holds, read back whole through the
// device library, before the live configuration is copied to the file.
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
// The copies are written through QSaveFile, whose commit syncs the file to the disk (fdatasync)
// before it takes the target's name, and the live configuration's own write before the copy syncs
// its file and its lock file too: the figures are the disk's, on the file system of the temporary
// folder (the home folder and the saved file are there). library_calls counts the calls into the
// device library per Save or run start; file_bytes is the size of the written file.
#include "LibraryCallCount.h"
#include "MainWindowBenchmarks.h"

#include "config/LiveConfiguration.h"
#include "device/VEXADevice.h"
#include "device/VEXANodraException.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr double kSaveGoalSeconds = 0.5;
constexpr double kRunStartGoalSeconds = 0.1;
constexpr int kSavedBoards = 10;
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
    mainWindow->liveConfig->copyTo(path, &problem, [&] { notRead = mainWindow->recordWhatBoardsHold(mainWindow->devices); });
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

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runBenchmarksWithMainWindow(argc, argv, mainWindow);
}
