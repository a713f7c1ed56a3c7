// The trigger-position marker: an invisible tracer in x-axis coordinates on the upper edge of the
// axis rect carries a 15-pixel arrow that points down at it.
#include "VEXAaxismarker.h"

#include "MarkerArrow.h"

#include <qcustomplot.h>

VEXAaxismarker::VEXAaxismarker(QCPAxis* axis)
    : QObject(axis)
    , axis(axis)
{
    QCustomPlot* plot = axis->parentPlot();

    tracer = new QCPItemTracer(plot);
    tracer->setVisible(false);
    tracer->position->setTypeX(QCPItemPosition::ptPlotCoords);
    tracer->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    tracer->position->setAxisRect(axis->axisRect());
    tracer->position->setAxes(axis, nullptr);
    tracer->position->setCoords(0, 0);

    arrow = makeMarkerArrow(tracer, QPointF(0, -15));
}

VEXAaxismarker::~VEXAaxismarker()
{
    // The arrow hangs on the tracer, so it goes first.
    if (arrow)
        arrow->parentPlot()->removeItem(arrow);
    if (tracer)
        tracer->parentPlot()->removeItem(tracer);
}

void VEXAaxismarker::setColor(const QColor& color)
{
    setPen(QPen(QBrush(color), 2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
}

void VEXAaxismarker::setPen(const QPen& pen)
{
    if (arrow)
        arrow->setPen(pen);
}

void VEXAaxismarker::setVisible(bool on)
{
    if (arrow)
        arrow->setVisible(on);
}

void VEXAaxismarker::setPosition(double x)
{
    if (!tracer || !arrow)
        return;
    tracer->position->setCoords(x, 0);
    arrow->end->setCoords(0, axis->offset());
}
