// Ostrel2: the main window and hub of the program. It owns the docks, panels, timers, actions and
// menus, and holds the shared state that panels, dialogs and worker threads reach through a pointer
// to it: run settings, the board list and the active board, the common parameter maps, the output
// settings and the script-recording state, with the query services over them.
//
// The definitions are split by concern:
//   Ostrel2.cpp          construction, docks, status bar, close and destruction
//   Ostrel2_menus.cpp    actions, tool bar, menus, dock toggles and the small window slots
//   Ostrel2_queries.cpp  query services over the boards, the plot traces and the common maps
//   Ostrel2_config.cpp   live configuration, built-in parameter maps, parameter-change service
//   Ostrel2_output.cpp   output settings, Save Data and the output settings dialog
//   Ostrel2_connect.cpp  connection dialog, opening a board, the last connection, disconnecting
//   Ostrel2_devices.cpp  the board list, panels' board lists, active board, empty and working state
//   Ostrel2_health.cpp   health check of the boards, reset, reboot, refresh of board-dependent controls
//   Ostrel2_info.cpp     board information and error windows
//   Ostrel2_configure.cpp  Configure entries, setup dialog, settings check, start mode from the boards
//   Ostrel2_scripts.cpp  settings scripts: the recording switch, replay and the command executor
//   Ostrel2_devicetree.cpp  the Device Manager's trees and the manual controller
//   Ostrel2_configfiles.cpp  configuration files: load, save, default and per-board configurations
//   Ostrel2_replay.cpp   replay of raw files as virtual boards
//   Ostrel2_run.cpp, Ostrel2_status.cpp  run control, run status and statistics
//   Ostrel2_control.cpp, Ostrel2_runoptions.cpp, Ostrel2_plot.cpp  control-panel setters and plot control
#pragma once

#include "FileChooser.h"
#include "PlotTraceTable.h"
#include "controlPanel.h"
#include "acquisition/RunStatistics.h"
#include "config/BoardReadBack.h"
#include "config/ConfigurationFileCheck.h"
#include "config/LiveConfiguration.h"
#include "config/LoadedValues.h"
#include "config/ParameterChangeService.h"
#include "config/SettingsJournal.h"
#include "config/deviceManagerPanel.h"
#include "config/manualControllerPanel.h"
#include "device/VEXADevice.h"
#include "display/PlotViewState.h"
#include "display/plotPanel.h"
#include "display/statisticsPanel.h"

#include <VEXA_Nodra.h>

#include <QElapsedTimer>
#include <QColor>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QCloseEvent;
class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolBar;

class BoardFileParts;
class DeviceTreeLoader;
class RunFileNames;
class VEXADockWidget;
struct ScriptStep;
struct TypedWrite;
class deviceReadoutThread;
class eventBuildThread;
class infoPanel;
class logPanel;

