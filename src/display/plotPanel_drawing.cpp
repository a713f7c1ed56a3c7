// The plot window's drawing: plot data from the event builder drawn directly or averaged in blocks
// of N events, the x and y axes of each plot type and unit, and the placement of the trace
// markers, the threshold marker and the x-position line.
#include "plotPanel.h"

#include "OscilloscopeTools.h"
#include "VEXAaxismarker.h"
#include "VEXAyaxismarker.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace {
// The largest power of two not above n; 1 below 2.
int powerOfTwoBelow(double n)
{
    int points = 1;
    while (points <= n / 2)
        points *= 2;
    return points;
}
} // namespace

void plotPanel::plotData(QVector<QVector<double>> x, QVector<QVector<double>> y, QVector<bool> enabled,
                         QVector<double> offsets, double MaxY)
{
    if (frozen)
        return;
    const int traces = std::min({nTraces, x.size(), y.size()});
    const bool direct = nAverage <= 1 || plotType == kHistogram;

    if (direct || averageCount == 0) {
        for (int t = 0; t < traces; ++t) {
            if (traceEnabled[t])
                setGraphData(t, x[t], y[t]);
        }
    } else {
        for (int t = 0; t < traces; ++t) {
            if (traceEnabled[t])
                addToGraphValues(t, y[t]);
        }
    }

    if (!direct) {
        if (++averageCount >= nAverage)
            finishAverageBlock();
        return;
    }

    for (int t = 0; t < nTraces; ++t)
        graphs[t]->setVisible(enabled.value(t, false));
    const double activeOffset = offsets.value(activeTrace, 0.0);
    if (activeOffset > 0)
        triggerMarker->setPosition(triggerMarker->storedOffset() + (xUnit == 0 ? activeOffset / 1000.0 : activeOffset));
    if (plotType == kHistogram && MaxY > yLimitHigh) {
        yLimitHigh = MaxY + 100;
        customPlot->yAxis->setRange(yLimitLow, yLimitHigh);
        emit viewChanged();
    }
    refresh();
    updateCursorPositions();
}

// A graph's points from two vectors; only when the keys are not ascending are they sorted. A frame
// of ascending keys as long as the graph's data is written over it in place: no allocation, no
// construction of points, which for large traces costs more than drawing them.
void plotPanel::setGraphData(int t, const QVector<double>& x, const QVector<double>& y)
{
    const int points = std::min(x.size(), y.size());
    const bool sorted = std::is_sorted(x.constBegin(), x.constBegin() + points);
    QSharedPointer<QCPGraphDataContainer> data = graphs[t]->data();
    if (sorted && points > 0 && data->size() == points) {
        auto point = data->begin();
        for (int i = 0; i < points; ++i, ++point) {
            point->key = x[i];
            point->value = y[i];
        }
        return;
    }
    if (points == x.size() && points == y.size()) {
        graphs[t]->setData(x, y, sorted);
        return;
    }
    graphs[t]->setData(x.mid(0, points), y.mid(0, points), sorted);
}

// Adds an event's values to the block's sum, point by point, never beyond the shorter of the two.
void plotPanel::addToGraphValues(int t, const QVector<double>& y)
{
    QSharedPointer<QCPGraphDataContainer> data = graphs[t]->data();
    const int points = std::min(data->size(), y.size());
    auto point = data->begin();
    for (int i = 0; i < points; ++i, ++point)
        point->value += y[i];
}

void plotPanel::finishAverageBlock()
{
    for (int t = 0; t < nTraces; ++t) {
        if (!traceEnabled[t])
            continue;
        QSharedPointer<QCPGraphDataContainer> data = graphs[t]->data();
        for (auto point = data->begin(); point != data->end(); ++point)
            point->value /= nAverage;
    }
    averageCount = 0;
    refresh();
    updateCursorPositions();
}

void plotPanel::clearGraphs()
{
    for (QCPGraph* graph : qAsConst(graphs))
        graph->data()->clear();
}

