// Reduction of a dense line to one span of rows per pixel column: each segment adds, to every column
// whose strip it crosses, the rows between its heights at the strip's edges (or its end points).
#include "PixelColumnSpans.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Columns run from left up to but not including right, and rows from top to bottom - 1. A negative
// width gives no columns. INT_MAX over INT_MIN marks a column with nothing covered yet.
PixelColumnSpans::PixelColumnSpans(int left, int right, int top, int bottom)
    : firstColumn(left)
    , rowLimitTop(top)
    , rowLimitBottom(bottom - 1)
    , topRow(std::max(0, right - left), INT_MAX)
    , bottomRow(std::max(0, right - left), INT_MIN)
{
}

bool PixelColumnSpans::isDense(const QVector<QPointF>& line) const
{
    if (line.size() < 2 || columnCount() == 0)
        return false;
    // Only the x extent of the points counts.
    const auto [lowest, highest] = std::minmax_element(line.cbegin(), line.cend(), [](const QPointF& a, const QPointF& b) {
        return a.x() < b.x();
    });
    const double lastColumn = firstColumn + columnCount() - 1;
    const double from = std::clamp(std::floor(lowest->x()), double(firstColumn), lastColumn);
    const double to = std::clamp(std::floor(highest->x()), double(firstColumn), lastColumn);
    // The line is dense when it has at least kDensePointsPerColumn points for each column between
    // its clamped ends.
    return line.size() >= kDensePointsPerColumn * (to - from + 1.0);
}

void PixelColumnSpans::cover(const QVector<QPointF>& line)
{
    // Every call starts from empty spans, so one object can cover several lines.
    std::fill(topRow.begin(), topRow.end(), INT_MAX);
    std::fill(bottomRow.begin(), bottomRow.end(), INT_MIN);
    minRow = INT_MAX;
    maxRow = INT_MIN;
    const auto finite = [](const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    for (int i = 0; i < line.size(); ++i) {
        // Points that are not finite are breaks in the line.
        if (!finite(line[i]))
            continue;
        // A lone point between two breaks still marks its column.
        const bool joined = i + 1 < line.size() && finite(line[i + 1]);
        coverSegment(line[i], joined ? line[i + 1] : line[i]);
    }
    // When nothing is covered, the rows are the empty range 0 to -1.
    if (minRow > maxRow) {
        minRow = 0;
        maxRow = -1;
    }
}

void PixelColumnSpans::coverSegment(QPointF a, QPointF b)
{
    // The segment is ordered by x so that the columns are walked from left to right.
    if (a.x() > b.x())
        std::swap(a, b);
    const double lastEdge = double(firstColumn + columnCount());
    if (b.x() < firstColumn || a.x() >= lastEdge)
        return;
    const double dx = b.x() - a.x();
    // A vertical segment, or a lone point, lies in one column. The check above puts its x inside
    // the columns, so the floor is a valid column.
    if (dx == 0.0) {
        coverColumn(int(std::floor(a.x())), a.y(), b.y());
        return;
    }
    const auto heightAt = [&](double x) { return a.y() + (b.y() - a.y()) * (x - a.x()) / dx; };
    const int from = std::max(firstColumn, int(std::floor(a.x())));
    const int to = std::min(firstColumn + columnCount() - 1, int(std::floor(b.x())));
    for (int column = from; column <= to; ++column) {
        // The segment is clipped to the strip [column, column + 1). For a = (2.5, 10) and b =
        // (4.5, 30), column 2 gets rows 10..15, column 3 gets 15..25 and column 4 gets 25..30.
        const double x0 = std::max(a.x(), double(column));
        const double x1 = std::min(b.x(), double(column + 1));
        coverColumn(column, heightAt(x0), heightAt(x1));
    }
}

void PixelColumnSpans::coverColumn(int column, double y0, double y1)
{
    const double upper = std::min(y0, y1);
    const double lower = std::max(y0, y1);
    // A height range lying wholly above or below the row limits leaves the column untouched.
    if (lower < rowLimitTop || upper >= rowLimitBottom + 1)
        return;
    // Row r holds heights from r up to r + 1, so heights 3.2..5.9 mark rows 3 to 5 after clamping
    // to the limits.
    const int first = std::max(rowLimitTop, int(std::floor(upper)));
    const int last = std::min(rowLimitBottom, int(std::floor(lower)));
    const int i = column - firstColumn;
    topRow[i] = std::min(topRow[i], first);
    bottomRow[i] = std::max(bottomRow[i], last);
    minRow = std::min(minRow, first);
    maxRow = std::max(maxRow, last);
}
