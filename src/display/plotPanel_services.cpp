// The operations through which the program drives the plot window: script and visibility
// switches, boards coming and going, the event data view, per-trace scaling, the trigger and
// threshold markers, the x-position line, the palette's reports and the tools' requests.
#include "plotPanel.h"

#include "OscilloscopeTools.h"
#include "VCursor.h"
#include "VEXAaxismarker.h"
#include "VEXAyaxismarker.h"
#include "palettePanel.h"
#include "traceDataPanel.h"

#include <QAction>
#include <QDockWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <qcustomplot.h>

namespace {
// The tools' offset requests reach the boards through the main window; the markers follow once
// the boards have settled.
constexpr int kOffsetSettleMs = 300;
const QString kLegendLayer = QStringLiteral("legend");
const QString kAboveLegendLayer = QStringLiteral("abovelegend");
} // namespace

// ---- Script, state and visibility -----------------------------------------------------------------

void plotPanel::setFreeze(bool on)
{
    // Checking the action alone emits only toggled, not triggered, so the triggered signal is
    // emitted by hand to run the same handlers a user's click would run.
    freezeAction->setChecked(on);
    emit freezeAction->triggered(on);
}

void plotPanel::setNWaves(int n)
{
    // The spin box clamps n to its own range and emits valueChanged only when the value actually
    // changes, so a repeated n reaches nothing further.
    nAverageSpin->setValue(n);
}

void plotPanel::setPlotType(int type)
{
    // Indexing by type requires kWaveforms, kSpectrum and kHistogram to be 0, 1 and 2 in this
    // order; the range check below turns away any other value before the array is read.
    QAction* actions[] = {waveformsAction, fftAction, histogramAction};
    if (type < kWaveforms || type > kHistogram)
        return;
    // As in setFreeze, the triggered signal is emitted after checking so the plot-type handlers
    // run as for a click.
    actions[type]->setChecked(true);
    emit actions[type]->triggered(true);
}

void plotPanel::setPaletteShown(bool on)
{
    paletteAction->setChecked(on);
    emit paletteAction->triggered(on);
}

void plotPanel::setToolsShown(bool on)
{
    toolsAction->setChecked(on);
    emit toolsAction->triggered(on);
}

void plotPanel::setTraceChannel(int t, const QString& board, int channel)
{
    palette->setTraceSource(t, board, channel);
}

QString plotPanel::traceChannelRefusal(int t, const QString& board, int channel) const
{
    return palette->traceSourceRefusal(t, board, channel);
}

void plotPanel::setTraceEnabled(int t, bool on)
{
    if (!validTrace(t))
        return;
    // Trace markers are shown only in the waveform plot; the other plot types leave them as they
    // are.
    if (plotType == kWaveforms)
        traceMarkers[t]->setVisible(on);
    graphs[t]->setVisible(on);
    traceEnabled[t] = on;
    emit viewChanged();
    // The palette's checkbox is set to match; TraceEnableChanged, which handles the palette's own
    // reports, does not call back into the palette.
    palette->setTraceChecked(t, on);
    refresh();
}

QVector<QString> plotPanel::traceDevices() const
{
    return palette->traceBoards();
}

QVector<int> plotPanel::traceChannels() const
{
    return palette->traceChannels();
}

// ---- Boards coming and going ---------------------------------------------------------------------

void plotPanel::updateDeviceList(int added, const QString& board, const QVector<QString>& channelLabels)
{
    // Only the first board added while no trace has a board is assigned to every trace; later
    // boards are left to the palette.
    if (added == 1 && traceDevice.isEmpty()) {
        for (int t = 0; t < nTraces; ++t)
            traceDevice.insert(t, board);
        emit viewChanged();
    }
    palette->updateDevices(added, board, channelLabels);
}

void plotPanel::removeDeviceTraces(const QString& board)
{
    // erase returns the next iterator, so the loop advances only when nothing was removed; removed
    // traces then read an empty board name from traceDevice.value.
    for (auto it = traceDevice.begin(); it != traceDevice.end();) {
        if (it.value() == board)
            it = traceDevice.erase(it);
        else
            ++it;
    }
    emit viewChanged();
}

void plotPanel::showEventDataTab(bool on)
{
    plotTimeLabelAction->setVisible(on);
    plotTimeSpinAction->setVisible(on);
    tools->setReplayMode(on);
    if (on) {
        // The indexOf check keeps repeated calls from adding the event data tab twice.
        if (tabs->indexOf(eventDataView) < 0)
            tabs->addTab(eventDataView, tr("Event Data"));
        return;
    }
    eventDataView->clearDevices();
    // The event data view is taken to be tab 1, behind the plot tab at 0.
    if (tabs->count() > 1)
        tabs->removeTab(1);
}

void plotPanel::addEventDataDevice(const QString& board)
{
    eventDataView->addDevice(board);
}

void plotPanel::removeEventDataDevice(const QString& board)
{
    eventDataView->removeDevice(board);
}

