// VCursor: a vertical cursor of the plot, a line across the plot with a circle that rides on one
// trace at the cursor's x position. Owned by the plot window; its items belong to the plot.
#pragma once

#include <QPen>

class QCPGraph;
class QCPItemLine;
class QCPItemTracer;
class QCustomPlot;

class VCursor
{
public:
    VCursor(QCustomPlot* plot, QCPGraph* graph);
    virtual ~VCursor() = default;

    VCursor(const VCursor&) = delete;
    VCursor& operator=(const VCursor&) = delete;

    double xPosition() const;
    // The trace's value at the cursor's x, interpolated between its neighbouring points.
    double yValue() const;
    // The cursor at x, its line from yLow to yHigh.
    void setPosition(double x, double yLow, double yHigh);
    void setPens(const QPen& pen, const QPen& selectedPen);
    bool isSelected() const;
    void setSelected(bool on);
    // The circle takes the line's selection state.
    void syncSelection();
    // The plot removes (and deletes) the line and the circle.
    void removeFrom(QCustomPlot* plot);

    QCPItemLine* lineItem() const { return line; }
    QCPItemTracer* tracerItem() const { return tracer; }

private:
    QCPItemLine* line;
    QCPItemTracer* tracer;
};
