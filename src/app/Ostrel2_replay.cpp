// Ostrel2: replay of raw data files. Loading files as virtual boards (a file that cannot be
// replayed is refused with its reason), the window's replay state, continuous and event-by-event
// replay started and stopped over the virtual boards (with Save Data on, a start is refused as a
// run's is when its decoded or merged files cannot be made), and the events that the event data
// view asks for. A replay runs the pipeline of a run, a reader per board and the event builder, but
// commands no board: every stop of it is the replay stop.
#include "Ostrel2.h"

#include "GuiWaits.h"
#include "PlainText.h"
#include "VEXADockWidget.h"
#include "acquisition/ReplayFileInfo.h"
#include "acquisition/RunFileNames.h"
#include "acquisition/deviceReadoutThread.h"
#include "acquisition/eventBuildThread.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"
#include "display/plotPanel.h"
#include "display/statisticsPanel.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {
const QString kAll = QStringLiteral("ALL");
constexpr int kStatusPeriodMs = 1000;
// The readers fill their rings before the builder starts taking from them.
constexpr int kBuilderStartDelayMs = 300;
constexpr int kFirstGenerationKind = 1;
} // namespace

// ---- Loading ------------------------------------------------------------------------------------

void Ostrel2::LoadRawFromFile()
{
    if (runInProgress() || buildThread)
        return;
    const QStringList paths =
        fileChooser->openFileNames(this, QStringLiteral("select one or more raw data files"),
                                   QStringLiteral("Ostrel2 raw file (*.obin);;All Files (*)"));
    loadRawFiles(paths);
}

void Ostrel2::loadRawFiles(const QStringList& paths)
{
    const int before = devices.size();
    for (const QString& path : paths) {
        if (openRawFileAsVirtualDevice(path, openDeviceCount) != 0)
            break;
        ++openDeviceCount;
    }
    // The files opened before a refused one stay loaded and are replayed like the others.
    if (devices.size() == before)
        return;
    plotPane->EnableEvDataTab(false);
    offlineMode = true;
    if (devices.size() == 1 && devices.first()->deviceKind == kFirstGenerationKind) {
        controlPane->selectYUnit(1);
        controlPane->selectXUnit(1);
    }
    controlPane->enableStart();
}

int Ostrel2::openRawFileAsVirtualDevice(QString path, int index)
{
    ReplayFileInfo info;
    QString reason;
    if (!ReplayFileInfo::inspect(path, info, reason)) {
        const QString text = QStringLiteral("Raw data file") + path + QStringLiteral(" is invalid: ") + reason;
        logMessage(text, false);
        PlainText::box(QMessageBox::Critical, this, QStringLiteral("File error"), text);
        return -1;
    }
    const RawFileHeader& header = info.header;
    const QString serial = QString::number(header.serialNumber);
    bool repeated = false;
    const QString name = virtualDeviceName(serial, info.deviceKind, repeated);
    const QString argument = QStringLiteral("virtual.%1").arg(serial);
    VEXADevice* board = nullptr;
    if (info.deviceKind == kFirstGenerationKind)
        board = new VEXAKel1Device(name, QStringLiteral("virtual"), argument, 0, true);
    else
        board = new VEXAKel2Device(name, QStringLiteral("virtual"), argument, 0, true);

    const int channels = header.channels.size();
    QVector<quint32> baselines;
    QVector<quint32> voltsPerCount;
    QVector<quint32> gains;
    QVector<qint32> thresholds;
    for (const RawFileHeader::Channel& channel : header.channels) {
        baselines << static_cast<quint32>(channel.baselineCounts);
        voltsPerCount << static_cast<quint32>(channel.nanoVoltsPerCount);
        gains << static_cast<quint32>(channel.gainMillionths);
        thresholds << channel.threshold;
    }
    board->deviceKind = info.deviceKind;
    board->SetOfflineFamilyCode(header.familyNumber);
    board->SetOfflineDeviceInfo(index, static_cast<int>(header.serialNumber), static_cast<int>(header.adcBits),
                                header.samplePeriodPs, static_cast<quint16>(channels), baselines, voltsPerCount);
    board->SetOfflineGains(gains);
    board->SetOfflineDecimation(static_cast<quint32>(info.decimation));
    board->SetOfflineRecordLength(info.recordLengthSamples);
    board->SetOfflineChannelMask(info.channelMask);
    board->SetTriggerSourceMask(static_cast<int>(header.triggerSourceMask));
    board->SetOfflineThresholds(thresholds);
    board->SetPreTriggerSamplesCached(static_cast<int>(header.preTriggerSamples));
    board->clockTickNs = info.deviceKind == kFirstGenerationKind ? VEXAKel1Device::ClockTickNs(board->familyCode)
                                                                 : VEXAKel2Device::kClockTickNs;
    board->rawFilePath = path;

    listDevice(board);
    if (repeated) {
        // Two files of one board are no setup of boards: there is nothing to replay together.
        updatingWidgets = true;
        controlPane->removeAllEntry();
        updatingWidgets = false;
    }
    ++nextDeviceKeyIndex;
    plotPane->addEventDataDevice(name);
    plotPane->setEventCount(name, static_cast<int>(info.eventCount));
    if (nextDeviceKeyIndex == 1)
        enterReplayState();
    logMessage(QStringLiteral("Raw data file ") + path + QStringLiteral(" loaded as ") + name, true);
    return 0;
}

