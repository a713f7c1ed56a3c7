// SystemSettings: construction of the setup dialog. The wait box shows while the boards are read;
// every selection is made before its handler is connected, so no handler runs while building.
#include "SystemSettings.h"
#include "ui_SystemSettings.h"

#include "app/Ostrel2.h"
#include "app/PlainText.h"
#include "config/ConfigurationFormat.h"
#include "device/VEXADevice.h"
#include "panels/ConfigurationPanel.h"
#include "panels/Dx320V1ConfigPanel.h"
#include "panels/Dx320V2ConfigPanel.h"
#include "setup/CommonConfigPanel.h"
#include "setup/CommonConfigPanel1.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSet>

#include <cstddef>

namespace {
// The second-generation codes come first: they contain first-generation numbers.
const char* const kSecondGenerationModels[] = {"G320", "G325", "G310", "G331"};
// Codes are matched as substrings, in the order listed. A model containing none of them gets no
// board panel.
const char* const kFirstGenerationModels[] = {"320", "310", "305", "304", "331", "300"};

// Returns true at the first code found anywhere in the model name; for example, "G320X" matches
// "G320".
template<std::size_t N>
bool modelMatches(const QString& model, const char* const (&codes)[N])
{
    for (const char* code : codes) {
        if (model.contains(QLatin1String(code)))
            return true;
    }
    return false;
}

// The global start mode without its "SW_" or "HW_" prefix.
QString modeWithoutPrefix(const QString& globalMode)
{
    // Drops the first three characters, whatever they are: "HW_CHAIN_SIN-TRGOUT" gives
    // "CHAIN_SIN-TRGOUT" and "SW_ASYNC" gives "ASYNC".
    return globalMode.mid(3);
}
} // namespace

SystemSettings::SystemSettings(Ostrel2* mainWindow, QList<VEXADevice*>* devices)
    : QDialog(nullptr), ui(std::make_unique<Ui::SystemSettings>()), mainWindow(mainWindow), devices(devices)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/OSTREL2.svg")));

    QMessageBox waitBox(this);
    waitBox.setText(QStringLiteral("<html><B>Reading device settings <br>           ... please wait ...</html>"));
    waitBox.setStandardButtons(QMessageBox::NoButton);
    waitBox.setWindowModality(Qt::NonModal);  // a note only: it blocks nothing
    waitBox.show();
    // Processes pending events except user input, so the box is painted before the board reads
    // below block the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    selectStartModeOfMainWindow();
    ui->tabWidget_Boards->clear();
    boardPanels.clear();
    // Offline there are no board panels, the IO level selector is hidden, and no IO level handler
    // is connected.
    if (mainWindow->offlineMode) {
        ui->cBox_IOlevel->hide();
    } else {
        createBoardPanels();
        ui->cBox_IOlevel->setToolTip(QStringLiteral("/par/IOLevel"));
        // The IO levels are read before IOLevelChanged is connected, so the selection made while
        // reading does not write back to the boards.
        readIOLevels();
        connect(ui->cBox_IOlevel, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &SystemSettings::IOLevelChanged);
    }
    // The matching window is kept in ns and shown in µs, so 2500 shows as 2.5.
    ui->doubleSpinBox_coinc_win->setValue(mainWindow->matchingWindowNs / 1000.0);
    ui->label_coinc_win->setText(ui->label_coinc_win->text() + QStringLiteral(" [\u03bcs]"));

    // Serials are checked only offline. Fewer than two boards or a repeated serial leaves the mode
    // list unbuilt and its handlers unconnected.
    const bool repeated = mainWindow->offlineMode && offlineSerialsRepeat();
    if (devices->size() < 2 || repeated) {
        disableStartModeControls();
    } else {
        buildModeList();
        connectModeHandlers();
    }
    waitBox.close();
}

SystemSettings::~SystemSettings() = default;

