// VEXAyaxismarker: the threshold marker of the plot, a short arrow on the right edge of the plot
// area pointing left at a level of the axis it marks, with a horizontal level line across the plot.
#pragma once

#include <QObject>
#include <QPen>

class QCPAxis;
class QCPItemLine;
class QCPItemTracer;

class VEXAyaxismarker : public QObject
{
    Q_OBJECT

public:
    // Builds the anchor, the arrow and the level line on the axis's plot; the axis owns the marker.
    // The items stay with the plot when the marker goes.
    explicit VEXAyaxismarker(QCPAxis* axis);

    // Pen of the arrow and of the level line.
    void setPen(const QPen& pen);
    void setVisible(bool on);
    // The arrow's tip at the level on the right edge of the axis rect; the level line from x = 0
    // to xEnd (plot coordinates).
    void setPosition(double level, double xEnd);

    QCPItemLine* arrowItem() const { return arrow; }
    QCPItemLine* levelLineItem() const { return levelLine; }
    QCPItemTracer* anchorItem() const { return tracer; }

private:
    QCPAxis* axis;
    QCPItemTracer* tracer;
    QCPItemLine* arrow;
    QCPItemLine* levelLine;
};
