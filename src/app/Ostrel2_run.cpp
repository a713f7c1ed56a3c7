// Ostrel2: run control. Starting a run over the boards in the order the start mode needs, stopping
// it, the end and the failures of the run's reader and builder threads, and software triggers.
// The run status in the status bar and the control panel is in Ostrel2_status.cpp.
//
// A start runs to its end before anything else can act on the run: the user's input waits while
// it runs, and a stop or a worker's report that arrives meanwhile is carried out once the start
// has completed or has been taken back. A start that fails part way stops or disarms what it had
// armed or started and joins the readers it had started. Stop is idempotent, and a burst of
// failure reports stops the run once and shows one box; a board's failure has one box in a run,
// whichever part of the program found it first.
#include "Ostrel2.h"

#include "GuiWaits.h"
#include "PlainText.h"
#include "logPanel.h"
#include "acquisition/GlobalEvent.h"
#include "acquisition/OutputFileName.h"
#include "acquisition/OutputSettings.h"
#include "acquisition/RawFileWriter.h"
#include "acquisition/RunFileNameCheck.h"
#include "acquisition/RunFileNames.h"
#include "acquisition/deviceReadoutThread.h"
#include "config/ConfigurationFormat.h"
#include "acquisition/eventBuildThread.h"
#include "device/VEXAKel1Device.h"
#include "display/plotPanel.h"
#include "display/statisticsPanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>

namespace {
const QString kAll = QStringLiteral("ALL");
constexpr int kStatusPeriodMs = 1000;
constexpr int kRawNoticeSteps = 50;
constexpr int kRawNoticeProgressStep = 5;

bool rawSaveMode(const Ostrel2& window)
{
    return window.saveDataEnabled == 1 && window.fastRawSave;
}

// ---- Start and stop sequences -------------------------------------------------------------------

enum class StartSequence {
    StartEveryBoard,               // asynchronous boards
    ArmFollowersStartMaster,       // chains whose followers start from the master's run signal
    ArmEveryBoardTriggerMaster,    // the master's first trigger starts the chain
    ArmFollowersStartTriggerMaster, // chains whose followers start from the master's trigger
    ArmEveryBoard,                 // hardware starts: the boards wait for their start signal
};

StartSequence startSequenceOf(const QString& mode)
{
    static const QStringList runSignalChains{QStringLiteral("SW_CHAIN_SYNC-CLKIN"), QStringLiteral("SW_SYNC-CLKIN"),
                                             QStringLiteral("SW_CHAIN_SIN-GPIO"), QStringLiteral("SW_CHAIN_SIN-TRGOUT")};
    static const QStringList triggerChains{QStringLiteral("SW_CHAIN_TRGIN-TRGOUT"), QStringLiteral("HW_CHAIN_TRGIN-TRGOUT"),
                                           QStringLiteral("SW_CHAIN_ONE2ALL_EXTOR"),
                                           QStringLiteral("HW_CHAIN_ONE2ALL_EXTOR")};
    if (mode == QLatin1String("SW_ASYNC"))
        return StartSequence::StartEveryBoard;
    if (runSignalChains.contains(mode))
        return StartSequence::ArmFollowersStartMaster;
    if (mode == QLatin1String("SW_CHAIN_1ST_TRIGGER"))
        return StartSequence::ArmEveryBoardTriggerMaster;
    if (triggerChains.contains(mode))
        return StartSequence::ArmFollowersStartTriggerMaster;
    return StartSequence::ArmEveryBoard;
}

enum class StopSequence { StopEveryBoard, DisarmFollowersStopMasters, DisarmEveryBoard };

StopSequence stopSequenceOf(const QString& mode)
{
    static const QStringList masterStopped{QStringLiteral("SW_CHAIN_SYNC-CLKIN"), QStringLiteral("SW_CHAIN_SIN-GPIO"),
                                           QStringLiteral("SW_CHAIN_SIN-TRGOUT"), QStringLiteral("SW_CHAIN_TRGIN-TRGOUT")};
    if (mode == QLatin1String("SW_ASYNC"))
        return StopSequence::StopEveryBoard;
    if (masterStopped.contains(mode))
        return StopSequence::DisarmFollowersStopMasters;
    return StopSequence::DisarmEveryBoard;
}

// What a start has commanded, so that a start that fails part way can be taken back. A board is
// noted before its command goes out: a command that fails half way is taken back as well.
struct StartRecord
{
    QList<VEXADevice*> armed;
    QList<VEXADevice*> started;
    QList<VEXAKel1Device*> inhibited;  // external trigger input inhibited

