// The plot's graph for dense traces: one-sample peaks and dips and the first and last points stay
// visible, a sparse trace is drawn exactly as a plain graph draws it, and a cursor reads the
// trace's own values, not what the pixel columns show.
#include "TestRunner.h"

#include "display/DenseGraph.h"
#include "display/VCursor.h"

#include <QtTest>

#include <qcustomplot.h>

#include <memory>

namespace {

constexpr int kPoints = 20000;
const QColor kPen(200, 0, 0);

// A plot of 600 x 400 with one graph of the given kind drawn in steps, as the plot window draws.
struct StepPlot
{
    explicit StepPlot(bool dense)
    {
        plot.resize(600, 400);
        graph = dense ? new DenseGraph(plot.xAxis, plot.yAxis) : new QCPGraph(plot.xAxis, plot.yAxis);
        graph->setPen(QPen(QBrush(kPen), 1, Qt::SolidLine));
        graph->setLineStyle(QCPGraph::lsStepCenter);
        plot.yAxis->setRange(-1000, 1000);
    }

    QImage draw(const QVector<double>& y)
    {
        QVector<double> x(y.size());
        for (int i = 0; i < x.size(); ++i)
            x[i] = i;
        graph->setData(x, y, true);
        plot.xAxis->setRange(0, y.size() - 1);
        plot.replot(QCustomPlot::rpImmediateRefresh);
        return plot.toPixmap().toImage();
    }

    // Whether the pen's colour, or a shade of it where lines are smoothed, is within a pixel of where the point (key, value) is drawn.
    bool shows(const QImage& image, double key, double value) const
    {
        const int column = int(plot.xAxis->coordToPixel(key));
        const int row = int(plot.yAxis->coordToPixel(value));
        for (int x = column - 1; x <= column + 1; ++x) {
            for (int y = row - 1; y <= row + 1; ++y) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.red() - pixel.green() > 60 && pixel.red() - pixel.blue() > 60)
                    return true;
            }
        }
        return false;
    }

    QCustomPlot plot;
    QCPGraph* graph = nullptr;
};

} // namespace

class DenseGraphTest : public QObject
{
    Q_OBJECT

private slots:
    void peaksAndEndPointsVisible()
    {
        QVector<double> y(kPoints, 0.0);
        y[0] = 500;
        y[5000] = -900;
        y[12345] = 900;
        y[kPoints - 1] = -400;
        StepPlot plot(true);
        const QImage image = plot.draw(y);
        QVERIFY(plot.shows(image, 12345, 900));
        QVERIFY(plot.shows(image, 5000, -900));
        QVERIFY(plot.shows(image, 0, 500));
        QVERIFY(plot.shows(image, kPoints - 1, -400));
        QVERIFY(plot.shows(image, 9000, 0));
        QVERIFY(!plot.shows(image, 9000, 500));
    }

    // Fewer points than pixel columns: the same picture as a plain graph, smoothing included.
    void sparseTraceDrawnAsBefore()
    {
        QVector<double> y(50);
        for (int i = 0; i < y.size(); ++i)
            y[i] = (i % 7) * 120.0 - 400.0;
        StepPlot dense(true);
        StepPlot plain(false);
        QCOMPARE(dense.draw(y), plain.draw(y));
    }

    void cursorReadsEveryPoint()
    {
        QVector<double> y(kPoints);
        for (int i = 0; i < kPoints; ++i)
            y[i] = (i * 37) % 1000 - 500;
        StepPlot plot(true);
        plot.draw(y);
        QCOMPARE(plot.graph->dataCount(), kPoints);
        VCursor cursor(&plot.plot, plot.graph);
        for (int key : {0, 1, 12345, kPoints - 1}) {
            cursor.setPosition(key, -1000, 1000);
            QCOMPARE(cursor.yValue(), y[key]);
        }
    }
};

OSTREL2_TEST_CLASS(DenseGraphTest)
#include "DenseGraphTest.moc"
