// Ostrel2: the plot control. The slots that keep the plot window, the control panel, the boards and
// a run's event builder in step when the active trace, a trace's source or enable state, the plot
// type, the threshold display, the cursors or the plot period change; the axes of each plot type;
// the boards' entry in the plot; and the plot view that the plot-data task works from.
#include "Ostrel2.h"

#include "acquisition/eventBuildThread.h"
#include "display/plotPanel.h"

#include <QMessageBox>

#include <cmath>

namespace {
constexpr int kTimeUnit = 0;
constexpr int kSampleUnit = 1;
constexpr int kMvUnit = 0;
constexpr int kCountUnit = 1;
// Spectra are drawn from -140 dBFS (an all-zero input) to full scale.
constexpr double kSpectrumFloorDb = -140.0;
constexpr double kHistogramCounts = 10000.0;

// An amplitude in mV on a grid of a hundredth of the span's order of magnitude (10 mV for a 2 V
// span). Volts per count are kept in whole nanovolts in raw files, so a replayed 2 V span reads
// 1999.987 mV; the axis limits and their fifths are shown as the round numbers they stand for.
double roundedMv(double mv, double spanMv)
{
    if (!(spanMv > 0.0) || !std::isfinite(spanMv) || !std::isfinite(mv))
        return mv;
    const double grid = std::pow(10.0, std::floor(std::log10(spanMv)) - 2.0);
    return std::round(mv / grid) * grid;
}
} // namespace

// ---- The plot view ---------------------------------------------------------------------------------

void Ostrel2::publishPlotView()
{
    PlotView view;
    view.activeTrace = plotPane->activeTrace;
    view.plotType = plotType;
    view.xLimitLow = plotPane->xLimitLow;
    view.yLimitHigh = plotPane->yLimitHigh;
    view.yLimitLow = plotPane->yLimitLow;
    plotTraces.setActiveTrace(plotPane->activeTrace);
    for (int t = 0; t < plotPane->traceCount(); ++t) {
        const PlotView::Trace trace{plotPane->traceDevice.value(t), plotPane->traceChannel.value(t, 0),
                                    plotPane->traceEnabled.value(t, false)};
        view.traces.append(trace);
        plotTraces.setTraceDevice(t, trace.device);
        plotTraces.setTraceChannel(t, trace.channel);
        plotTraces.setTraceEnabled(t, trace.enabled);
    }
    for (VEXADevice* board : qAsConst(devices)) {
        PlotView::Board entry;
        entry.name = board->name;
        entry.dcOffsetPercent = board->dcOffsets;
        try {
            entry.decimation = std::max(1, board->GetDecimationCached());
        } catch (const VEXANodraException&) {
            // The time axis then shows the board's undecimated sample period.
        }
        view.boards.append(entry);
    }
    plotView.publish(std::move(view));
}

QColor Ostrel2::getTraceColor(int n) const
{
    return plotPane->traceColor(n);
}