    bool commanded(VEXADevice* board) const { return armed.contains(board) || started.contains(board); }
};

void logCommand(Ostrel2& window, const VEXADevice* board, const QString& word)
{
    window.logPane->addLog(QStringLiteral("CMD"), word, QString(), board->name, 0);
}

void armBoard(Ostrel2& window, VEXADevice* board, StartRecord& record)
{
    record.armed << board;
    board->ArmAcquisition();
    logCommand(window, board, QStringLiteral("ArmAcquisition"));
}

void startBoard(Ostrel2& window, VEXADevice* board, StartRecord& record)
{
    record.started << board;
    board->StartAcquisition();
    logCommand(window, board, QStringLiteral("SwStartAcquisition"));
}

// Only first-generation boards have the external-trigger inhibit.
void inhibitExternalTrigger(VEXADevice* board, StartRecord& record)
{
    if (auto* first = dynamic_cast<VEXAKel1Device*>(board)) {
        record.inhibited << first;
        first->SetExtTrgInhibit(QStringLiteral("TRUE"));
    }
}

void releaseExternalTrigger(VEXADevice* board, StartRecord& record)
{
    if (auto* first = dynamic_cast<VEXAKel1Device*>(board)) {
        first->SetExtTrgInhibit(QStringLiteral("FALSE"));
        record.inhibited.removeAll(first);
    }
}

// The first board in list order with chain index 0, or null.
VEXADevice* chainMaster(const QList<VEXADevice*>& boards)
{
    const auto found = std::find_if(boards.begin(), boards.end(), [](const VEXADevice* b) { return b->chainIndex == 0; });
    return found == boards.end() ? nullptr : *found;
}

void armFollowers(Ostrel2& window, StartRecord& record)
{
    for (VEXADevice* board : qAsConst(window.devices)) {
        if (board->chainIndex != 0)
            armBoard(window, board, record);
    }
}

// Starts every board as the global start mode needs; the first library failure ends it (throws).
void startEveryBoard(Ostrel2& window, StartRecord& record)
{
    const QList<VEXADevice*>& boards = window.devices;
    VEXADevice* master = chainMaster(boards);
    switch (startSequenceOf(window.globalStartMode)) {
    case StartSequence::StartEveryBoard:
        for (VEXADevice* board : boards)
            startBoard(window, board, record);
        break;
    case StartSequence::ArmFollowersStartMaster:
        armFollowers(window, record);
        if (master)
            startBoard(window, master, record);
        break;
    case StartSequence::ArmEveryBoardTriggerMaster:
        for (VEXADevice* board : boards)
            armBoard(window, board, record);
        if (master) {
            master->SendSWTrigger();
            logCommand(window, master, QStringLiteral("SendSWTrigger"));
        }
        break;
    case StartSequence::ArmFollowersStartTriggerMaster: {
        armFollowers(window, record);
        const bool inhibit = window.globalStartMode.contains(QLatin1String("TRGIN-TRGOUT"));
        if (inhibit) {
            for (VEXADevice* board : boards) {
                if (board->chainIndex == 0)
                    inhibitExternalTrigger(board, record);
            }
        }
        if (master) {
            record.started << master;
            master->StartAcquisition();
            master->SendSWTrigger();
            if (inhibit)
                releaseExternalTrigger(master, record);
            logCommand(window, master, QStringLiteral("SwStartAcquisition"));
        }
        break;
    }
    case StartSequence::ArmEveryBoard:
        for (VEXADevice* board : boards)
            armBoard(window, board, record);
        break;
    }
}

// Stops (or else disarms) one board and leaves the events in its memory to its reader, which
// drains them. A library failure is logged and the board counts as stopped (it is no longer
// armed); the caller goes on with the next board, so that one board that cannot be reached leaves
// no other board acquiring. True when the command went through.
bool stopBoard(Ostrel2& window, VEXADevice* board, bool stop)
{
    try {
        if (stop) {
            board->StopKeepingData();
            logCommand(window, board, QStringLiteral("SwStopAcquisition"));
        } else {
            board->DisarmKeepingData();
            logCommand(window, board, QStringLiteral("DisArmAcquisition"));
        }
        return true;
    } catch (const VEXANodraException& error) {
        window.logMessage(error.fullText, false);
        board->armed = 0;
        return false;
    }
}

// The boards are about to be told to stop: the end of data their readers meet from now on ends
// the readout, also on a board whose chain ends its acquisition before its own stop command.
void announceStop(const QList<deviceReadoutThread*>& readers)
{
    for (deviceReadoutThread* reader : readers)
        reader->expectEndOfData();
}

// The boards whose stop command went through.
QList<VEXADevice*> stopEveryBoard(Ostrel2& window)
{
    QList<VEXADevice*> stopped;
    const StopSequence sequence = stopSequenceOf(window.globalStartMode);
    for (VEXADevice* board : qAsConst(window.devices)) {
        const bool stop = sequence == StopSequence::StopEveryBoard
                          || (sequence == StopSequence::DisarmFollowersStopMasters && board->chainIndex == 0);
        if (stopBoard(window, board, stop))
            stopped << board;
    }
    return stopped;
}

// Once their readers have drained them, the stopped boards' memories are cleared, as a stop
// without a reader clears them at once.
void clearDrainedBoards(Ostrel2& window, const QList<VEXADevice*>& boards)
{
    for (VEXADevice* board : boards) {
        if (!window.devices.contains(board))
            continue;
        try {
            board->ClearData();
            board->ClearData();
        } catch (const VEXANodraException& error) {
            window.logMessage(error.fullText, false);
        }
    }
}

// Takes back what a failed start commanded: inhibits are lifted, started boards stopped and armed
// boards disarmed. Returns the boards whose stop went through, to be cleared once no reader runs.
QList<VEXADevice*> takeBackBoardCommands(Ostrel2& window, const StartRecord& record)
{
    for (VEXAKel1Device* board : record.inhibited) {
        try {
            board->SetExtTrgInhibit(QStringLiteral("FALSE"));
        } catch (const VEXANodraException& error) {
            window.logMessage(error.fullText, false);
        }
    }
    QList<VEXADevice*> stopped;
    for (VEXADevice* board : record.started) {
        if (stopBoard(window, board, true))
            stopped << board;
    }
    for (VEXADevice* board : record.armed) {
        if (stopBoard(window, board, false) && !stopped.contains(board))
            stopped << board;
    }
    return stopped;
}

// ---- Other steps of the start -------------------------------------------------------------------

// Why files cannot be written into folder, or an empty text when they can.
QString folderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.exists())
        return QStringLiteral("the folder does not exist");
    if (!info.isDir())
        return QStringLiteral("it is not a folder");
    QTemporaryFile probe(folder + QStringLiteral("/.Ostrel2-write-test-XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    return QString();
}

// The channels whose files the board's reader makes when each channel has a file of its own, as
// the reader reads them; all of them when the board cannot tell (its reader then fails anyway).
quint64 fileChannelsOf(VEXADevice* board)
{
    if (board->offline)
        return board->RunChannels();
    try {
        return board->EnabledChannelMask();
    } catch (const VEXANodraException&) {
        return ~quint64(0);
    }
}

// The commands that must not act on the boards or the configuration while a run is in progress
// (with the "&Configuration" and "&Settings" menus and the reset button).
QList<QAction*> runLockedActions(const Ostrel2& window)
{
    return {window.loadConfigAction,      window.loadConfigMenuAction,   window.saveConfigAction,
            window.saveConfigMenuAction,  window.saveConfigAsMenuAction, window.loadSettingsAction,
            window.recordSettingsAction};
}

void showRawHeaderNotice(Ostrel2& window, int durationMs)
{
    QMessageBox notice(&window);
    notice.setStandardButtons(QMessageBox::NoButton);
    notice.setWindowModality(Qt::NonModal);
    notice.setText(QStringLiteral("<html><B>Creating raw data file header<br>           ... please wait ...</html>"));
    notice.show();
    QProgressBar* progress = window.statusProgress;
    for (int step = 0; step < kRawNoticeSteps; ++step) {
        waitWithoutUserInput(durationMs / kRawNoticeSteps);
        const int value = progress->value() >= progress->maximum() - 1 ? 0 : progress->value() + kRawNoticeProgressStep;
        progress->setValue(value);
    }
    notice.close();
    progress->setValue(0);
}

// Whether the board was started by the level on its S-IN input: its run then ends with the level.
bool startedByLevel(Ostrel2& window, VEXADevice* board)
{
    try {
        return board->GetStartSource().contains(QLatin1String("SIN"), Qt::CaseInsensitive);
    } catch (const VEXANodraException& error) {
        window.logMessage(error.fullText, false);
        return false;
    }
}
} // namespace

