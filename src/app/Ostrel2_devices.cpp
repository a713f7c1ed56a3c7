// Ostrel2: the board list and what follows it. Listing a board and taking it out again, the
// panels' board lists, the active board, chain indexes, the boards' Configure entries, the
// DEVICES entries of the live configuration, and the window's switch between its empty state
// (no board) and its working state.
#include "Ostrel2.h"

#include "PlainText.h"
#include "VEXADockWidget.h"
#include "VEXAQAction.h"
#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationFormat.h"
#include "config/ConfigurationTakeOver.h"
#include "config/manualControllerPanel.h"
#include "display/plotPanel.h"
#include "display/statisticsPanel.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kConnectionCheckMs = 3000;
} // namespace

void Ostrel2::listDevice(VEXADevice* board)
{
    board->deviceIndex = devices.size();
    devices.append(board);
    while (readoutThreads.size() < devices.size())
        readoutThreads.append(nullptr);
    // The program fills the selectors itself: a selection it causes is no user's choice.
    updatingWidgets = true;
    updateDeviceLists(1, board);
    updatingWidgets = false;
    if (!activeDevice)
        setActiveDevice(board);
}

// Every list of boards outside the device list follows an addition (op 1) or a removal (op 0).
void Ostrel2::updateDeviceLists(int op, VEXADevice* device)
{
    if (op == 1)
        controlPane->setRunButtonsDisabled(true);
    controlPane->updateDeviceList(op, device->name);
    if (op == 0) {
        // A trace that showed the board shows none, so that a later board of that name is not
        // plotted by accident.
        for (int t = 0; t < plotTraces.traceCount(); ++t) {
            if (plotTraces.trace(t).device == device->name)
                plotTraces.setTraceDevice(t, QString());
        }
        plotPane->removeDeviceTraces(device->name);
    }
    showDeviceInPlot(op, device);
    statisticsPane->setDevices(devices);
}

Ostrel2::BoardIdentity Ostrel2::identityOf(const VEXADevice& board)
{
    return {board.name, boardUrl(board)};
}

VEXADevice* Ostrel2::connectedBoard(const BoardIdentity& identity) const
{
    VEXADevice* board = findDevice(identity.name);
    if (!board || board->offline || boardUrl(*board) != identity.url)
        return nullptr;
    return board;
}

// The groups a board taken out left in the live configuration were written for that board: one
// that connects under their name gets them only when it is that board again, of the same name at
// the same address.
void Ostrel2::forgetGroupsLeftByAnotherBoard(const VEXADevice& board)
{
    const QString prefix = deviceGroupPrefix(board.name);
    const BoardIdentity leftBy = groupsLeftBy.take(prefix);
    const BoardIdentity connecting = identityOf(board);
    if (leftBy.name == connecting.name && leftBy.url == connecting.url)
        return;
    const bool removed = liveConfig->withSettings([&prefix](QSettings& live) {
        const QStringList groups = ConfigurationTakeOver::boardGroups(live, prefix);
        for (const QString& group : groups)
            live.remove(group);
        return !groups.isEmpty();
    });
    if (!removed)
        return;
    liveConfig->sync();
    const QString setFor = leftBy.name.isEmpty() ? QStringLiteral("another device")
                                                 : leftBy.name + QStringLiteral(" at ") + leftBy.url;
    logMessage(QStringLiteral("The values kept in the configuration under the name ") + board.name
                   + QStringLiteral(" are not given to the device ") + board.name + QStringLiteral(" at ")
                   + connecting.url + QStringLiteral(": they were set for ") + setFor,
               true);
}

void Ostrel2::UpdateAfterDisconnection(VEXADevice* device)
{
    // A board taken out once (by a nested health check, say) is not taken out twice.
    if (openDeviceCount == 0 || !devices.contains(device))
        return;
    // The information window never reads a board that is gone.
    closeInfoWindowShowing(device);
    --openDeviceCount;
    --nextDeviceKeyIndex;
    const bool runInProgress =
        buildThread || std::any_of(readoutThreads.cbegin(), readoutThreads.cend(), [](auto* t) { return t; });
    removeConfigureEntries(device->name);

    const int i = devices.indexOf(device);
    devices.removeAt(i);
    nodeSpellings.remove(device->handle);
    failedBoards.removeAll(device);
    if (i < readoutThreads.size())
        readoutThreads.removeAt(i);
    for (int k = 0; k < devices.size(); ++k)
        devices[k]->deviceIndex = k;
    updateDeviceLists(0, device);
    forgetDeviceInManagers(device);

    if (openDeviceCount < 2)
        applyStartMode(QStringLiteral("SW_ASYNC"));
    if (devices.isEmpty())
        enterEmptyState();
    else
        setActiveDevice(devices.first());
    if (!connectionTimer->isActive() && !offlineMode)
        connectionTimer->start(kConnectionCheckMs);
    rewriteDeviceEntries();
    if (!device->offline)
        groupsLeftBy.insert(deviceGroupPrefix(device->name), identityOf(*device));
    logMessage(QStringLiteral("Device ") + device->name + QStringLiteral(" disconnected"), true);

    // The threads of a run may still use the board until the run has ended.
    if (runInProgress)
        retiredDevices.emplace_back(device);
    else
        delete device;
}

