// The main window as it stands after construction: title, geometry, docks, tool bar, menus, status
// bar, the state of every command, the live configuration, the dock toggles and close notices, the
// small window slots, closing, and the entry points that are not built yet.
#include "AppTestSupport.h"
#include "LayoutChecks.h"
#include "TestRunner.h"
#include "app/Ostrel2.h"
#include "app/VEXADockWidget.h"
#include "app/VEXAQAction.h"
#include "app/logPanel.h"
#include "config/SettingsJournal.h"
#include "device/VEXAKel2Device.h"
#include "display/plotPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {
// Reads back what the log pane shows, through its QTextEdit child named teLog; the discovery and
// closing tests take an empty result to mean that nothing was logged.
QString logView(Ostrel2& window)
{
    return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
}

// What a menu or tool bar shows, in order: action texts, "|" for separators, widget names.
QStringList entries(const QList<QAction*>& actions, QToolBar* bar = nullptr)
{
    // Entries come out in the same order as the actions passed in, so a comparison against a list
    // also checks order.
    QStringList shown;
    for (QAction* action : actions) {
        // Separators become "|". A tool-bar widget action with empty text is shown by its widget's
        // objectName, e.g. the path edit appears as "defaultConfigPathEdit". An action that has
        // text keeps it. A plain action with empty text gives "", which is how
        // recordSettingsAction shows up at index 9 in toolBarOrder.
        if (action->isSeparator())
            shown << QStringLiteral("|");
        else if (bar && bar->widgetForAction(action) && !bar->widgetForAction(action)->objectName().isEmpty()
                 && action->text().isEmpty())
            shown << bar->widgetForAction(action)->objectName();
        else
            shown << action->text();
    }
    // With no bar passed, as for menus and the menu bar, the widget branch never applies and only
    // texts and "|" appear.
    return shown;
}

} // namespace

using apptest::startRecording;
using apptest::stopRecording;

// Each test slot, and each data row, gets a fresh Ostrel2 built in init and destroyed in cleanup.
// Recording state, checked toggles and shown docks therefore never carry over from one slot to the
// next. Only home is shared across the whole case.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Temporary home directory, set once in initTestCase; the live configuration file and the
    // recording script both live under it.
    QString home;
    // Owned by the test; besides cleanup, theLiveConfigurationStartsEmpty and
    // plotDocksOpenWithinTheScreen reset and rebuild it in the middle of a slot.
    std::unique_ptr<Ostrel2> window;
    // One script file shared by every recording test; startRecording and stopRecording are both
    // given this path, and stopRecording's result is compared as raw bytes.
    QString scriptPath() const { return home + QStringLiteral("/recorded.osets"); }