// "kel1.Virtual.<serial>" or "kel2.Virtual.<serial>"; a further file of a board already loaded
// gets "_1", "_2", ... after it, never the name of a listed board.
QString Ostrel2::virtualDeviceName(const QString& serial, int deviceKind, bool& repeated) const
{
    const QString base = QStringLiteral("kel%1.Virtual.%2").arg(deviceKind == kFirstGenerationKind ? 1 : 2).arg(serial);
    repeated = std::any_of(devices.cbegin(), devices.cend(),
                           [&serial](const VEXADevice* board) { return board->offline && board->serialNumber == serial; });
    if (!repeated && !findDevice(base))
        return base;
    repeated = true;
    for (int n = 1;; ++n) {
        const QString name = base + QStringLiteral("_%1").arg(n);
        if (!findDevice(name))
            return name;
    }
}

// The first virtual board turns the window to replay: the commands of real boards go, those that
// serve a replay come.
void Ostrel2::enterReplayState()
{
    setCommandsEnabled({loadSettingsAction, loadSettingsMenuAction, manualToggleAction, deviceInfoAction,
                        deviceErrorsAction, deviceManagerToggleAction, recordSettingsAction, connectAction,
                        connectMenuAction, discoveryAction, discoveryMenuAction, loadConfigAction,
                        loadConfigMenuAction},
                       false);
    resetButton->setEnabled(false);
    settingsMenu->setEnabled(false);
    setCommandsEnabled({statsToggleAction, logToggleAction, outputConfigureAction, disconnectAction}, true);
    for (QMenu* menu : {configurationMenu, outputMenu, windowMenu})
        menu->setEnabled(true);
    saveDataAction->setEnabled(true);
    saveDataAction->setChecked(false);
    saveDataEnabled = 0;
    fastRawSave = false;
    PlotActiveTraceColorChanged();
    controlPane->show();
    controlPane->setEnabled(true);
    controlPane->setOfflineMode(true);
    plotPane->showEventDataTab(true);
    plotPane->setEnabled(true);
    plotDock->show();
    logDock->show();
    logoWidget->setMaximumWidth(1);
    loadRawAction->setEnabled(true);
}

// ---- Start --------------------------------------------------------------------------------------

void Ostrel2::startOfflineAcq()
{
    if (runInProgress() || !prepareOfflineThreads())
        return;
    controlPane->syncRunButtons(1);
    plotPane->averageCount = 0;
    setCommandsEnabled({loadConfigAction, loadConfigMenuAction, loadRawAction}, false);
    plotPane->EnableEvDataTab(false);
    startOfflineThreads();
}

void Ostrel2::startOfflineManualAcq()
{
    if (runInProgress())
        return;
    // The readers replay event by event from their making on.
    eventByEventReplay = true;
    if (!prepareOfflineThreads()) {
        eventByEventReplay = false;
        return;
    }
    plotPane->averageCount = 0;
    setCommandsEnabled({loadConfigAction, loadConfigMenuAction, loadRawAction}, false);
    plotPane->EnableEvDataTab(false);
    controlPane->syncRunButtons(1);
    startOfflineThreads();
    plotPane->EnableEvDataTab(true);
    const bool all = controlPane->currentDevice() == kAll;
    for (int i = 0; i < devices.size(); ++i) {
        deviceReadoutThread* reader = readoutThreads.value(i);
        if (reader && (all || devices[i] == activeDevice)) {
            reader->requestEvent(0, true);
            plotPane->UnLockDataDevice(i);
        } else {
            plotPane->LockDataDevice(i);
        }
    }
}

