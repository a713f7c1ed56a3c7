// The plot window's user controls: its tool bar (freeze, clean, palette, tools, plot type, N to
// average, plot time), the two docks, the markers the tools switch, the mouse (wheel zoom within
// the limits, Ctrl-drag rubber-band zoom, double-click reset) and the two vertical cursors.
#include "plotPanel.h"

#include "OscilloscopeTools.h"
#include "VCursor.h"
#include "VEXAaxismarker.h"
#include "VEXAyaxismarker.h"

#include <QAction>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {
const QString kTimeLabel = QStringLiteral("Time [\u03BCs]");
const QString kVoltageLabel = QStringLiteral("Voltage [mV]");
const QString kCountsLabel = QStringLiteral("ADC channels [LSB]");

// Both the rubber-band zoom and its live resizing need Ctrl held; the tool checks the modifiers
// carried by the mouse event itself.
bool ctrlHeld(const QMouseEvent* event)
{
    return event->modifiers().testFlag(Qt::ControlModifier);
}
} // namespace

// ---- Tool bar -------------------------------------------------------------------------------------

QAction* plotPanel::addToolAction(const QString& icon, const QString& tip, bool checkable, bool checked)
{
    // The action shows only an icon, with the tip as both status tip and tool tip; the panel owns
    // it as its parent, so the tool bar does not need to.
    auto* action = new QAction(QIcon(icon), QString(), this);
    action->setStatusTip(tip);
    action->setToolTip(tip);
    action->setCheckable(checkable);
    action->setChecked(checked);
    return action;
}

void plotPanel::createToolBar()
{
    // Builds the sections left to right: freeze, clean, palette, tools, plot type, averaging and
    // plot time, with separators between them.
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("plotToolBar"));
    toolBar->setMovable(false);
    addToolBar(toolBar);

    freezeAction = addToolAction(QStringLiteral(":/freeze.svg"), tr("Freeze"), true, false);
    connect(freezeAction, &QAction::triggered, this, &plotPanel::freezeToggle);
    toolBar->addAction(freezeAction);
    toolBar->addSeparator();

    QAction* cleanAction = addToolAction(QStringLiteral(":/clear.svg"), tr("Clean"), false, false);
    connect(cleanAction, &QAction::triggered, this, &plotPanel::ClearPlot);
    toolBar->addAction(cleanAction);
    toolBar->addSeparator();

    paletteAction = addToolAction(QStringLiteral(":/palette.svg"), tr("Open palette"), true, false);
    connect(paletteAction, &QAction::triggered, this, &plotPanel::showPalette);
    toolBar->addAction(paletteAction);
    toolBar->addSeparator();

    toolsAction = addToolAction(QStringLiteral(":/graph_tools.svg"), tr("Open graph tools"), true, false);
    connect(toolsAction, &QAction::triggered, this, &plotPanel::showTools);
    toolBar->addAction(toolsAction);
    toolBar->addSeparator();

    toolBar->addWidget(new QLabel(tr("Plot Type: "), toolBar));
    waveformsAction = addToolAction(QStringLiteral(":/waveforms.svg"), tr("WAVEFORMS"), true, true);
    connect(waveformsAction, &QAction::triggered, this, &plotPanel::plotTypeWaveforms);
    toolBar->addAction(waveformsAction);
    fftAction = addToolAction(QStringLiteral(":/fft.svg"), tr("FFT"), true, false);
    connect(fftAction, &QAction::triggered, this, &plotPanel::plotTypeFFT);
    toolBar->addAction(fftAction);
    histogramAction = addToolAction(QStringLiteral(":/histo.svg"), tr("SAMPLES HISTOGRAM"), true, false);
    connect(histogramAction, &QAction::triggered, this, &plotPanel::plotTypeHisto);
    toolBar->addAction(histogramAction);
    toolBar->addSeparator();

    nAverageLabel = new QLabel(tr("N Waves to average: "), toolBar);
    // The averaging label, spin box and separator are kept in averagingActions so that
    // switchPlotType can hide them all for histograms.
    averagingActions << toolBar->addWidget(nAverageLabel);
    nAverageSpin = new QSpinBox(toolBar);
    nAverageSpin->setRange(1, 10);
    // The value is set before the connect, so building the tool bar does not call NAvgChanged or
    // emit NWaves.
    nAverageSpin->setValue(1);
    connect(nAverageSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &plotPanel::NAvgChanged);
    averagingActions << toolBar->addWidget(nAverageSpin);
    averagingActions << toolBar->addSeparator();

    plotTimeLabel = new QLabel(tr("Plot time interval [s]: "), toolBar);
    plotTimeLabelAction = toolBar->addWidget(plotTimeLabel);
    plotTimeSpin = new QDoubleSpinBox(toolBar);
    // English locale fixes the decimal separator to a point whatever the system locale is.
    plotTimeSpin->setLocale(QLocale(QLocale::English));
    plotTimeSpin->setRange(0.1, 10000);
    // As with the averaging spin box, the starting 0.3 s is set before connecting, so no
    // ChangePlotTime is emitted at construction.
    plotTimeSpin->setValue(0.3);
    connect(plotTimeSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &plotPanel::PlotTimeChanged);
    plotTimeSpinAction = toolBar->addWidget(plotTimeSpin);
    toolBar->addSeparator();

    // Kept off the tool bar: the scale stays relative unless the action is triggered.
    scaleAction = addToolAction(QStringLiteral(":/absolute_relative.svg"), tr("Plot scale absolute/relative"), true,
                                false);
    connect(scaleAction, &QAction::triggered, this, &plotPanel::switchPlotScale);
}

