// The plot window on its own: its state after construction, drawing and block averaging, freeze,
// the histogram's growing y limit, the trigger marker's start offset, the axes of each plot type,
// the trace markers' levels, the threshold level, the plot-type switches, trace sources from the
// palette, the cursors, zoom clamping, and one replot for several changes.
#include "DisplayFixture.h"
#include "TestRunner.h"

#include "display/OscilloscopeTools.h"
#include "display/VCursor.h"
#include "display/VEXAaxismarker.h"
#include "display/VEXAyaxismarker.h"
#include "display/plotPanel.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <qcustomplot.h>

using namespace displaytest;

namespace {

using Vectors = QVector<QVector<double>>;
const QString kMu = QString(QChar(0x03BC));

// Eight traces of the same points, all enabled, no start offsets.
struct Frame
{
    Vectors x;
    Vectors y;
    QVector<bool> enabled = QVector<bool>(8, true);
    QVector<double> offsets = QVector<double>(8, 0.0);
};

Frame frameOf(const QVector<double>& x, const QVector<double>& y)
{
    return Frame{Vectors(8, x), Vectors(8, y)};
}

void draw(plotPanel& plot, const Frame& frame, double maxY = 0.0)
{
    plot.plotData(frame.x, frame.y, frame.enabled, frame.offsets, maxY);
}

QVector<double> values(const QCPGraph* graph)
{
    QVector<double> result;
    for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point)
        result.append(point->value);
    return result;
}

QVector<double> keys(const QCPGraph* graph)
{
    QVector<double> result;
    for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point)
        result.append(point->key);
    return result;
}

// Counts the plot's replots while it lives.
struct ReplotCounter
{
    explicit ReplotCounter(QCustomPlot* plot)
    {
        QObject::connect(plot, &QCustomPlot::afterReplot, plot, [this] { ++count; });
    }
    int count = 0;
};

int cursorTracers(const QCustomPlot* plot)
{
    int found = 0;
    for (int i = 0; i < plot->itemCount(); ++i) {
        auto* tracer = qobject_cast<QCPItemTracer*>(plot->item(i));
        found += tracer && tracer->graph() ? 1 : 0;
    }
    return found;
}

} // namespace

class PlotPanelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<plotPanel> plot;