void Ostrel2::showDeviceInPlot(int op, VEXADevice* device)
{
    // The event data and the plot period belong to replayed files: a real board ends them, and
    // a replayed board takes its own block away, the last one the whole view.
    if (op == 1 && !device->offline)
        plotPane->showEventDataTab(false);
    if (op != 1) {
        if (device->offline)
            plotPane->removeEventDataDevice(device->name);
        if (devices.isEmpty())
            plotPane->showEventDataTab(false);
        plotPane->updateDeviceList(0, device->name, {});
        plotPane->ClearPlot();
        publishPlotView();
        return;
    }
    QVector<QString> labels;
    QVector<double> voltsPerCount;
    for (int c = 0; c < device->channelCount; ++c) {
        labels.append(QStringLiteral("CH%1").arg(c));
        voltsPerCount.append(device->GetADCToVolts(c));
    }
    plotPane->updateDeviceList(1, device->name, labels);
    plotPane->setDeviceScaling(device->name, device->adcBits, voltsPerCount, device->dcOffsets);
    plotPane->setDeviceGains(device->name, device->gains);
    // Traces on channels the board does not acquire are switched off.
    try {
        PaletteChMask(device->name, device->EnabledChannelMask());
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    publishPlotView();
}

// ---- Traces ------------------------------------------------------------------------------------------

void Ostrel2::tracesChanged(QVector<QString> boards, QVector<int> channels)
{
    if (!buildThread)
        return;
    // A trace without a channel (-1) loses its source.
    for (int t = 0; t < plotPane->traceCount(); ++t)
        buildThread->setTraceSource(t, boards.value(t), channels.value(t, -1));
}

void Ostrel2::PlotActiveTraceChanged(QString board, int channel)
{
    if (channel == -1)
        return;
    if (VEXADevice* device = findDevice(board)) {
        try {
            activeTraceAdcToVolts = device->GetADCToVolts(channel);
            plotPane->setActiveTraceOffset(device->GetDCOffset(channel));
            plotPane->samplePeriodNs = device->samplePeriod * 1e9;
            plotPane->setAbsoluteThreshold(device->deviceKind);
            updateWaveformYAxis();
            showThresholdMarker(device, channel, device->ReadThreshold(channel));
            moveTriggerMarker(device);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
    const int active = plotPane->activeTrace;
    controlPane->setTraceColor(getTraceColor(active), QStringLiteral("Trace %1").arg(active));
}

void Ostrel2::PlotGenericTraceChanged(QString board, int channel)
{
    if (channel == -1)
        return;
    for (VEXADevice* device : qAsConst(devices)) {
        if (device->name != board)
            continue;
        try {
            plotPane->setChannelOffset(board, channel, device->GetDCOffset(channel));
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
}

void Ostrel2::PlotActiveTraceColorChanged()
{
    const int active = plotPane->activeTrace;
    controlPane->setTraceColor(getTraceColor(active), QStringLiteral("Trace %1").arg(active));
    if (plotPane->cursorsShown) {
        // Rebuilt in the new colours.
        plotPane->showCursors(false);
        plotPane->showCursors(true);
    }
}

void Ostrel2::TraceEnableChanged(int trace, int enable)
{
    // The switch-off of a refused enable is no change of the user's.
    if (refusingTraceEnable)
        return;
    if (enable != 0) {
        VEXADevice* device = findDevice(plotPane->traceDevice.value(trace));
        bool channelEnabled = true;
        try {
            channelEnabled = !device || device->errorState || device->IsChannelEnabled(getTraceChannel(trace));
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
        if (!channelEnabled) {
            QMessageBox::critical(this, QStringLiteral("Trace enable error"),
                                  QStringLiteral("Device channel is not enabled for acquisition"), QMessageBox::Ok);
            refusingTraceEnable = true;
            plotPane->setTraceEnabled(trace, false);
            refusingTraceEnable = false;
            return;
        }
    }
    recordSwOption(QStringLiteral("TRACE_ENABLE_%1").arg(trace), scriptBool(enable != 0));
    updateWaveformYAxis();
}

void Ostrel2::TracePlotChanged(int trace, QString board, int channel)
{
    recordSwOption(QStringLiteral("TRACE_CHANGE_%1").arg(trace), board + QLatin1Char(' ') + QString::number(channel));
    for (VEXADevice* device : qAsConst(devices)) {
        if (device->name != board)
            continue;
        QVector<double> voltsPerCount;
        for (int c = 0; c < device->channelCount; ++c)
            voltsPerCount.append(device->GetADCToVolts(c));
        plotPane->setDeviceGains(board, device->gains);
        plotPane->setDeviceScaling(board, device->adcBits, voltsPerCount, device->dcOffsets);
    }
    updateWaveformYAxis();
    updatePlotAxes();
}

void Ostrel2::CheckTracesEnableStatus()
{
    for (int t = 0; t < plotPane->traceCount(); ++t) {
        if (!plotPane->traceEnabled.value(t))
            continue;
        VEXADevice* device = findDevice(plotPane->traceDevice.value(t));
        try {
            if (device && !device->IsChannelEnabled(getTraceChannel(t)))
                plotPane->setTraceEnabled(t, false);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
}

void Ostrel2::PaletteChMask(QString board, qulonglong mask)
{
    for (int t = 0; t < plotPane->traceCount(); ++t) {
        if (plotPane->traceDevice.value(t) != board)
            continue;
        const int bit = plotPane->traceChannel.value(t, 0) % 64;
        if (bit >= 0 && !((mask >> bit) & 1u) && plotPane->traceEnabled.value(t))
            plotPane->setTraceEnabled(t, false);
    }
}

// ---- Plot type, scale, cursors, period, clear -------------------------------------------------------

void Ostrel2::PlotTypeChanged()
{
    // Plot tasks skip while the axes change; one already running works from its own view and
    // rebuilds its axes for the type it read.
    plotReconfiguring = true;
    updatePlotAxes();
    plotType = plotPane->plotType;
    publishPlotView();
    if (buildThread) {
        buildThread->xUnit = xUnit;
        buildThread->axesResetRequested = true;
    }
    controlPane->enableUnitSelectors(plotType);
    recordSwOption(QStringLiteral("PLOTTYPE_CHANGE"), QString::number(plotType));
    plotReconfiguring = false;
}

void Ostrel2::applyThresholdDisplayMode()
{
    const QString mode = plotPane->relativeScale == 1 ? QStringLiteral("Relative") : QStringLiteral("Absolute");
    for (VEXADevice* device : qAsConst(devices)) {
        try {
            device->SetTriggerThrMode(mode);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
}

void Ostrel2::PlotScaleChanged()
{
    applyThresholdDisplayMode();
    updateWaveformYAxis();
}

void Ostrel2::showCursorsPositions(QVector<double> positions)
{
    controlPane->showCursorValues(positions.value(0), positions.value(1), positions.value(2), positions.value(3));
}

void Ostrel2::cursorTraceChanged(int cursor, int trace)
{
    if (cursor == 1)
        plotPane->cursor1Trace = trace;
    else if (cursor == 2)
        plotPane->cursor2Trace = trace;
}

void Ostrel2::PlotTimeChanged(double seconds)
{
    plotPeriodMs = seconds * 1000.0;
}

void Ostrel2::ClearPlotData()
{
    if (buildThread)
        buildThread->clearRequested = true;
}

// ---- Axes -------------------------------------------------------------------------------------------

void Ostrel2::updatePlotAxes()
{
    try {
        switch (plotPane->plotType) {
        case plotPanel::kSpectrum:
            plotPane->setXAxis(0, getMaxTraceRecordLengthSamples(), xUnit);
            plotPane->setYAxis(kSpectrumFloorDb, 0, yUnit);
            break;
        case plotPanel::kHistogram:
            if (yUnit == kMvUnit) {
                // mV around mid-scale: half the largest full-scale span either side.
                const double spanMv = getMaxTraceFullScaleVolts() * 1000.0;
                const double halfSpanMv = 0.5 * roundedMv(spanMv, spanMv);
                plotPane->setXAxis(-halfSpanMv, halfSpanMv, kMvUnit);
            } else {
                plotPane->setXAxis(0, getMaxFullScale(), kCountUnit);
            }
            plotPane->setYAxis(0, kHistogramCounts, yUnit);
            break;
        default:
            showWaveformXAxis();
            updateWaveformYAxis();
            break;
        }
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
}

// The waveform x axis over the longest record of the enabled traces' boards, in the X unit.
void Ostrel2::showWaveformXAxis()
{
    if (xUnit == kTimeUnit)
        plotPane->setXAxis(0, getMaxTraceRecordLengthUs(), kTimeUnit);
    else
        plotPane->setXAxis(0, getMaxTraceRecordLengthSamples(), kSampleUnit);
}

void Ostrel2::updateWaveformYAxis()
{
    if (plotPane->plotType != plotPanel::kWaveforms)
        return;
    if (yUnit == kCountUnit) {
        plotPane->setYAxis(0, getMaxFullScale(), kCountUnit);
        return;
    }
    if (yUnit != kMvUnit)
        return;
    // The channel's full input span, shifted down by its DC offset.
    const VEXADevice* device = activeTraceDevice();
    const int channel = getActiveTraceChannel();
    double fullScaleMv = 1.0;
    double offsetPercent = 0.0;
    if (device && !device->errorState) {
        fullScaleMv = device->GetFullScaleVolts(channel) * 1000.0;
        offsetPercent = device->dcOffsets.value(channel, 0.0);
    }
    const double spanMv = roundedMv(fullScaleMv, fullScaleMv);
    const double shift = roundedMv(offsetPercent * fullScaleMv / 100.0, fullScaleMv);
    plotPane->setYAxis(-shift, spanMv - shift, kMvUnit);
}

void Ostrel2::New_Cursors(bool show)
{
    plotPane->showCursors(show);
}
