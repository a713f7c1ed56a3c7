// DenseGraph: a plot graph whose line, where it has more points than its pixel columns can show,
// is drawn as one span of rows per column in the pen's colour, painted in one image, in place of
// thousands of overlapping line segments. Its data stay complete: cursors, averaging and zooming
// read every point. Sparse lines, wide or dashed pens and vector output (PDF) are drawn as a plain
// graph draws them.
#pragma once

#include <QImage>

#include <qcustomplot.h>

class PixelColumnSpans;

class DenseGraph : public QCPGraph
{
    Q_OBJECT

public:
    DenseGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

private:
    bool drawsAsSpans(const QCPPainter* painter) const;
    void paintSpans(const PixelColumnSpans& spans, QRgb colour) const;

    mutable QImage spansImage; // kept from frame to frame, so that drawing allocates nothing
};
