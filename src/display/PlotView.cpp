// Look-ups in the plot view.
#include "PlotView.h"

PlotView::Trace PlotView::trace(int t) const
{
    // An index outside the table gives channel -1, no board and a disabled trace, so callers need
    // no bounds check of their own.
    if (t < 0 || t >= traces.size())
        return Trace{QString(), -1, false};
    return traces.at(t);
}

const PlotView::Board* PlotView::board(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    // The pointer points into boards and stays valid only while that vector is left unchanged.
    for (const Board& entry : boards) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}
