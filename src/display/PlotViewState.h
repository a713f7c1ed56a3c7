// PlotViewState: the latest plot view published by the GUI thread. The plot-data task takes the
// current view once when it starts and works from that copy, so a change the GUI thread makes
// meanwhile never reaches a running preparation half done.
#pragma once

#include "PlotView.h"

#include <memory>
#include <mutex>

class PlotViewState
{
public:
    PlotViewState();

    // GUI thread: replaces the view.
    void publish(PlotView view);
    // Any thread: the view last published (never null).
    std::shared_ptr<const PlotView> current() const;

private:
    mutable std::mutex mutex;
    std::shared_ptr<const PlotView> view;
};
