// The threshold marker: an invisible tracer at the right edge of the axis rect, at a level of the
// y axis, carries a 15-pixel arrow pointing left; a level line spans the plot at that level.
#include "VEXAyaxismarker.h"

#include "MarkerArrow.h"

#include <qcustomplot.h>

VEXAyaxismarker::VEXAyaxismarker(QCPAxis* axis)
    : QObject(axis)
    , axis(axis)
{
    QCustomPlot* plot = axis->parentPlot();

    tracer = new QCPItemTracer(plot);
    tracer->setVisible(false);
    tracer->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
    tracer->position->setTypeY(QCPItemPosition::ptPlotCoords);
    tracer->position->setAxisRect(axis->axisRect());
    tracer->position->setAxes(nullptr, axis);
    tracer->position->setCoords(1, 0);

    arrow = makeMarkerArrow(tracer, QPointF(15, 0));

    levelLine = new QCPItemLine(plot);
    levelLine->setHead(QCPLineEnding(QCPLineEnding::esNone, 10, 10));
    levelLine->setSelectable(false);
    QPen dashed;
    dashed.setStyle(Qt::CustomDashLine);
    levelLine->setPen(dashed);
}

void VEXAyaxismarker::setPen(const QPen& pen)
{
    arrow->setPen(pen);
    levelLine->setPen(pen);
}

void VEXAyaxismarker::setVisible(bool on)
{
    arrow->setVisible(on);
    levelLine->setVisible(on);
}

void VEXAyaxismarker::setPosition(double level, double xEnd)
{
    tracer->position->setCoords(1, level);
    arrow->end->setCoords(axis->offset(), 0);
    levelLine->start->setCoords(0, level);
    levelLine->end->setCoords(xEnd, level);
}