private slots:
    void initTestCase()
    {
        useTemporaryHome();
        qRegisterMetaType<QVector<double>>();
    }

    // A laid-out window whose own first replot has been done.
    void init()
    {
        plot = std::make_unique<plotPanel>(nullptr, 8);
        plot->resize(900, 600);
        plot->customPlot->replot();
        QCoreApplication::processEvents();
    }

    void cleanup() { plot.reset(); }

    void constructedWindow()
    {
        const QVector<QColor> colours{Qt::blue,    Qt::red,   Qt::green,    Qt::yellow,
                                      Qt::magenta, Qt::black, Qt::darkBlue, Qt::gray};
        for (int t = 0; t < 8; ++t) {
            QCOMPARE(plot->graphs[t]->pen().color(), colours[t]);
            QCOMPARE(plot->graphs[t]->lineStyle(), QCPGraph::lsStepCenter);
            QCOMPARE(plot->traceChannel.value(t), t);
        }
        QCOMPARE(plot->customPlot->xAxis->label(), QStringLiteral("Time [") + kMu + QStringLiteral("s]"));
        QCOMPARE(plot->customPlot->yAxis->label(), QStringLiteral("Voltage [mV]"));
        QVERIFY(plot->toolsDock->isHidden());
        QVERIFY(plot->paletteDock->isHidden());
        QVERIFY(!plot->thresholdMarker->arrowItem()->visible());
        QVERIFY(!plot->thresholdMarker->levelLineItem()->visible());
        QVERIFY(!plot->xPositionLine->visible());
        QVERIFY(plot->triggerMarker->arrowItem()->visible());
        QCOMPARE(plot->triggerMarker->arrowItem()->pen().color(), QColor(Qt::blue));
        QVERIFY(!plot->isEnabled());
        QVERIFY(plot->customPlot->interactions().testFlag(QCP::iRangeZoom));

        // The active trace's marker sits on its own layer right above the others'.
        QCPLayer* legend = plot->customPlot->layer(QStringLiteral("legend"));
        QCPLayer* above = plot->customPlot->layer(QStringLiteral("abovelegend"));
        QVERIFY(above);
        QCOMPARE(above->index(), legend->index() + 1);
        QCOMPARE(plot->traceMarkers[0]->layer(), above);
        QCOMPARE(plot->traceMarkers[5]->layer(), legend);
    }

    // A white 30 x 10 picture with a tag in the pen's colour pointing right.
    void traceMarkerPicture()
    {
        const QImage image = plotPanel::traceMarkerPixmap(QPen(Qt::red)).toImage();
        QCOMPARE(image.size(), QSize(30, 10));
        QCOMPARE(QColor(image.pixel(5, 5)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(28, 5)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(28, 1)), QColor(Qt::white));
    }

    // N = 3: the block's first event gives the keys, the next two add to its values, and only the
    // third ends the block with the mean and a replot.
    void blockAveraging()
    {
        plot->setNWaves(3);
        QCOMPARE(plot->nAverage, 3);
        ReplotCounter replots(plot->customPlot);

        draw(*plot, frameOf({0, 1, 2}, {1, 2, 3}));
        draw(*plot, frameOf({5, 6, 7}, {2, 4, 6}));
        QCoreApplication::processEvents();
        QCOMPARE(replots.count, 0);
        QCOMPARE(plot->averageCount, 2);
        QCOMPARE(values(plot->graphs[4]), (QVector<double>{3, 6, 9}));

        draw(*plot, frameOf({9, 9, 9}, {6, 12, 18, 99}));
        QCOMPARE(plot->averageCount, 0);
        QCOMPARE(values(plot->graphs[4]), (QVector<double>{3, 6, 9}));
        QCOMPARE(keys(plot->graphs[4]), (QVector<double>{0, 1, 2}));
        QCoreApplication::processEvents();
        QCOMPARE(replots.count, 1);

        // A plot-type switch starts a new block.
        draw(*plot, frameOf({0, 1, 2}, {1, 1, 1}));
        plot->setPlotType(plotPanel::kSpectrum);
        QCOMPARE(plot->averageCount, 0);
    }

    void frozenPlotDropsData()
    {
        plot->setNWaves(2);
        draw(*plot, frameOf({0, 1}, {1, 1}));
        plot->setFreeze(true);
        QVERIFY(plot->frozen);
        draw(*plot, frameOf({0, 1}, {5, 5}));
        QCOMPARE(plot->averageCount, 1);
        QCOMPARE(values(plot->graphs[0]), (QVector<double>{1, 1}));
        plot->setFreeze(false);
        draw(*plot, frameOf({0, 1}, {3, 3}));
        QCOMPARE(values(plot->graphs[0]), (QVector<double>{2, 2}));
    }

    // In the histogram N is ignored; a count above the y limit raises it to the count + 100.
    void histogramRaisesItsLimit()
    {
        plot->setPlotType(plotPanel::kHistogram);
        plot->setYAxis(0, 10000, 1);
        plot->nAverage = 3;
        draw(*plot, frameOf({0, 1}, {7, 12000}), 12000);
        QCOMPARE(values(plot->graphs[0]), (QVector<double>{7, 12000}));
        QCOMPARE(plot->yLimitHigh, 12100.0);
        QCOMPARE(plot->customPlot->yAxis->range().upper, 12100.0);
    }

    // Drawn directly, graphs follow the enable flags and the trigger marker moves by the active
    // trace's start offset (ns shown in µs) beyond the pre-trigger position; 0 leaves it.
    void directDrawingVisibilityAndTrigger()
    {
        plot->setTriggerPosition(0.8);
        Frame frame = frameOf({0, 1}, {1, 2});
        frame.enabled[3] = false;
        frame.offsets[0] = 40;
        draw(*plot, frame);
        QVERIFY(plot->graphs[0]->visible());
        QVERIFY(!plot->graphs[3]->visible());
        QCOMPARE(plot->triggerMarker->anchorItem()->position->key(), 0.84);

        frame.offsets[0] = 0;
        draw(*plot, frame);
        QCOMPARE(plot->triggerMarker->anchorItem()->position->key(), 0.84);

        // Unsorted keys are drawn sorted.
        draw(*plot, frameOf({2, 0, 1}, {20, 0, 10}));
        QCOMPARE(keys(plot->graphs[1]), (QVector<double>{0, 1, 2}));
        QCOMPARE(values(plot->graphs[1]), (QVector<double>{0, 10, 20}));
    }

    // Each frame replaces the graph's points whole, whether it is as long as the last one (written
    // over in place), shorter, longer or unsorted.
    void framesReplaceThePoints()
    {
        draw(*plot, frameOf({0, 1, 2}, {5, 6, 7}));
        draw(*plot, frameOf({10, 11, 12}, {-1, -2, -3}));
        QCOMPARE(keys(plot->graphs[2]), (QVector<double>{10, 11, 12}));
        QCOMPARE(values(plot->graphs[2]), (QVector<double>{-1, -2, -3}));
        draw(*plot, frameOf({3, 1, 2}, {30, 10, 20}));
        QCOMPARE(keys(plot->graphs[2]), (QVector<double>{1, 2, 3}));
        QCOMPARE(values(plot->graphs[2]), (QVector<double>{10, 20, 30}));
        draw(*plot, frameOf({4}, {40}));
        QCOMPARE(keys(plot->graphs[2]), (QVector<double>{4}));
        draw(*plot, frameOf({0, 1, 2, 3}, {1, 1, 1, 1}));
        QCOMPARE(values(plot->graphs[2]), (QVector<double>{1, 1, 1, 1}));
    }

    void axesOfEachPlotType()
    {
        // Waveforms in samples: a tenth of the span per tick, rounded; a rounded step of 0 is
        // refused and the step the new range was given stays.
        plot->setXAxis(0, 1000, 1);
        QCOMPARE(plot->customPlot->xAxis->label(), QStringLiteral("samples"));
        QCOMPARE(plot->xLimitHigh, 1000.0);
        QCOMPARE(plot->xTicker->tickStep(), 100.0);
        plot->setXAxis(0, 4, 1);
        QCOMPARE(plot->xTicker->tickStep(), 0.4);
        QCOMPARE(plot->customPlot->xAxis->range().upper, 4.0);

        // Spectrum of 1000 samples at 4 ns: 512 points up to half of 250 MHz.
        plot->samplePeriodNs = 4.0;
        plot->setPlotType(plotPanel::kSpectrum);
        QCOMPARE(plot->customPlot->xAxis->label(), QStringLiteral("MHz"));
        QCOMPARE(plot->customPlot->yAxis->label(), QStringLiteral("dB"));
        plot->setXAxis(0, 1000, 1);
        QVERIFY(std::abs(plot->xLimitHigh - 125.0) < 1e-9);
        QVERIFY(std::abs(plot->customPlot->xAxis->range().upper - 125.0) < 1e-9);

        // An unchanged max without a forced refresh only clears the traces.
        plot->setPlotType(plotPanel::kWaveforms);
        plot->setXAxis(0, 2000, 0);
        draw(*plot, frameOf({0, 1}, {1, 2}));
        plot->customPlot->xAxis->setRange(100, 200);
        plot->setXAxis(0, 2000, 0);
        QCOMPARE(plot->customPlot->xAxis->range().upper, 200.0);
        QCOMPARE(plot->graphs[0]->data()->size(), 0);

        // Histogram in ADC counts: amplitudes on x.
        plot->setPlotType(plotPanel::kHistogram);
        plot->setXAxis(0, 16383, 1);
        QCOMPARE(plot->customPlot->xAxis->label(), QStringLiteral("ADC channels[LSB]"));
        QCOMPARE(plot->customPlot->yAxis->label(), QStringLiteral("Counts"));
        QCOMPARE(plot->xLimitHigh, 16383.0);
    }

    // Relative scale: in ADC counts a 14-bit channel at 50 % has its marker at 8192; in mV the
    // active trace's marker is at 0 and every other at its baseline difference.
    void traceMarkerLevels()
    {
        plot->updateDeviceList(1, QStringLiteral("B0"), {QStringLiteral("CH0"), QStringLiteral("CH1")});
        plot->traceChannel[1] = 1;
        plot->setDeviceScaling(QStringLiteral("B0"), 14, {0.0001, 0.0001}, {50.0, 20.0});
        plot->setYAxis(0, 16383, 1);
        QCOMPARE(plot->traceMarkerAnchors[0]->position->value(), 8192.0);
        QCOMPARE(plot->traceMarkerAnchors[1]->position->value(), 16384 * 0.2);

        plot->setYAxis(-1000, 1000, 0);
        QCOMPARE(plot->traceMarkerAnchors[0]->position->value(), 0.0);
        QVERIFY(std::abs(plot->traceMarkerAnchors[1]->position->value() - (-0.3 * 16384 * 0.1)) < 1e-9);
        // The tag's tip lies 15 pixels right of the plot area's left edge.
        plot->customPlot->replot();
        QCOMPARE(plot->traceMarkers[0]->topLeft->pixelPosition().x(),
                 double(plot->customPlot->axisRect()->left() - 15));
    }

    // A first-generation board in mV: maximum 4096, factor 2000 and value 2048 put the level
    // 1000 mV above the y lower limit; a relative threshold in counts is drawn from the baseline.
    void thresholdLevels()
    {
        plot->setYAxis(-300, 1700, 0);
        plot->setAbsoluteThreshold(1);
        plot->setThresholdLevel(4096, 0, 1, 2048, 2000);
        QCOMPARE(plot->thresholdLevel, 700.0);
        QCOMPARE(plot->thresholdLimits.last(), 1.0);
        QCOMPARE(plot->thresholdMarker->anchorItem()->position->value(), 700.0);

        plot->updateDeviceList(1, QStringLiteral("B0"), {QStringLiteral("CH0")});
        plot->setDeviceScaling(QStringLiteral("B0"), 14, {0.0001}, {25.0});
        plot->setYAxis(0, 16383, 1);
        plot->setAbsoluteThreshold(0);
        plot->setThresholdLevel(8000, -8000, 1, 100, 1.0);
        QCOMPARE(plot->thresholdMarker->anchorItem()->position->value(), 4096.0 + 100.0);
        QCOMPARE(plot->thresholdMarker->levelLineItem()->end->key(), plot->xLimitHigh);
    }

    void plotTypeSwitches()
    {
        QSignalSpy typeChanged(plot.get(), &plotPanel::TypeChanged);
        plot->setNWaves(4);
        plot->setPlotType(plotPanel::kHistogram);
        QCOMPARE(plot->plotType, plotPanel::kHistogram);
        // The histogram's tool bar shows no averaging at all; the count is kept for the other types.
        QCOMPARE(plot->averagingActions.size(), 3);
        for (const QAction* action : qAsConst(plot->averagingActions))
            QVERIFY(!action->isVisible());
        QCOMPARE(plot->nAverageSpin->value(), 4);
        QVERIFY(!plot->triggerMarker->arrowItem()->visible());
        QVERIFY(!plot->traceMarkers[2]->visible());
        QCOMPARE(plot->customPlot->xAxis->label(), QStringLiteral("Voltage [mV]"));
        QVERIFY(plot->xAxisRefresh);
        QVERIFY(!plot->waveformsAction->isChecked());

        plot->setPlotType(plotPanel::kWaveforms);
        for (const QAction* action : qAsConst(plot->averagingActions))
            QVERIFY(action->isVisible());
        QCOMPARE(plot->nAverageLabel->text(), QStringLiteral("N Waves to average"));
        QVERIFY(plot->traceMarkers[2]->visible());
        QVERIFY(plot->triggerMarker->arrowItem()->visible());

        // Clicking the checked action again unchecks it; its switch runs once more.
        plot->averageCount = 2;
        plot->waveformsAction->trigger();
        QCOMPARE(plot->plotType, plotPanel::kWaveforms);
        QCOMPARE(plot->averageCount, 0);
        QVERIFY(!plot->waveformsAction->isChecked() && !plot->fftAction->isChecked()
                && !plot->histogramAction->isChecked());
        QCOMPARE(typeChanged.count(), 3);

        // An unknown type and an unchanged N do nothing.
        QSignalSpy waves(plot.get(), &plotPanel::NWaves);
        plot->setPlotType(3);
        plot->setNWaves(4);
        QCOMPARE(typeChanged.count(), 3);
        QCOMPARE(waves.count(), 0);
    }

    // The palette's reports before any board change nothing; the first board becomes every
    // trace's source and a second one leaves them there; a board channel on two traces gets its
    // offset on the lower one only.
    void traceSources()
    {
        QSignalSpy traces(plot.get(), &plotPanel::tracesChanged);
        plot->paletteChanged({QStringLiteral("B9")}, {3}, 0);
        QCOMPARE(traces.count(), 0);
        QVERIFY(plot->traceDevice.isEmpty());

        QSignalSpy active(plot.get(), &plotPanel::ActiveTraceChanged);
        plot->updateDeviceList(1, QStringLiteral("B0"), {QStringLiteral("CH0"), QStringLiteral("CH1")});
        plot->updateDeviceList(1, QStringLiteral("B1"), {QStringLiteral("CH0")});
        for (int t = 0; t < 8; ++t)
            QCOMPARE(plot->traceDevice.value(t), QStringLiteral("B0"));
        QCOMPARE(plot->traceDevices(), QVector<QString>(8, QStringLiteral("B0")));
        QCOMPARE(plot->traceChannels(), (QVector<int>{0, 1, -1, -1, -1, -1, -1, -1}));
        QCOMPARE(active.count(), 1);

        plot->traceChannel[4] = 1;
        plot->traceChannel[6] = 1;
        plot->setChannelOffset(QStringLiteral("B0"), 1, 33.0);
        QCOMPARE(plot->traceOffset[1], 33.0);
        QCOMPARE(plot->traceOffset[4], 0.0);

        plot->removeDeviceTraces(QStringLiteral("B0"));
        QVERIFY(plot->traceDevice.isEmpty());
    }

    // Cursors at a quarter and three quarters of the x range report their positions; a new
    // active trace leaves exactly two, both on it.
    // An absolute threshold in mV: the limits are full-scale fractions above the axis' lower end,
    // the step a plain increment.
    void absoluteThresholdStep()
    {
        plot->setYAxis(-300, 1700, 0);
        plot->setAbsoluteThreshold(1);
        plot->setThresholdLevel(4096, 0, 2, 2048, 2000);
        QCOMPARE(plot->thresholdLimits, (QVector<double>{1700, -300, 2 * 2000.0 / 4096, 700, 1.0}));
    }

    // The x-position line sits at its fraction of the x limits in every plot type, whatever the
    // record-length limits given for the tools' box.
    void xPositionLineAtItsFraction_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("x");
        QTest::newRow("waveforms in us") << int(plotPanel::kWaveforms) << 0.0 << 64.0 << 0.25 << 16.0;
        QTest::newRow("histogram in mV") << int(plotPanel::kHistogram) << -800.0 << 800.0 << 0.25 << -400.0;
    }

    void xPositionLineAtItsFraction()
    {
        QFETCH(int, type);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, fraction);
        QFETCH(double, x);
        plot->setPlotType(type);
        plot->setXAxis(low, high, 0);
        plot->setXPositionLimits(100000, 16, 16, 16000, 0.001);
        QCOMPARE(plot->xPositionLine->start->key(), (low + high) / 2);
        plot->setXPosition(fraction);
        QCOMPARE(plot->xPositionLine->start->key(), x);
        QCOMPARE(plot->xPositionLine->end->key(), x);
        plot->setXPositionLimits(200000, 16, 16, 32000, 0.001);
        QCOMPARE(plot->xPositionLine->start->key(), x);
    }

    // A cursor is picked within a fiftieth of the visible x span: also on an axis that ends below
    // 0, and not from afar when zoomed far from 0.
    void cursorPickTolerance_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("pressedAt");
        QTest::addColumn<bool>("picked");
        // Cursors at a quarter of the view.
        QTest::newRow("mV histogram zoomed left, near") << int(plotPanel::kHistogram) << -800.0 << -200.0 << -640.0
                                                        << true;
        QTest::newRow("mV histogram zoomed left, off") << int(plotPanel::kHistogram) << -800.0 << -200.0 << -600.0
                                                       << false;
        QTest::newRow("zoomed far from 0, near") << int(plotPanel::kWaveforms) << 9000.0 << 9100.0 << 9026.0 << true;
        QTest::newRow("zoomed far from 0, off") << int(plotPanel::kWaveforms) << 9000.0 << 9100.0 << 9045.0 << false;
    }

    void cursorPickTolerance()
    {
        QFETCH(int, type);
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, pressedAt);
        QFETCH(bool, picked);
        plot->setPlotType(type);
        plot->setXAxis(-1000, 10000, 1);
        plot->customPlot->xAxis->setRange(low, high);
        plot->customPlot->replot();
        plot->showCursors(true);
        QCOMPARE(plot->cursor1->xPosition(), low + 0.25 * (high - low));
        const QPointF at(plot->customPlot->xAxis->coordToPixel(pressedAt), 100);
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        plot->onMousePress(&press);
        QCOMPARE(plot->cursor1->isSelected(), picked);
    }

    // A Ctrl-click without a drag changes no range.
    void ctrlClickWithoutDragKeepsTheView()
    {
        plot->show();
        QVERIFY(QTest::qWaitForWindowExposed(plot.get()));
        plot->setXAxis(0, 1000, 1);
        plot->setYAxis(-500, 500, 0);
        const QPoint at(300, 200);
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        plot->onMousePress(&press);
        QVERIFY(plot->rubberBand->isVisible());
        plot->onMouseRelease(&release);
        QVERIFY(!plot->rubberBand->isVisible());
        QCOMPARE(plot->customPlot->xAxis->range(), QCPRange(0, 1000));
        QCOMPARE(plot->customPlot->yAxis->range(), QCPRange(-500, 500));
    }

    void cursors()
    {
        plot->customPlot->xAxis->setRange(0, 100);
        draw(*plot, frameOf({0, 100}, {0, 1000}));
        QSignalSpy positions(plot.get(), &plotPanel::NewCursorPositions);
        plot->showCursors(true);
        QVERIFY(plot->cursorsShown);
        QCOMPARE(positions.count(), 1);
        const QVector<double> reported = positions.last().at(0).value<QVector<double>>();
        QCOMPARE(reported, (QVector<double>{25, 250, 75, 750}));

        plot->setActiveTrace(3);
        QCOMPARE(cursorTracers(plot->customPlot), 2);
        QCOMPARE(plot->cursor1->tracerItem()->graph(), plot->graphs[3]);
        QCOMPARE(plot->cursor2->tracerItem()->graph(), plot->graphs[3]);
        QCOMPARE(plot->traceMarkers[3]->layer()->name(), QStringLiteral("abovelegend"));
        QCOMPARE(plot->traceMarkers[0]->layer()->name(), QStringLiteral("legend"));

        plot->rescaleCursors(2.0);
        QCOMPARE(plot->cursor1->xPosition(), 50.0);
        plot->showCursors(false);
        QCOMPARE(cursorTracers(plot->customPlot), 0);
        QVERIFY(!plot->cursor1);
    }

    // Zoom beyond the limits is clamped, with a tick step of a tenth (x) and a fifth (y).
    void zoomClampedToLimits()
    {
        plot->setXAxis(0, 1000, 1);
        plot->setYAxis(-500, 500, 0);
        plot->customPlot->xAxis->setRange(-200, 400);
        QCOMPARE(plot->customPlot->xAxis->range(), QCPRange(0, 400));
        QCOMPARE(plot->xTicker->tickStep(), 40.0);
        plot->customPlot->yAxis->setRange(-100, 900);
        QCOMPARE(plot->customPlot->yAxis->range(), QCPRange(-100, 500));
        QCOMPARE(plot->yTicker->tickStep(), 120.0);
    }

    // Several changes in one handler end in one replot.
    void oneReplotForSeveralChanges()
    {
        QCoreApplication::processEvents();
        ReplotCounter replots(plot->customPlot);
        plot->setActiveTrace(2);
        plot->setTraceEnabled(4, false);
        plot->setTriggerPosition(1.5);
        plot->ThrShow(1);
        QCOMPARE(replots.count, 0);
        QCoreApplication::processEvents();
        QCOMPARE(replots.count, 1);
    }

    void toolRequestsBecomeSignals()
    {
        plot->updateDeviceList(1, QStringLiteral("B0"), {QStringLiteral("CH0")});
        plot->traceChannel[0] = 5;
        QSignalSpy offsets(plot.get(), &plotPanel::OffsetChanged);
        QSignalSpy thresholds(plot.get(), &plotPanel::ThrChanged);
        plot->requestOffset(40.0);
        QCOMPARE(offsets.last(), (QList<QVariant>{QStringLiteral("B0"), 5, 40.0, false}));
        plot->requestOffsetToAll(10.0);
        QCOMPARE(offsets.count(), 9);
        QCOMPARE(offsets.last().at(3).toBool(), true);
        plot->requestThresholdToAll(7.0);
        QCOMPARE(thresholds.last(), (QList<QVariant>{7.0, true}));
    }
};

OSTREL2_TEST_CLASS(PlotPanelTest)
#include "PlotPanelTest.moc"
