// Ostrel2: the health check of the connected boards, their reset and reboot, and the refresh of the
// controls that depend on the boards' settings.
//
// Every 3 s the boards' error flags are read. The status bar's pill is red while a board of the
// last pass reports flags. A board's flags are reported once: the report is repeated only after
// they cleared or when a flag appears that the last report did not hold. An over-temperature, or on
// a first-generation board a shut-down after one, takes the board out (its run is stopped first); a
// second-generation board in shut-down is offered a reboot before it goes; a board that no longer
// answers goes too, with a box unless its failure already had one (its reader found it first). The
// waits of these steps, of a reset and of a reboot keep the window alive but let no user input
// through, and each board is looked up again after a wait.
#include "Ostrel2.h"

#include "GuiWaits.h"
#include "PlainText.h"
#include "infoPanel.h"
#include "acquisition/eventBuildThread.h"
#include "config/ConfigurationFormat.h"
#include "display/plotPanel.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {
constexpr int kConnectionCheckMs = 3000;
constexpr int kRebootSteps = 5;
constexpr int kResetSteps = 3;
const QString kErrorTitle = QStringLiteral("Error");
const QString kAll = QStringLiteral("ALL");

const QString kOverTemperatureMessage = QStringLiteral(
    " Overtemperature fail detected! The device will be disconnected.\n Try to remove the cause of the "
    "overheating before reconnecting, or contact the manufacturer for support.\n\n");
const QString kFirstGenerationShutDownMessage = QStringLiteral(
    " Device is in failure status due to a previous Overtemperature!\nThe device will be disconnected.\nBefore "
    "connecting it, a Reboot is required.\n\n ");
const QString kSecondGenerationShutDownMessage = QStringLiteral(
    " Device is in failure status due to a previous Overtemperature!\nBefore connecting it, a Reboot is required.\n "
    "You can send a Reboot now or manually Power Cycle the device later.\n\n ");

bool isFirstGeneration(const VEXADevice* board)
{
    return board->deviceKind == ConfigurationFormat::kFirstGeneration;
}
} // namespace

// ---- Health check ------------------------------------------------------------------------------------

void Ostrel2::CheckConnections()
{
    QList<VEXADevice*> flagged;
    // By position: a board taken out shortens the list, and a nested pass may change it.
    for (int i = 0; i < devices.size(); ++i) {
        VEXADevice* board = devices.at(i);
        try {
            const quint32 flags = board->ReadErrorFlags();
            // The board answers: a failure it had is over, and the next one will have its own box.
            endFailureBoxClaim(board->name);
            if (flags == 0) {
                board->errorState = false;
                board->reportedErrorFlags = 0;
                continue;
            }
            flagged.append(board);
            showErrorsState(true);
            if (board->errorState && (flags & ~board->reportedErrorFlags) == 0)
                continue;
            board->errorState = true;
            board->reportedErrorFlags = flags;
            reportErrorFlags(board, flags);
        } catch (const VEXANodraException& error) {
            communicationLost(board, error);
        }
    }
    const bool errors = std::any_of(flagged.cbegin(), flagged.cend(), [this](VEXADevice* board) {
        return devices.contains(board);
    });
    showErrorsState(errors);
}

void Ostrel2::showErrorsState(bool errors)
{
    errorsButton->setText(errors ? QStringLiteral(" Errors ") : QStringLiteral(" No Errors "));
    errorsButton->setStyleSheet(errors ? QStringLiteral("border-radius:6px; font: bold; color: black; "
                                                        "background-color: red")
                                       : QStringLiteral("border-radius:6px; font: bold; color: black; "
                                                        "background-color: rgb(48, 243, 18)"));
}

// What the board's new flags call for; a library error reaches the caller.
void Ostrel2::reportErrorFlags(VEXADevice* board, quint32 flags)
{
    QString text = board->ErrorFlagsText(flags);
    if (text.contains(QLatin1String("OverTemperature"))) {
        waitWithoutUserInput(healthSettleMs);
        if (!devices.contains(board))
            return;
        const quint32 now = board->ReadErrorFlags();
        board->reportedErrorFlags |= now;
        text = board->ErrorFlagsText(now);
        removeFailedDevice(board, kOverTemperatureMessage + text);
    } else if (text.contains(QLatin1String("ADC ShutDown"))) {
        if (isFirstGeneration(board))
            removeFailedDevice(board, kFirstGenerationShutDownMessage + text);
        else
            offerRebootAndRemove(board, kSecondGenerationShutDownMessage + text);
    } else {
        PlainText::box(QMessageBox::Critical, this, kErrorTitle, text);
    }
}

void Ostrel2::removeFailedDevice(VEXADevice* board, const QString& message)
{
    connectionTimer->stop();
    stopRunOfArmedDevice(board);
    if (closeInfoWindowShowing(board))
        waitWithoutUserInput(healthSettleMs);
    PlainText::box(QMessageBox::Critical, this, kErrorTitle, message);
    takeOutDevice(board);
}