private slots:
    // Runs once before the first slot, so every window built in the case resolves its files
    // against the same home.
    void initTestCase() { home = apptest::useTemporaryHome(); }

    // A new window per slot keeps each slot's expectations about initial state valid.
    void init() { window = std::make_unique<Ostrel2>(); }
    void cleanup() { window.reset(); }

    // Size is 90% of the primary screen, truncated by int. For example, a 1920x1080 screen gives
    // 1728x972, and the window's centre must equal the screen's centre.
    void titleIconAndGeometry()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Ostrel2"));
        QVERIFY(!window->windowIcon().isNull());
        QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(window->size(), QSize(int(screen.width() * 0.9), int(screen.height() * 0.9)));
        QCOMPARE(window->geometry().center(), screen.center());
    }

    // The logo is drawn through the widget's style sheet, so the test checks both the style
    // sheet's reference and that the resource really exists.
    void theLogoIsTheCentralWidget()
    {
        QCOMPARE(window->centralWidget(), window->logoWidget);
        QVERIFY(window->logoWidget->styleSheet().contains(QStringLiteral("url(:/VEXA-logo.svg)")));
        QVERIFY(window->logoWidget->styleSheet().contains(QStringLiteral("no-repeat")));
        QVERIFY(QFile::exists(QStringLiteral(":/VEXA-logo.svg")));
    }

    // Each row gives a dock's objectName, its title, the one area it may use, its inner widget's
    // objectName, and whether it must be a VEXADockWidget.
    void docks_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("area");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("custom");
        // The control dock's title is rich text, so the comparison includes the html and b tags.
        QTest::newRow("control") << "controlDock" << "<html><b>Control</b></html>" << int(Qt::TopDockWidgetArea)
                                 << "controlPanel" << false;
        QTest::newRow("device manager") << "deviceManagerDock" << "Device Manager" << int(Qt::LeftDockWidgetArea)
                                        << "deviceManagerPanel" << true;
        QTest::newRow("plot") << "plotDock" << "Plot" << int(Qt::RightDockWidgetArea) << "plotPanel" << false;
        QTest::newRow("log") << "logDock" << "Log" << int(Qt::RightDockWidgetArea) << "logPanel" << true;
        QTest::newRow("manual controller") << "manualControllerDock" << "Manual Controller"
                                           << int(Qt::RightDockWidgetArea) << "manualControllerPanel" << true;
        QTest::newRow("statistics") << "statsDock" << "Statistics" << int(Qt::RightDockWidgetArea)
                                    << "statisticsPanel" << true;
    }

    void docks()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, title);
        QFETCH(int, area);
        QFETCH(QString, panel);
        QFETCH(bool, custom);
        auto* dock = window->findChild<QDockWidget*>(objectName);
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), title);
        // Comparing allowedAreas with a single area means each dock is locked to that one area,
        // and the next line checks it actually sits there.
        QCOMPARE(int(dock->allowedAreas()), area);
        QCOMPARE(int(window->dockWidgetArea(dock)), area);
        QCOMPARE(dock->widget()->objectName(), panel);
        // Rows marked false must not cast to VEXADockWidget, so the control and plot docks stay
        // plain QDockWidgets.
        QCOMPARE(qobject_cast<VEXADockWidget*>(dock) != nullptr, custom);
        // Nothing but the logo, the bars and the menus shows until a board is open.
        window->show();
        // Visibility is only meaningful once the window is exposed; before show every child
        // reports not visible anyway.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!dock->widget()->isVisible());
    }

    // Exact values laid down by construction. Features compared by equality mean the plot dock can
    // only be moved, never closed or floated. Equal minimum and maximum pin the manual controller
    // at 80 pixels high. Style sheets are compared as exact strings, so the trailing semicolon
    // must match too.
    void dockSettings()
    {
        QVERIFY(window->controlDock->titleBarWidget());
        QCOMPARE(window->controlDock->minimumHeight(), 85);
        QCOMPARE(window->deviceManagerDock->minimumWidth(), 235);
        QCOMPARE(window->deviceManagerDock->styleSheet(), QStringLiteral("QDockWidget { font: bold }"));
        QCOMPARE(window->plotDock->features(), QDockWidget::DockWidgetMovable);
        QCOMPARE(window->plotDock->styleSheet(), QStringLiteral("QDockWidget { font: bold; }"));
        QCOMPARE(window->logDock->minimumHeight(), 30);
        QCOMPARE(window->manualControllerDock->features(),
                 QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        QCOMPARE(window->manualControllerDock->minimumHeight(), 80);
        QCOMPARE(window->manualControllerDock->maximumHeight(), 80);
        // The top area owns the top-left corner and the left area owns the bottom-left one.
        QCOMPARE(window->corner(Qt::TopLeftCorner), Qt::TopDockWidgetArea);
        QCOMPARE(window->corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
    }

    // Status bar contents before any board is connected: the disconnected state, a disabled green
    // no-errors button, an empty progress bar without text, and a disabled reset button.
    void statusBar()
    {
        QCOMPARE(window->statusBar(), window->mainStatusBar);
        QCOMPARE(window->stateLabel->text(), QStringLiteral("<html> <b> Disconnected </b></html>"));
        QCOMPARE(window->stateLabel->width(), 110);
        QCOMPARE(window->errorsButton->text(), QStringLiteral(" No Errors "));
        QVERIFY(window->errorsButton->styleSheet().contains(QStringLiteral("rgb(48, 243, 18)")));
        QVERIFY(!window->errorsButton->isEnabled());
        QCOMPARE(window->statusProgress->value(), 0);
        QCOMPARE(window->statusProgress->maximum(), 100);
        QVERIFY(!window->statusProgress->isTextVisible());
        QCOMPARE(window->statusProgress->width(), 70);
        QCOMPARE(window->resetButton->text(), QStringLiteral(" RESET "));
        QVERIFY(!window->resetButton->isEnabled());

        // Left to right: the caption, the state, the errors, the progress, the reset button.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QList<QWidget*> expected{window->stateLabel, window->errorsButton, window->statusProgress,
                                       window->resetButton};
        // Each widget must end left of where the next begins; i=1 compares the state label's right
        // edge with the errors button's left edge. Geometry is only laid out after the show above.
        for (int i = 1; i < expected.size(); ++i)
            QVERIFY(expected.at(i - 1)->geometry().right() < expected.at(i)->geometry().left());
        // Takes the first QLabel found under the status bar and expects it to be the "Status:"
        // caption, which must lie left of the state label.
        auto* caption = window->mainStatusBar->findChild<QLabel*>();
        QCOMPARE(caption->text(), QStringLiteral("<html> <b> Status:&nbsp;&nbsp;</b></html>"));
        QVERIFY(caption->geometry().right() < window->stateLabel->geometry().left());
    }

    // The tool bar cannot be moved, and its full contents are compared in order.
    void toolBarOrder()
    {
        QVERIFY(!window->mainToolBar->isMovable());
        // Both "Load" entries share one text: loadConfigAction and loadSettingsAction. The "" at
        // index 9 is the text-less recordSettingsAction, and the last two entries are widget
        // actions named by objectName.
        const QStringList expected{"Discovery devices", "Connect to device", "Disconnect device", "|", "Load", "Load",
                                   "|", "Save", "Save As ...", "", "|", "|", "Show/Hide Device Manager",
                                   "Show/Hide Log window", "Show/Hide Manual Controller", "|",
                                   "Show / Hide Statistics", "defaultConfigPathEdit", "defaultConfigCheck"};
        QCOMPARE(entries(window->mainToolBar->actions(), window->mainToolBar), expected);
        QCOMPARE(window->mainToolBar->actions().at(9), window->recordSettingsAction);
        QCOMPARE(window->defaultConfigCheck->text(), QStringLiteral("use file as default config"));
        QVERIFY(!window->defaultConfigCheck->isChecked());
        QVERIFY(!window->defaultConfigPathEdit->isEnabled());
        // The path edit starts disabled while its check box is unchecked, and it is capped at
        // 600x50.
        QCOMPARE(window->defaultConfigPathEdit->maximumSize(), QSize(600, 50));
    }

    // The enabled column is the menu's own enabled state; only File and Help start enabled.
    void menus_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("enabled");
        // The File menu holds the menu copies. Its "Load" is loadConfigMenuAction, and "Connect to
        // device" appears without the tool bar's Disconnect.
        QTest::newRow("file") << "&File"
                              << QStringList{"Discovery devices", "|", "Connect to device", "Load", "|",
                                             "Load Raw Data", "|", "Save", "Save As ...", "|",
                                             "Show active device info", "Show active device errors", "|", "Exit"}
                              << true;
        QTest::newRow("configuration") << "&Configuration" << QStringList{"Setup Configuration"} << false;
        // This "Load" is loadSettingsMenuAction, which carries the same text as its tool-bar copy.
        QTest::newRow("settings") << "&Settings" << QStringList{"Load"} << false;
        QTest::newRow("output") << "&Output" << QStringList{"Save Data", "|", "Configure"} << false;
        QTest::newRow("window") << "&Window"
                                << QStringList{"Show/Hide Device Manager", "Show/Hide Log window",
                                               "Show/Hide Manual Controller", "Show / Hide Statistics"}
                                << false;
        QTest::newRow("help") << "&Help" << QStringList{"About Ostrel2"} << true;
    }

    // Finds the menu by its exact title, including the & mnemonic. The loop does not break, so
    // with duplicate titles the last match would be used.
    void menus()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        QFETCH(bool, enabled);
        QMenu* menu = nullptr;
        for (QAction* entry : window->menuBar()->actions()) {
            if (entry->text() == title)
                menu = entry->menu();
        }
        QVERIFY(menu);
        QCOMPARE(entries(menu->actions()), shown);
        QCOMPARE(menu->isEnabled(), enabled);
    }

    void menuBarOrder()
    {
        QCOMPARE(entries(window->menuBar()->actions()),
                 (QStringList{"&File", "&Configuration", "&Settings", "&Output", "&Window", "&Help"}));
    }

    // Each pair is a tool-bar action and its menu copy.
    void toolCopiesAndMenuCopies()
    {
        // A tool-bar command carries its icon and tips; its menu copy has the same text and neither.
        const QList<QPair<QAction*, QAction*>> pairs{
            {window->discoveryAction, window->discoveryMenuAction},
            {window->connectAction, window->connectMenuAction},
            {window->loadConfigAction, window->loadConfigMenuAction},
            {window->loadSettingsAction, window->loadSettingsMenuAction},
            {window->saveConfigAction, window->saveConfigMenuAction},
            {window->saveConfigAsAction, window->saveConfigAsMenuAction}};
        for (const auto& pair : pairs) {
            QVERIFY(!pair.first->icon().isNull());
            QCOMPARE(pair.second->text(), pair.first->text());
            QVERIFY(pair.second->icon().isNull());
            QVERIFY(pair.second->statusTip().isEmpty());
            // On a tool-bar action, the tooltip and the status tip must be the same string.
            QVERIFY(pair.first->toolTip() == pair.first->statusTip());
        }
        QCOMPARE(window->loadConfigAction->statusTip(), QStringLiteral("Load configuration file"));
        QCOMPARE(window->loadSettingsAction->statusTip(), QStringLiteral("Load Settings file"));
        QCOMPARE(window->saveConfigAsAction->statusTip(), QStringLiteral("Save configuration file As"));
        QCOMPARE(window->recordSettingsAction->statusTip(), QStringLiteral("Start/Stop saving as Settings File"));
        QCOMPARE(window->statsToggleAction->statusTip(), QStringLiteral("Show/Hide Statistics"));
        QCOMPARE(window->saveDataAction->statusTip(), QStringLiteral("Save Data to file"));
        QCOMPARE(window->outputConfigureAction->statusTip(), QStringLiteral("Configure data saved"));
        QCOMPARE(window->setupConfigurationAction->statusTip(), QStringLiteral("Configure the setup"));
        QCOMPARE(window->aboutAction->statusTip(), QStringLiteral("Show About"));
        // The dock toggles and the record button appear only on the tool bar and the Window menu,
        // so they are checked for an icon on their own.
        for (QAction* toggle : {window->deviceManagerToggleAction, window->logToggleAction,
                                window->manualToggleAction, window->statsToggleAction, window->recordSettingsAction})
            QVERIFY(!toggle->icon().isNull());
    }

    // Commands before any board is opened. disconnectAction is already enabled, while every save,
    // settings, device-info, window-toggle and output command is not. QVERIFY2 reports the
    // action's text on failure, which is empty for recordSettingsAction.
    void initialCommandState()
    {
        const QList<QAction*> enabled{window->discoveryAction, window->discoveryMenuAction, window->connectAction,
                                      window->connectMenuAction, window->disconnectAction, window->loadConfigAction,
                                      window->loadConfigMenuAction, window->loadRawAction, window->exitMenuAction,
                                      window->aboutAction};
        const QList<QAction*> disabled{
            window->saveConfigAction,   window->saveConfigAsAction,        window->saveConfigMenuAction,
            window->saveConfigAsMenuAction, window->loadSettingsAction,    window->recordSettingsAction,
            window->deviceInfoAction,   window->deviceErrorsAction,        window->deviceManagerToggleAction,
            window->logToggleAction,    window->manualToggleAction,        window->statsToggleAction,
            window->saveDataAction,     window->outputConfigureAction};
        for (QAction* action : enabled)
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        for (QAction* action : disabled)
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QVERIFY(window->defaultConfigCheck->isEnabled());

        // Of the six checkable actions, only logToggleAction starts checked, even though docks()
        // shows the log panel hidden at this point.
        const QList<QAction*> checkable{window->recordSettingsAction, window->saveDataAction,
                                        window->deviceManagerToggleAction, window->logToggleAction,
                                        window->manualToggleAction, window->statsToggleAction};
        for (QAction* action : checkable) {
            QVERIFY(action->isCheckable());
            QCOMPARE(action->isChecked(), action == window->logToggleAction);
        }
    }

    // The live configuration sits at home/Ostrel2/Ostrel2_Config.oconf. A value is written and
    // synced, and the file on disk then holds it. Destroying the window leaves the file in place.
    // Building a new window empties it, both on disk and through readConfigValue.
    void theLiveConfigurationStartsEmpty()
    {
        const QString path = home + QStringLiteral("/Ostrel2/Ostrel2_Config.oconf");
        QCOMPARE(window->liveConfigPath, path);
        window->liveConfig->setValue(QStringLiteral("DEVICES"), QStringLiteral("DEV_0_NAME"), QStringLiteral("B1"));
        window->liveConfig->sync();
        QVERIFY(apptest::readFile(path).contains("DEV_0_NAME"));
        window.reset();
        QVERIFY(QFile::exists(path));

        window = std::make_unique<Ostrel2>();
        QVERIFY(!apptest::readFile(path).contains("DEV_0_NAME"));
        QCOMPARE(window->readConfigValue(QStringLiteral("DEVICES"), QStringLiteral("DEV_0_NAME")), QString());
    }

    // Values a new window holds before any board opens. No active device, no devices, and no timer
    // running.
    void stateDefaults()
    {
        QCOMPARE(window->saveDataEnabled.load(), 0);
        QCOMPARE(window->plotPeriodMs.load(), 300.0);
        QCOMPARE(window->globalStartMode, QStringLiteral("SW_ASYNC"));
        QCOMPARE(window->matchingWindowNs, 100.0);
        QCOMPARE(window->deviceManagerState, -1);
        QCOMPARE(window->activeSamplePeriod, 1.0);
        QCOMPARE(window->activeDecimation, 1);
        QVERIFY(!window->activeDevice);
        QVERIFY(window->devices.isEmpty());
        // Statistics are sized for 10 boards even though the device list is empty.
        QCOMPARE(window->runStatistics.boardCount(), 10);
        QVERIFY(!window->statusTimer->isActive());
        QVERIFY(!window->connectionTimer->isActive());
        // The built-in maps of both generations are in place before any board can open.
        QVERIFY(!window->commonGlobal.isEmpty());
        QVERIFY(!window->common1Global.isEmpty());
        // The channel table has 64 entries, and the last one is checked so that a short table
        // would fail.
        QCOMPARE(window->commonChannels.size(), 64);
        QCOMPARE(window->common1Groups.size(), 32);
        QVERIFY(!window->commonChannels.at(63).isEmpty());
    }

    // Each row gives a toggle's member name, the objectName of the dock it drives, and the option
    // keyword it records.
    void dockTogglesShowHideAndRecord_data()
    {
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QString>("dock");
        QTest::addColumn<QString>("command");
        QTest::newRow("log") << "logToggleAction" << "logDock" << "LOG_SHOW";
        QTest::newRow("manual controller") << "manualToggleAction" << "manualControllerDock" << "MANUAL_SHOW";
        QTest::newRow("statistics") << "statsToggleAction" << "statsDock" << "STATS_SHOW";
    }

    void dockTogglesShowHideAndRecord()
    {
        QFETCH(QString, toggle);
        QFETCH(QString, dock);
        QFETCH(QString, command);
        // QFETCH only yields strings, so the name is mapped to the actual member; value() gives
        // nullptr for a name not in the map.
        const QMap<QString, QAction*> toggles{{"logToggleAction", window->logToggleAction},
                                              {"manualToggleAction", window->manualToggleAction},
                                              {"statsToggleAction", window->statsToggleAction}};
        QAction* action = toggles.value(toggle);
        auto* target = window->findChild<QDockWidget*>(dock);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Toggles start disabled, and the log toggle starts checked. Without these two lines, the
        // first trigger would do nothing or would uncheck the log toggle.
        action->setEnabled(true);
        action->setChecked(false);

        startRecording(*window, scriptPath());
        action->trigger();
        QVERIFY(action->isChecked());
        QVERIFY(target->isVisible());
        action->trigger();
        QVERIFY(!target->isVisible());
        // Two triggers record two CRLF-terminated lines. For the log row that is "SW_OPTION
        // LOG_SHOW TRUE\r\nSW_OPTION LOG_SHOW FALSE\r\n".
        QCOMPARE(stopRecording(*window, scriptPath()),
                 "SW_OPTION " + command.toLatin1() + " TRUE\r\nSW_OPTION " + command.toLatin1() + " FALSE\r\n");
    }

    // The plot's Tools and Palette docks open inside the window as it is, with the desktop's font:
    // the window keeps its size and stays within the screen's work area.
    void plotDocksOpenWithinTheScreen()
    {
        // Built before the window is rebuilt below, so the new window is made while this desktop
        // font object exists.
        const layouttest::DesktopFont font;
        window.reset();
        window = std::make_unique<Ostrel2>();
        window->resetSettleMs = 0;
        // openDevice returns -1 on failure; an open board is what makes the log dock visible, as
        // the next checks expect.
        QVERIFY(window->openDevice(0, QStringLiteral("sim-g325"), QStringLiteral("G325"), false) != -1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->logDock->isVisible());
        const QSize before = window->size();
        window->plotPane->setToolsShown(true);
        window->plotPane->setPaletteShown(true);
        // Gives the event loop time to lay out the new docks before sizes are compared.
        QTest::qWait(50);
        QVERIFY(window->plotPane->toolsDock->isVisible());
        QCOMPARE(window->size(), before);
        // frameGeometry includes the window decorations, and availableGeometry leaves out areas
        // the desktop reserves.
        QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    }

    // statsToggleAction starts disabled, so it is enabled first. Each trigger then flips
    // statsVisible: on after the first, off after the second.
    void statisticsToggleFollowsStatsVisible()
    {
        window->statsToggleAction->setEnabled(true);
        window->statsToggleAction->trigger();
        QVERIFY(window->statsVisible);
        window->statsToggleAction->trigger();
        QVERIFY(!window->statsVisible);
    }

    // scriptRecording is turned off while the recorder is kept, then set back before stopping. An
    // empty file shows that the two triggers wrote nothing.
    void togglesRecordOnlyWhileRecordingIsOn()
    {
        // A recorder that is kept but switched off receives nothing.
        startRecording(*window, scriptPath());
        window->scriptRecording = false;
        window->logToggleAction->setEnabled(true);
        window->logToggleAction->trigger();
        window->logToggleAction->trigger();
        window->scriptRecording = true;
        QCOMPARE(stopRecording(*window, scriptPath()), QByteArray());
    }

    // Closing a dock through its own close, rather than through its toggle, unchecks the toggle
    // and records nothing. The device manager dock is included here even though it has no
    // recording row above.
    void closingADockUnchecksItsToggleWithoutRecording()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QList<QPair<VEXADockWidget*, QAction*>> docks{
            {window->logDock, window->logToggleAction},
            {window->manualControllerDock, window->manualToggleAction},
            {window->statsDock, window->statsToggleAction},
            {window->deviceManagerDock, window->deviceManagerToggleAction}};
        startRecording(*window, scriptPath());
        for (const auto& [dock, toggle] : docks) {
            dock->show();
            toggle->setChecked(true);
            // close() returns true when the dock accepted the close.
            QVERIFY(dock->close());
            QVERIFY2(!toggle->isChecked(), qPrintable(dock->windowTitle()));
            QVERIFY(!dock->isVisible());
        }
        QCOMPARE(stopRecording(*window, scriptPath()), QByteArray());
    }

    // Each plot slot writes one line in call order: bools as TRUE or FALSE, and ints in decimal.
    void plotSettingsRecorders()
    {
        startRecording(*window, scriptPath());
        window->PlotToolsOpen(true);
        window->FreezePlot(false);
        window->OpenPalette(true);
        window->NWavesAvgChanged(16);
        QCOMPARE(stopRecording(*window, scriptPath()),
                 QByteArray("SW_OPTION TOOLS_SHOW TRUE\r\nSW_OPTION PLOT_FREEZE FALSE\r\n"
                            "SW_OPTION PALETTE_SHOW TRUE\r\nSW_OPTION NWAVES_SET 16\r\n"));
        // Without recording they change nothing.
        window->NWavesAvgChanged(4);
        // stopRecording leaves no recorder, so the NWavesAvgChanged(4) call after it has nothing
        // to write to.
        QVERIFY(!window->scriptRecorder);
    }

    // isSaveEnabled reflects saveDataAction's checked state. setChecked works even though the
    // action starts disabled, unlike trigger.
    void saveEnabledFollowsTheSaveDataAction()
    {
        QVERIFY(!window->isSaveEnabled());
        window->saveDataAction->setChecked(true);
        QVERIFY(window->isSaveEnabled());
    }

    void discoveryIsAPlaceholderBox()
    {
        // The answer object is created before the trigger, because the box is modal and the
        // trigger only returns once the box is answered.
        apptest::ModalAnswer answer;
        window->discoveryAction->trigger();
        QVERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("Info"));
        QCOMPARE(answer.text, QStringLiteral("Not Yet Implemented"));
        // The placeholder box leaves the log empty.
        QVERIFY(logView(*window).isEmpty());
    }

    void aboutBox()
    {
        apptest::ModalAnswer answer;
        QString shownText;
        // The about box blocks inside trigger, so a 2 ms timer polls for the active modal widget.
        // Once it finds the QTextBrowser named textBrowser_2, it copies the text, checks the
        // browser's flags, and stops.
        QTimer peek;
        peek.setInterval(2);
        connect(&peek, &QTimer::timeout, this, [&] {
            if (auto* browser = QApplication::activeModalWidget()
                                    ? QApplication::activeModalWidget()->findChild<QTextBrowser*>(QStringLiteral("textBrowser_2"))
                                    : nullptr) {
                shownText = browser->toPlainText();
                QVERIFY(browser->openExternalLinks());
                QVERIFY(browser->isReadOnly());
                peek.stop();
            }
        });
        peek.start();
        window->aboutAction->trigger();
        QVERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("About Ostrel2"));
        // Every listed item must appear in the text the timer captured while the box was open.
        for (const QString& item : {QStringLiteral("Ostrel2"), QStringLiteral("Version"), QStringLiteral("Copyright"),
                                    QStringLiteral("GNU General Public License"), QStringLiteral("Qt"),
                                    QStringLiteral("QCustomPlot"), QStringLiteral("README")})
            QVERIFY2(shownText.contains(item), qPrintable(item));
    }

    // Only Yes lets the window close; No and Cancel both keep it open.
    void closeAsksAndStaysOpenOnAnythingButYes_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    }

    void closeAsksAndStaysOpenOnAnythingButYes()
    {
        QFETCH(int, button);
        QFETCH(bool, accepted);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The answer is given the button to press in the quit question.
        apptest::ModalAnswer answer(static_cast<QMessageBox::StandardButton>(button));
        // close() returns whether the close event was accepted, and visibility afterwards must
        // agree with it.
        QCOMPARE(window->close(), accepted);
        QCOMPARE(answer.title, QStringLiteral("Ostrel2"));
        QCOMPARE(answer.text, QStringLiteral("Are you sure you want to quit the application?\n"));
        QCOMPARE(window->isVisible(), !accepted);
    }

    void closingWithBoardsOpenOffersToSaveAndDisconnectsThem()
    {
        // A board is placed in devices, and openDeviceCount is set by hand so that the window
        // counts one board as open.
        auto* board = new VEXAKel2Device(QStringLiteral("B1"), QStringLiteral("virtual"), QString(), 0, true);
        window->devices << board;
        window->openDeviceCount = 1;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Answers are used in order: Yes to the quit question, then No to the save question. The
        // first box must default to Yes and the second to No.
        apptest::ModalAnswer answers({QMessageBox::Yes, QMessageBox::No});
        QVERIFY(window->close());
        QCOMPARE(answers.titles, (QStringList{"Ostrel2", "Ostrel2"}));
        QCOMPARE(answers.texts.value(1), QStringLiteral("Do you want to save current configuration?\n"));
        QCOMPARE(answers.defaults, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
        // The open count drops to 0 after closing, even though the save was declined.
        QCOMPARE(window->openDeviceCount, 0);
        // Nothing was saved on No.
        QVERIFY(logView(*window).isEmpty());
    }

    // With no boards open, only the quit question appears. processEvents lets any later box show
    // before the count is checked.
    void closingWithoutBoardsAsksOnlyOnce()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        apptest::ModalAnswer answers({QMessageBox::Yes, QMessageBox::Yes});
        QVERIFY(window->close());
        QCoreApplication::processEvents();
        QCOMPARE(answers.titles.size(), 1);
    }

    void configureEntriesReportTheirText()
    {
        // A VEXAQAction's clicked signal carries the text it was built with, once per trigger.
        VEXAQAction entry(QStringLiteral("kel2://10.0.0.7"), window.get());
        QSignalSpy clicked(&entry, &VEXAQAction::clicked);
        entry.trigger();
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toString(), QStringLiteral("kel2://10.0.0.7"));
    }

    // The Exit menu entry asks the same quit question as closing the window, and No leaves the
    // window visible.
    void exitBehavesLikeTheCloseButton()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        apptest::ModalAnswer answer(QMessageBox::No);
        window->exitMenuAction->trigger();
        QVERIFY(answer.seen);
        QCOMPARE(answer.text, QStringLiteral("Are you sure you want to quit the application?\n"));
        QVERIFY(window->isVisible());
    }
};

OSTREL2_TEST_CLASS(MainWindowTest)
#include "MainWindowTest.moc"