void SystemSettings::selectStartModeOfMainWindow()
{
    startMode = modeWithoutPrefix(mainWindow->globalStartMode);
    // findText returns -1 for a mode not in the list, which clears the selection. startMode is
    // then read back as empty, so the chain controls are disabled.
    ui->cBox_SMode->setCurrentIndex(ui->cBox_SMode->findText(startMode));
    startMode = ui->cBox_SMode->currentText();
    enableByMode(startMode.contains(QLatin1String("CHAIN")));
    ui->checkBox_matching->setEnabled(startMode.contains(QLatin1String("CHAIN")));
    ui->checkBox_matching->setChecked(mainWindow->fullMatchingOnly);
}

void SystemSettings::createBoardPanels()
{
    // handles and names receive every board, including boards that end up without a panel.
    for (VEXADevice* board : qAsConst(*devices)) {
        handles << board->handle;
        names << board->name;
    }
    for (VEXADevice* board : qAsConst(*devices))
        addBoardPanel(board);
}

void SystemSettings::addBoardPanel(VEXADevice* board)
{
    QWidget* panel = nullptr;
    try {
        // A failing model query is logged and the board gets no tab. A model that matches neither
        // list gets no tab and adds to neither count.
        const QString model = board->GetModelName();
        if (modelMatches(model, kSecondGenerationModels)) {
            panel = new Dx320V2ConfigPanel(mainWindow, board, board->name, false);
            ++secondGenerationPanels;
        } else if (modelMatches(model, kFirstGenerationModels)) {
            panel = new Dx320V1ConfigPanel(mainWindow, board, board->name, false);
            ++firstGenerationPanels;
        }
    } catch (const VEXANodraException& error) {
        logFailure(error);
    }
    if (!panel)
        return;
    ui->tabWidget_Boards->addTab(panel, PlainText::withoutShortcut(board->name));
    // Only panels that are ConfigurationPanel objects go into boardPanels.
    if (auto* configuration = dynamic_cast<ConfigurationPanel*>(panel))
        boardPanels << configuration;
}

bool SystemSettings::offlineSerialsRepeat()
{
    QSet<QString> serials;
    bool repeated = false;
    for (VEXADevice* board : qAsConst(*devices)) {
        try {
            const QString serial = board->GetSerialNumber();
            // repeated stays true once set. A serial that cannot be read is logged and left out of
            // the comparison.
            repeated = repeated || serials.contains(serial);
            serials.insert(serial);
        } catch (const VEXANodraException& error) {
            logFailure(error);
        }
    }
    return repeated;
}

void SystemSettings::disableStartModeControls()
{
    ui->cBox_SMode->setEnabled(false);
    ui->cBox_sw_hw->setEnabled(false);
    ui->doubleSpinBox_coinc_win->setEnabled(false);
    ui->label_coinc_win->setEnabled(false);
    ui->checkBox_matching->setEnabled(false);
}

// Any generation other than the first gets the second-generation list.
QStringList SystemSettings::chainModesOf(int generation)
{
    if (generation == ConfigurationFormat::kFirstGeneration)
        return {QStringLiteral("CHAIN_TRGIN-TRGOUT"), QStringLiteral("CHAIN_ONE2ALL_EXTOR"),
                QStringLiteral("CHAIN_SIN-TRGOUT"), QStringLiteral("CHAIN_1ST_TRIGGER")};
    return {QStringLiteral("CHAIN_SYNC-CLKIN"), QStringLiteral("CHAIN_SIN-GPIO"), QStringLiteral("CHAIN_SIN-TRGOUT"),
            QStringLiteral("CHAIN_1ST_TRIGGER")};
}

