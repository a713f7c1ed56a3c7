// PlotDataTask: the preparation of plot data from the event builder's merged event. The builder
// runs one preparation at a time on the global thread pool, at most once per plot period, and
// waits for it before it merges further events. A preparation turns the merged event into the
// eight traces' x and y data held by the builder (waveforms, spectra or histograms) and emits the
// builder's plotData signal.
//
// A preparation works from one copy of the plot view that the GUI thread published (active trace,
// enabled traces, trace sources, limits, plot type, the boards' offsets and decimation), taken when
// it starts; it reads nothing else that the GUI thread may change.
#pragma once

#include <QVector>

#include <memory>

class GlobalEvent;
class VEXADevice;
class eventBuildThread;
struct PlotView;

class PlotDataTask
{
public:
    static constexpr int kHistogramBins = 65536;
    // Window the spectra are computed with (Blackman).
    static constexpr int kSpectrumWindow = 2;

    explicit PlotDataTask(eventBuildThread& builder);
    virtual ~PlotDataTask();

    PlotDataTask(const PlotDataTask&) = delete;
    PlotDataTask& operator=(const PlotDataTask&) = delete;

    // Events matched by time stamp (the chained start modes); the boards are aligned in time.
    virtual void preparePlotData(const GlobalEvent& event);
    // Events of the asynchronous start modes: the latest event of every board.
    virtual void prepareAsyncPlotData(const GlobalEvent& event);

    // Rebuilds the x vectors (and the histogram y vectors) for the view's plot type and the units.
    // The caller holds the builder's mutex.
    void resetPlotAxes(const PlotView& view, int xUnit, int yUnit);

protected:
    eventBuildThread& builder;

private:
    // What one preparation works with, fixed when it starts.
    struct Frame
    {
        std::shared_ptr<const PlotView> view;
        int plotType = 0;
        int xUnit = 0;
        int yUnit = 0;
        bool matched = false;
        double maxY = 0.0;
        double activeOffsetMv = 0.0;
        QVector<int> traceOfSource;      // board * 64 + channel -> trace, -1 for none
        QVector<double> voltsPerCount;   // per trace
    };

    void prepare(const GlobalEvent& event, bool matched);
    void readTraceSources(Frame& frame);
    double activeOffsetMv(const Frame& frame) const;
    void plotChannel(Frame& frame, const GlobalEvent& event, int board, int channel, int trace);
    void plotSpectrum(int trace, const quint16* samples, int count, int bits);
    void plotHistogram(Frame& frame, int trace, const quint16* samples, int count, int bits);
    void plotWaveform(const Frame& frame, int trace, const quint16* samples, int count, int shift, int bits);
    void shiftTimeAxis(const Frame& frame, int trace, int board, int shift);

    bool axesOutOfDate(const Frame& frame) const;
    const VEXADevice* runBoard(int board) const;
    // Distance of two waveform points of the board in the x unit (µs or samples).
    double sampleStep(const PlotView& view, int board, int xUnit) const;

    // Plot type and units the axes were last built for (under the builder's mutex): a preparation
    // that finds others rebuilds them, whether or not the request for it reached it.
    int axesPlotType = -1;
    int axesXUnit = -1;
    int axesYUnit = -1;
};