class Ostrel2 : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kChannelMaps = 64;  // common per-channel maps
    static constexpr int kGroupMaps = 32;    // common per-group (amplifier or channel group) maps
    static constexpr int kPlotTraces = 8;

    explicit Ostrel2(QWidget* parent = nullptr);
    ~Ostrel2() override;

    // ---- Run settings and shared state ----------------------------------------------------------
    // Fields that worker threads read while the GUI thread may change them are atomic; the output
    // settings are guarded by outputMutex; every other field that threads read is written only while
    // no run is active.
    std::atomic<int> saveDataEnabled{0};        // follows the "Save Data" action
    bool statsVisible = false;                  // the Statistics dock was shown through its toggle
    std::atomic<bool> plotReconfiguring{false}; // plot type or scaling changing: plot tasks skip
    int runNumber = 0;
    // The data file names of the current run (or replay): made anew at every start for the run's
    // boards, with the first files' names the start's check reserved, and handed to the run's
    // readers and builder when they are built.
    std::shared_ptr<RunFileNames> runFileNames;
    int replayThreadsStarted = 0;
    int autoTriggerDeviceCount = 0;             // boards in automatic trigger mode at run start
    bool fullMatchingOnly = false;
    bool offlineMode = false;                   // the board list holds boards replayed from raw files

    // Common parameter maps of the second (commonX) and first (common1X) board generation: built-in
    // defaults, or the common groups of the configuration last loaded.
    ParameterMap commonGlobal;
    QVector<ParameterMap> commonChannels = QVector<ParameterMap>(kChannelMaps);
    QVector<ParameterMap> commonVga = QVector<ParameterMap>(kGroupMaps);
    ParameterMap common1Global;
    QVector<ParameterMap> common1Channels = QVector<ParameterMap>(kChannelMaps);
    QVector<ParameterMap> common1Groups = QVector<ParameterMap>(kGroupMaps);

    QTimer* statusTimer = nullptr;              // status and statistics refresh during a run
    QTimer* connectionTimer = nullptr;          // health check while boards are open
    std::atomic<double> plotPeriodMs{300.0};    // least interval between plot preparations in replay

    // Output settings; read by the reader, builder and writer threads whenever they open a file.
    QString outputFolder;
    QString outputPrefix = QStringLiteral("Acq");
    QString outputFileType = QStringLiteral("SINGLE");
    QString outputHeader = QStringLiteral("YES");
    QString outputFormat = QStringLiteral("ASCII");
    QString outputSync = QStringLiteral("NO");
    int outputEventsPerFile = 0;                // 0: no limit
    mutable QMutex outputMutex;

    // The panels. Those whose classes come later are plain placeholder widgets until then.
    manualControllerPanel* manualControllerPane = nullptr;
    controlPanel* controlPane = nullptr;
    deviceManagerPanel* deviceManagerPane = nullptr;
    logPanel* logPane = nullptr;
    plotPanel* plotPane = nullptr;
    statisticsPanel* statisticsPane = nullptr;
    PlotTraceTable plotTraces{kPlotTraces};     // board, channel and enable flag of each plot trace
    PlotViewState plotView;                     // what the plot-data task reads of the plot and boards
    RunStatistics runStatistics{RunStatistics::kDefaultBoards};  // the run's counters

    DeviceTreeLoader* deviceTreeLoader = nullptr; // holds the future of the board being read
    QMessageBox* treeWaitBox = nullptr;           // up while the trees load
    bool configChanged = false;                 // live configuration changed since last saved
    QString liveConfigPath;
    std::unique_ptr<LiveConfiguration> liveConfig;      // the live configuration (INI file)
    std::unique_ptr<ParameterChangeService> parameterChanges;
    int openDeviceCount = 0;
    int nextDeviceKeyIndex = 0;
    std::atomic<bool> treeLoadAbort{false};
    eventBuildThread* buildThread = nullptr;
    QList<deviceReadoutThread*> readoutThreads; // parallel to devices
    QList<VEXADevice*> devices;                 // connected and replayed boards; the list owns them
    VEXADevice* activeDevice = nullptr;
    QString activeDeviceName;
    infoPanel* infoWindow = nullptr;
    int deviceManagerState = -1;                // -1 never requested, 0 to be loaded, 1 loaded
    double shownRecordLength = 0.0;             // samples
    double shownPreTrigger = 0.0;               // samples
    int activeDecimation = 1;
    double activeSamplePeriod = 1.0;            // seconds
    double activeTraceAdcToVolts = 1.0;
    double matchingWindowNs = 100.0;
    int xUnit = 0;                              // 0 time (µs), 1 samples
    std::atomic<int> yUnit{0};                  // 0 mV, 1 ADC counts
    std::atomic<int> plotType{0};               // 0 waveforms, 1 spectrum, 2 histogram
    QString globalStartMode = QStringLiteral("SW_ASYNC");
    std::unique_ptr<SettingsJournal> scriptRecorder;  // exists exactly while scriptRecording is set
    std::unique_ptr<FileChooser> fileChooser = std::make_unique<FileChooser>();  // tests answer in its place
    bool scriptRecording = false;
    bool updatingWidgets = false;               // the program itself refills selectors and boxes
    double scriptStopWaitMs = 0.0;
    std::atomic<bool> fastRawSave{false};
    std::atomic<bool> eventByEventReplay{false};
    QElapsedTimer runTimer;
    int resetSettleMs = 500;                    // wait after a connecting board's reset, before it is configured
    int disconnectSettleMs = 500;               // wait after stopping a run for a board being disconnected
    // Waits of a run start in ms (tests shorten them): after the readers are built, the raw-save
    // notice that gives the raw writers time for their file headers, before the first status refresh.
    int startSettleMs = 500;
    int rawHeaderNoticeMs = 5000;
    int statusSettleMs = 300;
    // The size beyond which the run's raw files are split; 0: the writers' own 4 GiB (tests choose
    // less).
    qint64 rawSplitBytes = 0;
    // Boards removed while a run was in progress; the end of the run frees them.
    std::vector<std::unique_ptr<VEXADevice>> retiredDevices;

    // ---- Widgets, docks, actions and menus -------------------------------------------------------
    QWidget* logoWidget = nullptr;
    QToolBar* mainToolBar = nullptr;
    QStatusBar* mainStatusBar = nullptr;
    QLabel* stateLabel = nullptr;
    QPushButton* errorsButton = nullptr;
    QProgressBar* statusProgress = nullptr;
    QPushButton* resetButton = nullptr;
    QLineEdit* defaultConfigPathEdit = nullptr;
    QCheckBox* defaultConfigCheck = nullptr;

    QDockWidget* controlDock = nullptr;
    VEXADockWidget* deviceManagerDock = nullptr;
    QDockWidget* plotDock = nullptr;
    VEXADockWidget* logDock = nullptr;
    VEXADockWidget* manualControllerDock = nullptr;
    VEXADockWidget* statsDock = nullptr;

    QMenu* fileMenu = nullptr;
    QMenu* configurationMenu = nullptr;
    QMenu* settingsMenu = nullptr;
    QMenu* outputMenu = nullptr;
    QMenu* windowMenu = nullptr;
    QMenu* helpMenu = nullptr;

    QAction* discoveryAction = nullptr;
    QAction* discoveryMenuAction = nullptr;
    QAction* connectAction = nullptr;
    QAction* connectMenuAction = nullptr;
    QAction* disconnectAction = nullptr;
    QAction* loadConfigAction = nullptr;
    QAction* loadConfigMenuAction = nullptr;
    QAction* loadRawAction = nullptr;
    QAction* loadSettingsAction = nullptr;
    QAction* loadSettingsMenuAction = nullptr;
    QAction* saveConfigAction = nullptr;
    QAction* saveConfigMenuAction = nullptr;
    QAction* saveConfigAsAction = nullptr;
    QAction* saveConfigAsMenuAction = nullptr;
    QAction* recordSettingsAction = nullptr;
    QAction* deviceInfoAction = nullptr;
    QAction* deviceErrorsAction = nullptr;
    QAction* exitMenuAction = nullptr;
    QAction* saveDataAction = nullptr;
    QAction* outputConfigureAction = nullptr;
    QAction* deviceManagerToggleAction = nullptr;
    QAction* logToggleAction = nullptr;
    QAction* manualToggleAction = nullptr;
    QAction* statsToggleAction = nullptr;
    QAction* setupConfigurationAction = nullptr;
    QAction* aboutAction = nullptr;

    // ---- Services ----------------------------------------------------------------------------------
    // A message line in the log view and the log file.
    void logMessage(const QString& text, bool ok);
    // Appends a "SW_OPTION" line to the settings script while one is recorded; nothing otherwise.
    void recordSwOption(const QString& command, const QString& argument);
    // "TRUE" or "FALSE", the form of switches in settings scripts.
    static QString scriptBool(bool on);

    // Boards by name or index. The board named n is the first board of devices named exactly n.
    VEXADevice* findDevice(const QString& name) const;
    int getDeviceAdcBits(const QString& name) const;
    qint64 getDeviceElapsedMs(int i) const;
    double getChannelAdcToVolts(const QString& name, int ch);
    double getThresholdLsbMv(const QString& name, int ch);
    double getDcOffsetMv(const QString& name, int ch);

    // Active board.
    int getActiveDeviceChannelCount() const;
    QString getActiveDeviceSelfTriggerMask();
    QString getActiveDeviceTrgOutMask();

    // Maxima over all boards.
    int getMaxRecordLengthSamples();
    int getMaxReadoutLengthSamples();
    int getMaxFullScale() const;

    // Maxima over the enabled plot traces, with the active board as fallback where it has one.
    int getMaxTraceDecimation();
    int getMaxTraceRecordLengthSamples();
    double getMaxTraceRecordLengthUs();
    double getMaxTraceFullScaleVolts() const;

    // Plot traces.
    int getActiveTraceDeviceIndex() const;
    VEXADevice* getTraceDevice(int n) const;
    int getTraceDeviceIndex(int n) const;
    int getActiveTraceChannel() const;
    int getTraceChannel(int n) const;
    // The colour of trace n's pen (n a valid trace).
    QColor getTraceColor(int n) const;

    // First-generation common tables.
    QString getCommon1SelfTriggerMask() const;
    QString getCommon1TrgOutMask() const;
    QString getCommon1TriggerSource() const;

    // Configuration and output.
    QString readConfigValue(const QString& group, const QString& key) const;
    // Hands a board write or command, already performed, to the parameter-change service.
    void recordParameterChange(const QString& operation, const QString& deviceName, const QString& path,
                               const QString& logValue, const QString& value, int result);
    void getOutputSettings(QString& folder, QString& prefix, QString& fileType, QString& header, QString& format,
                           QString& sync, int& eventsPerFile) const;
    // The file-type, header, format and sync words are kept in upper case, as the writers compare them.
    void setOutputSettings(QString folder, QString prefix, QString fileType, QString header, QString format,
                           QString sync, int eventsPerFile, bool store);
    // Save Data holds as it stands from the start of a run or replay to its end: a run's output is
    // fixed when it starts (Ostrel2_output.cpp).
    bool saveDataHeld() const { return saveDataHolding; }
    void fillDefaultParameters();
    void loadStartupDefaultConfig();
    void saveConfigFile();
    // Copies the live configuration to the file (".oconf" added when missing), once it has taken
    // what every connected board holds; a failure, and a board that could not be read, are shown.
    bool saveConfigurationTo(const QString& fileName);
    // The live configuration takes from each of the boards (the replayed ones left out) what it
    // holds (Ostrel2_boardvalues.cpp); returns, for each board that could not be read, a line that
    // says why. The window's event loop runs while the boards are read (readBoardsAtOnce).
    QStringList recordWhatBoardsHold(const QList<VEXADevice*>& boards);
    // Reads every board of the requests at once, each on a thread of its own, and returns what each
    // held, in request order (Ostrel2_savereads.cpp). Meanwhile the window repaints and shows, once
    // the reads take longer than a moment, which boards are left; the user's input reaches nothing,
    // the health check rests and no configuration file can be loaded or saved.
    QVector<BoardReadBack::Result> readBoardsAtOnce(const QVector<BoardReadBack::Request>& requests);
    // With a single board connected, its last configuration becomes a copy of the live configuration.
    void saveLastDeviceConfiguration(VEXADevice* board);
    // The board's file of last configuration; empty when its serial cannot name a file.
    static QString lastDeviceConfigPath(const QString& serial);
    bool configFileBusy = false;  // a configuration file is being loaded, or the boards read for one
    // Offers the last configuration kept for serial, which goes to board on a Yes while it is connected.
    void offerLastDeviceConfig(QString serial, const VEXADevice* board);

    // Connecting and removing boards (Ostrel2_connect.cpp, Ostrel2_devices.cpp).
    // The board's library handle, or -1 when the board was not added.
    // A board given a configuration by a load: the configuration and the prefix of the board's own
    // groups in it (none: the common values alone). What the board was given comes back in written.
    struct BoardLoad
    {
        QSettings* configuration = nullptr;
        QString prefix;
        QStringList* notesLogged = nullptr;  // the notes of spellings left out, each logged once a load
    };
    struct GivenWrites
    {
        VEXADevice::WrittenValues common;
        VEXADevice::WrittenValues own;
    };
    qint64 openDevice(int typeCode, QString argument, QString name, bool record, const BoardLoad* load = nullptr,
                      GivenWrites* written = nullptr);
    qint64 reconnectLastDevice();
    void checkNewDeviceConnection();
    void requestTreeLoadAbort();
    // Device Manager (Ostrel2_devicetree.cpp): reads every connected board's tree into the dock
    // while a wait box is up; the health check rests meanwhile.
    void loadDeviceTrees();
    void createParameterAccessPanels();
    void forgetDeviceInManagers(VEXADevice* device);
    void setActiveDevice(VEXADevice* board);
    void writeDeviceConfigGroups(int kind);
    // The device URL of a connection type code and argument; empty for an unknown code.
    static QString deviceUrl(int typeCode, const QString& argument);
    // Why a name given for a board cannot be used, or an empty text when it can.
    static QString givenNameProblem(const QString& name);
    // Why a connection argument cannot be used, or an empty text: a board opened without a name is
    // named by its URL, which holds the argument.
    static QString connectionArgumentProblem(const QString& argument);
    // The last-connection marker in the home folder.
    static QString lastConnectionPath();

    // Control panel and run options (Ostrel2_control.cpp, Ostrel2_runoptions.cpp). The control
    // panel's settings act on its selector's target: every board for "ALL", else the active board.
    // Values are in the panel's X unit (µs or samples); board failures are logged, board by board.
    void applyRecordLength(double value);
    void applyTriggerMode(int mode);
    void applyTriggerSource(const QString& source);
    void applySelfTriggerMask(const QString& mask);
    void setFullyMatchingEventsOnly(bool on);
    void setGlobalStartMode(const QString& mode);
    // Records a setting that both generations have under different parameters (record length,
    // pre-trigger, masks, trigger source, start mode, clock, I/O level, run delay, a channel's
    // threshold or DC offset path) as the board's own parameters. Writes nothing to the board.
    void recordCommonSetting(const QString& setting, VEXADevice* board, const QString& logValue,
                             const QString& value);
    // Spreads a first-generation channel mask over the groups and channels of the common maps.
    void applyCommon1ChannelMask(const QString& mask, const QString& suffix);
    void setXUnit(int unit);
    void setYUnit(int unit);
    // Re-derives what the control panel and the plot show from the board: window ranges, axes,
    // markers, offsets, gains, trigger source and status. Failing reads are logged.
    void refreshFromActiveDevice(VEXADevice* board);
    // The board's decimation factor (cached: GetDecimationCached); a factor below 1 counts as 1 and
    // is logged. A failing read throws.
    int boardDecimation(VEXADevice* board, bool cached = false);

    // Run control (Ostrel2_run.cpp, Ostrel2_status.cpp). A run is in progress while a reader of it
    // has not been joined.
    bool runInProgress();
    void updateStatistics();
    void updateStatusLabel();
    // Stops the boards of a run in progress and joins every thread of the run (the window goes).
    void shutDownRun();

    // Health check, reset and reboot (Ostrel2_health.cpp). One second of the reset and reboot waits
    // and of the wait for a stopped run, and the settle time of the health check (tests shorten them).
    int healthStepMs = 1000;
    int healthSettleMs = 300;
    // Reloads the controls that depend on the boards' settings (after a reset or a configuration dialog).
    void refreshDeviceControls();

    // Settings scripts (Ostrel2_scripts.cpp). A replay runs to its end before another replay, a
    // configuration load, the recorder switch or a close is taken. Its waits in ms run the event
    // loop (tests shorten them): before a replayed run starts, the steps of the wait for a replayed
    // run, and the settling after that wait.
    bool scriptReplaying = false;
    int scriptStartWaitMs = 3000;
    int scriptStepWaitMs = 300;
    int scriptSettleWaitMs = 500;
    // Runs one program step of a script; false when its argument is rejected (nothing changes, and
    // the log says why).
    bool executeSwOption(const QString& command, const QString& argument);
    // Replay of raw files (Ostrel2_replay.cpp). Opens the files in order as virtual boards and
    // sets the window up for replay; a refused file ends the list (the boards opened stay).
    void loadRawFiles(const QStringList& paths);
    // 0 opened, -1 refused (a "File error" box says why).
    int openRawFileAsVirtualDevice(QString path, int index);
    // A replay's start: its builder and readers with their first files (false: refused, nothing
    // made), then their threads.
    bool prepareOfflineThreads();
    void startOfflineThreads();
    // Wait after a replay stop for the readers' reports (tests shorten it).
    int replayStopSettleMs = 400;

    // Plot control (Ostrel2_plot.cpp): the axes of the plot type and units, the threshold display.
    void updatePlotAxes();
    void updateWaveformYAxis();
    void applyThresholdDisplayMode();

