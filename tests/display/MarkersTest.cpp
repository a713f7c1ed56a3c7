// The plot's markers and cursors on a bare plot: the trigger marker's arrow tip on the upper edge
// of the plot area, the threshold marker's arrow and level line, and a cursor's selection and
// interpolated value.
#include "TestRunner.h"

#include "display/VCursor.h"
#include "display/VEXAaxismarker.h"
#include "display/VEXAyaxismarker.h"

#include <QtTest>

#include <qcustomplot.h>

class MarkersTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QCustomPlot> plot;

private slots:
    void init()
    {
        plot = std::make_unique<QCustomPlot>();
        plot->resize(600, 400);
        plot->xAxis->setRange(0, 100);
        plot->yAxis->setRange(-50, 50);
        plot->replot();
    }

    void cleanup() { plot.reset(); }

    // With the axis offset 0 the arrow's tip lies exactly on the upper edge of the plot area at x,
    // and the arrow stands 15 pixels above it.
    void triggerMarkerTipOnUpperEdge()
    {
        auto* marker = new VEXAaxismarker(plot->xAxis);
        marker->setColor(Qt::green);
        marker->setOffset(12.5);
        marker->setPosition(30);
        QCOMPARE(marker->storedOffset(), 12.5);
        const QPointF tip = marker->arrowItem()->end->pixelPosition();
        QCOMPARE(tip.x(), plot->xAxis->coordToPixel(30));
        QCOMPARE(tip.y(), double(plot->axisRect()->top()));
        QCOMPARE(marker->arrowItem()->start->pixelPosition(), tip + QPointF(0, -15));
        QCOMPARE(marker->arrowItem()->pen(), QPen(QBrush(Qt::green), 2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        QCOMPARE(marker->arrowItem()->layer()->name(), QStringLiteral("overlay"));
        QVERIFY(!marker->anchorItem()->visible());

        // Its items go with it.
        const int items = plot->itemCount();
        delete marker;
        QCOMPARE(plot->itemCount(), items - 2);
    }

    void thresholdMarker()
    {
        auto* marker = new VEXAyaxismarker(plot->yAxis);
        const QPen pen(QColor(255, 239, 3), 2);
        marker->setPen(pen);
        marker->setPosition(20, 80);
        const QPointF tip = marker->arrowItem()->end->pixelPosition();
        QCOMPARE(tip.x(), double(plot->axisRect()->left() + plot->axisRect()->width()));
        QCOMPARE(tip.y(), plot->yAxis->coordToPixel(20));
        QCOMPARE(marker->arrowItem()->start->pixelPosition(), tip + QPointF(15, 0));
        QCOMPARE(marker->levelLineItem()->start->coords(), QPointF(0, 20));
        QCOMPARE(marker->levelLineItem()->end->coords(), QPointF(80, 20));
        QCOMPARE(marker->levelLineItem()->pen(), pen);

        marker->setVisible(true);
        marker->setVisible(false);
        QVERIFY(!marker->arrowItem()->visible());
        QVERIFY(!marker->levelLineItem()->visible());
        marker->setVisible(true);
        QVERIFY(marker->arrowItem()->visible() && marker->levelLineItem()->visible());
        QVERIFY(!marker->anchorItem()->visible());
    }

    // Selecting either item selects the cursor; syncing after the line was selected selects both.
    void cursorSelection()
    {
        QCPGraph* graph = plot->addGraph();
        VCursor cursor(plot.get(), graph);
        cursor.setPens(QPen(Qt::black), QPen(Qt::yellow));
        QVERIFY(!cursor.isSelected());
        cursor.tracerItem()->setSelected(true);
        QVERIFY(cursor.isSelected());
        cursor.tracerItem()->setSelected(false);
        cursor.lineItem()->setSelected(true);
        QVERIFY(cursor.isSelected());
        cursor.syncSelection();
        QVERIFY(cursor.tracerItem()->selected());
        cursor.setSelected(false);
        QVERIFY(!cursor.lineItem()->selected() && !cursor.tracerItem()->selected());
        QCOMPARE(cursor.lineItem()->selectedPen().color(), QColor(Qt::yellow));
        QVERIFY(cursor.lineItem()->selectable());
    }

    // The cursor's value is its graph's, interpolated between the neighbouring points.
    void cursorValue()
    {
        QCPGraph* graph = plot->addGraph();
        graph->setData({0, 10, 20}, {0, 100, 40});
        VCursor cursor(plot.get(), graph);
        cursor.setPosition(12.5, -50, 50);
        QCOMPARE(cursor.xPosition(), 12.5);
        QCOMPARE(cursor.yValue(), 85.0);
        QCOMPARE(cursor.lineItem()->start->coords(), QPointF(12.5, -50));
        QCOMPARE(cursor.lineItem()->end->coords(), QPointF(12.5, 50));

        const int items = plot->itemCount();
        cursor.removeFrom(plot.get());
        QCOMPARE(plot->itemCount(), items - 2);
    }
};

OSTREL2_TEST_CLASS(MarkersTest)
#include "MarkersTest.moc"
