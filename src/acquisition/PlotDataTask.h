// PlotDataTask: the preparation of plot data from the event builder's merged event. The builder
// runs one preparation at a time on the global thread pool, at most once per plot period, and
// waits for it before it merges further events. A preparation turns the merged event into the
// eight traces' x and y data held by the builder (waveforms, spectra or histograms) and emits the
// builder's plotData signal.
#pragma once

class GlobalEvent;
class eventBuildThread;

class PlotDataTask
{
public:
    explicit PlotDataTask(eventBuildThread& builder);
    virtual ~PlotDataTask();

    PlotDataTask(const PlotDataTask&) = delete;
    PlotDataTask& operator=(const PlotDataTask&) = delete;

    // Events matched by time stamp (the chained start modes); the boards are aligned in time.
    virtual void preparePlotData(const GlobalEvent& event);
    // Events of the asynchronous start modes: the latest event of every board.
    virtual void prepareAsyncPlotData(const GlobalEvent& event);
    // Rebuilds the x vectors (and the histogram y vectors) for the current plot type.
    virtual void resetPlotAxes();

protected:
    eventBuildThread& builder;
};
