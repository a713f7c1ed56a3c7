// makeMarkerArrow: the short arrow the plot's axis markers hang on their invisible anchor.
#pragma once

#include <QPointF>

class QCPItemLine;
class QCPItemTracer;

// An arrow on the overlay layer, not clipped to the axis rect, whose tip sits on the anchor and
// whose tail stands tailOffset pixels away from the tip. The anchor's plot owns it.
QCPItemLine* makeMarkerArrow(QCPItemTracer* anchor, const QPointF& tailOffset);
