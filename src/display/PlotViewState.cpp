// The published plot view: swapped whole under a short lock, read as a shared immutable copy.
#include "PlotViewState.h"

PlotViewState::PlotViewState()
    : view(std::make_shared<const PlotView>())
{
}

void PlotViewState::publish(PlotView next)
{
    auto replacement = std::make_shared<const PlotView>(std::move(next));
    std::lock_guard<std::mutex> lock(mutex);
    view = std::move(replacement);
}

std::shared_ptr<const PlotView> PlotViewState::current() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return view;
}