void Ostrel2::offerRebootAndRemove(VEXADevice* board, const QString& message)
{
    connectionTimer->stop();
    stopRunOfArmedDevice(board);
    if (closeInfoWindowShowing(board))
        waitWithoutUserInput(healthSettleMs);
    QMessageBox box;
    box.setWindowIcon(windowIcon());
    PlainText::setBoxText(box, message);
    QPushButton* reboot = box.addButton(QStringLiteral("Reboot and disconnect"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Disconnect"), QMessageBox::NoRole);
    box.exec();
    const QString name = board->name;
    if (box.clickedButton() == reboot && devices.contains(board))
        RebootDevice(name);
    takeOutDevice(board);
}

// A board that leaves while it acquires ends the run first.
void Ostrel2::stopRunOfArmedDevice(VEXADevice* board)
{
    if (!board->armed)
        return;
    stopAcquisition();
    if (buildThread)
        buildThread->stopRun();
    waitWithoutUserInput(healthStepMs);
}

// Closes the board and takes it out of the program, unless it went meanwhile.
void Ostrel2::takeOutDevice(VEXADevice* board)
{
    if (devices.contains(board)) {
        closeInfoWindowShowing(board);
        try {
            board->Disconnect();
        } catch (const VEXANodraException& error) {
            // The board leaves the program all the same.
            logMessage(error.fullText, false);
        }
        UpdateAfterDisconnection(board);
    }
    restartConnectionCheck();
}

// A run in progress is not stopped here: the board's reader reports its own failures.
void Ostrel2::communicationLost(VEXADevice* board, const VEXANodraException& error)
{
    if (!devices.contains(board) || !board->connected)
        return;
    closeInfoWindowShowing(board);
    const QString name = board->name;
    try {
        board->Disconnect();
    } catch (const VEXANodraException& closeError) {
        logMessage(closeError.fullText, false);
    }
    logMessage(error.fullText, false);
    const QString text = QStringLiteral("Communication lost with device ") + name;
    logMessage(text, false);
    // A failure that its reader reported already had its box.
    if (failureBoxDue(name, text))
        showFailureBox(true, kErrorTitle, text, name);
    if (devices.contains(board))
        UpdateAfterDisconnection(board);
    restartConnectionCheck();
}

void Ostrel2::restartConnectionCheck()
{
    if (!offlineMode && !connectionTimer->isActive())
        connectionTimer->start(kConnectionCheckMs);
}

// ---- Reboot and reset --------------------------------------------------------------------------------

void Ostrel2::RebootDevice(QString devname)
{
    QList<VEXADevice*> named;
    for (VEXADevice* board : qAsConst(devices)) {
        if (board->name == devname)
            named.append(board);
    }
    for (VEXADevice* board : qAsConst(named)) {
        if (!devices.contains(board))
            continue;
        try {
            board->Reboot();
            for (int step = 0; step < kRebootSteps; ++step)
                waitWithoutUserInput(healthStepMs);
            if (devices.contains(board))
                giveConfiguration(board);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
}

void Ostrel2::Reset()
{
    ResetDevice(controlPane->currentDevice());
}

void Ostrel2::ResetDevice(QString devname)
{
    const auto answer = PlainText::box(
        QMessageBox::Question, this, QStringLiteral("Ostrel2"),
        QStringLiteral(" Do you want to reset ") + devname
            + QStringLiteral(" device now? \n All the registers will be set to the default value and  memories will "
                             "be cleared."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes)
        return;
    connectionTimer->stop();
    QList<VEXADevice*> targets;
    if (devname == kAll)
        targets = devices;
    else if (activeDevice)
        targets.append(activeDevice);
    QStringList failed;
    for (VEXADevice* board : qAsConst(targets)) {
        // A board taken out during an earlier board's wait is skipped.
        if (devices.contains(board) && !resetOneDevice(board))
            failed << board->name;
    }
    refreshDeviceControls();
    restartConnectionCheck();
    if (failed.isEmpty())
        QMessageBox::information(this, QStringLiteral("Ostrel2"), QStringLiteral("Reset executed successfully."));
    else
        PlainText::box(QMessageBox::Warning, this, QStringLiteral("Ostrel2"),
                       QStringLiteral("The reset failed for: ") + failed.join(QStringLiteral(", "))
                           + QStringLiteral(".\nSee the log for the details."));
}

// Reset, settle, common maps; false when the library refused a step (logged).
bool Ostrel2::resetOneDevice(VEXADevice* board)
{
    try {
        board->SendReset();
        for (int step = 0; step < kResetSteps; ++step)
            waitWithoutUserInput(healthStepMs);
        if (devices.contains(board))
            giveConfiguration(board);
        return true;
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
        return false;
    }
}

// ---- Controls that follow the boards' settings -------------------------------------------------------

void Ostrel2::refreshDeviceControls()
{
    if (!activeDevice)
        return;
    refreshFromActiveDevice(activeDevice);
    controlPane->syncDeviceSelector();
    if (controlPane->currentDevice() == kAll)
        ActiveDeviceChanged(kAll);
    for (VEXADevice* board : qAsConst(devices))
        refreshDevicePlotScaling(board);
}

void Ostrel2::refreshDevicePlotScaling(VEXADevice* board)
{
    try {
        board->ReadAllDCOffsets();
        board->RefreshGains();
        plotPane->setDeviceGains(board->name, board->gains);
        QVector<double> voltsPerCount;
        for (int c = 0; c < board->channelCount; ++c) {
            voltsPerCount.append(board->GetADCToVolts(c));
            plotPane->setChannelOffset(board->name, c, board->dcOffsets.value(c));
        }
        plotPane->setDeviceScaling(board->name, board->adcBits, voltsPerCount, board->dcOffsets);
        const int channel = getActiveTraceChannel();
        if (getTraceDevice(plotTraces.activeTrace()) == board && channel >= 0 && channel < board->channelCount) {
            plotPane->setActiveTraceOffset(board->GetDCOffset(channel));
            refreshThresholdMarker(board, channel);
        }
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
}

void Ostrel2::refreshThresholdMarker(VEXADevice* board, int channel)
{
    board->UpdateADCToVolts(channel);
    showThresholdMarker(board, channel, board->ReadThreshold(channel));
}

bool Ostrel2::closeInfoWindowShowing(const VEXADevice* board)
{
    if (!infoWindow || !infoWindow->showsDevice(board))
        return false;
    std::exchange(infoWindow, nullptr)->stopAndClose();
    return true;
}