void plotPanel::setEventCount(const QString& board, int n)
{
    eventDataView->setMaxEvent(board, n);
}

void plotPanel::showLoadedEvent(const QString& board, int n, quint64 timestamp)
{
    eventDataView->setEvent(board, n, timestamp);
}

void plotPanel::EnableEvDataTab(bool enable)
{
    if (tabs->count() < 2)
        return;
    tabs->widget(1)->setEnabled(enable);
    // A disabled event data tab is left for the plot tab so that it is not the one being shown.
    if (!enable)
        tabs->setCurrentIndex(0);
}

void plotPanel::LockDataDevice(int i)
{
    eventDataView->setEventBoxEnabled(i, false);
}

void plotPanel::UnLockDataDevice(int i)
{
    eventDataView->setEventBoxEnabled(i, true);
}

void plotPanel::GoToNextEvent(QString board, int n)
{
    emit NewEventToLoad(board, n);
}

// ---- Scaling and markers ------------------------------------------------------------------------

void plotPanel::setDeviceScaling(const QString& board, int adcBits, const QVector<double>& voltsPerLsb,
                                 const QVector<double>& dcOffsetPercent)
{
    for (int t = 0; t < nTraces; ++t) {
        const int c = channelOf(t);
        // Traces of other boards, traces without a channel and channels beyond either list are
        // left unchanged.
        if (traceDevice.value(t) != board || c < 0 || c >= voltsPerLsb.size() || c >= dcOffsetPercent.size())
            continue;
        traceOffset[t] = dcOffsetPercent[c];
        traceAdcBits[t] = adcBits;
        // Volts become millivolts, e.g. 0.000122 V/LSB gives 0.122 mV/LSB for the trace markers.
        traceMvPerLsb[t] = voltsPerLsb[c] * 1000.0;
    }
    emit viewChanged();
    updateTraceMarkers();
}

void plotPanel::setDeviceGains(const QString& board, const QVector<double>& gains)
{
    for (auto it = traceDevice.constBegin(); it != traceDevice.constEnd(); ++it) {
        if (it.value() != board || !validTrace(it.key()))
            continue;
        const int c = channelOf(it.key());
        // A trace without a channel of the list ends the pass, and the markers stay as they are.
        if (c < 0 || c >= gains.size())
            return;
        traceGain[it.key()] = gains[c];
    }
    updateTraceMarkers();
}

void plotPanel::setChannelOffset(const QString& board, int channel, double offsetPercent)
{
    for (int t = 0; t < nTraces; ++t) {
        if (traceDevice.value(t) == board && channelOf(t) == channel) {
            traceOffset[t] = offsetPercent;
            // Only the first trace on this board and channel takes the offset; any other trace
            // showing the same channel keeps its old one.
            break;
        }
    }
    emit viewChanged();
    updateTraceMarkers();
}

void plotPanel::setActiveTraceOffset(double offsetPercent)
{
    activeTraceOffset = offsetPercent;
    if (validTrace(activeTrace))
        traceOffset[activeTrace] = offsetPercent;
    emit viewChanged();
    // Only with the relative scale does the offset move the threshold marker here; trace markers
    // are not re-placed by this call.
    if (relativeScale == 1) {
        updateThresholdMarker();
        refresh();
    }
    if (toolsShown)
        tools->setOffset(offsetPercent);
}

void plotPanel::setTriggerPosition(double x)
{
    // The stored offset is what plotData adds the active trace's offset to when it moves the
    // marker on each event.
    triggerMarker->setOffset(x);
    triggerMarker->setPosition(x);
    refresh();
}

void plotPanel::setThresholdLevel(double max, double min, double step, double value, double factor)
{
    if (absoluteThreshold == 0) {
        thresholdLimits = {max, min, step, value, factor};
        // Relative threshold: e.g. value 50 with factor 2 gives a level of 100.
        thresholdLevel = value * factor;
    } else if (yUnit == 0) {
        // Absolute thresholds of the full scale, drawn from the lower end of the axis; the step is
        // an increment and keeps no offset.
        const double s = max != 0.0 ? factor / max : 0.0;
        // s maps 0 to max onto yLimitLow to yLimitLow plus factor, e.g. max 16384, factor 1000,
        // yLimitLow -500, value 8192 gives level 0; a max of 0 collapses every limit onto
        // yLimitLow.
        thresholdLimits = {s * max + yLimitLow, s * min + yLimitLow, s * step, s * value + yLimitLow, 1.0};
        thresholdLevel = s * value + yLimitLow;
    } else {
        thresholdLimits = {max, min, step, value, 1.0};
        thresholdLevel = value;
    }
    if (toolsShown)
        tools->setThresholdRange(thresholdLimits);
    updateThresholdMarker();
    // The plot is redrawn only while the threshold marker is shown.
    if (thresholdShown)
        refresh();
}