void plotPanel::freezeToggle()
{
    // Reads the action's new checked state rather than flipping frozen, so the flag cannot drift
    // from the button.
    frozen = freezeAction->isChecked();
    emit PlotFreeze(frozen);
}

void plotPanel::ClearPlot()
{
    // Empties the graphs here, then asks the main window to drop its own plot data too.
    clearGraphs();
    refresh();
    emit ClearPlotData();
}

void plotPanel::showPalette()
{
    const bool open = paletteAction->isChecked();
    paletteDock->setVisible(open);
    emit PaletteOpen(open);
}

void plotPanel::showTools()
{
    // While the tools are open, wheel zoom is off, and toolsShown also blocks the rubber band and
    // the double-click reset.
    if (toolsAction->isChecked()) {
        customPlot->setInteraction(QCP::iRangeZoom, false);
        refresh();
        toolsShown = true;
        // Pushes the panel's current x-position range, offset, threshold range and axis units into
        // the tools before the dock appears.
        tools->refreshFromPlot();
        tools->setXPositionRange(xPositionLimits);
        tools->setOffset(activeTraceOffset);
        tools->setThresholdRange(thresholdLimits);
        tools->setXUnitLabels(xUnit);
        tools->refreshXRange();
        tools->setYUnitLabels(yUnit);
        tools->refreshYRange();
        toolsDock->show();
        emit ToolsOpen(true);
        return;
    }
    toolsDock->hide();
    customPlot->setInteraction(QCP::iRangeZoom, true);
    toolsShown = false;
    emit ToolsOpen(false);
}

void plotPanel::switchPlotScale()
{
    // The action is off the tool bar, so only a programmatic trigger changes relativeScale; the
    // tools' threshold label is refreshed to match.
    relativeScale = scaleAction->isChecked() ? 1 : 0;
    tools->updateThresholdLabel();
    emit ScaleChanged();
}

void plotPanel::NAvgChanged(int n)
{
    nAverage = n;
    emit NWaves(n);
}

void plotPanel::PlotTimeChanged(double seconds)
{
    emit ChangePlotTime(seconds);
}