// ---- Start --------------------------------------------------------------------------------------

void Ostrel2::startAcquisition()
{
    if (const std::optional<StartRefusal> refusal = startRun())
        sayStartRefused(*refusal);
}

std::optional<Ostrel2::StartRefusal> Ostrel2::startRun()
{
    if (runStarting)
        return StartRefusal{QStringLiteral("A run is being started"), QString()};
    // Reports of a run that has ended are dealt with before anything of the new run exists.
    deliverPendingRunReports();
    if (runInProgress())
        return StartRefusal{QStringLiteral("A run is in progress: it must be stopped before a new one starts"),
                            QString()};
    const QString target = controlPane->currentDevice();
    const QList<VEXADevice*> boards = runTargets(target);
    if (boards.isEmpty())
        return StartRefusal{QStringLiteral("No board to start: the control panel shows none"), QString()};
    if (std::optional<StartRefusal> refusal = runBoardsCounted(boards))
        return refusal;
    retireEndedBuilder();
    if (std::optional<StartRefusal> refusal = prepareRunFileNames())
        return refusal;

    warnOfEmptySelfTriggerMasks(boards);
    runStarting = true;
    // A health check must not take a board away in the middle of the sequence.
    const bool checking = connectionTimer->isActive();
    connectionTimer->stop();
    const std::optional<StartRefusal> refusal = runStartSequence(boards, target);
    if (checking && !connectionTimer->isActive())
        connectionTimer->start();
    runStarting = false;
    carryOutRequestsAfterStart();
    return refusal;
}

QList<VEXADevice*> Ostrel2::runTargets(const QString& target) const
{
    if (target == kAll)
        return devices;
    return activeDevice ? QList<VEXADevice*>{activeDevice} : QList<VEXADevice*>{};
}

