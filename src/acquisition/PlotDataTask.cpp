// Plot-data preparation. Until the plot window draws merged events, a preparation produces no
// plot data; it only takes the builder's lock as every preparation does, so the builder's
// hand-over to the task stays the same once it does.
#include "PlotDataTask.h"

#include "eventBuildThread.h"

#include <mutex>

PlotDataTask::PlotDataTask(eventBuildThread& builder)
    : builder(builder)
{
}

PlotDataTask::~PlotDataTask() = default;

void PlotDataTask::preparePlotData(const GlobalEvent& /*event*/)
{
    std::lock_guard<std::mutex> lock(builder.builderMutex);
}

void PlotDataTask::prepareAsyncPlotData(const GlobalEvent& /*event*/)
{
    std::lock_guard<std::mutex> lock(builder.builderMutex);
}

void PlotDataTask::resetPlotAxes()
{
}
