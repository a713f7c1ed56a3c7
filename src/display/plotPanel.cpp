// The plot window: construction in its fixed order (plot, graphs, docks, tool bar, axes, markers,
// layers, connections), the trace-marker pictures and the refresh of the plot.
#include "plotPanel.h"

#include "DenseGraph.h"
#include "OscilloscopeTools.h"
#include "VCursor.h"
#include "VEXAaxismarker.h"
#include "VEXAyaxismarker.h"
#include "app/Ostrel2.h"
#include "palettePanel.h"
#include "traceDataPanel.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <qcustomplot.h>

namespace {
// Trace markers are drawn on QCustomPlot's legend layer. The layer named next is created above it
// in createMarkerItems, so the active trace's marker sits on top.
const QString kLegendLayer = QStringLiteral("legend");
const QString kAboveLegendLayer = QStringLiteral("abovelegend");
// The starting tick spacing of both axes, in axis units (μs and mV by their labels).
constexpr double kFirstTickStep = 400.0;
// The palette dock's width bounds, in pixels.
constexpr int kDockMinimumWidth = 220;
constexpr int kDockMaximumWidth = 350;

QColor traceColourFor(int t)
{
    static const Qt::GlobalColor colours[] = {Qt::blue,    Qt::red,   Qt::green,    Qt::yellow,
                                              Qt::magenta, Qt::black, Qt::darkBlue, Qt::gray};
    // Traces 0 to 7 take the listed colours in order. Any other index, for example 8, is cyan.
    return t >= 0 && t < static_cast<int>(std::size(colours)) ? QColor(colours[t]) : QColor(Qt::cyan);
}

// A dock that cannot be closed, moved or floated and shows no title bar.
void fixDock(QDockWidget* dock)
{
    // Only these three features are cleared; any others the dock has are kept.
    dock->setFeatures(dock->features() & ~(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                                           | QDockWidget::DockWidgetFloatable));
    // An empty widget as the title bar replaces the default title bar.
    dock->setTitleBarWidget(new QWidget(dock));
}

// A dock's panel scrolls up and down when the plot is lower than the panel: opening the dock never
// makes the main window taller. It keeps its whole width.
QScrollArea* scrolledWhenLow(QWidget* panel, QDockWidget* dock)
{
    auto* area = new QScrollArea(dock);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(panel);
    // The minimum width adds the vertical scroll bar's width, so a bar that appears on a low plot
    // does not squeeze the panel.
    area->setMinimumWidth(panel->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width());
    return area;
}
} // namespace

plotPanel::plotPanel(QWidget* parent, int traces)
    : QMainWindow(parent)
    , nTraces(traces)
{
    // The order below matters. Graphs need the plot's axes. The palette takes the graphs. Trace
    // markers draw the graphs' pens, and the marker items use the axes. The palette connection
    // needs the docks.
    setObjectName(QStringLiteral("plotPanel"));
    createPlot();
    traceEnabled = QVector<bool>(nTraces, true);
    createGraphs();
    activeTrace = 0;
    traceOffset = QVector<double>(nTraces, 0.0);
    traceAdcBits = QVector<int>(nTraces, 0);
    traceGain = QVector<double>(nTraces, 1.0);
    traceMvPerLsb = QVector<double>(nTraces, 1.0);
    createDocks();
    for (int t = 0; t < nTraces; ++t)
        traceChannel.insert(t, t);
    createToolBar();
    createAxes();
    createMarkerItems();
    // The window starts disabled, so none of its widgets takes input.
    setEnabled(false);

    connect(palette, &palettePanel::paletteChanged, this, &plotPanel::paletteChanged);
    connect(customPlot, &QCustomPlot::mouseDoubleClick, this, &plotPanel::onMouseDoubleClick);
    connect(customPlot, &QCustomPlot::mouseMove, this, &plotPanel::onMouseMove);
    connect(customPlot, &QCustomPlot::mouseRelease, this, &plotPanel::onMouseRelease);
    connect(customPlot, &QCustomPlot::mousePress, this, &plotPanel::onMousePress);
    connect(customPlot->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
            &plotPanel::onXRangeChanged);
    connect(customPlot->yAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
            &plotPanel::onYRangeChanged);
    // The main window's slots are connected only when the parent is an Ostrel2.
    if (auto* window = qobject_cast<Ostrel2*>(parent))
        connectMainWindow(window);

    // The rubber band is a child of the plot widget, so it draws over the plot.
    rubberBand = new QRubberBand(QRubberBand::Rectangle, customPlot);
}

plotPanel::~plotPanel()
{
    // The cursors' items belong to the plot, which goes with the window's children.
    cursor1.reset();
    cursor2.reset();
    // The event data view has a parent only while it is (or was) one of the tabs.
    if (!eventDataView->parent())
        delete eventDataView;
}

