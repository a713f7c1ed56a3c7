// Ostrel2: construction of the main window in its fixed order, the docks and the status bar, and
// the close and destruction of the window.
#include "Ostrel2.h"

#include "VEXADockWidget.h"
#include "infoPanel.h"
#include "display/plotPanel.h"
#include "display/statisticsPanel.h"
#include "logPanel.h"

#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMetaType>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

// Builds the window in an order the later steps depend on: createStatusBar makes the tool bar and
// status bar that are only added at 137–138, and createPanels makes the panels that createDocks
// then places in the docks.
Ostrel2::Ostrel2(QWidget* parent)
    : QMainWindow(parent)
{
    // The logo is the central widget, so it fills whatever space the docks leave, and all of it
    // while every dock is hidden.
    logoWidget = new QWidget(this);
    logoWidget->setObjectName(QStringLiteral("logoWidget"));
    logoWidget->setStyleSheet(QStringLiteral(
        " background-image: url(:/VEXA-logo.svg); background-repeat: no-repeat; background-position: center;"));
    setCentralWidget(logoWidget);
    setWindowIcon(QIcon(QStringLiteral(":/OSTREL2.svg")));

    // Registered before any panel, timer or thread is connected, so that queued signals carrying
    // these types between worker threads and the window can copy their arguments.
    registerQueuedTypes();

    setWindowTitle(QStringLiteral("Ostrel2"));
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    createLiveConfiguration();
    placeOnPrimaryScreen();
    createStatusBar();
    createPanels();
    createParameterChangeService();
    createTimers();

    // The control strip keeps the whole width of the window when the Device Manager opens.
    setCorner(Qt::TopLeftCorner, Qt::TopDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);

    addToolBar(mainToolBar);
    setStatusBar(mainStatusBar);
    createDocks();
    createActions();
    fillToolBar();
    createMenus();

    // createDocks hides every dock but the control and manual controller docks, so the manual
    // controller is hidden here; the control pane is hidden inside its dock, with its run buttons
    // enabled first.
    manualControllerDock->hide();
    controlPane->setRunButtonsDisabled(false);
    controlPane->hide();

    // The docks are still hidden; these sizes take effect once they are shown: log and statistics
    // split their height equally, and the Device Manager asks for 200 pixels of width.
    resizeDocks({logDock, statsDock}, {10, 10}, Qt::Vertical);
    resizeDocks({deviceManagerDock}, {200}, Qt::Horizontal);

    // Sets the output folder, which starts empty, to the home folder; the words match the members'
    // initial values, and 0 events per file means no limit.
    setOutputSettings(QDir::homePath(), QStringLiteral("Acq"), QStringLiteral("SINGLE"), QStringLiteral("YES"),
                      QStringLiteral("ASCII"), QStringLiteral("NO"), 0, false);

    createSetupAction();
    setInitialCommandState();
    // The built-in common maps are filled before the startup default configuration loads, so a
    // loaded configuration's common groups can replace them.
    fillDefaultParameters();
    loadStartupDefaultConfig();
}

Ostrel2::~Ostrel2()
{
    // Every thread of a run is joined first, since readers, the builder and the information window
    // read the boards deleted below.
    shutDownRun();
    // The information window outlives no board it reads.
    if (infoWindow) {
        // Disconnected before deletion so that nothing the information window emits while it is
        // destroyed reaches this half-destroyed window; std::exchange clears the pointer before
        // the delete runs.
        disconnect(infoWindow, nullptr, this, nullptr);
        delete std::exchange(infoWindow, nullptr);
    }
    // The close has disconnected the boards; the list owns the objects.
    qDeleteAll(devices);
    devices.clear();
}

void Ostrel2::registerQueuedTypes()
{
    // Each type is registered under the given name, the spelling in which signals carrying it
    // refer to it.
    qRegisterMetaType<QVector<QVector<double>>>("QVector< QVector< double > >");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<QVector<bool>>("QVector<bool>");
    qRegisterMetaType<VEXA_Nodra_ErrorCode>("VEXA_Nodra_ErrorCode");
}

void Ostrel2::placeOnPrimaryScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // 90% of each side, truncated: on a 1920×1080 screen this is 1728×972, which alignedRect
    // centres 96 pixels in from the left and 54 down from the top.
    const QSize size(static_cast<int>(screen.width() * 0.9), static_cast<int>(screen.height() * 0.9));
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, screen));
}