// The run's statistics and its merged event hold the first GlobalEvent::kMaxBoards boards of the
// list, each at its place there: a board beyond them would write its files uncounted and be left
// out of every merged event. Such a run is refused before anything of it exists.
std::optional<Ostrel2::StartRefusal> Ostrel2::runBoardsCounted(const QList<VEXADevice*>& boards)
{
    const int limit = GlobalEvent::kMaxBoards;
    const auto beyond = std::find_if(boards.cbegin(), boards.cend(),
                                     [&](VEXADevice* board) { return devices.indexOf(board) >= limit; });
    if (beyond == boards.cend())
        return std::nullopt;
    const QString fewer
        = offlineMode ? QStringLiteral("load fewer raw files") : QStringLiteral("disconnect some boards");
    const QString held = QStringLiteral("A run can hold at most %1 boards, the first %1 of the list: ").arg(limit);
    // One substitution for all: a board name may hold "%1" itself.
    const QString why = boards.size() > limit
        ? QStringLiteral("this one would hold %1. Select a single board in the control panel or %2.")
              .arg(QString::number(boards.size()), fewer)
        : QStringLiteral("board \"%1\" is board %2 of %3. Select one of the first %4 or %5.")
              .arg(ConfigurationFormat::shownBoardName((*beyond)->name), QString::number(devices.indexOf(*beyond) + 1),
                   QString::number(devices.size()), QString::number(limit), fewer);
    return StartRefusal{held + why, QStringLiteral("Start")};
}

