// The arrow shared by the trigger-position and threshold markers.
#include "MarkerArrow.h"

#include <qcustomplot.h>

QCPItemLine* makeMarkerArrow(QCPItemTracer* anchor, const QPointF& tailOffset)
{
    auto* arrow = new QCPItemLine(anchor->parentPlot());
    arrow->setLayer(QStringLiteral("overlay"));
    arrow->setClipToAxisRect(false);
    arrow->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
    // The end is the tip. With an absolute type and the anchor as its parent, its coordinates are
    // pixel offsets from the anchor, so (0, 0) puts the tip on it.
    arrow->end->setType(QCPItemPosition::ptAbsolute);
    arrow->end->setParentAnchor(anchor->position);
    arrow->end->setCoords(0, 0);
    arrow->start->setType(QCPItemPosition::ptAbsolute);
    // The start is parented to the end, so the tail keeps its pixel offset from the tip wherever
    // the anchor moves.
    arrow->start->setParentAnchor(arrow->end);
    arrow->start->setCoords(tailOffset);
    return arrow;
}
