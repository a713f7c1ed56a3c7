// SystemSettings: the handlers of the global settings. A start mode goes to every board with its run
// delay, then the clocks follow the chain; a board that refuses its part of a chain sends the whole
// setup back to the asynchronous mode, so the global start mode only names a chain every board took.
#include "SystemSettings.h"
#include "ui_SystemSettings.h"

#include "app/Ostrel2.h"
#include "device/VEXADevice.h"
#include "panels/ConfigurationPanel.h"
#include "setup/boardsListDialog.h"

namespace {
const QString kAsync = QStringLiteral("ASYNC");
const QString kAsyncMode = QStringLiteral("SW_ASYNC");
const QString kInternal = QStringLiteral("Internal");
const QString kFrontPanelClock = QStringLiteral("FPClkIn");

// The factor of a chained mode's run delay: delay = (boards - chain index - 1) x tick x factor.
int delayFactor(const QString& mode)
{
    // The suffix test lets the "SW_" and "HW_" forms of a mode get the same factor; for
    // CHAIN_ONE2ALL_EXTOR every board's run delay works out to 0.
    if (mode.endsWith(QLatin1String("CHAIN_SYNC-CLKIN")))
        return 6;
    if (mode.endsWith(QLatin1String("CHAIN_TRGIN-TRGOUT")))
        return 4;
    if (mode.endsWith(QLatin1String("CHAIN_ONE2ALL_EXTOR")))
        return 0;
    // Any chained mode not named above, and any other text, gets the factor 10.
    return 10;
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A first-generation board names the front-panel clock input "External".
bool clockSourceMatches(const VEXADevice* board, const QString& current, const QString& wanted)
{
    if (sameText(current, wanted))
        return true;
    // Only for a board of deviceKind 1 does a current "External" count as FPClkIn, so that board
    // is not set or recorded again.
    return board->deviceKind == 1 && wanted == kFrontPanelClock && sameText(current, QStringLiteral("External"));
}

// Selects the item of exactly that text; none when no item has it.
void selectText(QComboBox* combo, const QString& text)
{
    combo->setCurrentIndex(combo->findText(text));
}
} // namespace

QString SystemSettings::fullModeName(const QString& text) const
{
    // ASYNC ignores the software/hardware selector and is always sent as SW_ASYNC.
    if (text == kAsync)
        return kAsyncMode;
    // Any selector text but "START SOFTWARE" counts as hardware start; e.g. CHAIN_TRGIN-TRGOUT
    // under hardware start gives HW_CHAIN_TRGIN-TRGOUT.
    const bool software = ui->cBox_sw_hw->currentText() == QLatin1String("START SOFTWARE");
    return (software ? QStringLiteral("SW_") : QStringLiteral("HW_")) + text;
}

void SystemSettings::SModeChanged(QString text)
{
    // An empty text, as with no current item, applies nothing.
    if (text.isEmpty())
        return;
    const QString mode = fullModeName(text);
    const bool chained = text != kAsync;
    if (!chained) {
        applyAsyncMode();
    } else {
        ui->checkBox_matching->setEnabled(true);
        ui->doubleSpinBox_coinc_win->setEnabled(true);
        // On a cancelled order no board is touched here; only the selector goes back to ASYNC.
        if (!askChainOrder()) {
            selectText(ui->cBox_SMode, kAsync);
            return;
        }
        // Returning here leaves startMode and the main window's global mode as they were;
        // abandonChain only logs and selects ASYNC.
        if (!applyChainedMode(mode)) {
            abandonChain(mode);
            return;
        }
    }
    // Set before applyClockSettings, which reads it to choose between internal and front-panel
    // clocks.
    startMode = mode;
    enableByMode(mode.contains(QLatin1String("CHAIN")));
    // In the asynchronous mode a clock failure is only logged and the mode still reaches the main
    // window; in a chain it abandons the chain first.
    if (!applyClockSettings() && chained) {
        abandonChain(mode);
        return;
    }
    mainWindow->setGlobalStartMode(mode);
    for (ConfigurationPanel* panel : qAsConst(boardPanels))
        refreshPanel(panel);
}

void SystemSettings::applyAsyncMode()
{
    try {
        // The first board that throws ends this loop, so later boards are neither set nor
        // recorded.
        for (VEXADevice* board : qAsConst(*devices)) {
            board->SetStartMode(kAsyncMode, 0);
            mainWindow->recordCommonSetting(QStringLiteral("GlobalStartMode"), board, kAsyncMode, kAsyncMode);
            board->chainIndex = -1;
        }
    } catch (const VEXANodraException& error) {
        logFailure(error);
    }
    // No board is in a chain any more, whether or not it took the mode.
    for (VEXADevice* board : qAsConst(*devices))
        board->chainIndex = -1;
    ui->checkBox_matching->setEnabled(false);
    ui->doubleSpinBox_coinc_win->setEnabled(false);
}

bool SystemSettings::askChainOrder()
{
    // The order dialog rewrites this copy, so names keeps its online order.
    QStringList order = names;
    boardsListDialog dialog(mainWindow, &order);
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (VEXADevice* board : qAsConst(*devices))
        board->chainIndex = order.indexOf(board->name);
    return true;
}

bool SystemSettings::applyChainedMode(const QString& mode)
{
    const qint32 boards = devices->size();
    const qint32 factor = delayFactor(mode);
    try {
        for (VEXADevice* board : qAsConst(*devices)) {
            // E.g. 3 boards, tick 8, a mode ending CHAIN_SYNC-CLKIN (factor 6): index 0 gets
            // (3-0-1)x8x6 = 96, index 1 gets 48, index 2 gets 0.
            const qint32 delay = (boards - board->chainIndex - 1) * board->clockTickNs * factor;
            board->SetStartMode(mode, static_cast<quint32>(delay));
            mainWindow->recordCommonSetting(QStringLiteral("GlobalStartMode"), board, mode, mode);
            // The run delay is recorded only when the dialog holds a second-generation panel.
            if (secondGenerationPanels > 0) {
                const QString delayText = QString::number(delay);
                mainWindow->recordCommonSetting(QStringLiteral("RunDelay"), board, delayText, delayText);
            }
        }
    } catch (const VEXANodraException& error) {
        // The first refusal stops the loop; the boards after it keep their earlier mode.
        logFailure(error);
        return false;
    }
    return true;
}

void SystemSettings::abandonChain(const QString& mode)
{
    mainWindow->logMessage(QStringLiteral("Not every board took the start mode ") + mode
                               + QStringLiteral(": the boards go back to ") + kAsyncMode,
                           false);
    selectText(ui->cBox_SMode, kAsync);
}

void SystemSettings::SWHWChanged(QString)
{
    // Re-applies the selected mode under the new prefix; offline, only the dialog and the main
    // window change, no board.
    const QString mode = ui->cBox_SMode->currentText();
    if (mode.isEmpty())
        return;
    if (mainWindow->offlineMode)
        OfflineSModeChanged(mode);
    else
        SModeChanged(mode);
}

void SystemSettings::OfflineSModeChanged(QString text)
{
    if (text.isEmpty())
        return;
    const QString mode = fullModeName(text);
    for (VEXADevice* board : qAsConst(*devices))
        board->chainIndex = -1;
    ui->checkBox_matching->setEnabled(false);
    startMode = mode;
    // Offline, no board is set: chain indices are cleared and the window is enabled only for
    // chained names.
    ui->doubleSpinBox_coinc_win->setEnabled(mode.contains(QLatin1String("CHAIN")));
    mainWindow->setGlobalStartMode(mode);
}

bool SystemSettings::applyClockSettings()
{
    // Offline, the clocks are left alone and reported as applied.
    if (mainWindow->offlineMode)
        return true;
    // True for SW_ASYNC, the only asynchronous name fullModeName gives.
    const bool async = startMode.contains(kAsync);
    try {
        for (VEXADevice* board : qAsConst(*devices)) {
            QString wanted = kInternal;
            if (!async) {
                if (!sameText(board->GetClockOutFP(), QStringLiteral("True"))) {
                    board->SetClockOutFP(QStringLiteral("True"));
                    // Every board of a chain drives its clock out; only a deviceKind 0 board
                    // records that change.
                    if (board->deviceKind == 0)
                        mainWindow->recordParameterChange(QStringLiteral("SET"), board->name,
                                                          QStringLiteral("/par/EnClockOutFP"), QStringLiteral("True"),
                                                          QStringLiteral("True"), 0);
                }
                // Only the board at chain index 0 keeps its internal clock; any other, including
                // index -1, takes the front-panel input.
                if (board->chainIndex != 0)
                    wanted = kFrontPanelClock;
            }
            // Compared first so that a board already on the wanted source is neither set nor
            // recorded.
            if (!clockSourceMatches(board, board->GetClockSource(), wanted)) {
                board->SetClockSource(wanted);
                mainWindow->recordCommonSetting(QStringLiteral("ClockSource"), board, wanted, wanted);
            }
        }
    } catch (const VEXANodraException& error) {
        logFailure(error);
        return false;
    }
    return true;
}

void SystemSettings::readIOLevels()
{
    QComboBox* levels = ui->cBox_IOlevel;
    try {
        QString first;
        for (int i = 0; i < devices->size(); ++i) {
            const QString level = devices->at(i)->GetIOLevel();
            if (i == 0) {
                first = level;
            } else if (level != first) {
                levels->setStyleSheet(QStringLiteral("color: red"));
                // busy makes IOLevelChanged ignore the clearing, so no board is set to an empty
                // level.
                busy = true;
                levels->setCurrentIndex(-1);
                busy = false;
                return;
            }
        }
        selectText(levels, first);
    } catch (const VEXANodraException& error) {
        mainWindow->logMessage(QStringLiteral("Get value of /par/IOLevel: ") + error.fullText, false);
        // After a failed read the selector is disabled, so no level can be set from it.
        levels->setEnabled(false);
    }
}

void SystemSettings::IOLevelChanged(int index)
{
    // Index -1 means the selection was cleared, not that a level was chosen.
    if (busy || index < 0)
        return;
    const QString level = ui->cBox_IOlevel->currentText();
    try {
        for (VEXADevice* board : qAsConst(*devices)) {
            // A failure stops at that board; the earlier boards keep the new level and the
            // selector is not reverted.
            board->SetIOLevel(level);
            mainWindow->recordCommonSetting(QStringLiteral("IOLevel"), board, level, level);
        }
    } catch (const VEXANodraException& error) {
        mainWindow->logMessage(QStringLiteral("Set value of /par/IOLevel: ") + error.fullText, false);
    }
}

void SystemSettings::WindowChanged(double value)
{
    // The spin box value times 1000, e.g. 1.5 gives 1500.
    mainWindow->matchingWindowNs = value * 1000.0;
}

void SystemSettings::FullMatchingEnable(bool on)
{
    mainWindow->setFullyMatchingEventsOnly(on);
}

void SystemSettings::currentTabChanged(int index)
{
    if (busy)
        return;
    // The cast fails for a tab that is not a ConfigurationPanel; only this dialog's board panels
    // are refreshed.
    auto* panel = dynamic_cast<ConfigurationPanel*>(ui->tabWidget_Boards->widget(index));
    if (panel && boardPanels.contains(panel))
        refreshPanel(panel);
}

void SystemSettings::refreshPanel(ConfigurationPanel* panel)
{
    try {
        panel->refreshAll();
    } catch (const VEXANodraException& error) {
        logFailure(error);
    }
}

void SystemSettings::logFailure(const VEXANodraException& error)
{
    mainWindow->logMessage(error.fullText, false);
}
