// OscilloscopeTools: the oscilloscope-style controls of the plot window's "Tools" dock: horizontal
// and vertical scale dials, the position slider and box of the x-position line, the DC offset of
// the active trace, its trigger threshold, the marker switches, "to all" buttons and the active
// trace. The tools zoom the plot's axes themselves and hand offset, threshold, position and
// active-trace changes to the plot window, which forwards board changes to the main window.
#pragma once

#include <QVector>
#include <QWidget>

#include <memory>

class QDoubleSpinBox;
class plotPanel;

namespace Ui {
class OscilloscopeTools;
}

class OscilloscopeTools : public QWidget
{
    Q_OBJECT

public:
    // The plot window is the parent and the window the tools act on.
    explicit OscilloscopeTools(plotPanel* plot);
    ~OscilloscopeTools() override;

    // The tools are being shown: ranges, units and the trace list from the plot window.
    void refreshFromPlot();
    void refreshXRange();
    void refreshYRange();
    void setXUnitLabels(int unit);
    void setYUnitLabels(int unit);
    void setOffset(double percent);
    // (maximum, minimum, increment, value, scale) in the parameter's own unit; the scale converts
    // them to display units. A shorter list (nothing read from the board yet) is ignored.
    void setThresholdRange(const QVector<double>& values);
    void setXPositionRange(const QVector<double>& values);
    void fillActiveTraceList();
    void setAbsoluteThreshold(int on);
    void updateThresholdLabel();
    void setPlotTypeControls(int plotType);
    void setReplayMode(bool on);

private slots:
    void XChanged(int p);
    void YChanged(int p);
    void XPosChanged(int percent);
    void XPosChanged(double x);
    void OffsetChanged(int percent);
    void OffsetChanged(double percent);
    void ActiveTraceChanged(int trace);
    void ThrChanged(double value);
    void OffsetToAll();
    void ThresholdToAll();

private:
    void connectControls();
    // The y axis zoomed by the dial's 2^p (waveforms only), then a replot.
    void applyVerticalZoom(int p);
    // The position box's range, step and value for the line at the plot's current fraction.
    void showXPosition(double step);
    static void setDivisionMaximum(QDoubleSpinBox* box, double maximum);
    double xSpan() const;
    double ySpan() const;
    QString thresholdLabelText() const;

    std::unique_ptr<Ui::OscilloscopeTools> ui;
    plotPanel* plot;
    bool updating = false;          // the tools are changing their own widgets
    int xUnit = 1;                  // 0 µs, 1 samples
    int yUnit = 1;                  // 0 mV, 1 ADC counts
    double xMax = 0.0;              // the plot window's default x range
    double xMin = 0.0;
    double yMax = 0.0;              // the plot window's default y range
    double yMin = 0.0;
    double xPosMax = 0.0;           // the position box's maximum
    double thresholdMax = 0.0;      // the threshold box's maximum
    int absoluteThreshold = 0;      // 1: the active trace's board shows absolute thresholds
};