void plotPanel::createPlot()
{
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    // The layout below reparents the plot to the central widget.
    customPlot = new QCustomPlot(this);
    layout->addWidget(customPlot);
    // The selector matches the central widget and every widget inside it.
    central->setStyleSheet(QStringLiteral("QWidget { border: 3px solid rgb(44, 188, 240); }"));
    setCentralWidget(central);
}

void plotPanel::createGraphs()
{
    for (int t = 0; t < nTraces; ++t) {
        // lsStepCenter draws each sample as a flat step centred on its key.
        QCPGraph* graph = new DenseGraph(customPlot->xAxis, customPlot->yAxis);
        graph->setPen(QPen(QBrush(traceColourFor(t)), 1, Qt::SolidLine));
        graph->setLineStyle(QCPGraph::lsStepCenter);
        graphs.append(graph);
    }
}

void plotPanel::createDocks()
{
    tools = new OscilloscopeTools(this);
    toolsDock = new QDockWidget(tr("Tools"), this);
    toolsDock->setObjectName(QStringLiteral("toolsDock"));
    toolsDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    fixDock(toolsDock);
    // The tools panel goes into a scroll area that scrolls only vertically.
    toolsDock->setWidget(scrolledWhenLow(tools, toolsDock));
    addDockWidget(Qt::LeftDockWidgetArea, toolsDock);
    // Both docks start hidden.
    toolsDock->hide();

    palette = new palettePanel(this, nTraces, graphs);
    eventDataView = new traceDataPanel(this);
    paletteDock = new QDockWidget(QString(), this);
    paletteDock->setObjectName(QStringLiteral("paletteDock"));
    paletteDock->setAllowedAreas(Qt::RightDockWidgetArea);
    fixDock(paletteDock);
    paletteDock->setMinimumWidth(kDockMinimumWidth);
    paletteDock->setMaximumWidth(kDockMaximumWidth);
    // The palette is the first tab.
    tabs = new QTabWidget(paletteDock);
    tabs->addTab(palette, tr("Palette"));
    paletteDock->setWidget(tabs);
    addDockWidget(Qt::RightDockWidgetArea, paletteDock);
    paletteDock->hide();
}

void plotPanel::createAxes()
{
    xUnit = 0;
    customPlot->xAxis->setLabel(QStringLiteral("Time [\u03BCs]"));
    xTicker = QSharedPointer<QCPAxisTickerFixed>(new QCPAxisTickerFixed);
    xTicker->setTickStep(kFirstTickStep);
    // ssNone keeps the step at 400 whatever the zoom, so a narrow range may show few ticks or
    // none.
    xTicker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    customPlot->xAxis->setTicker(xTicker);

    yUnit = 0;
    customPlot->yAxis->setLabel(QStringLiteral("Voltage [mV]"));
    yTicker = QSharedPointer<QCPAxisTickerFixed>(new QCPAxisTickerFixed);
    yTicker->setTickStep(kFirstTickStep);
    yTicker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    customPlot->yAxis->setTicker(yTicker);

    // Range zoom is the only interaction enabled here.
    customPlot->setInteraction(QCP::iRangeZoom, true);
    // The secondary axes are shown without labels, which frames the plot on all four sides.
    customPlot->xAxis2->setVisible(true);
    customPlot->xAxis2->setTickLabels(false);
    customPlot->yAxis2->setVisible(true);
    customPlot->yAxis2->setTickLabels(false);
}