void plotPanel::setXAxis(double min, double max, int unit)
{
    double lower = 0.0;
    double end = max;
    if (plotType == kWaveforms) {
        xScale = 1.0;
        if (unit != xUnit) {
            customPlot->xAxis->setLabel(unit == 0 ? QStringLiteral("Time [\u03BCs]") : QStringLiteral("samples"));
            xUnit = unit;
            if (toolsShown)
                tools->setXUnitLabels(unit);
        }
    } else if (plotType == kSpectrum) {
        const int points = max >= 2 ? powerOfTwoBelow(std::trunc(max)) : 1;
        end = points - 1;
        // end points span 0 to half the sampling frequency (MHz).
        xScale = end > 0 ? 1000.0 / samplePeriodNs / (2.0 * end) : 1.0;
    } else {
        xScale = 1.0;
        if (unit != yUnit) {
            customPlot->xAxis->setLabel(unit == 0 ? QStringLiteral("Amplitude [mV]")
                                                  : QStringLiteral("ADC channels[LSB]"));
            yUnit = unit;
            if (toolsShown)
                tools->setYUnitLabels(unit);
        }
        lower = min;
    }

    // A NaN max always counts as a change.
    if (!(max == xLimitHigh) || xAxisRefresh) {
        const double previousHigh = xLimitHigh;
        xLimitHigh = xScale * end;
        xLimitLow = xScale * min;
        double upper = xLimitHigh;
        if (toolsShown) {
            // Outside the histogram the user's zoom keeps its proportion of the new range.
            upper = plotType == kHistogram || previousHigh == 0.0
                ? end
                : end / previousHigh * customPlot->xAxis->range().upper * xScale;
            tools->refreshXRange();
        }
        customPlot->xAxis->setRange(lower, upper);
        double step = std::abs(upper - lower) / 10.0;
        if (unit != 0)
            step = std::floor(step + 0.5);
        xTicker->setTickStep(step);
        xAxisRefresh = false;
        updateThresholdMarker();
        placeXPositionLine(customPlot->yAxis->range().lower, yRangeUpper());
        emit viewChanged();
    }
    clearGraphs();
    refresh();
}

void plotPanel::setYAxis(double low, double high, int unit)
{
    yLimitLow = low;
    yLimitHigh = high;
    customPlot->yAxis->setRange(low, high);
    yTicker->setTickStep(std::abs(high - low) / 5.0);
    placeXPositionLine(customPlot->yAxis->range().lower, customPlot->yAxis->range().upper);
    if (unit != yUnit) {
        customPlot->yAxis->setLabel(unit == 1 ? QStringLiteral("ADC channels [LSB]") : QStringLiteral("Voltage [mV]"));
        yUnit = unit;
    }
    if (toolsShown) {
        tools->setYUnitLabels(unit);
        tools->refreshYRange();
    }
    emit viewChanged();
    updateTraceMarkers();
}

void plotPanel::updateTraceMarkers()
{
    const int a = validTrace(activeTrace) ? activeTrace : 0;
    const double activeBaselineMv = (traceOffset.value(a) - 50.0) / 100.0 * std::ldexp(1.0, traceAdcBits.value(a))
        * traceMvPerLsb.value(a);
    for (int t = 0; t < nTraces; ++t) {
        double level = 0.0;
        if (relativeScale == 1 && yUnit == 1) {
            level = std::ldexp(1.0, traceAdcBits[t]) * traceOffset[t] / 100.0;
        } else if (relativeScale == 1 && yUnit == 0) {
            level = (traceOffset[t] - 50.0) / 100.0 * std::ldexp(1.0, traceAdcBits[t]) * traceMvPerLsb[t]
                - activeBaselineMv;
        }
        traceMarkerAnchors[t]->position->setCoords(0, level);
    }
    refresh();
}

void plotPanel::updateThresholdMarker()
{
    double level = thresholdLevel;
    // A relative threshold in ADC counts is drawn from the active channel's baseline.
    if (yUnit == 1 && absoluteThreshold == 0 && validTrace(activeTrace))
        level += std::ldexp(1.0, traceAdcBits[activeTrace]) * traceOffset[activeTrace] / 100.0;
    thresholdMarker->setPosition(level, xLimitHigh);
}

// The x-position line sits at its fraction of the x limits, in every plot type; the x-position
// limits only bound the tools' box.
double plotPanel::xPositionX() const
{
    return xLimitLow + std::abs(xLimitHigh - xLimitLow) * xPositionFraction;
}

void plotPanel::placeXPositionLine(double yLow, double yHigh)
{
    const double x = xPositionX();
    xPositionLine->start->setCoords(x, yLow);
    xPositionLine->end->setCoords(x, yHigh);
}

double plotPanel::yRangeUpper() const
{
    return customPlot->yAxis->range().upper;
}
