// Ostrel2: the actions with their tool-bar and menu places, the initial state of the commands, the
// dock toggles and the small window slots (About, discovery, plot-settings recorders).
#include "Ostrel2.h"

#include "About.h"
#include "VEXADockWidget.h"
#include "display/statisticsPanel.h"
#include "logPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

// Creates an icon action owned by this window through its Qt parent, so it is deleted with the
// window. The same tip text goes to the status bar and the hover tooltip.
QAction* Ostrel2::makeToolAction(const QString& icon, const QString& text, const QString& tip)
{
    auto* action = new QAction(QIcon(icon), text, this);
    action->setStatusTip(tip);
    action->setToolTip(tip);
    return action;
}

// Builds the text-only menu counterpart of a tool-bar action. createActions connects both copies
// to the same slot, but each copy has its own enabled state. A command that is switched off
// therefore has to list both actions, or disable the menu that holds the copy.
QAction* Ostrel2::makeMenuCopy(const QString& text)
{
    return new QAction(text, this);
}

// Sets the check mark before any slot is connected. setChecked does not emit triggered, so the
// initial value changes only the button, not the dock it stands for. Only the log toggle starts
// checked.
QAction* Ostrel2::makeToggleAction(const QString& icon, const QString& text, const QString& tip, bool checked)
{
    QAction* action = makeToolAction(icon, text, tip);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

// Every later setup step uses the pointers created here, so this must run before fillToolBar,
// createMenus and setInitialCommandState. controlPane is used in a connect below, so it must
// already exist when this runs.
void Ostrel2::createActions()
{
    discoveryAction = makeToolAction(QStringLiteral(":/scan.svg"), QStringLiteral("Discovery devices"),
                                     QStringLiteral("Discovery devices"));
    discoveryMenuAction = makeMenuCopy(QStringLiteral("Discovery devices"));
    connectAction = makeToolAction(QStringLiteral(":/Connect.svg"), QStringLiteral("Connect to device"),
                                   QStringLiteral("Connect to device"));
    connectMenuAction = makeMenuCopy(QStringLiteral("Connect to device"));
    disconnectAction = makeToolAction(QStringLiteral(":/Disconnect.svg"), QStringLiteral("Disconnect device"),
                                      QStringLiteral("Disconnect device"));
    loadConfigAction = makeToolAction(QStringLiteral(":/openconfiguration.svg"), QStringLiteral("Load"),
                                      QStringLiteral("Load configuration file"));
    loadConfigMenuAction = makeMenuCopy(QStringLiteral("Load"));
    loadRawAction = makeMenuCopy(QStringLiteral("Load Raw Data"));
    loadSettingsAction = makeToolAction(QStringLiteral(":/opensettings.svg"), QStringLiteral("Load"),
                                        QStringLiteral("Load Settings file"));
    loadSettingsMenuAction = makeMenuCopy(QStringLiteral("Load"));
    saveConfigAction = makeToolAction(QStringLiteral(":/saveconfiguration.svg"), QStringLiteral("Save"),
                                      QStringLiteral("Save configuration file"));
    saveConfigMenuAction = makeMenuCopy(QStringLiteral("Save"));
    saveConfigAsAction = makeToolAction(QStringLiteral(":/saveasconfiguration.svg"), QStringLiteral("Save As ..."),
                                        QStringLiteral("Save configuration file As"));
    saveConfigAsMenuAction = makeMenuCopy(QStringLiteral("Save As ..."));
    // The text is empty, so only the icon and the tip identify this toggle in the tool bar.
    recordSettingsAction = makeToggleAction(QStringLiteral(":/saveassettings.svg"), QString(),
                                            QStringLiteral("Start/Stop saving as Settings File"), false);
    deviceInfoAction = makeMenuCopy(QStringLiteral("Show active device info"));
    deviceErrorsAction = makeMenuCopy(QStringLiteral("Show active device errors"));
    exitMenuAction = makeMenuCopy(QStringLiteral("Exit"));

    // Save Data is made checkable by hand because it is a menu copy with no icon. Its check mark
    // is the value that isSaveEnabled and saveOutput read.
    saveDataAction = makeMenuCopy(QStringLiteral("Save Data"));
    saveDataAction->setCheckable(true);
    saveDataAction->setStatusTip(QStringLiteral("Save Data to file"));
    saveDataAction->setToolTip(QStringLiteral("Save Data to file"));
    outputConfigureAction = makeMenuCopy(QStringLiteral("Configure"));
    outputConfigureAction->setStatusTip(QStringLiteral("Configure data saved"));
    outputConfigureAction->setToolTip(QStringLiteral("Configure data saved"));

    deviceManagerToggleAction = makeToggleAction(QStringLiteral(":/info.svg"), QStringLiteral("Show/Hide Device Manager"),
                                                 QStringLiteral("Show/Hide Device Manager"), false);
    logToggleAction = makeToggleAction(QStringLiteral(":/log.svg"), QStringLiteral("Show/Hide Log window"),
                                       QStringLiteral("Show/Hide Log window"), true);
    manualToggleAction = makeToggleAction(QStringLiteral(":/settings.svg"), QStringLiteral("Show/Hide Manual Controller"),
                                          QStringLiteral("Show/Hide Manual Controller"), false);
    statsToggleAction = makeToggleAction(QStringLiteral(":/statistics.svg"), QStringLiteral("Show / Hide Statistics"),
                                         QStringLiteral("Show/Hide Statistics"), false);

    aboutAction = makeMenuCopy(QStringLiteral("About Ostrel2"));
    aboutAction->setStatusTip(QStringLiteral("Show About"));
    aboutAction->setToolTip(QStringLiteral("Show About"));

    // Each loop wires a tool-bar action and its menu copy to one slot, so both entry points run
    // the same code.
    for (QAction* action : {discoveryAction, discoveryMenuAction})
        connect(action, &QAction::triggered, this, &Ostrel2::scanDevices);
    for (QAction* action : {connectAction, connectMenuAction})
        connect(action, &QAction::triggered, this, &Ostrel2::connect2Device);
    connect(disconnectAction, &QAction::triggered, this, &Ostrel2::disconnectDevice);
    for (QAction* action : {loadConfigAction, loadConfigMenuAction})
        connect(action, &QAction::triggered, this, &Ostrel2::load);
    connect(loadRawAction, &QAction::triggered, this, &Ostrel2::LoadRawFromFile);
    for (QAction* action : {loadSettingsAction, loadSettingsMenuAction})
        connect(action, &QAction::triggered, this, &Ostrel2::openSettings);
    for (QAction* action : {saveConfigAction, saveConfigMenuAction})
        connect(action, &QAction::triggered, this, &Ostrel2::save);
    for (QAction* action : {saveConfigAsAction, saveConfigAsMenuAction})
        connect(action, &QAction::triggered, this, &Ostrel2::saveAs);
    connect(recordSettingsAction, &QAction::triggered, this, &Ostrel2::saveAsSettings);
    connect(deviceInfoAction, &QAction::triggered, this, &Ostrel2::DeviceInfo);
    connect(deviceErrorsAction, &QAction::triggered, this, &Ostrel2::DeviceErrors);
    // Exit goes through the application's closeAllWindows rather than quitting directly. Each
    // top-level window therefore gets its close handling.
    connect(exitMenuAction, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    connect(saveDataAction, &QAction::triggered, this, &Ostrel2::saveOutput);
    connect(outputConfigureAction, &QAction::triggered, this, &Ostrel2::openOutputSettings);
    // A run starting or stopping reaches holdSaveData, which keeps Save Data from being switched
    // in the middle of a run.
    connect(controlPane, &controlPanel::runControlsSwitched, this, &Ostrel2::holdSaveData);
    connect(deviceManagerToggleAction, &QAction::triggered, this, &Ostrel2::browseToggle);
    connect(logToggleAction, &QAction::triggered, this, &Ostrel2::logToggle);
    connect(manualToggleAction, &QAction::triggered, this, &Ostrel2::manualToggle);
    connect(statsToggleAction, &QAction::triggered, this, &Ostrel2::statsToggle);
    connect(aboutAction, &QAction::triggered, this, &Ostrel2::AboutOstrel);
}

// Items appear left to right in the order added. The dock toggles are the same QAction objects
// that createMenus puts in the Window menu, so the tool bar and the menu always show one shared
// check state.
void Ostrel2::fillToolBar()
{
    mainToolBar->addAction(discoveryAction);
    mainToolBar->addAction(connectAction);
    mainToolBar->addAction(disconnectAction);
    mainToolBar->addSeparator();
    mainToolBar->addAction(loadConfigAction);
    mainToolBar->addAction(loadSettingsAction);
    mainToolBar->addSeparator();
    mainToolBar->addAction(saveConfigAction);
    mainToolBar->addAction(saveConfigAsAction);
    mainToolBar->addAction(recordSettingsAction);
    mainToolBar->addSeparator();
    mainToolBar->addSeparator();
    mainToolBar->addAction(deviceManagerToggleAction);
    mainToolBar->addAction(logToggleAction);
    mainToolBar->addAction(manualToggleAction);
    mainToolBar->addSeparator();
    mainToolBar->addAction(statsToggleAction);

    // The path field is disabled, so it only displays the default configuration path and cannot be
    // edited here.
    defaultConfigPathEdit = new QLineEdit(this);
    defaultConfigPathEdit->setObjectName(QStringLiteral("defaultConfigPathEdit"));
    defaultConfigPathEdit->setEnabled(false);
    defaultConfigPathEdit->setMaximumSize(600, 50);
    mainToolBar->addWidget(defaultConfigPathEdit);
    defaultConfigCheck = new QCheckBox(QStringLiteral("use file as default config"), this);
    defaultConfigCheck->setObjectName(QStringLiteral("defaultConfigCheck"));
    defaultConfigCheck->setChecked(false);
    mainToolBar->addWidget(defaultConfigCheck);
    // clicked fires only on user interaction, so the setChecked(false) above does not call
    // DefaultLoadEnable.
    connect(defaultConfigCheck, &QCheckBox::clicked, this, &Ostrel2::DefaultLoadEnable);
}

// The Configuration menu is left empty here. createSetupAction fills it later, so createMenus has
// to run before that call.
void Ostrel2::createMenus()
{
    QMenuBar* bar = menuBar();
    fileMenu = bar->addMenu(QStringLiteral("&File"));
    fileMenu->addAction(discoveryMenuAction);
    fileMenu->addSeparator();
    fileMenu->addAction(connectMenuAction);
    fileMenu->addAction(loadConfigMenuAction);
    fileMenu->addSeparator();
    fileMenu->addAction(loadRawAction);
    fileMenu->addSeparator();
    fileMenu->addAction(saveConfigMenuAction);
    fileMenu->addAction(saveConfigAsMenuAction);
    fileMenu->addSeparator();
    fileMenu->addAction(deviceInfoAction);
    fileMenu->addAction(deviceErrorsAction);
    fileMenu->addSeparator();
    fileMenu->addAction(exitMenuAction);

    configurationMenu = bar->addMenu(QStringLiteral("&Configuration"));
    settingsMenu = bar->addMenu(QStringLiteral("&Settings"));
    settingsMenu->addAction(loadSettingsMenuAction);
    outputMenu = bar->addMenu(QStringLiteral("&Output"));
    outputMenu->addAction(saveDataAction);
    outputMenu->addSeparator();
    outputMenu->addAction(outputConfigureAction);
    windowMenu = bar->addMenu(QStringLiteral("&Window"));
    windowMenu->addAction(deviceManagerToggleAction);
    windowMenu->addAction(logToggleAction);
    windowMenu->addAction(manualToggleAction);
    windowMenu->addAction(statsToggleAction);
    helpMenu = bar->addMenu(QStringLiteral("&Help"));
    helpMenu->addAction(aboutAction);
}

// Relies on configurationMenu already being created by createMenus; the new action goes into that
// menu.
void Ostrel2::createSetupAction()
{
    setupConfigurationAction = makeMenuCopy(QStringLiteral("Setup Configuration"));
    setupConfigurationAction->setStatusTip(QStringLiteral("Configure the setup"));
    setupConfigurationAction->setToolTip(QStringLiteral("Configure the setup"));
    connect(setupConfigurationAction, &QAction::triggered, this, &Ostrel2::configureSetup);
    configurationMenu->addAction(setupConfigurationAction);
}

// Applies one enabled state to every listed action. An empty list changes nothing.
void Ostrel2::setCommandsEnabled(const QList<QAction*>& actions, bool enabled)
{
    for (QAction* action : actions)
        action->setEnabled(enabled);
}

// Returns both the tool-bar and menu copies of Save and Save As, so a caller can switch all four
// together.
QList<QAction*> Ostrel2::saveActions() const
{
    return {saveConfigAction, saveConfigAsAction, saveConfigMenuAction, saveConfigAsMenuAction};
}

// The empty window: only what needs no board is usable until the first board is opened.
void Ostrel2::setInitialCommandState()
{
    // Discovery, connect, disconnect, load configuration, load raw data, exit and about stay
    // usable, along with the File and Help menus. The load-settings menu copy is not listed; it
    // becomes unreachable because the Settings menu is disabled below.
    setCommandsEnabled({saveConfigAction, saveConfigAsAction, saveConfigMenuAction, saveConfigAsMenuAction,
                        loadSettingsAction, recordSettingsAction, deviceInfoAction, deviceErrorsAction,
                        deviceManagerToggleAction, logToggleAction, manualToggleAction, statsToggleAction,
                        saveDataAction, outputConfigureAction},
                       false);
    // Disabling a menu blocks its entry in the menu bar. It does not touch the enabled state of a
    // tool-bar action that is also placed in that menu.
    for (QMenu* menu : {configurationMenu, settingsMenu, outputMenu, windowMenu})
        menu->setEnabled(false);
    // resetButton must already be built when this runs.
    resetButton->setEnabled(false);
}

// Runs from triggered, after Qt has already flipped the check mark, so the dock follows the new
// state. The same state is recorded as a script option; for example, checking the log toggle
// records LOG_SHOW with TRUE.
void Ostrel2::toggleDock(QDockWidget* dock, QAction* toggle, const QString& scriptCommand)
{
    dock->setVisible(toggle->isChecked());
    recordSwOption(scriptCommand, scriptBool(toggle->isChecked()));
}

void Ostrel2::logToggle()
{
    toggleDock(logDock, logToggleAction, QStringLiteral("LOG_SHOW"));
}

void Ostrel2::manualToggle()
{
    toggleDock(manualControllerDock, manualToggleAction, QStringLiteral("MANUAL_SHOW"));
}

// statsVisible is updated before the dock is shown. When the dock becomes visible, showStats
// refreshes the pane so it does not display stale figures.
void Ostrel2::statsToggle()
{
    statsVisible = statsToggleAction->isChecked();
    toggleDock(statsDock, statsToggleAction, QStringLiteral("STATS_SHOW"));
    if (statsVisible)
        statisticsPane->showStats();
}

// Called when the dock is closed by its own close button. Unchecking the action keeps toolbar and
// menu in step. Because setChecked emits no triggered signal, toggleDock does not run and nothing
// is recorded to the script.
void Ostrel2::logCloseEvent(QCloseEvent*)
{
    logToggleAction->setChecked(false);
}

void Ostrel2::browseCloseEvent(QCloseEvent*)
{
    deviceManagerToggleAction->setChecked(false);
}

void Ostrel2::manualControllerCloseEvent(QCloseEvent*)
{
    manualToggleAction->setChecked(false);
}

void Ostrel2::statsCloseEvent(QCloseEvent*)
{
    statsToggleAction->setChecked(false);
}

// Discovery does no scan; both its tool-bar and menu entries only show this message box.
void Ostrel2::scanDevices()
{
    QMessageBox::information(this, QStringLiteral("Info"), QStringLiteral("Not Yet Implemented"), QMessageBox::Ok);
}

// The dialog lives on the stack. exec blocks until it is closed, and the dialog is destroyed when
// this returns.
void Ostrel2::AboutOstrel()
{
    About about(this);
    about.exec();
}

// Reads the action's check mark, not saveDataEnabled. The two can differ only while saveOutput is
// resetting the mark during a hold.
bool Ostrel2::isSaveEnabled()
{
    return saveDataAction->isChecked();
}

// This slot and the three below only record the plot window's change into the script. They do not
// act on the plot themselves.
void Ostrel2::PlotToolsOpen(bool open)
{
    recordSwOption(QStringLiteral("TOOLS_SHOW"), scriptBool(open));
}

void Ostrel2::FreezePlot(bool f)
{
    recordSwOption(QStringLiteral("PLOT_FREEZE"), scriptBool(f));
}

void Ostrel2::OpenPalette(bool f)
{
    recordSwOption(QStringLiteral("PALETTE_SHOW"), scriptBool(f));
}

void Ostrel2::NWavesAvgChanged(int n)
{
    recordSwOption(QStringLiteral("NWAVES_SET"), QString::number(n));
}

void Ostrel2::logMessage(const QString& text, bool ok)
{
    logPane->addMessage(text, ok);
}

// Scripts hold booleans as upper-case TRUE or FALSE; this is the form every recorded switch uses.
QString Ostrel2::scriptBool(bool on)
{
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// Writes only while recording is on and a recorder exists. Otherwise the option is dropped, so
// changes made before recording starts leave nothing in the script.
void Ostrel2::recordSwOption(const QString& command, const QString& argument)
{
    if (scriptRecording && scriptRecorder)
        scriptRecorder->WriteSwOption(command, argument);
}