// Also makes the tool bar, which the constructor adds later. Permanent widgets line up in call
// order on the right of the bar: caption, state, errors, progress, RESET.
void Ostrel2::createStatusBar()
{
    mainToolBar = new QToolBar(this);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setMovable(false);
    mainStatusBar = new QStatusBar(this);
    mainStatusBar->setObjectName(QStringLiteral("mainStatusBar"));

    stateLabel = new QLabel(QStringLiteral("<html> <b> Disconnected </b></html>"), this);
    // Fixed widths keep the bar's widgets in place when the state text or the progress changes.
    stateLabel->setFixedWidth(110);
    statusProgress = new QProgressBar(this);
    statusProgress->setFixedWidth(70);
    statusProgress->setRange(0, 100);
    statusProgress->setTextVisible(false);
    statusProgress->setValue(0);
    errorsButton = new QPushButton(QStringLiteral(" No Errors "), this);
    errorsButton->setStyleSheet(QStringLiteral(
        "border-radius:6px; font: bold; color: black; background-color: rgb(48, 243, 18)"));
    errorsButton->setEnabled(false);
    resetButton = new QPushButton(QStringLiteral(" RESET "), this);
    connect(resetButton, &QPushButton::clicked, this, &Ostrel2::Reset);

    auto* statusCaption = new QLabel(QStringLiteral("<html> <b> Status:&nbsp;&nbsp;</b></html>"), this);
    mainStatusBar->addPermanentWidget(statusCaption);
    mainStatusBar->addPermanentWidget(stateLabel);
    mainStatusBar->addPermanentWidget(errorsButton);
    mainStatusBar->addPermanentWidget(statusProgress);
    mainStatusBar->addPermanentWidget(resetButton);
}

void Ostrel2::createPanels()
{
    createParameterAccessPanels();
    controlPane = new controlPanel(this);
    logPane = new logPanel(this);
    // The plot gets kPlotTraces (8) traces, the same count as the plotTraces table, which
    // publishPlotView keeps in step with the plot.
    plotPane = new plotPanel(this, kPlotTraces);
    statisticsPane = new statisticsPanel(this);
    connect(plotPane, &plotPanel::tracesChanged, this, &Ostrel2::tracesChanged);
    connect(plotPane, &plotPanel::NewCursorPositions, this, &Ostrel2::showCursorsPositions);
    connect(plotPane, &plotPanel::NewEventToLoad, this, &Ostrel2::LoadNewEvent);
    // Published only after the plot's signals are connected, so the plot-data task holds a copy of
    // the plot's traces and limits before any run or replay.
    publishPlotView();
}

void Ostrel2::createTimers()
{
    // Neither timer is started here; each only has its slot connected.
    statusTimer = new QTimer(this);
    connect(statusTimer, &QTimer::timeout, this, &Ostrel2::UpdateStatsAndStatus);
    connectionTimer = new QTimer(this);
    connect(connectionTimer, &QTimer::timeout, this, &Ostrel2::CheckConnections);
}

