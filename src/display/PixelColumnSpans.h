// PixelColumnSpans: what a line through many points per pixel column covers, column by column. A
// continuous line crossing a column's strip covers one unbroken run of rows there, from the lowest
// to the highest point it reaches inside the strip, so a dense trace reduces to one span of rows per
// column without losing a peak, a dip or the first and last points.
#pragma once

#include <QPointF>
#include <QVector>

class PixelColumnSpans
{
public:
    // The line is reduced only when it has at least this many points per column it crosses: a
    // sparser line is drawn as it is.
    static constexpr int kDensePointsPerColumn = 2;

    // Columns left .. right - 1 and rows top .. bottom - 1 (pixel coordinates) are kept; the line's
    // points are in the same coordinates. A NaN point breaks the line.
    PixelColumnSpans(int left, int right, int top, int bottom);

    // True when the line has enough points for the columns it crosses to be worth reducing.
    bool isDense(const QVector<QPointF>& line) const;

    // Covers the spans of the line's segments; a previous line's spans are cleared first.
    void cover(const QVector<QPointF>& line);

    int left() const { return firstColumn; }
    int columnCount() const { return topRow.size(); }
    // Whether the line reached column `left() + i`, and its first and last row there (inclusive).
    bool covered(int i) const { return topRow[i] <= bottomRow[i]; }
    int top(int i) const { return topRow[i]; }
    int bottom(int i) const { return bottomRow[i]; }
    // The same rows for every column at once.
    const qint32* tops() const { return topRow.constData(); }
    const qint32* bottoms() const { return bottomRow.constData(); }
    // The rows every covered column lies within; empty (top > bottom) when nothing is covered.
    int firstRow() const { return minRow; }
    int lastRow() const { return maxRow; }

private:
    void coverSegment(QPointF a, QPointF b);
    void coverColumn(int column, double y0, double y1);

    int firstColumn;
    int rowLimitTop;
    int rowLimitBottom;
    QVector<qint32> topRow;
    QVector<qint32> bottomRow;
    int minRow = 0;
    int maxRow = -1;
};
