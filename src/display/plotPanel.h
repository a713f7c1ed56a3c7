// plotPanel: the plot window. One QCustomPlot with one graph per trace (eight), drawn live from the
// event builder's plot data as waveforms, spectra or sample histograms, optionally averaged over N
// events, with a baseline marker per trace, the trigger-position and threshold markers, an
// x-position line and two optional cursors. Around the plot: its tool bar, the "Tools" dock with the
// oscilloscope tools and a dock with the trace palette and, during replay, the event data view.
// Every change the user makes here is reported to the main window through the signals below.
//
// The definitions are split by concern:
//   plotPanel.cpp           construction, the trace markers, refreshing and the published view
//   plotPanel_drawing.cpp   drawing plot data, averaging, the axes and the marker placement
//   plotPanel_controls.cpp  tool bar, docks, plot-type switches, mouse, zoom and cursors
//   plotPanel_services.cpp  the operations through which the program drives the window
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPen>
#include <QPoint>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <memory>

class QAction;
class QCPAbstractItem;
class QCPAxisTickerFixed;
class QCPGraph;
class QCPItemLine;
class QCPItemPixmap;
class QCPItemTracer;
class QCPRange;
class QCustomPlot;
class QDockWidget;
class QDoubleSpinBox;
class QLabel;
class QMouseEvent;
class QRubberBand;
class QSpinBox;
class QTabWidget;
class QToolBar;

class OscilloscopeTools;
class Ostrel2;
class VCursor;
class VEXAaxismarker;
class VEXAyaxismarker;
class palettePanel;
class traceDataPanel;