public slots:
    // Dock toggles and dock close notifications.
    void logToggle();
    void manualToggle();
    void statsToggle();
    void browseToggle();
    // Shows a tree node in the manual controller and the controller's dock.
    void showManualController(std::uint64_t handle, const QString& rootName, const QString& Qry, bool f);
    void logCloseEvent(QCloseEvent* event);
    void browseCloseEvent(QCloseEvent* event);
    void manualControllerCloseEvent(QCloseEvent* event);
    void statsCloseEvent(QCloseEvent* event);

    // Small window slots.
    void scanDevices();
    void AboutOstrel();
    bool isSaveEnabled();
    void PlotToolsOpen(bool open);
    void FreezePlot(bool f);
    void OpenPalette(bool f);
    void NWavesAvgChanged(int n);

    // Boards: connection, information, health and reset.
    void connect2Device();
    void disconnectDevice();
    void UpdateAfterDisconnection(VEXADevice* device);
    void configureDevice(QString name);
    void AssignChainIndexes();
    void configureSetup();
    void DeviceInfo();
    void DeviceErrors();
    void CheckConnections();
    void Reset();
    void RebootDevice(QString devname);
    void ResetDevice(QString devname);
    void quit_info();
    void CheckSettings();
    void CheckStartModes();

    // Control panel: the active board, the plot markers' settings.
    void ActiveDeviceChanged(QString new_dev);
    void PreTrgChanged(double value);
    void DCOffsetChanged(QString board, int channel, double percent, bool allTraces);
    void ThrChanged(double value, bool allChannels);
    void New_Cursors(bool show);

    // Plot control (Ostrel2_plot.cpp).
    void tracesChanged(QVector<QString> boards, QVector<int> channels);
    void showCursorsPositions(QVector<double> positions);
    void cursorTraceChanged(int cursor, int trace);
    void PaletteChMask(QString board, qulonglong mask);
    void PlotActiveTraceChanged(QString board, int channel);
    void PlotGenericTraceChanged(QString board, int channel);
    void PlotActiveTraceColorChanged();
    void PlotScaleChanged();
    void PlotTypeChanged();
    void ClearPlotData();
    void TraceEnableChanged(int trace, int enable);
    void TracePlotChanged(int trace, QString board, int channel);
    void CheckTracesEnableStatus();
    void PlotTimeChanged(double seconds);
    // Hands the plot-data task a new copy of the plot's traces, limits and type and of the boards'
    // offsets and decimation, and brings plotTraces in step with the plot.
    void publishPlotView();

    // Runs, replay and output.
    void startAcquisition();
    void startOfflineAcq();
    void startOfflineManualAcq();
    void SingleSWTrg();
    void SWTrg();
    void stopAcquisition();
    void stopOfflineAcq();
    void stopOfflineManualAcq();
    void UpdateStatsAndStatus();
    void BuildThreadFinished();
    void ReaderThreadFinished(QString dev);
    void ReadoutError(QString dev, VEXA_Nodra_ErrorCode err);
    void ReadoutError1(QString text);
    void LoadRawFromFile();
    void LoadNewEvent(QString dev, int ev);
    void NewEvLoadedOK(QString name, int ev, qulonglong t);
    void NewEvLoadError(QString name, int ev);
    void saveOutput();
    void openOutputSettings();
    // Follows the run controls: running (a run or a replay) holds Save Data, stopped frees it.
    void holdSaveData(bool running);

    // Configurations and settings scripts.
    void load();
    void save();
    void saveAs();
    void loadFile(QString filename, bool check_connect);
    void openSettings();
    void openSettingsFile(QString filename);
    void saveAsSettings();
    void DefaultLoadEnable(bool enable);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void registerQueuedTypes();
    void createLiveConfiguration();
    void createParameterChangeService();
    void reportConfigurationProblem(const QString& message);
    void placeOnPrimaryScreen();
    void createStatusBar();
    void createPanels();
    void createTimers();
    void createDocks();
    void createActions();
    void fillToolBar();
    void createMenus();
    void createSetupAction();
    void setInitialCommandState();
    void disconnectAllDevices();

    QAction* makeToolAction(const QString& icon, const QString& text, const QString& tip);
    QAction* makeMenuCopy(const QString& text);
    QAction* makeToggleAction(const QString& icon, const QString& text, const QString& tip, bool checked);
    void setCommandsEnabled(const QList<QAction*>& actions, bool enabled);
    // The "Save" and "Save As ..." actions of the tool bar and the file menu.
    QList<QAction*> saveActions() const;
    // Whether a board (not a replayed one) is connected.
    bool hasConnectedBoard() const;
    void toggleDock(QDockWidget* dock, QAction* toggle, const QString& scriptCommand);

    // Steps of connecting and removing boards.
    bool refuseGivenName(const QString& name);
    // Two boards never share configuration groups: a name is refused when a listed board has the
    // groups it would name (deviceGroupPrefix), the board of that very name or another.
    const VEXADevice* boardOfGroups(const QString& name) const;
    bool refuseNameOfListedBoard(const QString& name);
    void refuseConnection(const QString& title, const QString& text);
    bool openHandle(const QString& url, const QString& typeWord, const QString& argument, quint64& handle);
    bool acceptFirmware(quint64 handle, QString& fwType);
    bool nameBoard(quint64 handle, const QString& url, const QString& given, QString& name);
    bool refuseConnectedBoard(quint64 handle, int typeCode, const QString& url);
    VEXADevice* buildConfiguredDevice(int typeCode, const QString& typeWord, const QString& argument,
                                      const QString& name, quint64 handle, const QString& fwType,
                                      const BoardLoad* load, GivenWrites* written);
    void listDevice(VEXADevice* board);
    // A board by its name and URL: a connected board is looked up by it again after the event loop
    // ran, as the board may have gone meanwhile.
    struct BoardIdentity
    {
        QString name;  // empty: no board
        QString url;
    };
    static BoardIdentity identityOf(const VEXADevice& board);
    VEXADevice* connectedBoard(const BoardIdentity& identity) const;
    // The boards taken out whose groups the live configuration keeps, by group prefix. A board
    // that connects under such a prefix keeps those groups only when it is that board.
    QHash<QString, BoardIdentity> groupsLeftBy;
    void forgetGroupsLeftByAnotherBoard(const VEXADevice& board);
    void writeLastConnection(int typeCode, const QString& argument);
    void addConfigureEntry(const QString& name);
    void removeConfigureEntries(const QString& name);
    void updateDeviceLists(int op, VEXADevice* device);
    // The plot's board lists follow an addition (op 1, with the board's scaling) or a removal (op 0).
    void showDeviceInPlot(int op, VEXADevice* device);
    void rewriteDeviceEntries(const QString& name = QString(), const QString& typeWord = QString(),
                              const QString& argument = QString());
    void enterWorkingState();
    void enterEmptyState();

    // The control panel with boards: units for the first board's generation, online run buttons.
    void prepareControlPanel();
    // The control panel follows a new active board: selector entry, acquisition fields, trigger sources.
    void showActiveDeviceControls(VEXADevice* board);
    // Steps of the control panel's settings.
    QList<VEXADevice*> controlTargets() const;
    VEXADevice* selectedDevice() const;
    double windowNs(const VEXADevice* board, double value, int decimation) const;
    void writePreTrigger(VEXADevice* board, const QString& text);
    void writeRecordLength(VEXADevice* board, double value, int decimation);
    double waveformLowerLimit() const;
    bool thresholdCounts(VEXADevice* board, int channel, double value, QString& counts);
    void writeThreshold(VEXADevice* board, int channel, const QString& counts);
    void showWindowRanges(VEXADevice* board, bool refresh);
    void markMixedSettings();

    // Steps of the health check, reset and reboot (Ostrel2_health.cpp, Ostrel2_info.cpp).
    void reportErrorFlags(VEXADevice* board, quint32 flags);
    void removeFailedDevice(VEXADevice* board, const QString& message);
    void offerRebootAndRemove(VEXADevice* board, const QString& message);
    void stopRunOfArmedDevice(VEXADevice* board);
    void takeOutDevice(VEXADevice* board);
    void communicationLost(VEXADevice* board, const VEXANodraException& error);
    void restartConnectionCheck();
    void showErrorsState(bool errors);
    bool resetOneDevice(VEXADevice* board);
    void refreshDevicePlotScaling(VEXADevice* board);
    // The plot's threshold marker for the board's channel, read again with its volts per count.
    void refreshThresholdMarker(VEXADevice* board, int channel);
    // Stops and closes the information window when it shows the board; true when it did.
    bool closeInfoWindowShowing(const VEXADevice* board);

    // Display units and the markers that follow the boards (Ostrel2_control.cpp, Ostrel2_plot.cpp).
    VEXADevice* activeTraceDevice() const;
    VEXADevice* longestRecordDevice();
    void showXUnitOnPlot(bool rescaleCursors);
    void showWaveformXAxis();
    void showXPositionLimits(VEXADevice* board);
    double triggerMarkerPosition(VEXADevice* board);
    void moveTriggerMarker(VEXADevice* board);
    double thresholdScale(const VEXADevice* board, int channel) const;
    void showThresholdMarker(VEXADevice* board, int channel, double value);
    void showThresholdInYUnit();
    void showActiveTraceScaling(VEXADevice* board);
    void showOffset(VEXADevice* board, int channel, double percent, bool allTraces);
    bool refusingTraceEnable = false;  // a refused trace enable is being switched off again

    // Steps and state of run control (Ostrel2_run.cpp, Ostrel2_status.cpp).
    struct RunProblem
    {
        bool critical = true;  // a critical box, else a warning
        QString title;
        QString text;
        QString board;         // the board whose failure it is, if it is one board's
    };
    // Why a run did not start, and the title of the box that tells the user so (none: the log alone).
    struct StartRefusal
    {
        QString reason;
        QString boxTitle;
        // The reason as a sentence, and that the run was not started.
        QString sentence() const;
    };
    // Starts a run on the control panel's target; why it did not start, or nothing once it started.
    // Nothing is said here: the user's start and a script's step each tell it in their own way.
    std::optional<StartRefusal> startRun();
    QList<VEXADevice*> runTargets(const QString& target) const;
    std::optional<StartRefusal> runBoardsCounted(const QList<VEXADevice*>& boards);
    std::optional<StartRefusal> prepareRunFileNames();
    // The log line and, where it has a title, the box of a refused start.
    void sayStartRefused(const StartRefusal& refusal);
    void logChangedBoardParts(const QStringList& names, const BoardFileParts& parts);
    // The start's commands; why the start was refused or failed (with nothing of it left running),
    // or nothing.
    std::optional<StartRefusal> runStartSequence(const QList<VEXADevice*>& boards, const QString& target);
    // Stops the run on target: every board for "ALL", else board (null: only the readers of boards
    // taken out of the list during the run).
    void stopRun(const QString& target, VEXADevice* board);
    // Whether the board has a part in the run in progress: its reader is there or it is armed.
    bool boardInRun(const VEXADevice* board) const;
    QString openRunFiles(const QList<deviceReadoutThread*>& readers);
    void warnOfEmptySelfTriggerMasks(const QList<VEXADevice*>& boards);
    void lockRunCommands(bool locked);
    void createRunBuilder(const QList<VEXADevice*>& boards);
    deviceReadoutThread* createReader(VEXADevice* board, const QString& format, const QString& fileBoardPart);
    void startReader(deviceReadoutThread* reader);
    void abandonStart();
    void retireEndedBuilder();
    void carryOutRequestsAfterStart();
    void deliverPendingRunReports();
    void reportRunProblem(const RunProblem& problem);
    bool reportFromStoppedWorker();
    bool anyBoardArmed() const;
    bool readerRunning(const VEXADevice* board) const;
    bool readerEndPending(const VEXADevice* board) const;
    QList<deviceReadoutThread*> liveRunReaders();
    QList<deviceReadoutThread*> orphanedReaders();
    void joinReaders(const QList<deviceReadoutThread*>& readers);
    void forgetReader(deviceReadoutThread* reader);
    void releaseRetiredDevices();

    bool runStarting = false;        // inside startAcquisition
    bool stopAfterStart = false;     // a stop asked for during the start, carried out after it
    bool runStopping = false;        // inside stopAcquisition (its readers are joined through the event loop)
    // Readers asked to stop whose ends are awaited through the event loop: what they report meanwhile
    // belongs to the stop.
    QList<deviceReadoutThread*> readersBeingJoined;
    std::optional<RunProblem> problemAfterStart;  // the first failure reported during the start
    bool runProblemShown = false;    // a failure box of the run is up: further reports are only logged
    bool runCommandsLocked = false;  // the start has disabled the commands a run must not meet
    // Every reader of the run until it is joined, also one whose board has left the list.
    QList<QPointer<deviceReadoutThread>> runReaders;

    // Boards whose reads failed in the current or last run: shown as failed until their next run.
    QList<const VEXADevice*> failedBoards;
    void showBoardFailed(const QString& name);
    bool boardFailed(const VEXADevice* board) const { return failedBoards.contains(board); }
    // One box per board failure. failureBoxDue joins the report to the box of the same failure
    // that is up, or claims a box for the board's failure; false when no box is to be shown (the
    // report stays in the log, where its finder put it). showFailureBox shows it. The claim ends
    // when the board answers again, a run starts or the board is connected again
    // (endFailureBoxClaim, failureBoxClaims.clear()): what is found after that is a new failure.
    bool failureBoxDue(const QString& board, const QString& text);
    bool addToFailureBox(const QString& board, const QString& text);
    bool claimFailureBox(const QString& board);
    void endFailureBoxClaim(const QString& board);
    void showFailureBox(bool critical, const QString& title, const QString& text, const QString& board);
    QPointer<QMessageBox> failureBox;  // the failure box that is up
    quint64 failureBoxClaim = 0;       // the claim of the failure it shows, 0 when it is no board's
    QHash<QString, quint64> failureBoxClaims;  // board name -> the claim of its failure that had its box
    quint64 lastFailureBoxClaim = 0;           // claims are numbered from 1

    // Steps of the replay (Ostrel2_replay.cpp).
    QString virtualDeviceName(const QString& serial, int deviceKind, bool& repeated) const;
    void enterReplayState();
    QList<deviceReadoutThread*> replayReaders(const QString& target);
    void finishReplayStop();
    // "Load Raw Data" waits for the end of a replay: the plot task reads the board list.
    void allowRawLoadAfterReplay();

    QStringList configurationProblems; // reported before the log existed; logged once it does
    void warnOfConfigurationInMemory(const QString& message);

    // The value a write by hand (Device Manager, manual controller) is kept and recorded as.
    QString keptOfHandWrite(const QString& deviceName, const QString& path, const QString& held, int result);
    // A record length the board holds, in the unit of path, as the live configuration keeps it and a
    // script records it; the board's pad follows.
    static QString keptRecordLength(VEXADevice& board, const QString& path, const QString& held);

    // Steps of settings scripts (Ostrel2_scripts.cpp).
    void startScriptRecording();
    void stopScriptRecording();
    bool refuseWhileReplaying();
    // Replays a script opened for reading, up to what it held when the replay began; refuses one in
    // UTF-16 or UTF-32.
    void replaySettingsFrom(const QString& filename, QFile& file);
    // The box of a script that is not replayed: "File <name>" + why.
    void refuseScript(const QString& filename, const QString& why);
    QList<QAction*> replayLockedActions() const;
    void setScriptReplaying(bool replaying);
    // Keeps the commands a replay locks disabled when a run's end enables them during the replay.
    void keepReplayCommandsLocked();
    // Runs one line's step: what is wrong with a failed line, to follow "line N " in the log and the
    // error box; an empty text for a step that ran or a line that is nothing.
    QString replayStep(const ScriptStep& step);
    // Runs one program step: why its argument is rejected (nothing changes), or an empty text.
    QString runSwOption(const QString& command, const QString& argument);
    QString replayBoardStep(const ScriptStep& step);
    TypedWrite writeBoardStepValue(VEXADevice& board, const QString& path, const QString& value);
    QString replayCommonStep(const ScriptStep& step);
    void refreshAfterScriptedWrite(VEXADevice* board, const QString& path);
    void refreshScriptedOffsets(VEXADevice* board, const QString& path);
    void refreshScriptedGains(VEXADevice* board, const QString& path);
    void waitForScriptedRun();
    void finishReplay();
    // The refusals of the executor's steps, or empty texts when the step ran.
    QString applyScriptInteger(const QString& argument, int lowest, int highest, const std::function<void(int)>& apply);
    QString setTraceSourceFromScript(int trace, const QString& target, const QString& channelText);
    void showDockFromScript(QAction* toggle, bool shown, void (Ostrel2::*toggled)());
    QString setSaveDataFromScript(const QString& argument);
    void setOutputFromScript(const QString& key, const QString& value, QString& member);
    QString setOutputChoiceFromScript(const QString& key, const QString& what, const QString& argument,
                                      const QStringList& words, QString& member);
    QString scheduleScriptedStop(const QString& argument);
    // The stop of a STOP_ACQ step, when it is due: the run of the board the step named.
    void stopScriptedRun(const QString& target);
    QList<QPair<QAction*, bool>> commandsBeforeReplay;

    // Output (Ostrel2_output.cpp, Ostrel2_runoptions.cpp).
    bool saveDataHolding = false;    // a run or replay in progress holds Save Data as it stands
    // The start mode and the merged-file switch it implies, neither stored nor recorded.
    void applyStartMode(const QString& mode);

    // Steps of loading a configuration file (Ostrel2_configfiles.cpp).
    class ConfigFileHold;
    static QString notConnectedReason(const BoardIdentity& identity);
    void loadConfiguration(const QString& filename, const BoardIdentity* target);
    void loadCommonMaps(QSettings& file);
    QString takeBoardOfEntry(const ConfigurationFileCheck::BoardEntry& entry, const BoardIdentity* target,
                             const BoardLoad& load, QStringList& handled, QString& boardName);
    static QString entryBoardName(const ConfigurationFileCheck::BoardEntry& entry);
    static QString boardUrl(const VEXADevice& board);
    VEXADevice* boardOfEntry(const ConfigurationFileCheck::BoardEntry& entry) const;
    QString boardMissingFor(const ConfigurationFileCheck::BoardEntry& entry) const;
    void giveConfigurationLogged(VEXADevice* board, const BoardLoad& load);
    void keepValuesGiven(const QString& boardName, int generation, const GivenWrites& writes);
    void keepBoardValues(const QString& boardName, const VEXADevice::WrittenValues& values);
    QStringList offerCommonSettings(const QStringList& handled, QStringList& notesLogged);
    QVector<ParameterMap> liveCommonValues();
    // The index of a board's generation in what liveCommonValues gives.
    static int liveCommonIndex(const VEXADevice& board);
    void keepCommonValuesOfBoardsNotGiven(const QStringList& given, const QVector<ParameterMap>& before);
    bool takeOverConfiguration(const QByteArray& loaded, const QVector<ConfigurationFileCheck::BoardEntry>& entries,
                               const BoardIdentity* target, QString& problem);
    void takeOutputSettings();
    void runConfigurationScripts(QSettings& file, const QString& filename);
    const ConfigurationFileCheck::BoardEntry* entryOfBoard(const QVector<ConfigurationFileCheck::BoardEntry>& entries,
                                                           const BoardIdentity& board) const;
    static QString noEntryOfBoardReason(const QVector<ConfigurationFileCheck::BoardEntry>& entries,
                                        const BoardIdentity& board);

    // What a configuration gives a board (Ostrel2_loadvalues.cpp): the common maps in memory of its
    // generation and, for a load, its own values; written in one go, once a parameter. A refused
    // common value throws VEXANodraException; a refused value of its own is logged.
    void giveConfiguration(VEXADevice* board, const BoardLoad* load = nullptr, GivenWrites* written = nullptr);
    LoadedValues::CommonMaps commonMapsInMemory(const VEXADevice& board) const;
    void keepUsedSpellingsInMemory(const VEXADevice& board, const QVector<LoadedValues::LeftOut>& leftOut);
    // The board's own spelling of a path (the path of its node), asked of the library once a board.
    LoadedValues::Spelling spellingOf(const VEXADevice& board);
    QString nodeSpelling(const VEXADevice& board, const QString& path);
    LoadedValues::Spelling spellingForGroup(const QString& group);
    // The live configuration keeps each parameter once a group, in the spelling a load uses.
    void keepUsedSpellings();
    // A path as the program records it for a board or a common tag: in the board's own spelling.
    QString recordedSpelling(const QString& deviceName, const QString& path);
    QHash<quint64, QHash<QString, QString>> nodeSpellings;  // by board handle: path in lower case -> spelling

    // What the boards hold, read back into the live configuration (Ostrel2_boardvalues.cpp).
    QVector<BoardReadBack::Request> readBackRequests(const QList<VEXADevice*>& boards);
    QStringList keepWhatBoardsHold(const QVector<BoardReadBack::Request>& requests,
                                   const QVector<BoardReadBack::Result>& results);
    // While the boards are read (Ostrel2_savereads.cpp).
    class BoardReadHold;
};