void plotPanel::ThrShow(int checked)
{
    // The argument is a check-box state, so any non-zero value (checked or partly checked) counts
    // as shown.
    thresholdShown = checked != 0;
    thresholdMarker->setVisible(thresholdShown);
    refresh();
}

void plotPanel::XPosShow(int checked)
{
    xPositionShown = checked != 0;
    xPositionLine->setVisible(xPositionShown);
    refresh();
}

// ---- Plot type ----------------------------------------------------------------------------------

void plotPanel::plotTypeWaveforms()
{
    switchPlotType(kWaveforms, waveformsAction);
}

void plotPanel::plotTypeFFT()
{
    switchPlotType(kSpectrum, fftAction);
}

void plotPanel::plotTypeHisto()
{
    switchPlotType(kHistogram, histogramAction);
}

void plotPanel::switchPlotType(int type, QAction* chosen)
{
    // Makes the three plot-type actions act as exclusive choices; the blocker keeps unchecking the
    // others from emitting their signals.
    for (QAction* action : {waveformsAction, fftAction, histogramAction}) {
        if (action == chosen)
            continue;
        const QSignalBlocker blocker(action);
        action->setChecked(false);
    }

    // A histogram averages nothing: its tool bar shows no averaging.
    for (QAction* action : qAsConst(averagingActions))
        action->setVisible(type != kHistogram);
    // For histograms the label is left unchanged, since it is hidden anyway.
    if (type == kWaveforms)
        nAverageLabel->setText(tr("N Waves to average"));
    else if (type == kSpectrum)
        nAverageLabel->setText(tr("N FFT to average"));
    // Restarts the averaging block so events of the old type are not summed into the new one.
    averageCount = 0;
    plotType = type;

    QCPAxis* x = customPlot->xAxis;
    QCPAxis* y = customPlot->yAxis;
    // A sample histogram puts the sample values on x, so its x label uses the y unit and its y
    // axis counts entries.
    if (type == kWaveforms) {
        x->setLabel(xUnit == 1 ? QStringLiteral("samples") : kTimeLabel);
        y->setLabel(yUnit == 1 ? kCountsLabel : kVoltageLabel);
    } else if (type == kSpectrum) {
        x->setLabel(QStringLiteral("MHz"));
        y->setLabel(QStringLiteral("dB"));
    } else {
        x->setLabel(yUnit == 1 ? kCountsLabel : kVoltageLabel);
        y->setLabel(QStringLiteral("Counts"));
    }
    triggerMarker->setVisible(type == kWaveforms);
    showTraceMarkersForType();

    // Marks the x axis for recomputation by the next setXAxis, then tells the main window to
    // publish the new view before TypeChanged.
    xAxisRefresh = true;
    emit viewChanged();
    emit TypeChanged();
    tools->setPlotTypeControls(type);
    refresh();
}

// Baseline markers belong to waveforms: there trace i's marker shows exactly when it is enabled.
void plotPanel::showTraceMarkersForType()
{
    // Needs traceMarkers and traceEnabled to hold at least nTraces entries.
    for (int t = 0; t < nTraces; ++t)
        traceMarkers[t]->setVisible(plotType == kWaveforms && traceEnabled[t]);
}

// ---- Mouse and zoom -----------------------------------------------------------------------------

void plotPanel::onMousePress(QMouseEvent* event)
{
    // Ctrl-press starts a zero-size rubber band at the press point; without Ctrl it may pick a
    // cursor instead.
    if (ctrlHeld(event) && !toolsShown) {
        rubberOrigin = event->pos();
        rubberBand->setGeometry(QRect(rubberOrigin, QSize()));
        rubberBand->show();
        return;
    }
    if (!cursorsShown)
        return;
    const double x = customPlot->xAxis->pixelToCoord(event->pos().x());
    // A cursor is picked within a fiftieth of the visible span, wherever the view lies.
    const double tolerance = customPlot->xAxis->range().size() / 50.0;
    const auto near = [&](const VCursor& cursor) { return std::abs(cursor.xPosition() - x) <= tolerance; };
    // Only one cursor is picked per press: if cursor1 becomes selected, the second test fails
    // because cursor1 is now selected.
    if (near(*cursor1) && !cursor2->isSelected())
        toggleItemSelection(cursor1->lineItem(), event);
    if (near(*cursor2) && !cursor1->isSelected())
        toggleItemSelection(cursor2->lineItem(), event);
}