class plotPanel : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kWaveforms = 0;
    static constexpr int kSpectrum = 1;
    static constexpr int kHistogram = 2;

    // With the main window as parent the window reports to it (its signals are connected to the
    // window's slots). The window starts disabled.
    plotPanel(QWidget* parent, int traces);
    ~plotPanel() override;

    // ---- State ------------------------------------------------------------------------------------
    // Read by the main window, the tools and the palette; the main window also writes
    // samplePeriodNs, cursor1Trace, cursor2Trace and averageCount.
    int activeTrace = 0;
    int plotType = kWaveforms;
    QCustomPlot* customPlot = nullptr;
    QVector<QCPGraph*> graphs;
    palettePanel* palette = nullptr;
    traceDataPanel* eventDataView = nullptr;
    QToolBar* toolBar = nullptr;
    QAction* plotTimeSpinAction = nullptr;
    QAction* plotTimeLabelAction = nullptr;
    OscilloscopeTools* tools = nullptr;
    int nTraces = 8;
    int nAverage = 1;                 // events per averaging block
    int averageCount = 0;             // events already summed in the current block
    QAction* freezeAction = nullptr;
    QAction* paletteAction = nullptr;
    QAction* toolsAction = nullptr;
    QAction* scaleAction = nullptr;
    QAction* waveformsAction = nullptr;
    QAction* fftAction = nullptr;
    QAction* histogramAction = nullptr;
    QDockWidget* paletteDock = nullptr;
    QDockWidget* toolsDock = nullptr;
    QLabel* nAverageLabel = nullptr;
    QSpinBox* nAverageSpin = nullptr;
    QList<QAction*> averagingActions; // the averaging label, spin box and their separator
    QLabel* plotTimeLabel = nullptr;
    QDoubleSpinBox* plotTimeSpin = nullptr;
    QTabWidget* tabs = nullptr;
    bool frozen = false;              // plot data is dropped while set
    double xLimitHigh = 4096.0;       // zoom bounds and double-click reset range
    double xLimitLow = 0.0;
    double yLimitHigh = 65535.0;
    double yLimitLow = 0.0;
    double xScale = 1.0;              // caller's x values to axis units (spectrum: points to MHz)
    QVector<double> xPositionLimits;  // (max, min, step, value, factor) of the x-position control
    double xPositionFraction = 0.5;   // x-position line as a fraction of the x limits
    double activeTraceOffset = 0.0;   // DC offset (percent) of the active trace's channel
    double samplePeriodNs = 1.0;      // of the active trace's board; positive before it is known
    QVector<double> thresholdLimits;  // (max, min, step, value, factor) of the threshold control
    QRubberBand* rubberBand = nullptr;
    QPoint rubberOrigin;
    std::unique_ptr<VCursor> cursor1; // the cursors while shown
    std::unique_ptr<VCursor> cursor2;
    int cursor1Trace = 0;
    int cursor2Trace = 0;
    bool cursorsShown = false;
    bool thresholdShown = false;
    bool xPositionShown = false;
    int xUnit = 0;                    // 0 time (µs), 1 samples
    int yUnit = 0;                    // 0 mV, 1 ADC counts
    double thresholdLevel = 0.0;      // in y-axis units
    int relativeScale = 1;            // 1: trace markers at the channel baselines; 0 absolute
    bool toolsShown = false;
    int absoluteThreshold = 0;        // 1: the active trace's board shows absolute thresholds
    VEXAaxismarker* triggerMarker = nullptr;
    VEXAyaxismarker* thresholdMarker = nullptr;
    QVector<QCPItemPixmap*> traceMarkers;
    QVector<QCPItemTracer*> traceMarkerAnchors;
    QCPItemLine* xPositionLine = nullptr;
    QSharedPointer<QCPAxisTickerFixed> xTicker;
    QSharedPointer<QCPAxisTickerFixed> yTicker;
    QHash<int, int> traceChannel;     // trace -> channel; no entry reads as 0, -1 is no channel
    QHash<int, QString> traceDevice;  // trace -> board name; no entry: no board
    QVector<double> traceOffset;      // DC offset of each trace's channel, percent of full scale
    QVector<double> traceGain;
    QVector<int> traceAdcBits;
    QVector<double> traceMvPerLsb;
    QVector<bool> traceEnabled;
    bool xAxisRefresh = false;        // the next setXAxis recomputes the x axis

    // ---- Drawing and axes (plotPanel_drawing.cpp) ----------------------------------------------------
    void setXAxis(double min, double max, int unit);
    void setYAxis(double low, double high, int unit);
    void updateTraceMarkers();
    void updateThresholdMarker();

    // ---- Script, state and visibility (plotPanel_services.cpp) ---------------------------------------
    void setFreeze(bool on);
    void setNWaves(int n);
    void setPlotType(int type);
    void setPaletteShown(bool on);
    void setToolsShown(bool on);
    void setTraceChannel(int t, const QString& board, int channel);
    // Why trace t may not show that board channel (another trace shows it), or an empty text.
    QString traceChannelRefusal(int t, const QString& board, int channel) const;
    void setTraceEnabled(int t, bool on);
    QVector<QString> traceDevices() const;
    QVector<int> traceChannels() const;
    int traceCount() const { return nTraces; }

    // ---- Boards coming and going ------------------------------------------------------------------
    void updateDeviceList(int added, const QString& board, const QVector<QString>& channelLabels);
    void removeDeviceTraces(const QString& board);
    void showEventDataTab(bool on);
    void addEventDataDevice(const QString& board);
    void removeEventDataDevice(const QString& board);
    void setEventCount(const QString& board, int n);
    void showLoadedEvent(const QString& board, int n, quint64 timestamp);

    // ---- Scaling and markers ----------------------------------------------------------------------
    void setDeviceScaling(const QString& board, int adcBits, const QVector<double>& voltsPerLsb,
                          const QVector<double>& dcOffsetPercent);
    void setDeviceGains(const QString& board, const QVector<double>& gains);
    void setChannelOffset(const QString& board, int channel, double offsetPercent);
    void setActiveTraceOffset(double offsetPercent);
    void setTriggerPosition(double x);
    void setThresholdLevel(double max, double min, double step, double value, double factor);
    void setXPositionLimits(double max, double min, double step, double value, double factor);
    void setAbsoluteThreshold(int kind);

    // ---- Tools requests ---------------------------------------------------------------------------
    void setActiveTrace(int t);
    void requestOffset(double value);
    void requestOffsetToAll(double value);
    void requestThreshold(double value);
    void requestThresholdToAll(double value);
    void setXPosition(double fraction);

    // ---- Cursors (plotPanel_controls.cpp) --------------------------------------------------------
    void showCursors(bool on);
    void updateCursorPositions();
    void rescaleCursors(double factor);
    void toggleItemSelection(QCPAbstractItem* item, QMouseEvent* event);

    // The pen colour of a trace's graph.
    QColor traceColor(int t) const;
    // The baseline marker's picture of a trace drawn with this pen: a tag pointing right.
    static QPixmap traceMarkerPixmap(const QPen& pen);
    // Asks for one replot at the next pass of the event loop: several changes in one handler end
    // in one replot.
    void refresh();