void plotPanel::setXPositionLimits(double max, double min, double step, double value, double factor)
{
    xPositionLimits = {max, min, step, value, factor};
    // The line is placed from the current xPositionFraction, so these limits change only its
    // vertical span, here yLimitLow to yLimitHigh.
    placeXPositionLine(yLimitLow, yLimitHigh);
    if (xPositionShown)
        refresh();
    if (toolsShown)
        tools->setXPositionRange(xPositionLimits);
}

void plotPanel::setAbsoluteThreshold(int kind)
{
    absoluteThreshold = kind;
    // The kind chooses the branch in setThresholdLevel; the level already drawn is not recomputed
    // until setThresholdLevel is called again.
    tools->setAbsoluteThreshold(kind);
}

// ---- Palette reports -------------------------------------------------------------------------------

void plotPanel::paletteChanged(QVector<QString> boards, QVector<int> channels, int t)
{
    // Reports are ignored until a board has been assigned to the traces; a short list gives an
    // empty board and channel -1 for t.
    if (traceDevice.isEmpty() || !validTrace(t))
        return;
    traceDevice.insert(t, boards.value(t));
    traceChannel.insert(t, channels.value(t, -1));
    emit viewChanged();
    emit tracesChanged(boards, channels);
    // Only a change to the active trace recolours the trigger marker and is reported as
    // ActiveTraceChanged.
    if (t == activeTrace) {
        colourTriggerMarker();
        emit ActiveTraceChanged(traceDevice.value(t), channelOf(t));
    } else {
        emit GenericTraceChanged(traceDevice.value(t), channelOf(t));
    }
    emit TraceEnabled(t, traceEnabled[t] ? 1 : 0);
    refresh();
}

void plotPanel::TraceColorChanged(int t, QPen pen)
{
    if (!validTrace(t))
        return;
    traceMarkers[t]->setPixmap(traceMarkerPixmap(pen));
    refresh();
    if (toolsShown)
        tools->fillActiveTraceList();
    if (t == activeTrace) {
        colourTriggerMarker();
        emit ActiveTraceColorChanged();
    }
    refresh();
}

void plotPanel::TraceEnableChanged(int t, int enabled)
{
    if (!validTrace(t))
        return;
    // Any nonzero value counts as enabled; the original int is passed on unchanged in
    // TraceEnabled.
    const bool on = enabled != 0;
    if (plotType == kWaveforms)
        traceMarkers[t]->setVisible(on);
    graphs[t]->setVisible(on);
    traceEnabled[t] = on;
    emit viewChanged();
    refresh();
    emit TraceEnabled(t, enabled);
}

void plotPanel::updateDevTrace(QString board, int t)
{
    if (!validTrace(t))
        return;
    traceDevice.insert(t, board);
    emit viewChanged();
}

void plotPanel::PlotTraceChanged(int t, QString board, int channel)
{
    emit TraceChanged(t, board, channel);
}

// ---- Tools requests ---------------------------------------------------------------------------------

void plotPanel::setActiveTrace(int t)
{
    if (!validTrace(t))
        return;
    // The drawn data is dropped and the plot redrawn empty before the switch, so no trace keeps
    // data from before the change.
    clearGraphs();
    refresh();
    // The old active trace's marker goes back to the legend layer before activeTrace is
    // reassigned, and the new one is raised above it.
    moveMarkerToLayer(activeTrace, kLegendLayer);
    activeTrace = t;
    moveMarkerToLayer(t, kAboveLegendLayer);
    cursor1Trace = t;
    cursor2Trace = t;
    emit viewChanged();
    emit ActiveTraceChanged(traceDevice.value(t), channelOf(t));
    if (cursorsShown) {
        // Shown cursors are removed and shown again, now following the new active trace through
        // cursor1Trace and cursor2Trace.
        removeCursors();
        cursorsShown = false;
        showCursors(true);
    }
    colourTriggerMarker();
    refresh();
}

void plotPanel::requestOffset(double value)
{
    clearGraphs();
    refresh();
    // false asks for the active trace's channel alone; requestOffsetToAll sends true for each
    // trace.
    emit OffsetChanged(traceDevice.value(activeTrace), channelOf(activeTrace), value, false);
}

void plotPanel::requestOffsetToAll(double value)
{
    for (int t = 0; t < nTraces; ++t)
        emit OffsetChanged(traceDevice.value(t), channelOf(t), value, true);
    // With this as context, the timer is dropped if the panel is destroyed before it fires.
    QTimer::singleShot(kOffsetSettleMs, this, &plotPanel::updateTraceMarkers);
}

void plotPanel::requestThreshold(double value)
{
    emit ThrChanged(value, false);
}

void plotPanel::requestThresholdToAll(double value)
{
    emit ThrChanged(value, true);
}

void plotPanel::setXPosition(double fraction)
{
    // E.g. x limits 0 to 10 with fraction 0.25 put the line at 2.5; the line spans yLimitLow to
    // the y axis's current upper end.
    xPositionFraction = fraction;
    placeXPositionLine(yLimitLow, yRangeUpper());
    refresh();
}