void plotPanel::toggleItemSelection(QCPAbstractItem* item, QMouseEvent* event)
{
    Q_UNUSED(event)
    if (auto* line = qobject_cast<QCPItemLine*>(item)) {
        // Flips the line's selection, then lets both cursors pick up the new state from their
        // lines; any other item clears both cursors' selection.
        line->setSelected(!line->selected());
        if (cursorsShown) {
            cursor1->syncSelection();
            cursor2->syncSelection();
        }
    } else if (cursorsShown) {
        for (VCursor* cursor : {cursor1.get(), cursor2.get()}) {
            if (cursor->isSelected())
                cursor->setSelected(false);
        }
    }
    // Positions are emitted and a replot asked for in either case, even if nothing changed.
    updateCursorPositions();
    refresh();
}

void plotPanel::onMouseMove(QMouseEvent* event)
{
    if (cursorsShown) {
        const double x = customPlot->xAxis->pixelToCoord(event->pos().x());
        bool moved = false;
        // Every selected cursor follows the pointer's x; nothing is emitted unless one moved.
        for (VCursor* cursor : {cursor1.get(), cursor2.get()}) {
            if (cursor->isSelected()) {
                placeCursor(cursor, x);
                moved = true;
            }
        }
        if (moved) {
            updateCursorPositions();
            refresh();
        }
    }
    if (ctrlHeld(event) && !toolsShown && rubberBand->isVisible())
        rubberBand->setGeometry(QRect(rubberOrigin, event->pos()).normalized());
}

void plotPanel::onMouseRelease(QMouseEvent* event)
{
    if (cursorsShown) {
        const double x = customPlot->xAxis->pixelToCoord(event->pos().x());
        for (VCursor* cursor : {cursor1.get(), cursor2.get()}) {
            if (cursor->isSelected()) {
                // Dropping a dragged cursor: it lands at the release x and the toggle deselects
                // it.
                placeCursor(cursor, x);
                toggleItemSelection(cursor->lineItem(), event);
            }
        }
        updateCursorPositions();
    }
    // Checks only visibility, so a band started with Ctrl still zooms if Ctrl is let go before the
    // button.
    if (rubberBand->isVisible())
        zoomToRubberBand();
    placeXPositionLine(customPlot->yAxis->range().lower, yRangeUpper());
    refresh();
}

void plotPanel::zoomToRubberBand()
{
    const QRect band = rubberBand->geometry();
    rubberBand->hide();
    // A click without a drag spans no range to zoom into.
    if (band.width() < 2 || band.height() < 2)
        return;
    QCPAxis* x = customPlot->xAxis;
    QCPAxis* y = customPlot->yAxis;
    const double left = x->pixelToCoord(band.left());
    const double right = x->pixelToCoord(band.right());
    x->setRange(left, right);
    // Ten ticks across the new span, e.g. 100 to 600 gives a step of 50.
    xTicker->setTickStep((right - left) / 10.0);
    // The top pixel maps to the larger y value, so the range is built from top and bottom
    // coordinates.
    y->setRange(QCPRange(y->pixelToCoord(band.top()), y->pixelToCoord(band.bottom())));
}