QString Ostrel2::StartRefusal::sentence() const
{
    return reason + (reason.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."))
           + QStringLiteral(" The run was not started.");
}

void Ostrel2::sayStartRefused(const StartRefusal& refusal)
{
    if (refusal.boxTitle.isEmpty()) {
        logMessage(refusal.reason, false);
        return;
    }
    logMessage(refusal.sentence(), false);
    PlainText::box(QMessageBox::Critical, this, refusal.boxTitle, refusal.sentence());
}

// A board set to trigger by itself with no channel in its self-trigger mask never triggers: the
// run starts all the same, but the log names the board. A first-generation board reads its source
// back from the mask, so only the source it was given tells that it should trigger by itself.
void Ostrel2::warnOfEmptySelfTriggerMasks(const QList<VEXADevice*>& boards)
{
    for (VEXADevice* board : boards) {
        try {
            const QString source = board->deviceKind == ConfigurationFormat::kFirstGeneration
                                       ? board->triggerSourceText
                                       : board->GetAcqTriggerSource();
            if (!source.contains(QLatin1String("ITL"), Qt::CaseInsensitive)
                || board->GetSelfTriggerMask().toULongLong() != 0)
                continue;
            logMessage(QStringLiteral("Warning: ") + board->name
                           + QStringLiteral(" has the trigger source \"Self\" but no channel in its self-trigger "
                                            "mask: it will not trigger until the mask names the channels that "
                                            "should trigger."),
                       false);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
}

// Makes the record of the file names of the run (or replay) about to start, for its boards in list
// order. With Save Data on, the start goes on only when the output folder can be written, every
// name the run's data files can get fits a file name and the file system takes each of the run's
// first files: the check reserves them in the record, under the names its writers then make, and
// tries each in its folder as its writer makes it. Otherwise the start is refused before any
// reader or writer exists and before any board is touched, and nothing is left in the folder.
std::optional<Ostrel2::StartRefusal> Ostrel2::prepareRunFileNames()
{
    const QList<VEXADevice*> targets = runTargets(controlPane->currentDevice());
    QStringList names;
    for (const VEXADevice* board : targets)
        names << board->name;
    auto record = std::make_shared<RunFileNames>(names, OutputFileName::currentTimePart());
    if (saveDataEnabled != 1) {
        runFileNames = record;
        return std::nullopt;
    }
    const OutputSettings settings = OutputSettings::fromMainWindow(*this);
    QString text;
    const QString problem = folderProblem(settings.folder);
    // A replay writes no raw files; the run that starts takes the next run number.
    const bool raw = rawSaveMode(*this) && !offlineMode;
    if (!problem.isEmpty()) {
        text = QStringLiteral("The output folder \"") + settings.folder + QStringLiteral("\" cannot be written (")
               + problem + QStringLiteral(").");
    } else {
        const bool channelFiles = !raw && !settings.merged() && !settings.singleFile();
        QList<RunFileNameCheck::Board> boards;
        for (VEXADevice* board : targets)
            boards << RunFileNameCheck::Board{board->name, board->channelCount,
                                              channelFiles ? fileChannelsOf(board) : ~quint64(0)};
        const qint64 splitBytes = rawSplitBytes > 0 ? rawSplitBytes : RawFileWriter::kDefaultSplitBytes;
        const int continuations = raw ? RunFileNameCheck::continuationsFolderHolds(settings.folder, splitBytes) : 0;
        text = RunFileNameCheck::problem(settings, raw, boards, runNumber + 1, continuations, *record);
    }
    if (!text.isEmpty())
        return StartRefusal{text, QStringLiteral("Save Data")};
    runFileNames = record;
    // Merged output names no file after a board.
    if (raw || !settings.merged())
        logChangedBoardParts(names, record->boardParts());
    return std::nullopt;
}

// One line for each board whose files are not named with its cleaned name, and why.
void Ostrel2::logChangedBoardParts(const QStringList& names, const BoardFileParts& parts)
{
    const auto quoted = [](const QString& text) {
        return QLatin1Char('"') + ConfigurationFormat::shownBoardName(text) + QLatin1Char('"');
    };
    for (int i = 0; i < parts.count(); ++i) {
        const int other = parts.sameNameAs(i);
        if (other < 0)
            continue;
        const bool sameCase = OutputFileName::cleanBoardName(names[i]) == OutputFileName::cleanBoardName(names[other]);
        const QString why = sameCase ? QStringLiteral("gives the same name.")
                                     : QStringLiteral("gives the same name but for letter case, which some file "
                                                      "systems do not tell apart.");
        logMessage(QStringLiteral("The files of board ") + quoted(names[i]) + QStringLiteral(" are named with ")
                       + quoted(parts.part(i)) + QStringLiteral(": board ") + quoted(names[other])
                       + QLatin1Char(' ') + why,
                   true);
    }
}

std::optional<Ostrel2::StartRefusal> Ostrel2::runStartSequence(const QList<VEXADevice*>& boards,
                                                                const QString& target)
{
    WaitCursor waitCursor;
    const bool raw = rawSaveMode(*this);
    const QString format = raw ? QStringLiteral("RAW") : QStringLiteral("WAVEFORMS");
    if (devices.size() == 1)
        saveLastDeviceConfiguration(devices.first());
    autoTriggerDeviceCount = static_cast<int>(
        std::count_if(devices.cbegin(), devices.cend(), [](const VEXADevice* b) { return b->triggerMode == 0; }));
    controlPane->syncRunButtons(1);
    plotPane->averageCount = 0;
    lockRunCommands(true);
    recordSwOption(QStringLiteral("START_ACQ"), target);
    // Every run is timed: recording may begin while it is in progress, and STOP_ACQ gives its duration.
    runTimer.start();
    ++runNumber;
    // A failure found from now on is one of this run.
    failureBoxClaims.clear();
    if (!raw)
        createRunBuilder(boards);

    for (const VEXADevice* board : boards)
        failedBoards.removeAll(board);
    StartRecord record;
    QList<deviceReadoutThread*> readers;
    try {
        for (int i = 0; i < boards.size(); ++i)
            readers << createReader(boards[i], format, runFileNames->boardParts().part(i));
        const QString failure = openRunFiles(readers);
        if (!failure.isEmpty()) {
            abandonStart();
            --runNumber;
            return StartRefusal{failure, QStringLiteral("Save Data")};
        }
        for (int i = 0; raw && i < boards.size(); ++i) {
            // The raw reader runs before the board starts, so that no block is missed.
            boards[i]->ClearData();
            boards[i]->armed = 1;
            startReader(readers[i]);
        }
        waitWithoutUserInput(startSettleMs);
        if (raw)
            showRawHeaderNotice(*this, rawHeaderNoticeMs);
        if (target == kAll) {
            startEveryBoard(*this, record);
        } else {
            startBoard(*this, boards.first(), record);
        }
    } catch (const VEXANodraException& error) {
        announceStop(readers);
        const QList<VEXADevice*> stopped = takeBackBoardCommands(*this, record);
        abandonStart();
        clearDrainedBoards(*this, stopped);
        // A raw-save board was marked armed for its reader without a command to the board.
        for (VEXADevice* board : boards) {
            if (raw && !record.commanded(board))
                board->armed = 0;
        }
        return StartRefusal{error.fullText, QString()};
    }

    if (!raw) {
        for (deviceReadoutThread* reader : qAsConst(readers))
            startReader(reader);
    }
    if (buildThread) {
        buildThread->startRun();
        buildThread->start(QThread::InheritPriority);
    }
    if (!statusTimer->isActive())
        statusTimer->start(kStatusPeriodMs);
    waitWithoutUserInput(statusSettleMs);
    updateStatusLabel();
    return std::nullopt;
}

// Opens the first files of every writer of the run, the builder's merged file first and then the
// boards' in list order, before any of them runs and before any board starts. When one cannot be
// made, the files made for the others are removed too, and an earlier raw file that one of them
// replaced is back at its name: a run that fails at its opening leaves the folder as it found it.
// Returns the failure, or an empty text. With Save Data off the merged file is made all the same
// and left empty: one that cannot be made is only logged, and the run goes on without it.
QString Ostrel2::openRunFiles(const QList<deviceReadoutThread*>& readers)
{
    QString failure;
    if (buildThread && !buildThread->openMergedFile()) {
        if (saveDataEnabled == 1)
            failure = buildThread->mergedFileFailure();
        else
            logMessage(buildThread->mergedFileFailure()
                           + QStringLiteral(". Save Data is off, so nothing would be written to it: the run goes on "
                                            "without it."),
                       false);
    }
    for (int i = 0; failure.isEmpty() && i < readers.size(); ++i) {
        if (!readers[i]->openOutputFiles())
            failure = readers[i]->outputFailure();
    }
    if (failure.isEmpty())
        return QString();
    // The last made first: a channel folder an earlier board made then holds no file of a later one.
    for (auto reader = readers.crbegin(); reader != readers.crend(); ++reader)
        (*reader)->removeOutputFiles();
    if (buildThread)
        buildThread->removeMergedFile();
    return failure;
}

void Ostrel2::lockRunCommands(bool locked)
{
    if (runCommandsLocked == locked)
        return;
    runCommandsLocked = locked;
    for (QAction* action : runLockedActions(*this))
        action->setEnabled(!locked);
    configurationMenu->setEnabled(!locked);
    settingsMenu->setEnabled(!locked);
    resetButton->setEnabled(!locked);
    keepReplayCommandsLocked();
}

void Ostrel2::createRunBuilder(const QList<VEXADevice*>& boards)
{
    buildThread = new eventBuildThread(this, devices, boards);
    connect(buildThread, &eventBuildThread::plotData, plotPane, &plotPanel::plotData, Qt::QueuedConnection);
    connect(buildThread, &QThread::finished, this, &Ostrel2::BuildThreadFinished, Qt::QueuedConnection);
    connect(buildThread, &eventBuildThread::GenericError, this, &Ostrel2::ReadoutError1, Qt::QueuedConnection);
    // Said at once when run control opens the first files, in turn when the builder's thread does.
    connect(buildThread, &eventBuildThread::FileWarning, this, [this](const QString& text) { logMessage(text, false); });
    const QVector<QString> traceBoards = plotPane->traceDevices();
    const QVector<int> traceChannels = plotPane->traceChannels();
    for (int t = 0; t < qMin(traceBoards.size(), traceChannels.size()); ++t)
        buildThread->setTraceSource(t, traceBoards[t], traceChannels[t]);
    buildThread->xUnit = xUnit;
    buildThread->yUnit = yUnit.load();
    buildThread->axesResetRequested = true;
}

deviceReadoutThread* Ostrel2::createReader(VEXADevice* board, const QString& format, const QString& fileBoardPart)
{
    try {
        board->SetDataFormat(format);
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    auto* reader = new deviceReadoutThread(this, board, runNumber, fileBoardPart);
    if (rawSplitBytes > 0)
        reader->setRawSplitLimit(rawSplitBytes);
    connect(reader, &deviceReadoutThread::StopReadout, this, &Ostrel2::ReaderThreadFinished, Qt::QueuedConnection);
    connect(reader, &deviceReadoutThread::ReadoutError, this, &Ostrel2::ReadoutError, Qt::QueuedConnection);
    connect(reader, &deviceReadoutThread::GenericError, this, &Ostrel2::ReadoutError1, Qt::QueuedConnection);
    const int i = devices.indexOf(board);
    if (i >= 0 && i < readoutThreads.size())
        readoutThreads[i] = reader;
    runReaders << reader;
    return reader;
}

void Ostrel2::startReader(deviceReadoutThread* reader)
{
    reader->armReadout();
    reader->start(QThread::InheritPriority);
    ++replayThreadsStarted;
}

// A start that failed: the controls are back in their stopped state, no reader runs, no builder
// exists.
void Ostrel2::abandonStart()
{
    controlPane->syncRunButtons(0);
    lockRunCommands(false);
    joinReaders(liveRunReaders());
    if (buildThread) {
        buildThread->stopRun();
        buildThread->wait();
        delete buildThread;
        buildThread = nullptr;
    }
}

// The builder of an earlier run ends by itself once its readers have ended, which they have when
// no run is in progress; its end is dealt with before a new builder is made.
void Ostrel2::retireEndedBuilder()
{
    if (!buildThread)
        return;
    buildThread->stopRun();
    buildThread->wait();
    deliverPendingRunReports();
    if (buildThread) {
        delete buildThread;
        buildThread = nullptr;
    }
}

// ---- Requests that arrive during a start ------------------------------------------------------

void Ostrel2::carryOutRequestsAfterStart()
{
    const bool stop = stopAfterStart;
    const std::optional<RunProblem> problem = problemAfterStart;
    stopAfterStart = false;
    problemAfterStart.reset();
    if (problem)
        reportRunProblem(*problem);
    else if (stop)
        stopAcquisition();
}

void Ostrel2::deliverPendingRunReports()
{
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Stops the run and shows the box. During a start both wait until the start has ended. Every report
// is logged by its caller: one that follows one already shown for the run, or a board's failure
// that already had its box in this run, stays in the log.
void Ostrel2::reportRunProblem(const RunProblem& problem)
{
    if (runStarting) {
        if (!problemAfterStart)
            problemAfterStart = problem;
        stopAfterStart = true;
        return;
    }
    if (runProblemShown)
        return;
    runProblemShown = true;
    // Decided before the stop's waits: what is found of the same failure meanwhile (the health check
    // passes while the readers are joined) stays in the log.
    const bool boxDue = failureBoxDue(problem.board, problem.text);
    stopAcquisition();
    if (boxDue)
        showFailureBox(problem.critical, problem.title, problem.text, problem.board);
    // Reports still on their way come from the same failure: the run they belong to has stopped.
    deliverPendingRunReports();
    runProblemShown = false;
}

// ---- Stop ---------------------------------------------------------------------------------------

void Ostrel2::stopAcquisition()
{
    const QString target = controlPane->currentDevice();
    stopRun(target, target == kAll ? nullptr : activeDevice);
}

void Ostrel2::stopRun(const QString& target, VEXADevice* board)
{
    if (runStarting) {
        stopAfterStart = true;
        return;
    }
    // The readers are joined through the event loop: a stop asked for meanwhile is this one.
    if (runStopping)
        return;
    const QScopedValueRollback<bool> stopping(runStopping, true);
    // A replay commands no board: every stop of it (a failure, a disconnection) is the replay stop.
    if (offlineMode) {
        stopOfflineAcq();
        return;
    }
    controlPane->syncRunButtons(0);
    lockRunCommands(false);
    if (!runInProgress() && !anyBoardArmed()) {
        controlPane->enableStart();
        return;
    }
    WaitCursor waitCursor;
    recordSwOption(QStringLiteral("STOP_ACQ"),
                   target + QLatin1Char(' ') + QString::number(runTimer.isValid() ? runTimer.elapsed() : 0));
    if (target == kAll) {
        announceStop(liveRunReaders());
        const QList<VEXADevice*> stopped = stopEveryBoard(*this);
        joinReaders(liveRunReaders());
        clearDrainedBoards(*this, stopped);
    } else if (board) {
        // Readers of boards taken out of the list during the run go with the active board's.
        QList<deviceReadoutThread*> readers = orphanedReaders();
        if (deviceReadoutThread* reader = readoutThreads.value(devices.indexOf(board)))
            readers << reader;
        announceStop(readers);
        const bool stopped = stopBoard(*this, board, true);
        joinReaders(readers);
        if (stopped)
            clearDrainedBoards(*this, {board});
    }
    updateStatusLabel();
    if (!anyBoardArmed())
        controlPane->enableStart();
    releaseRetiredDevices();
}

bool Ostrel2::runInProgress()
{
    return !liveRunReaders().isEmpty();
}

bool Ostrel2::anyBoardArmed() const
{
    return std::any_of(devices.cbegin(), devices.cend(), [](const VEXADevice* b) { return b->armed != 0; });
}

bool Ostrel2::boardInRun(const VEXADevice* board) const
{
    return board->armed != 0 || readoutThreads.value(devices.indexOf(const_cast<VEXADevice*>(board))) != nullptr;
}

// The readers of the board list (those of a replay too) and those whose board has left the list.
QList<deviceReadoutThread*> Ostrel2::liveRunReaders()
{
    runReaders.removeAll(QPointer<deviceReadoutThread>());
    QList<deviceReadoutThread*> readers;
    for (deviceReadoutThread* reader : qAsConst(readoutThreads)) {
        if (reader)
            readers << reader;
    }
    for (const QPointer<deviceReadoutThread>& reader : qAsConst(runReaders)) {
        if (!readers.contains(reader.data()))
            readers << reader.data();
    }
    return readers;
}

// Readers of the run whose board has left the board list.
QList<deviceReadoutThread*> Ostrel2::orphanedReaders()
{
    QList<deviceReadoutThread*> readers = liveRunReaders();
    readers.erase(std::remove_if(readers.begin(), readers.end(),
                                 [this](deviceReadoutThread* r) { return readoutThreads.contains(r); }),
                  readers.end());
    return readers;
}

// Asks every reader to stop, then waits for each without time limit. A reader drains its board
// before its loop ends, which may take long: the wait goes through the event loop, so that the
// window repaints and timers fire while the user's input waits. Each reader is forgotten as its
// loop's end is reported, which comes before its thread's end (a reader that ran deletes itself
// after that); one that never ran is deleted here.
void Ostrel2::joinReaders(const QList<deviceReadoutThread*>& readers)
{
    for (deviceReadoutThread* reader : readers)
        reader->stopRun();
    QEventLoop wait;
    QList<deviceReadoutThread*> running;
    const auto collect = [&](deviceReadoutThread* reader) {
        if (!running.removeOne(reader))
            return;
        readersBeingJoined.removeOne(reader);
        reader->wait();
        forgetReader(reader);
        if (running.isEmpty())
            wait.quit();
    };
    for (deviceReadoutThread* reader : readers) {
        if (!reader->isRunning() && !reader->isFinished()) {
            forgetReader(reader);
            delete reader;
            continue;
        }
        running << reader;
        readersBeingJoined << reader;
        connect(reader, &deviceReadoutThread::StopReadout, &wait, [collect, reader] { collect(reader); },
                Qt::QueuedConnection);
    }
    // Loops that ended before the connection was made report to nobody here.
    for (deviceReadoutThread* reader : QList<deviceReadoutThread*>(running)) {
        if (reader->readoutEnded() || reader->isFinished())
            collect(reader);
    }
    if (!running.isEmpty())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void Ostrel2::forgetReader(deviceReadoutThread* reader)
{
    for (deviceReadoutThread*& entry : readoutThreads) {
        if (entry == reader)
            entry = nullptr;
    }
    runReaders.removeAll(QPointer<deviceReadoutThread>(reader));
}

// Boards taken out of the list during the run are freed once no thread of the run is left.
void Ostrel2::releaseRetiredDevices()
{
    if (!buildThread && !runInProgress())
        retiredDevices.clear();
}

void Ostrel2::shutDownRun()
{
    QList<VEXADevice*> stopped;
    // The window goes: the readers are deleted here, not by a main loop that may not run again.
    const QList<deviceReadoutThread*> readers = liveRunReaders();
    announceStop(readers);
    // A replay commands no board: stopping its readers, as its own stop does, is all it takes.
    if (runInProgress() && !offlineMode)
        stopped = stopEveryBoard(*this);
    for (deviceReadoutThread* reader : readers)
        reader->stopRun();
    for (deviceReadoutThread* reader : readers) {
        reader->wait();
        forgetReader(reader);
        delete reader;
    }
    if (buildThread) {
        buildThread->stopRun();
        buildThread->wait();
        delete buildThread;
        buildThread = nullptr;
    }
    clearDrainedBoards(*this, stopped);
    statusTimer->stop();
    retiredDevices.clear();
}

// ---- Ends and failures of the run's threads ----------------------------------------------------

void Ostrel2::BuildThreadFinished()
{
    if (!buildThread)
        return;
    buildThread->wait();
    delete buildThread;
    buildThread = nullptr;
    statusTimer->stop();
    updateStatistics();
    if (statsVisible)
        statisticsPane->showFinalStats();
    if (offlineMode && controlPane->currentDevice() == kAll) {
        controlPane->syncRunButtons(0);
        joinReaders(liveRunReaders());
    }
    if (!anyBoardArmed())
        controlPane->enableStart();
    releaseRetiredDevices();
}

void Ostrel2::ReaderThreadFinished(QString dev)
{
    const bool failed = std::any_of(devices.cbegin(), devices.cend(),
                                    [&](const VEXADevice* b) { return b->name == dev && boardFailed(b); });
    logMessage(QStringLiteral("Readout stopped for ") + dev, !failed);
    if (offlineMode && controlPane->currentDevice() == dev)
        controlPane->syncRunButtons(0);
    bool unexpected = false;
    for (int i = 0; i < devices.size() && i < readoutThreads.size(); ++i) {
        deviceReadoutThread* reader = readoutThreads[i];
        // Only a reader whose loop has ended is the one that reported.
        if (devices[i]->name != dev || !reader || !reader->readoutEnded() || readersBeingJoined.contains(reader))
            continue;
        reader->wait();
        forgetReader(reader);
        if (devices[i]->armed != 0 && !startedByLevel(*this, devices[i]))
            unexpected = true;
    }
    for (deviceReadoutThread* reader : orphanedReaders()) {
        if (reader->readoutEnded() && !readersBeingJoined.contains(reader)) {
            reader->wait();
            forgetReader(reader);
        }
    }
    if (unexpected) {
        const QString text = QStringLiteral("Unexpected acquisition stop for device ") + dev
                             + QStringLiteral(".\n Readout stopped. ");
        logMessage(text.simplified(), false);
        reportRunProblem({false, QStringLiteral("Warning"), text, dev});
    }
    // Without a builder, the end of the last armed board's reader ends the run's status refresh.
    if (rawSaveMode(*this) && !anyBoardArmed() && statusTimer->isActive()) {
        statusTimer->stop();
        updateStatistics();
        if (statsVisible)
            statisticsPane->showFinalStats();
    }
    releaseRetiredDevices();
}

void Ostrel2::ReadoutError(QString dev, VEXA_Nodra_ErrorCode err)
{
    const QString text = tr("ReadData error from device ") + dev + tr(" :error %1").arg(static_cast<int>(err));
    logMessage(text, false);
    if (reportFromStoppedWorker())
        return;
    showBoardFailed(dev);
    reportRunProblem({true, tr("Readout error"), text, dev});
}

void Ostrel2::ReadoutError1(QString text)
{
    logMessage(text, false);
    if (!reportFromStoppedWorker())
        reportRunProblem({true, tr("Readout error"), text, QString()});
}

// A worker that run control has already stopped (or is joining) belongs to a run that is over: what
// it reported on its way out (a board stopped under a reader that still read, say) is only logged.
bool Ostrel2::reportFromStoppedWorker()
{
    const QObject* worker = sender();
    if (!worker || worker == buildThread)
        return false;
    const auto isWorker = [worker](const QObject* reader) { return reader == worker; };
    if (std::any_of(readersBeingJoined.cbegin(), readersBeingJoined.cend(), isWorker))
        return true;
    return std::none_of(runReaders.cbegin(), runReaders.cend(),
                        [&](const QPointer<deviceReadoutThread>& reader) { return isWorker(reader.data()); })
           && std::none_of(readoutThreads.cbegin(), readoutThreads.cend(), isWorker);
}

// ---- Software triggers --------------------------------------------------------------------------

void Ostrel2::SWTrg()
{
    // A trigger in the middle of a start could start a chain early.
    if (runStarting)
        return;
    for (VEXADevice* board : qAsConst(devices)) {
        if (board->triggerMode != 0 || board->armed == 0 || board->dataFlowing)
            continue;
        try {
            board->SendSWTrigger();
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
            return;
        }
    }
}

void Ostrel2::SingleSWTrg()
{
    const QString target = controlPane->currentDevice();
    const QList<VEXADevice*> boards = runTargets(target);
    if (boards.isEmpty())
        return;
    recordSwOption(QStringLiteral("SEND_SW_TRIGGER"), target == kAll ? kAll : boards.first()->name);
    for (VEXADevice* board : boards) {
        try {
            board->SendSWTrigger();
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
            return;
        }
    }
}