void plotPanel::createMarkerItems()
{
    // The x axis becomes the marker's parent object.
    triggerMarker = new VEXAaxismarker(customPlot->xAxis);
    triggerMarker->setPen(QPen(QBrush(Qt::red), 2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    triggerMarker->setVisible(true);

    createTraceMarkers();

    thresholdMarker = new VEXAyaxismarker(customPlot->yAxis);
    thresholdMarker->setPen(QPen(QBrush(QColor(255, 239, 3)), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    thresholdMarker->setVisible(false);
    // Queued, so the replot runs once when control returns to the event loop.
    refresh();

    // This item is hidden at first and cannot be selected.
    xPositionLine = new QCPItemLine(customPlot);
    xPositionLine->setHead(QCPLineEnding(QCPLineEnding::esDiamond, 12, 12));
    xPositionLine->setSelectable(false);
    xPositionLine->setPen(QPen(QBrush(QColor(65, 141, 255)), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    xPositionLine->setVisible(false);

    // The new layer sits directly above the legend layer, and the active trace's marker moves onto
    // it.
    customPlot->addLayer(kAboveLegendLayer, customPlot->layer(kLegendLayer), QCustomPlot::limAbove);
    moveMarkerToLayer(activeTrace, kAboveLegendLayer);
    // The trigger arrow takes the active trace's colour.
    colourTriggerMarker();
}

// Each trace's baseline marker: a tag picture whose tip lies 15 pixels right of an invisible
// anchor on the left edge of the plot area (it stays there when the plot is resized), at the
// trace's baseline level.
void plotPanel::createTraceMarkers()
{
    for (int t = 0; t < nTraces; ++t) {
        auto* anchor = new QCPItemTracer(customPlot);
        anchor->setStyle(QCPItemTracer::tsNone);
        anchor->setInterpolating(false);
        anchor->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        anchor->position->setTypeY(QCPItemPosition::ptPlotCoords);
        anchor->position->setAxisRect(customPlot->axisRect());
        // Axes are set so the y coordinate is read in the plot's y units.
        anchor->position->setAxes(customPlot->xAxis, customPlot->yAxis);
        anchor->position->setCoords(0, 0);
        traceMarkerAnchors.append(anchor);

        auto* marker = new QCPItemPixmap(customPlot);
        marker->setLayer(kLegendLayer);
        marker->setPixmap(traceMarkerPixmap(graphs[t]->pen()));
        marker->setScaled(false);
        marker->topLeft->setType(QCPItemPosition::ptAbsolute);
        marker->topLeft->setParentAnchor(anchor->position);
        // The pixmap is 30 by 10 pixels with its tip at (30, 5). Offsetting it by (-15, -5) puts
        // the tip 15 pixels right of the anchor and level with it.
        marker->topLeft->setCoords(-15, -5);
        // Unclipped, the half that lies left of the axis rect still shows.
        marker->setClipToAxisRect(false);
        marker->setSelectable(false);
        marker->setVisible(true);
        traceMarkers.append(marker);
    }
}

QPixmap plotPanel::traceMarkerPixmap(const QPen& pen)
{
    QPixmap pixmap(30, 10);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(pen);
    painter.setBrush(QBrush(pen.color(), Qt::SolidPattern));
    // Tag outline: a flat left end, tapering from x = 20 to a point at (30, 5). The white fill
    // stays around the point.
    const QPointF tag[] = {{0, 0}, {0, 10}, {20, 10}, {30, 5}, {20, 0}};
    painter.drawPolygon(tag, static_cast<int>(std::size(tag)), Qt::OddEvenFill);
    return pixmap;
}

void plotPanel::connectMainWindow(Ostrel2* window)
{
    connect(this, &plotPanel::ThrChanged, window, &Ostrel2::ThrChanged);
    connect(this, &plotPanel::OffsetChanged, window, &Ostrel2::DCOffsetChanged);
    connect(this, &plotPanel::ActiveTraceChanged, window, &Ostrel2::PlotActiveTraceChanged);
    connect(this, &plotPanel::GenericTraceChanged, window, &Ostrel2::PlotGenericTraceChanged);
    connect(this, &plotPanel::ActiveTraceColorChanged, window, &Ostrel2::PlotActiveTraceColorChanged);
    connect(this, &plotPanel::ScaleChanged, window, &Ostrel2::PlotScaleChanged);
    connect(this, &plotPanel::TypeChanged, window, &Ostrel2::PlotTypeChanged);
    connect(this, &plotPanel::ToolsOpen, window, &Ostrel2::PlotToolsOpen);
    connect(this, &plotPanel::PlotFreeze, window, &Ostrel2::FreezePlot);
    connect(this, &plotPanel::PaletteOpen, window, &Ostrel2::OpenPalette);
    connect(this, &plotPanel::NWaves, window, &Ostrel2::NWavesAvgChanged);
    connect(this, &plotPanel::TraceEnabled, window, &Ostrel2::TraceEnableChanged);
    connect(this, &plotPanel::TraceChanged, window, &Ostrel2::TracePlotChanged);
    connect(this, &plotPanel::ClearPlotData, window, &Ostrel2::ClearPlotData);
    connect(this, &plotPanel::ChangePlotTime, window, &Ostrel2::PlotTimeChanged);
    connect(this, &plotPanel::viewChanged, window, &Ostrel2::publishPlotView);
}

void plotPanel::refresh()
{
    // Queued replots requested before the next event loop pass run as one replot.
    customPlot->replot(QCustomPlot::rpQueuedReplot);
}

QColor plotPanel::traceColor(int t) const
{
    // An index outside the traces gives an invalid colour.
    return validTrace(t) ? graphs[t]->pen().color() : QColor();
}

void plotPanel::moveMarkerToLayer(int t, const QString& layer)
{
    if (validTrace(t))
        traceMarkers[t]->setLayer(layer);
}

void plotPanel::colourTriggerMarker()
{
    // With no valid active trace, the trigger marker keeps its colour.
    if (validTrace(activeTrace))
        triggerMarker->setColor(graphs[activeTrace]->pen().color());
}
