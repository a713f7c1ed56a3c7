// OscilloscopeTools: the oscilloscope-style controls of the plot window's "Tools" dock (horizontal
// and vertical scale and position, DC offset, trigger threshold, marker switches, active trace).
// This is the interface the plot window drives; the controls themselves come with their own work,
// and until then the panel is empty and the calls below leave it as it is.
#pragma once

#include <QVector>
#include <QWidget>

class plotPanel;

class OscilloscopeTools : public QWidget
{
    Q_OBJECT

public:
    // The plot window is the parent and the window the tools act on.
    explicit OscilloscopeTools(plotPanel* plot);

    // The tools are being shown: ranges, units and the trace list from the plot window.
    void refreshFromPlot();
    void refreshXRange();
    void refreshYRange();
    void setXUnitLabels(int unit);
    void setYUnitLabels(int unit);
    void setOffset(double percent);
    // (maximum, minimum, increment, value, scale) in the parameter's own unit.
    void setThresholdRange(const QVector<double>& values);
    void setXPositionRange(const QVector<double>& values);
    void fillActiveTraceList();
    void setAbsoluteThreshold(int on);
    void updateThresholdLabel();
    void setPlotTypeControls(int plotType);
    void setReplayMode(bool on);

private:
    plotPanel* plot;
};