void Ostrel2::createDocks()
{
    controlDock = new QDockWidget(QStringLiteral("<html><b>Control</b></html>"), this);
    controlDock->setObjectName(QStringLiteral("controlDock"));
    controlDock->setAllowedAreas(Qt::TopDockWidgetArea);
    // An empty title-bar widget removes the title bar, so the control strip shows no title and no
    // close or float buttons.
    controlDock->setTitleBarWidget(new QWidget(controlDock));
    controlDock->setMinimumHeight(85);
    controlDock->setWidget(controlPane);
    addDockWidget(Qt::TopDockWidgetArea, controlDock);

    deviceManagerDock = new VEXADockWidget(QStringLiteral("Device Manager"), this);
    deviceManagerDock->setObjectName(QStringLiteral("deviceManagerDock"));
    deviceManagerDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    deviceManagerDock->setStyleSheet(QStringLiteral("QDockWidget { font: bold }"));
    deviceManagerDock->setMinimumWidth(235);
    deviceManagerDock->setWidget(deviceManagerPane);
    addDockWidget(Qt::LeftDockWidgetArea, deviceManagerDock);
    // Each VEXADockWidget reports its close through dockClosed to a slot of its own; the Control
    // and Plot docks are plain QDockWidgets and have no such slot.
    connect(deviceManagerDock, &VEXADockWidget::dockClosed, this, &Ostrel2::browseCloseEvent);

    plotDock = new QDockWidget(QStringLiteral("Plot"), this);
    plotDock->setObjectName(QStringLiteral("plotDock"));
    plotDock->setAllowedAreas(Qt::RightDockWidgetArea);
    plotDock->setStyleSheet(QStringLiteral("QDockWidget { font: bold; }"));
    // Movable only: the Plot dock has no close button and cannot float.
    plotDock->setFeatures(QDockWidget::DockWidgetMovable);
    plotDock->setWidget(plotPane);
    addDockWidget(Qt::RightDockWidgetArea, plotDock);

    logDock = new VEXADockWidget(QStringLiteral("Log"), this);
    logDock->setObjectName(QStringLiteral("logDock"));
    logDock->setAllowedAreas(Qt::RightDockWidgetArea);
    logDock->setStyleSheet(QStringLiteral("QDockWidget { font: bold }"));
    logDock->setMinimumHeight(30);
    logDock->setWidget(logPane);
    addDockWidget(Qt::RightDockWidgetArea, logDock);
    connect(logDock, &VEXADockWidget::dockClosed, this, &Ostrel2::logCloseEvent);

    manualControllerDock = new VEXADockWidget(QStringLiteral("Manual Controller"), this);
    manualControllerDock->setObjectName(QStringLiteral("manualControllerDock"));
    manualControllerDock->setAllowedAreas(Qt::RightDockWidgetArea);
    manualControllerDock->setStyleSheet(QStringLiteral("QDockWidget { font: bold }"));
    manualControllerDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    manualControllerDock->setMinimumHeight(80);
    // Equal minimum and maximum fix the Manual Controller's height at 80 pixels.
    manualControllerDock->setMaximumHeight(80);
    manualControllerDock->setWidget(manualControllerPane);
    addDockWidget(Qt::RightDockWidgetArea, manualControllerDock);
    connect(manualControllerDock, &VEXADockWidget::dockClosed, this, &Ostrel2::manualControllerCloseEvent);

    statsDock = new VEXADockWidget(QStringLiteral("Statistics"), this);
    statsDock->setObjectName(QStringLiteral("statsDock"));
    statsDock->setAllowedAreas(Qt::RightDockWidgetArea);
    statsDock->setWidget(statisticsPane);
    addDockWidget(Qt::RightDockWidgetArea, statsDock);
    connect(statsDock, &VEXADockWidget::dockClosed, this, &Ostrel2::statsCloseEvent);

    plotDock->hide();
    logDock->hide();
    statsDock->hide();
    deviceManagerDock->hide();
}

void Ostrel2::closeEvent(QCloseEvent* event)
{
    // A start runs to its end first.
    if (runStarting) {
        event->ignore();
        return;
    }
    if (refuseWhileReplaying()) {
        event->ignore();
        return;
    }
    // Yes is the default button; No and Cancel both keep the window open.
    const auto quit = QMessageBox::question(this, QStringLiteral("Ostrel2"),
                                            QStringLiteral("Are you sure you want to quit the application?\n"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                            QMessageBox::Yes);
    if (quit != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // The run (or replay) ends, and its threads with it, before the user is asked anything more.
    shutDownRun();
    // The save question and the disconnect happen only while boards are counted as open; the
    // default answer is No.
    if (openDeviceCount > 0) {
        const auto save = QMessageBox::question(this, QStringLiteral("Ostrel2"),
                                                QStringLiteral("Do you want to save current configuration?\n"),
                                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (save == QMessageBox::Yes)
            saveConfigFile();
        disconnectAllDevices();
    }
    event->accept();
}

void Ostrel2::disconnectAllDevices()
{
    for (VEXADevice* device : qAsConst(devices)) {
        // The count drops before Disconnect, so it still drops when Disconnect throws; a failure
        // on one board is logged, and the loop goes on to the rest. The boards stay in the list
        // and are deleted by the destructor.
        --openDeviceCount;
        try {
            device->Disconnect();
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
}
