// The reduction of a dense line to one span of rows per pixel column: peaks, dips and the end points
// kept, lines that cross the area's edges cut at them, breaks at NaN points, and which lines count
// as dense.
#include "TestRunner.h"

#include "display/PixelColumnSpans.h"

#include <QtTest>

#include <limits>

namespace {

using Line = QVector<QPointF>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// "top..bottom" for each column the line reached, "-" for the others.
QStringList describe(const PixelColumnSpans& spans)
{
    QStringList columns;
    for (int i = 0; i < spans.columnCount(); ++i)
        columns << (spans.covered(i) ? QStringLiteral("%1..%2").arg(spans.top(i)).arg(spans.bottom(i)) : QStringLiteral("-"));
    return columns;
}

// A line as a plot draws dense data in steps: per point a level across most of its column, then a
// jump to the next point's level before the column ends. Point i lies in column first + i / perColumn.
Line steps(const QVector<double>& levels, int perColumn, int first = 0)
{
    Line line;
    for (int i = 0; i < levels.size(); ++i) {
        const double end = first + (i + 0.9) / perColumn;
        line << QPointF(first + (i + 0.1) / perColumn, levels[i]) << QPointF(end, levels[i]);
        if (i + 1 < levels.size())
            line << QPointF(end, levels[i + 1]);
    }
    return line;
}

} // namespace

class PixelColumnSpansTest : public QObject
{
    Q_OBJECT

private slots:
    void spans_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<QStringList>("expected");

        // Columns 0 .. 3, rows 0 .. 99.
        QTest::newRow("flat trace") << steps({50, 50, 50, 50, 50, 50, 50, 50}, 2) << QStringList{"50..50", "50..50", "50..50", "50..50"};
        QTest::newRow("one-point peak kept") << steps({50, 50, 50, 3, 50, 50, 50, 50}, 2)
                                            << QStringList{"50..50", "3..50", "50..50", "50..50"};
        QTest::newRow("one-point dip kept") << steps({50, 50, 50, 50, 50, 97, 50, 50}, 2)
                                           << QStringList{"50..50", "50..50", "50..97", "50..50"};
        QTest::newRow("first and last points kept") << steps({10, 50, 50, 50, 50, 50, 50, 80}, 2)
                                                    << QStringList{"10..50", "50..50", "50..50", "50..80"};
        QTest::newRow("slope through a column") << Line{{0.0, 0.0}, {4.0, 80.0}}
                                               << QStringList{"0..20", "20..40", "40..60", "60..80"};
        QTest::newRow("cut at the left and right edges") << Line{{-4.0, 0.0}, {8.0, 96.0}}
                                                        << QStringList{"32..40", "40..48", "48..56", "56..64"};
        QTest::newRow("columns the line does not reach") << steps({20, 30, 40, 50}, 2, 2)
                                                        << QStringList{"-", "-", "20..40", "40..50"};
        QTest::newRow("rows cut at the top and bottom") << steps({-500, -500, 500, 500}, 1)
                                                       << QStringList{"-", "0..99", "-", "-"};
        QTest::newRow("NaN breaks the line") << Line{{0.5, 10}, {1.5, 20}, {kNaN, kNaN}, {3.5, 80}}
                                            << QStringList{"10..15", "15..20", "-", "80..80"};
        QTest::newRow("segments reaching in from outside") << Line{{-3.0, 10}, {-1.0, 20}, {5.0, 30}, {9.0, 40}}
                                                          << QStringList{"21..23", "23..25", "25..26", "26..28"};
    }

    void spans()
    {
        QFETCH(Line, line);
        QFETCH(QStringList, expected);
        PixelColumnSpans spans(0, 4, 0, 100);
        spans.cover(line);
        QCOMPARE(describe(spans), expected);
    }

    // The rows the image of the spans must hold, and a second line replacing the first.
    void rowBoundsAndReuse()
    {
        PixelColumnSpans spans(10, 14, 0, 100);
        spans.cover(steps({40, 41, 7, 60}, 1, 10));
        QCOMPARE(spans.left(), 10);
        QCOMPARE(spans.firstRow(), 7);
        QCOMPARE(spans.lastRow(), 60);
        spans.cover(steps({30, 30}, 1, 12));
        QCOMPARE(describe(spans), (QStringList{"-", "-", "30..30", "30..30"}));
        QCOMPARE(spans.firstRow(), 30);
        spans.cover(Line{{-9.0, 5.0}, {-8.0, 5.0}});
        QVERIFY(spans.firstRow() > spans.lastRow());
    }

    void density_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<bool>("dense");
        // Columns 0 .. 99.
        QTest::newRow("two points per column") << steps(QVector<double>(100, 5.0), 1) << true;
        QTest::newRow("fewer than two per column") << Line{{0.5, 1}, {50.5, 2}, {99.5, 3}} << false;
        QTest::newRow("short trace in few columns") << steps({1, 2, 3, 4, 5}, 1, 40) << true;
        QTest::newRow("sparse over the columns it crosses") << Line{{0.5, 1}, {20.5, 2}, {40.5, 3}} << false;
        QTest::newRow("single point") << Line{{3.5, 1}} << false;
        QTest::newRow("points far outside count only the area's columns")
            << Line{{-1e6, 1}, {10.5, 1}, {10.6, 2}, {1e6, 3}} << false;
    }

    void density()
    {
        QFETCH(Line, line);
        QFETCH(bool, dense);
        QCOMPARE(PixelColumnSpans(0, 100, 0, 50).isDense(line), dense);
    }
};

OSTREL2_TEST_CLASS(PixelColumnSpansTest)
#include "PixelColumnSpansTest.moc"