// "SW_ASYNC" is accepted on its own, but "HW_ASYNC" is not. "HW_CHAIN_SYNC-CLKIN" is accepted,
// while "XX_CHAIN_SYNC-CLKIN" fails the prefix test.
bool SystemSettings::isStartModeName(const QString& mode)
{
    if (mode == QLatin1String("SW_ASYNC"))
        return true;
    const bool prefixed = mode.startsWith(QLatin1String("SW_")) || mode.startsWith(QLatin1String("HW_"));
    const QString chain = mode.mid(3);
    return prefixed
           && (chainModesOf(ConfigurationFormat::kFirstGeneration).contains(chain)
               || chainModesOf(ConfigurationFormat::kSecondGeneration).contains(chain));
}

void SystemSettings::buildModeList()
{
    QComboBox* modes = ui->cBox_SMode;
    modes->clear();
    // ASYNC is always listed. Chain modes and a COMMON tab are added only online, and only when
    // every panel is of one generation; mixed generations get ASYNC only.
    modes->addItem(QStringLiteral("ASYNC"));
    if (!mainWindow->offlineMode) {
        const bool secondOnly = secondGenerationPanels > 0 && firstGenerationPanels == 0;
        const bool firstOnly = firstGenerationPanels > 0 && secondGenerationPanels == 0;
        try {
            if (secondOnly) {
                // The second-generation tab is built from the board handles, the first-generation
                // one from the board objects. If a constructor throws, the error is logged and
                // that generation's chain modes are not added.
                commonPanel = new CommonConfigPanel(mainWindow, handles);
                ui->tabWidget_Boards->addTab(commonPanel, QStringLiteral("COMMON"));
                modes->addItems(chainModesOf(ConfigurationFormat::kSecondGeneration));
            } else if (firstOnly) {
                commonPanel1 = new CommonConfigPanel1(mainWindow, devices->toVector());
                ui->tabWidget_Boards->addTab(commonPanel1, QStringLiteral("COMMON"));
                modes->addItems(chainModesOf(ConfigurationFormat::kFirstGeneration));
            }
        } catch (const VEXANodraException& error) {
            logFailure(error);
        }
        // Connected after the COMMON tab is added, so adding the tab does not call
        // currentTabChanged.
        connect(ui->tabWidget_Boards, &QTabWidget::currentChanged, this, &SystemSettings::currentTabChanged);
    }
}

void SystemSettings::connectModeHandlers()
{
    startMode = modeWithoutPrefix(mainWindow->globalStartMode);
    const bool chained = startMode.contains(QLatin1String("CHAIN"));
    enableByMode(chained);
    ui->checkBox_matching->setEnabled(chained);
    ui->checkBox_matching->setChecked(mainWindow->fullMatchingOnly);
    // The selection is made before the handlers below are connected, so it writes nothing. A chain
    // mode missing from the list leaves no selection.
    ui->cBox_SMode->setCurrentIndex(ui->cBox_SMode->findText(startMode));

    if (mainWindow->offlineMode)
        connect(ui->cBox_SMode, &QComboBox::currentTextChanged, this, &SystemSettings::OfflineSModeChanged);
    else
        connect(ui->cBox_SMode, &QComboBox::currentTextChanged, this, &SystemSettings::SModeChanged);
    connect(ui->cBox_sw_hw, &QComboBox::currentTextChanged, this, &SystemSettings::SWHWChanged);
    connect(ui->doubleSpinBox_coinc_win, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SystemSettings::WindowChanged);
    connect(ui->checkBox_matching, &QCheckBox::clicked, this, &SystemSettings::FullMatchingEnable);
    // With only ASYNC listed, the window box and the matching check box are disabled, overriding
    // what enableByMode set just above.
    if (ui->cBox_SMode->count() == 1) {
        ui->doubleSpinBox_coinc_win->setEnabled(false);
        ui->checkBox_matching->setEnabled(false);
    }
}

void SystemSettings::enableByMode(bool chained)
{
    // Leaves checkBox_matching alone; every caller sets that box itself.
    ui->cBox_sw_hw->setEnabled(chained);
    ui->doubleSpinBox_coinc_win->setEnabled(chained);
}