void plotPanel::onMouseDoubleClick(QMouseEvent* event)
{
    Q_UNUSED(event)
    if (toolsShown)
        return;
    // Resets both axes to the stored limits, the same bounds that the range handlers clamp to.
    customPlot->xAxis->setRange(xLimitLow, xLimitHigh);
    customPlot->yAxis->setRange(yLimitLow, yLimitHigh);
    placeXPositionLine(customPlot->yAxis->range().lower, yRangeUpper());
    refresh();
}

void plotPanel::onXRangeChanged(const QCPRange& range)
{
    // Clamps any pan or zoom to the limits, e.g. -100..5000 with limits 0..4096 becomes 0..4096
    // with a tick step of 409.6.
    const double lower = std::max(range.lower, xLimitLow);
    const double upper = std::min(range.upper, xLimitHigh);
    customPlot->xAxis->setRange(lower, upper);
    xTicker->setTickStep((upper - lower) / 10.0);
}

void plotPanel::onYRangeChanged(const QCPRange& range)
{
    const double lower = std::max(range.lower, yLimitLow);
    const double upper = std::min(range.upper, yLimitHigh);
    customPlot->yAxis->setRange(lower, upper);
    // Five y ticks across the span; the x-position line and the cursors are redrawn to span the
    // new height.
    yTicker->setTickStep((upper - lower) / 5.0);
    placeXPositionLine(lower, upper);
    if (cursorsShown) {
        placeCursor(cursor1.get(), cursor1->xPosition());
        placeCursor(cursor2.get(), cursor2->xPosition());
    }
}

// ---- Cursors -------------------------------------------------------------------------------------

void plotPanel::placeCursor(VCursor* cursor, double x)
{
    // The cursor line runs from the lower y limit up to yRangeUpper(), whatever the current zoom.
    cursor->setPosition(x, yLimitLow, yRangeUpper());
}

void plotPanel::showCursors(bool on)
{
    if (on && !cursorsShown) {
        const QCPRange range = customPlot->xAxis->range();
        const QPen pen(Qt::black);
        const QPen selectedPen(Qt::yellow);
        // A stored trace outside 0..nTraces-1 falls back to trace 0, so graphs is never indexed
        // out of range.
        const int first = validTrace(cursor1Trace) ? cursor1Trace : 0;
        const int second = validTrace(cursor2Trace) ? cursor2Trace : 0;
        cursor1 = std::make_unique<VCursor>(customPlot, graphs[first]);
        cursor1->setPens(pen, selectedPen);
        // New cursors start at a quarter and three quarters of the visible range, e.g. 1024 and
        // 3072 for 0..4096.
        placeCursor(cursor1.get(), range.lower + 0.25 * range.size());
        cursor2 = std::make_unique<VCursor>(customPlot, graphs[second]);
        cursor2->setPens(pen, selectedPen);
        placeCursor(cursor2.get(), range.lower + 0.75 * range.size());
        cursorsShown = true;
        updateCursorPositions();
    } else if (!on && cursorsShown) {
        removeCursors();
        cursorsShown = false;
    }
    refresh();
}

void plotPanel::removeCursors()
{
    // Each cursor's items are taken off the plot before it is destroyed; a cursor that was never
    // created is only reset.
    for (std::unique_ptr<VCursor>* cursor : {&cursor1, &cursor2}) {
        if (*cursor)
            (*cursor)->removeFrom(customPlot);
        cursor->reset();
    }
}

void plotPanel::updateCursorPositions()
{
    if (!cursorsShown)
        return;
    // The order is x1, y1, x2, y2.
    emit NewCursorPositions({cursor1->xPosition(), cursor1->yValue(), cursor2->xPosition(), cursor2->yValue()});
}

void plotPanel::rescaleCursors(double factor)
{
    if (!cursorsShown)
        return;
    // Scales both x positions by the same factor, e.g. a factor of 1000 moves 2.5 to 2500; the
    // lines are redrawn over the current height.
    placeCursor(cursor1.get(), cursor1->xPosition() * factor);
    placeCursor(cursor2.get(), cursor2->xPosition() * factor);
}
