// VEXAaxismarker: the trigger-position marker of the plot, a short arrow on the upper edge of the
// plot area that points down at an x position of the axis it marks.
#pragma once

#include <QObject>
#include <QPen>
#include <QPointer>

#include <qcustomplot.h>

class VEXAaxismarker : public QObject
{
    Q_OBJECT

public:
    // Builds the invisible anchor and the arrow on the axis's plot; the axis owns the marker.
    explicit VEXAaxismarker(QCPAxis* axis);
    // Removes the anchor and the arrow from the plot while they still exist.
    ~VEXAaxismarker() override;

    void setColor(const QColor& color);
    void setPen(const QPen& pen);
    void setVisible(bool on);
    // The pre-trigger position the plot keeps with the marker (x axis units).
    void setOffset(double x) { offset = x; }
    double storedOffset() const { return offset; }
    // The arrow's tip at x on the upper edge of the axis rect (shifted by the axis's offset).
    void setPosition(double x);

    QCPItemLine* arrowItem() const { return arrow.data(); }
    QCPItemTracer* anchorItem() const { return tracer.data(); }

private:
    double offset = 0.0;
    QCPAxis* axis;
    QPointer<QCPItemTracer> tracer;
    QPointer<QCPItemLine> arrow;
};