// Makes the replay's builder and readers, with the first files they write, before anything of the
// replay is shown as running. A replay whose boards cannot all be counted, whose file names do
// not fit or whose files cannot be made is refused, with nothing of it left.
bool Ostrel2::prepareOfflineThreads()
{
    const QList<VEXADevice*> boards = runTargets(controlPane->currentDevice());
    if (boards.isEmpty())
        return true;
    std::optional<StartRefusal> refusal = runBoardsCounted(boards);
    if (!refusal)
        refusal = prepareRunFileNames();
    if (refusal) {
        sayStartRefused(*refusal);
        return false;
    }
    ++runNumber;
    retireEndedBuilder();
    // A failure found from now on is one of this replay.
    failureBoxClaims.clear();
    if (fastRawSave) {
        // A replay's readers never write raw files, so only the builder can take their events.
        fastRawSave = false;
        logMessage(QStringLiteral("Fast raw save does not apply to a replay: it was switched off"), false);
    }
    if (!buildThread) {
        createRunBuilder(boards);
        connect(buildThread, &QThread::finished, this, &Ostrel2::allowRawLoadAfterReplay, Qt::QueuedConnection);
    }
    QList<deviceReadoutThread*> readers;
    for (int i = 0; i < boards.size(); ++i) {
        VEXADevice* board = boards[i];
        // Armed before anything runs: the builder ends a run in which it finds a board disarmed.
        board->armed = 1;
        deviceReadoutThread* reader = createReader(board, QString(), runFileNames->boardParts().part(i));
        connect(reader, &deviceReadoutThread::NewEvLoaded, this, &Ostrel2::NewEvLoadedOK, Qt::QueuedConnection);
        connect(reader, &deviceReadoutThread::ErrorLoadingEv, this, &Ostrel2::NewEvLoadError, Qt::QueuedConnection);
        connect(reader, &deviceReadoutThread::LoadChMask, this, &Ostrel2::PaletteChMask, Qt::QueuedConnection);
        connect(reader, &deviceReadoutThread::StopReadout, this, &Ostrel2::allowRawLoadAfterReplay, Qt::QueuedConnection);
        readers << reader;
    }
    const QString failure = openRunFiles(readers);
    if (failure.isEmpty())
        return true;
    abandonStart();
    for (VEXADevice* board : boards)
        board->armed = 0;
    --runNumber;
    sayStartRefused({failure, QStringLiteral("Save Data")});
    return false;
}

void Ostrel2::startOfflineThreads()
{
    for (deviceReadoutThread* reader : liveRunReaders()) {
        if (!reader->isRunning() && !reader->isFinished())
            startReader(reader);
    }
    if (buildThread && !buildThread->isRunning()) {
        waitWithoutUserInput(kBuilderStartDelayMs);
        buildThread->startRun();
        buildThread->start(QThread::InheritPriority);
    }
    if (!statusTimer->isActive())
        statusTimer->start(kStatusPeriodMs);
}

// ---- Stop ---------------------------------------------------------------------------------------

void Ostrel2::stopOfflineAcq()
{
    if (eventByEventReplay) {
        stopOfflineManualAcq();
        return;
    }
    {
        WaitCursor waitCursor;
        joinReaders(replayReaders(controlPane->currentDevice()));
    }
    finishReplayStop();
}

void Ostrel2::stopOfflineManualAcq()
{
    const QString target = controlPane->currentDevice();
    const QList<deviceReadoutThread*> readers = replayReaders(target);
    // stopRun also wakes a reader that waits for its next request.
    joinReaders(readers);
    if (target != kAll && activeDevice)
        plotPane->LockDataDevice(devices.indexOf(activeDevice));
    if (std::none_of(readoutThreads.cbegin(), readoutThreads.cend(), [](const deviceReadoutThread* r) { return r; })) {
        eventByEventReplay = false;
        plotPane->EnableEvDataTab(false);
    }
    finishReplayStop();
}

// The readers of the boards a replay stop acts on: every board's with "ALL", else the active
// board's (with those whose board has left the list).
QList<deviceReadoutThread*> Ostrel2::replayReaders(const QString& target)
{
    if (target == kAll)
        return liveRunReaders();
    QList<deviceReadoutThread*> readers = orphanedReaders();
    if (deviceReadoutThread* reader = readoutThreads.value(devices.indexOf(activeDevice)))
        readers << reader;
    return readers;
}

void Ostrel2::finishReplayStop()
{
    controlPane->syncRunButtons(0);
    waitWithoutUserInput(replayStopSettleMs);
    updateStatusLabel();
    if (!anyBoardArmed())
        controlPane->enableStart();
    allowRawLoadAfterReplay();
    releaseRetiredDevices();
}

void Ostrel2::allowRawLoadAfterReplay()
{
    if (offlineMode && !buildThread && !runInProgress())
        loadRawAction->setEnabled(true);
}

// ---- Events on request --------------------------------------------------------------------------

void Ostrel2::LoadNewEvent(QString dev, int ev)
{
    // Boards started together step together; in the asynchronous mode each board steps alone.
    const bool together = controlPane->currentDevice() == kAll && !globalStartMode.contains(QLatin1String("ASYNC"));
    for (int i = 0; i < devices.size(); ++i) {
        if (!together && devices[i]->name != dev)
            continue;
        if (deviceReadoutThread* reader = readoutThreads.value(i))
            reader->requestEvent(ev, false);
    }
}

void Ostrel2::NewEvLoadedOK(QString name, int ev, qulonglong t)
{
    plotPane->showLoadedEvent(name, ev, t);
}

void Ostrel2::NewEvLoadError(QString name, int ev)
{
    QMessageBox::critical(this, QStringLiteral("Load event error"), QStringLiteral("Error loading selected event number"));
    plotPane->showLoadedEvent(name, ev, 0);
}
