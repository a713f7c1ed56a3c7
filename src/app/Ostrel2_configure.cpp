// Ostrel2: the Configure entries of the boards and the setup dialog, the check of the active
// board's settings after a manual write, and the start mode derived from the boards' settings.
#include "Ostrel2.h"

#include "PlainText.h"
#include "ScreenFit.h"
#include "config/ConfigurationFormat.h"
#include "config/fnv1a64.h"
#include "panels/Dx320V1ConfigPanel.h"
#include "panels/Dx320V2ConfigPanel.h"
#include "setup/SystemSettings.h"

#include <QMessageBox>
#include <QTimer>

#include <memory>

namespace {
// Interval in milliseconds for the connection timer, which both dialogs stop before opening and
// start again afterwards.
constexpr int kConnectionCheckMs = 3000;

enum class ConfigDialog { FirstGeneration, SecondGeneration, None };

// The configuration dialog of a family code (letter case significant).
ConfigDialog dialogOfFamily(const QString& family)
{
    // The family text is hashed in the local 8-bit encoding and matched against hashes of the
    // listed codes, so "g320" maps to None. A missing board leaves the family empty, which also
    // maps to None.
    switch (fnv1a64(family.toLocal8Bit())) {
    case fnv1a64("XX320"):
    case fnv1a64("XX331"):
    case fnv1a64("XX304"):
    case fnv1a64("XX305"):
    case fnv1a64("XX300"):
    case fnv1a64("XX310"):
        return ConfigDialog::FirstGeneration;
    case fnv1a64("G320"):
    case fnv1a64("G325"):
    case fnv1a64("G331"):
    case fnv1a64("G310"):
        return ConfigDialog::SecondGeneration;
    default:
        return ConfigDialog::None;
    }
}

// Opens the dialog modally, fitted to the screen, and blocks in its own event loop until it
// closes.
template<class Dialog>
void runModal(Dialog& dialog)
{
    dialog.setModal(true);
    fitDialogToScreen(dialog);
    dialog.exec();
}
} // namespace

// The connection timer is stopped so that no connection check runs while the modal panel is open.
void Ostrel2::configureDevice(QString name)
{
    connectionTimer->stop();
    VEXADevice* board = findDevice(name);
    QString family;
    try {
        if (board)
            family = board->GetFamilyCode();
        switch (dialogOfFamily(family)) {
        case ConfigDialog::FirstGeneration: {
            Dx320V1ConfigPanel dialog(this, board, name, true);
            runModal(dialog);
            break;
        }
        case ConfigDialog::SecondGeneration: {
            // Second-generation boards are set to relative trigger thresholds before their panel
            // opens. This branch always has a board, because an empty family maps to None.
            board->SetTriggerThrMode(QStringLiteral("Relative"));
            Dx320V2ConfigPanel dialog(this, board, name, true);
            runModal(dialog);
            break;
        }
        case ConfigDialog::None:
            PlainText::box(
                QMessageBox::Information, this, QStringLiteral("Configure ") + name,
                QStringLiteral("The configuration panel for this family board is not implemented in this version.\n"
                               "Please check the manufacturer's web site for a newer version of Ostrel2.\n"
                               "If there is none, please contact the manufacturer's software division."));
            break;
        }
    } catch (const VEXANodraException& error) {
        // A library error from reading the family or from the panel is only logged; the settings
        // check and the timer restart below still run.
        logMessage(error.fullText, false);
    }
    // The dialog ran an event loop: the board may have gone meanwhile.
    if (activeDevice && activeDeviceName == name)
        CheckSettings();
    else
        refreshDeviceControls();
    // The timer is started only if it is not already running, so a timer started meanwhile keeps
    // its schedule.
    if (!connectionTimer->isActive())
        connectionTimer->start(kConnectionCheckMs);
}

void Ostrel2::configureSetup()
{
    // The dialog writes the run options the event builder reads.
    if (runInProgress()) {
        logMessage(QStringLiteral("The setup cannot be configured while a run is in progress"), false);
        return;
    }
    connectionTimer->stop();
    {
        // The inner scope destroys the dialog before the device controls are refreshed.
        SystemSettings dialog(this, &devices);
        fitDialogToScreen(dialog);
        dialog.exec();
    }
    // In offline mode the function returns before restarting the timer, so the connection timer
    // stays stopped.
    if (offlineMode) {
        controlPane->lockDeviceSelectorForReplay();
        return;
    }
    refreshDeviceControls();
    if (!connectionTimer->isActive())
        connectionTimer->start(kConnectionCheckMs);
}

void Ostrel2::CheckSettings()
{
    // Reads the active board's gains and offsets again and pushes them to the plot.
    VEXADevice* board = activeDevice;
    if (!board)
        return;
    refreshFromActiveDevice(board);
    try {
        board->RefreshGains();
        for (int c = 0; c < board->channelCount; ++c)
            plotPane->setChannelOffset(board->name, c, board->dcOffsets.value(c));
        const int channel = getActiveTraceChannel();
        // The threshold marker is redrawn only for a channel index within the board's range, so a
        // negative trace channel is skipped.
        if (channel >= 0 && channel < board->channelCount)
            refreshThresholdMarker(board, channel);
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    // The y-axis is updated even after a library error, using whatever was applied before it.
    updateWaveformYAxis();
}

void Ostrel2::CheckStartModes()
{
    // A board whose setting cannot be read counts as not chained.
    const auto read = [this](VEXADevice* board, QString (VEXADevice::*getter)()) {
        try {
            return (board->*getter)();
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
            return QString();
        }
    };
    QString mode;
    // Start-source settings take precedence: the first board with a chaining source decides. For
    // example, sources "SW" then "FirstTrigger" give SW_CHAIN_1ST_TRIGGER, and the second loop
    // does not run.
    for (int i = 0; mode.isEmpty() && i < devices.size(); ++i) {
        const QString source = read(devices.at(i), &VEXADevice::GetStartSource);
        if (source == QLatin1String("EncodedClkIn"))
            mode = QStringLiteral("SW_CHAIN_SYNC-CLKIN");
        else if (source == QLatin1String("FirstTrigger"))
            mode = QStringLiteral("SW_CHAIN_1ST_TRIGGER");
    }
    for (int i = 0; mode.isEmpty() && i < devices.size(); ++i) {
        // TrgOut mode is read only when GPIO mode is not "SIN"; a board matching in either loop
        // ends the search.
        if (read(devices.at(i), &VEXADevice::GetGPIOMode) == QLatin1String("SIN"))
            mode = QStringLiteral("SW_CHAIN_SIN-GPIO");
        else if (read(devices.at(i), &VEXADevice::GetTrgOutMode) == QLatin1String("TrgIn"))
            mode = QStringLiteral("SW_CHAIN_1ST_TRIGGER");
    }
    // If no board matches, the global start mode is left as it was.
    if (!mode.isEmpty())
        setGlobalStartMode(mode);
}