void Ostrel2::setActiveDevice(VEXADevice* board)
{
    activeDevice = board;
    activeDeviceName = board->name;
    activeSamplePeriod = board->samplePeriod;
    if (board->connected)
        activeTraceAdcToVolts = board->GetADCToVolts(getActiveTraceChannel());
    updateWaveformYAxis();
    showActiveDeviceControls(board);
}

void Ostrel2::AssignChainIndexes()
{
    for (int i = 0; i < devices.size(); ++i)
        devices[i]->chainIndex = i;
}

void Ostrel2::addConfigureEntry(const QString& name)
{
    auto* entry = new VEXAQAction(name, this);
    entry->setStatusTip(ConfigurationEncoding::markedText(QStringLiteral("Configure ") + name));
    entry->setToolTip(PlainText::toolTip(QStringLiteral("Configure ") + name));
    connect(entry, &VEXAQAction::clicked, this, &Ostrel2::configureDevice);
    configurationMenu->addAction(entry);
}

void Ostrel2::removeConfigureEntries(const QString& name)
{
    for (QAction* action : configurationMenu->actions()) {
        auto* entry = qobject_cast<VEXAQAction*>(action);
        if (entry && entry->reportedText() == name) {
            configurationMenu->removeAction(entry);
            entry->deleteLater();
        }
    }
}

// The DEVICES group lists exactly the listed boards, in list order, and after them the board
// being connected when one is named: entries of a removed or failed board never outlive it, and
// no board's entries are overwritten by another's.
void Ostrel2::rewriteDeviceEntries(const QString& name, const QString& typeWord, const QString& argument)
{
    liveConfig->withSettings([&](QSettings& settings) {
        settings.remove(ConfigurationFormat::kDevicesGroup);
        int n = 0;
        for (const VEXADevice* board : qAsConst(devices)) {
            if (!board->offline)
                ConfigurationFormat::writeDeviceEntry(settings, n++, board->name, board->connectionType,
                                                      board->connectionArgument);
        }
        if (!name.isEmpty())
            ConfigurationFormat::writeDeviceEntry(settings, n, name, typeWord, argument);
    });
    liveConfig->sync();
}

// The first board makes the board commands, the panels and the docks available.
void Ostrel2::enterWorkingState()
{
    setCommandsEnabled(saveActions(), true);
    configChanged = true;
    setCommandsEnabled({loadSettingsAction, manualToggleAction}, true);
    controlPane->show();
    controlPane->setEnabled(true);
    prepareControlPanel();
    plotPane->setEnabled(true);
    setCommandsEnabled({deviceInfoAction, deviceErrorsAction}, true);
    setCommandsEnabled({deviceManagerToggleAction, statsToggleAction, logToggleAction, saveDataAction, disconnectAction},
                       true);
    // The settings cannot change while data are being saved.
    outputConfigureAction->setEnabled(!saveDataAction->isChecked());
    for (QMenu* menu : {configurationMenu, settingsMenu, outputMenu, windowMenu})
        menu->setEnabled(true);
    plotDock->show();
    logDock->show();
    recordSettingsAction->setEnabled(true);
    resetButton->setEnabled(true);
    logoWidget->setMaximumWidth(1);
    // Also for a board connected with error flags: the health check is what reports them.
    connectionTimer->start(kConnectionCheckMs);
    loadRawAction->setEnabled(false);
}

// Without boards only connecting and loading remain.
void Ostrel2::enterEmptyState()
{
    manualControllerPane->setEnabled(false);
    controlPane->setEnabled(false);
    setCommandsEnabled({disconnectAction, deviceInfoAction, deviceErrorsAction}, false);
    // Nothing is left to save: a file saved now would list no board and could not be loaded.
    setCommandsEnabled(saveActions(), false);
    if (statsVisible) {
        statsToggleAction->setChecked(false);
        statsDock->hide();
        statsVisible = false;
    }
    statsToggleAction->setEnabled(false);
    plotPane->setEnabled(false);
    activeDevice = nullptr;
    activeDeviceName.clear();
    offlineMode = false;
    resetButton->setEnabled(false);
    setCommandsEnabled({loadRawAction, loadConfigAction, connectAction, connectMenuAction}, true);
}
