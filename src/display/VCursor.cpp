// A vertical cursor: a selectable dash-dot line in plot coordinates and an interpolating circle
// tracer bound to one graph.
#include "VCursor.h"

#include <qcustomplot.h>

VCursor::VCursor(QCustomPlot* plot, QCPGraph* graph)
    : line(new QCPItemLine(plot))
    , tracer(new QCPItemTracer(plot))
{
    line->setHead(QCPLineEnding(QCPLineEnding::esSquare, 10, 10));
    line->setSelectable(true);
    line->setSelected(false);
    line->setPen(QPen(QBrush(Qt::black), 1, Qt::DashDotLine));

    tracer->setGraph(graph);
    tracer->setSelectable(true);
    tracer->setSelected(false);
    tracer->setStyle(QCPItemTracer::tsCircle);
    tracer->setInterpolating(true);
    tracer->setSize(8);
}

double VCursor::xPosition() const
{
    return tracer->graphKey();
}

double VCursor::yValue() const
{
    // The circle follows its graph when the plot is drawn; bring it to the current data first.
    tracer->updatePosition();
    return tracer->position->value();
}

void VCursor::setPosition(double x, double yLow, double yHigh)
{
    tracer->setGraphKey(x);
    line->start->setCoords(x, yLow);
    line->end->setCoords(x, yHigh);
}

void VCursor::setPens(const QPen& pen, const QPen& selectedPen)
{
    line->setPen(pen);
    line->setSelectedPen(selectedPen);
    line->setSelectable(true);
    tracer->setPen(pen);
    tracer->setSelectedPen(selectedPen);
}

bool VCursor::isSelected() const
{
    return line->selected() || tracer->selected();
}

void VCursor::setSelected(bool on)
{
    line->setSelected(on);
    tracer->setSelected(on);
}

void VCursor::syncSelection()
{
    tracer->setSelected(line->selected());
}

void VCursor::removeFrom(QCustomPlot* plot)
{
    plot->removeItem(line);
    plot->removeItem(tracer);
}
