// Drawing of a dense graph line as pixel-column spans: the spans of the clip rectangle's columns are
// painted row by row into a transparent image, which is then drawn over the plot at once.
#include "DenseGraph.h"

#include "PixelColumnSpans.h"

#include <algorithm>
#include <cstring>

namespace {

// Four columns at a time where the compiler offers vector types (SSE2, NEON).
#if defined(__GNUC__)
typedef qint32 Quad __attribute__((vector_size(16)));
constexpr int kQuad = 4;

inline Quad loadQuad(const qint32* p)
{
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
#endif

// One row of the image: the colour in every column whose span holds row y, transparent elsewhere.
void paintRow(quint32* pixels, const qint32* tops, const qint32* bottoms, int columns, int y, quint32 colour)
{
    int i = 0;
#if defined(__GNUC__)
    const Quad row = {y, y, y, y};
    const Quad paint = {qint32(colour), qint32(colour), qint32(colour), qint32(colour)};
    for (; i + kQuad <= columns; i += kQuad) {
        // Each comparison gives -1 (all bits) where it holds.
        const Quad inside = (loadQuad(tops + i) <= row) & (row <= loadQuad(bottoms + i));
        const Quad value = inside & paint;
        std::memcpy(pixels + i, &value, sizeof value);
    }
#endif
    for (; i < columns; ++i)
        pixels[i] = tops[i] <= y && y <= bottoms[i] ? colour : 0u;
}

} // namespace

DenseGraph::DenseGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
}

// Every pixel of the image's rows is written, so the image needs no clearing.
void DenseGraph::paintSpans(const PixelColumnSpans& spans, QRgb colour) const
{
    for (int y = spans.firstRow(); y <= spans.lastRow(); ++y) {
        auto* pixels = reinterpret_cast<quint32*>(spansImage.scanLine(y - spans.firstRow()));
        paintRow(pixels, spans.tops(), spans.bottoms(), spans.columnCount(), y, colour);
    }
}

bool DenseGraph::drawsAsSpans(const QCPPainter* painter) const
{
    const QPen pen = painter->pen();
    return !painter->modes().testFlag(QCPPainter::pmVectorized) && pen.style() == Qt::SolidLine && pen.widthF() <= 1.0
        && pen.color().alpha() == 255 && keyAxis() && keyAxis()->orientation() == Qt::Horizontal;
}

void DenseGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    if (!drawsAsSpans(painter)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    const QRect clip = clipRect();
    PixelColumnSpans spans(clip.left(), clip.left() + clip.width(), clip.top(), clip.top() + clip.height());
    if (!spans.isDense(lines)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    spans.cover(lines);
    const int rows = spans.lastRow() - spans.firstRow() + 1;
    if (rows <= 0)
        return;
    const int columns = spans.columnCount();
    if (spansImage.width() < columns || spansImage.height() < rows)
        spansImage = QImage(std::max(columns, spansImage.width()), std::max(rows, spansImage.height()),
                            QImage::Format_ARGB32_Premultiplied);
    paintSpans(spans, painter->pen().color().rgba());
    // A smoothing painter is shifted by half a pixel, which would move the image by one.
    painter->save();
    painter->setAntialiasing(false);
    painter->drawImage(QPointF(spans.left(), spans.firstRow()), spansImage, QRectF(0, 0, columns, rows));
    painter->restore();
}
