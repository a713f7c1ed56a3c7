// The main window's plot control with replayed boards: the published plot view and the trace
// table following the plot window, the axes of each plot type and unit, the active trace's
// markers, channels that are not enabled on their board, and the requests a run's builder gets.
#include "DisplayFixture.h"
#include "TestRunner.h"

#include "acquisition/eventBuildThread.h"
#include "config/SettingsJournal.h"
#include "display/VEXAaxismarker.h"
#include "display/plotPanel.h"

#include <QtTest>

#include <qcustomplot.h>

using namespace displaytest;

namespace {

QCPRange xRange(const Ostrel2& window)
{
    return window.plotPane->customPlot->xAxis->range();
}

QCPRange yRange(const Ostrel2& window)
{
    return window.plotPane->customPlot->yAxis->range();
}

} // namespace

class PlotControlTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;
    std::unique_ptr<VEXADevice> board;
    plotPanel* plot = nullptr;

private slots:
    void initTestCase()
    {
        useTemporaryHome();
        window = std::make_unique<Ostrel2>();
        plot = window->plotPane;
    }

    void cleanupTestCase() { window.reset(); }

    // A 14-bit board of 8 channels, 4 ns, 1000 samples, 50 % offset and 0.1 mV per count (a span
    // of 1638.3 mV), every trace on it.
    void init()
    {
        BoardSpec spec;
        spec.recordLength = 1000;
        spec.channels = 8;
        board = offlineBoard(QStringLiteral("R0"), spec);
        board->SetOfflineChannelMask(0xFF);
        window->devices = {board.get()};
        window->activeDevice = board.get();
        window->xUnit = 0;
        window->yUnit = 0;
        for (int t = 0; t < 8; ++t) {
            plot->updateDevTrace(board->name, t);
            plot->traceChannel[t] = t;
            plot->setTraceEnabled(t, true);
        }
        plot->setPlotType(plotPanel::kWaveforms);
        plot->setActiveTrace(0);
    }

    void cleanup()
    {
        window->buildThread = nullptr;
        window->activeDevice = nullptr;
        window->devices.clear();
        board.reset();
    }

    // The control panel's cursor switch shows and hides the plot's cursors.
    void cursorSwitchReachesThePlot()
    {
        window->New_Cursors(true);
        QVERIFY(plot->cursorsShown);
        window->New_Cursors(false);
        QVERIFY(!plot->cursorsShown);
    }

    // Whatever the plot window changes reaches the trace table and the task's view at once.
    void viewFollowsThePlot()
    {
        plot->setActiveTrace(3);
        plot->updateDevTrace(QStringLiteral("other"), 2);
        plot->setTraceEnabled(5, false);
        QCOMPARE(window->plotTraces.activeTrace(), 3);
        QCOMPARE(window->getActiveTraceChannel(), 3);
        QCOMPARE(window->plotTraces.trace(2).device, QStringLiteral("other"));
        QVERIFY(!window->plotTraces.trace(5).enabled);

        const auto view = window->plotView.current();
        QCOMPARE(view->activeTrace, 3);
        QCOMPARE(view->trace(2).device, QStringLiteral("other"));
        QVERIFY(!view->trace(5).enabled);
        QCOMPARE(view->board(QStringLiteral("R0"))->dcOffsetPercent.value(0), 50.0);
    }

    void axesOfEachPlotType_data()
    {
        QTest::addColumn<int>("plotType");
        QTest::addColumn<int>("xUnit");
        QTest::addColumn<int>("yUnit");
        QTest::addColumn<QPointF>("x"); // (lower, upper)
        QTest::addColumn<QPointF>("y");
        // 1000 samples of 4 ns: 4 µs; the channel's span shifted down by half for 50 %, on round
        // limits (1638.3 mV shown as 1640 mV).
        QTest::newRow("waveforms, µs, mV") << 0 << 0 << 0 << QPointF(0, 4) << QPointF(-820, 820);
        QTest::newRow("waveforms, samples, counts") << 0 << 1 << 1 << QPointF(0, 1000) << QPointF(0, 16383);
        // 512 points up to half of 250 MHz.
        QTest::newRow("spectrum") << 1 << 0 << 0 << QPointF(0, 125) << QPointF(-140, 0);
        QTest::newRow("histogram, mV") << 2 << 0 << 0 << QPointF(-820, 820) << QPointF(0, 10000);
        QTest::newRow("histogram, counts") << 2 << 0 << 1 << QPointF(0, 16383) << QPointF(0, 10000);
    }

    void axesOfEachPlotType()
    {
        QFETCH(int, plotType);
        QFETCH(int, xUnit);
        QFETCH(int, yUnit);
        QFETCH(QPointF, x);
        QFETCH(QPointF, y);
        window->xUnit = xUnit;
        window->yUnit = yUnit;
        plot->samplePeriodNs = 4.0;
        plot->setPlotType(plotType);

        QCOMPARE(window->plotType.load(), plotType);
        QCOMPARE(window->plotView.current()->plotType, plotType);
        QVERIFY2(std::abs(xRange(*window).lower - x.x()) < 1e-6 && std::abs(xRange(*window).upper - x.y()) < 1e-6,
                 qPrintable(QStringLiteral("%1 .. %2").arg(xRange(*window).lower).arg(xRange(*window).upper)));
        QVERIFY2(std::abs(yRange(*window).lower - y.x()) < 0.01 && std::abs(yRange(*window).upper - y.y()) < 0.01,
                 qPrintable(QStringLiteral("%1 .. %2").arg(yRange(*window).lower).arg(yRange(*window).upper)));
    }

    // The active trace's board gives the trigger position (period x pre-trigger x decimation in
    // µs, or the pre-trigger in samples), the sample period and the offset; channel -1 does nothing.
    void activeTraceMarkers()
    {
        board->SetOfflineDecimation(4);
        board->preTriggerSamples = 100;
        board->samplePeriod = 2e-9;
        window->PlotActiveTraceChanged(board->name, 1);
        QVERIFY(std::abs(plot->triggerMarker->storedOffset() - 0.8) < 1e-12);
        QCOMPARE(plot->samplePeriodNs, 2.0);
        QCOMPARE(plot->activeTraceOffset, 50.0);

        window->xUnit = 1;
        window->PlotActiveTraceChanged(board->name, -1);
        QVERIFY(std::abs(plot->triggerMarker->storedOffset() - 0.8) < 1e-12);
        window->PlotActiveTraceChanged(board->name, 1);
        QCOMPARE(plot->triggerMarker->storedOffset(), 100.0);
    }

    // A trace whose channel the board does not acquire cannot be enabled; the channel mask of a
    // replayed file switches such traces off and leaves the others.
    void channelsNotAcquired()
    {
        board->SetOfflineChannelMask(0x3F);
        plot->setTraceEnabled(6, false);
        QTemporaryDir folder;
        const QString script = folder.filePath(QStringLiteral("traces.osets"));
        window->scriptRecorder = std::make_unique<SettingsJournal>(script);
        window->scriptRecording = true;
        ModalAnswer box;
        plot->TraceEnableChanged(6, 1);
        QCOMPARE(box.title, QStringLiteral("Trace enable error"));
        QCOMPARE(box.text, QStringLiteral("Device channel is not enabled for acquisition"));
        QVERIFY(!plot->traceEnabled[6]);
        // Neither the refused enable nor its switch-off is a change to record.
        plot->TraceEnableChanged(5, 0);
        window->scriptRecorder.reset();
        window->scriptRecording = false;
        QFile recorded(script);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(recorded.readAll()).trimmed(), QStringLiteral("SW_OPTION TRACE_ENABLE_5 FALSE"));
        plot->setTraceEnabled(5, true);

        window->PaletteChMask(board->name, ~quint64(0));
        QCOMPARE(plot->traceEnabled.count(true), 7);
        window->PaletteChMask(board->name, 0x05);
        QCOMPARE(plot->traceEnabled, (QVector<bool>{true, false, true, false, false, false, false, false}));
    }

    // A run's builder gets the trace sources, the clear request and, with a plot-type change,
    // the request to rebuild its axes; without a builder nothing is asked.
    void requestsToTheRunsBuilder()
    {
        window->tracesChanged({board->name}, {2});
        window->ClearPlotData();

        eventBuildThread builder(window.get(), window->devices);
        window->buildThread = &builder;
        window->tracesChanged(QVector<QString>(8, board->name), {3, 2, 1, 0, 4, 5, 6, 7});
        window->tracesChanged(QVector<QString>(8, board->name), {3, 2, 1, 0, -1, 5, 6, 7});
        QCOMPARE(builder.traceSourceTable().value(0), 3);
        QCOMPARE(builder.traceSourceTable().value(3), 0);
        QVERIFY(!builder.traceSourceTable().contains(4));
        QCOMPARE(builder.traceSourceTable().value(5), 5);

        plot->ClearPlot();
        QVERIFY(builder.clearRequested);
        window->xUnit = 1;
        plot->setPlotType(plotPanel::kSpectrum);
        QVERIFY(builder.axesResetRequested);
        QCOMPARE(builder.xUnit.load(), 1);
        QVERIFY(!window->plotReconfiguring);

        plot->plotTimeSpin->setValue(2.5);
        QCOMPARE(window->plotPeriodMs.load(), 2500.0);
        window->buildThread = nullptr;
    }
};

OSTREL2_TEST_CLASS(PlotControlTest)
#include "PlotControlTest.moc"