signals:
    void tracesChanged(QVector<QString> boards, QVector<int> channels);
    void NewCursorPositions(QVector<double> positions);
    void xPosChanged(double position);
    void ThrChanged(double value, bool toAll);
    void OffsetChanged(QString board, int channel, double value, bool toAll);
    void ActiveTraceChanged(QString board, int channel);
    void GenericTraceChanged(QString board, int channel);
    void ActiveTraceColorChanged();
    void ScaleChanged();
    void TypeChanged();
    void ToolsOpen(bool open);
    void PlotFreeze(bool frozen);
    void PaletteOpen(bool open);
    void NWaves(int n);
    void TraceEnabled(int trace, int enabled);
    void TraceChanged(int trace, QString board, int channel);
    void ClearPlotData();
    void ChangePlotTime(double seconds);
    void NewEventToLoad(QString board, int n);
    // The trace table, the active trace, the limits or a trace's scaling changed: the main window
    // publishes a new view for the plot-data task.
    void viewChanged();

public slots:
    void plotData(QVector<QVector<double>> x, QVector<QVector<double>> y, QVector<bool> enabled,
                  QVector<double> offsets, double MaxY);

    void onMouseMove(QMouseEvent* event);
    void onMouseRelease(QMouseEvent* event);
    void onMousePress(QMouseEvent* event);
    void onMouseDoubleClick(QMouseEvent* event);
    void onXRangeChanged(const QCPRange& range);
    void onYRangeChanged(const QCPRange& range);
    void ThrShow(int checked);
    void XPosShow(int checked);
    void freezeToggle();
    void showPalette();
    void showTools();
    void switchPlotScale();
    void plotTypeWaveforms();
    void plotTypeFFT();
    void plotTypeHisto();
    void NAvgChanged(int n);
    void PlotTimeChanged(double seconds);
    void ClearPlot();

    void TraceColorChanged(int t, QPen pen);
    void TraceEnableChanged(int t, int enabled);
    void updateDevTrace(QString board, int t);
    void PlotTraceChanged(int t, QString board, int channel);
    void GoToNextEvent(QString board, int n);
    void EnableEvDataTab(bool enable);
    void LockDataDevice(int i);
    void UnLockDataDevice(int i);
    void paletteChanged(QVector<QString> boards, QVector<int> channels, int t);

private:
    // Construction (plotPanel.cpp).
    void createPlot();
    void createGraphs();
    void createDocks();
    void createAxes();
    void createTraceMarkers();
    void createMarkerItems();
    void connectMainWindow(Ostrel2* window);

    // Tool bar (plotPanel_controls.cpp).
    void createToolBar();
    QAction* addToolAction(const QString& icon, const QString& tip, bool checkable, bool checked);
    void switchPlotType(int type, QAction* chosen);
    void showTraceMarkersForType();
    void zoomToRubberBand();

    // Drawing (plotPanel_drawing.cpp).
    void setGraphData(int t, const QVector<double>& x, const QVector<double>& y);
    void addToGraphValues(int t, const QVector<double>& y);
    void finishAverageBlock();
    void clearGraphs();
    void placeXPositionLine(double yLow, double yHigh);
    double xPositionX() const;
    double yRangeUpper() const;

    // Helpers (plotPanel.cpp, plotPanel_services.cpp).
    bool validTrace(int t) const { return t >= 0 && t < nTraces; }
    int channelOf(int t) const { return traceChannel.value(t, 0); }
    void moveMarkerToLayer(int t, const QString& layer);
    void colourTriggerMarker();
    void placeCursor(VCursor* cursor, double x);
    void removeCursors();
};
