// Plot-data preparation from fixed merged events: the output of each plot type and unit, the
// spectrum of a sine, short asynchronous records, the start shift of matched boards, accumulating
// and cleared histograms, traces left out, and the axes following the view's plot type.
#include "DisplayFixture.h"
#include "TestRunner.h"

#include "acquisition/PlotDataTask.h"
#include "acquisition/eventBuildThread.h"
#include "display/PlotView.h"

#include <QPointF>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <numeric>

using namespace displaytest;

namespace {

using Vectors = QVector<QVector<double>>;

// What one plotData signal carried.
struct PlotFrame
{
    Vectors x;
    Vectors y;
    QVector<bool> enabled;
    QVector<double> offsets;
    double maxY = 0.0;
};

// Boards of the main window, a builder over them (never started) and a preparation on it.
class TaskRig
{
public:
    TaskRig(Ostrel2& window, const QVector<BoardSpec>& specs)
        : window(window)
    {
        for (const BoardSpec& spec : specs) {
            boards.push_back(offlineBoard(QStringLiteral("B%1").arg(boards.size()), spec));
            window.devices.append(boards.back().get());
        }
        builder = std::make_unique<eventBuildThread>(&window, window.devices);
        task = std::make_unique<PlotDataTask>(*builder);
        spy = std::make_unique<QSignalSpy>(builder.get(), &eventBuildThread::plotData);
        window.plotReconfiguring = false;
    }

    ~TaskRig()
    {
        spy.reset();
        task.reset();
        builder.reset();
        window.devices.clear();
    }

    // Trace t shows `channel` of board `board`, for the builder and in the published view.
    void showTrace(int t, int board, int channel)
    {
        builder->setTraceSource(t, boards[static_cast<std::size_t>(board)]->name, channel);
        while (view.traces.size() <= t)
            view.traces.append(PlotView::Trace{QString(), 0, false});
        view.traces[t] = PlotView::Trace{boards[static_cast<std::size_t>(board)]->name, channel, true};
    }

    // Publishes the view with every board's offsets and the given decimation.
    void publish(int plotType, int decimation = 1)
    {
        view.plotType = plotType;
        view.boards.clear();
        for (const auto& board : boards)
            view.boards.append(PlotView::Board{board->name, decimation, board->dcOffsets});
        window.plotView.publish(view);
    }

    void setUnits(int xUnit, int yUnit)
    {
        builder->xUnit = xUnit;
        builder->yUnit = yUnit;
    }

    PlotFrame lastFrame() const
    {
        const QList<QVariant> arguments = spy->last();
        return {arguments.at(0).value<Vectors>(), arguments.at(1).value<Vectors>(), arguments.at(2).value<QVector<bool>>(),
                arguments.at(3).value<QVector<double>>(), arguments.at(4).toDouble()};
    }

    Ostrel2& window;
    std::vector<std::unique_ptr<VEXADevice>> boards;
    std::unique_ptr<eventBuildThread> builder;
    std::unique_ptr<PlotDataTask> task;
    std::unique_ptr<QSignalSpy> spy;
    PlotView view;
};

// 16 samples at mid-scale of a 14-bit board but for one 100 counts up and one 100 counts down.
std::vector<quint16> fixedSamples()
{
    std::vector<quint16> samples(16, 8192);
    samples[1] = 8292;
    samples[2] = 8092;
    return samples;
}

} // namespace

class PlotDataTaskTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;

private slots:
    void initTestCase()
    {
        useTemporaryHome();
        window = std::make_unique<Ostrel2>();
    }

    void cleanupTestCase() { window.reset(); }

    // One fixed event on trace 0 (a 14-bit board at 50 % offset, 0.1 mV per count, 4 ns per
    // sample; the active trace shows the same channel, so mid-scale plus half a count is 0 mV).
    void outputByPlotTypeAndUnit_data()
    {
        QTest::addColumn<int>("plotType");
        QTest::addColumn<int>("xUnit");
        QTest::addColumn<int>("yUnit");
        QTest::addColumn<int>("decimation");
        QTest::addColumn<double>("xLimitLow");
        QTest::addColumn<int>("points");
        QTest::addColumn<QVector<double>>("firstKeys");
        QTest::addColumn<QVector<QPointF>>("values"); // (index, value) pairs of trace 0

        QTest::newRow("waveforms, µs and mV")
            << 0 << 0 << 0 << 1 << 0.0 << 16 << QVector<double>{0.0, 0.004, 0.008}
            << QVector<QPointF>{{0, 0.0}, {1, 10.0}, {2, -10.0}};
        QTest::newRow("waveforms, decimated µs")
            << 0 << 0 << 0 << 4 << 0.0 << 16 << QVector<double>{0.0, 0.016, 0.032} << QVector<QPointF>{{1, 10.0}};
        QTest::newRow("waveforms, samples and ADC counts")
            << 0 << 1 << 1 << 1 << 0.0 << 16 << QVector<double>{0, 1, 2}
            << QVector<QPointF>{{0, 8192}, {1, 8292}, {2, 8092}};
        // 16 samples at 250 MHz: 8 bins of 15.625 MHz, whatever the decimation.
        QTest::newRow("spectrum") << 1 << 0 << 0 << 4 << 0.0 << 8 << QVector<double>{0.0, 15.625, 31.25}
                                  << QVector<QPointF>{};
        QTest::newRow("histogram, ADC counts")
            << 2 << 0 << 1 << 1 << 0.0 << 65536 << QVector<double>{0, 1, 2}
            << QVector<QPointF>{{8192, 14}, {8292, 1}, {8092, 1}, {8191, 0}};
        // 1 mV bins from -100 mV: 0 mV in bin 100, +10 mV in bin 110, -10 mV in bin 90.
        QTest::newRow("histogram, mV")
            << 2 << 0 << 0 << 1 << -100.0 << 65536 << QVector<double>{-100, -99, -98}
            << QVector<QPointF>{{100, 14}, {110, 1}, {90, 1}, {0, 0}};
    }

    void outputByPlotTypeAndUnit()
    {
        QFETCH(int, plotType);
        QFETCH(int, xUnit);
        QFETCH(int, yUnit);
        QFETCH(int, decimation);
        QFETCH(double, xLimitLow);
        QFETCH(int, points);
        QFETCH(QVector<double>, firstKeys);
        QFETCH(QVector<QPointF>, values);

        TaskRig rig(*window, {BoardSpec()});
        rig.showTrace(0, 0, 0);
        rig.view.xLimitLow = xLimitLow;
        rig.setUnits(xUnit, yUnit);
        rig.publish(plotType, decimation);
        GlobalEvent event = mergedEvent({4}, 16);
        storeChannel(event, 0, 0, fixedSamples());

        rig.task->prepareAsyncPlotData(event);

        QCOMPARE(rig.spy->count(), 1);
        const PlotFrame frame = rig.lastFrame();
        QCOMPARE(frame.x.size(), 8);
        QCOMPARE(frame.y.size(), 8);
        QCOMPARE(std::min(frame.x[0].size(), frame.y[0].size()), points);
        for (int i = 0; i < firstKeys.size(); ++i)
            QCOMPARE(frame.x[0][i], firstKeys[i]);
        for (const QPointF& value : values)
            QVERIFY2(std::abs(frame.y[0][static_cast<int>(value.x())] - value.y()) < 1e-9,
                     qPrintable(QStringLiteral("y[%1] = %2").arg(value.x()).arg(frame.y[0][static_cast<int>(value.x())])));
        QVERIFY(frame.enabled[0]);
    }

    // A full-scale sine centred on bin 32 of the 512 samples transformed out of 1000 reads
    // -3.01 dBFS there, 256 values are produced, and the Blackman window keeps distant bins low.
    void spectrumOfSineAtItsBin()
    {
        BoardSpec spec;
        spec.recordLength = 1000;
        TaskRig rig(*window, {spec});
        rig.showTrace(0, 0, 0);
        rig.publish(1);
        std::vector<quint16> sine(1000);
        for (int i = 0; i < 1000; ++i)
            sine[static_cast<std::size_t>(i)] =
                static_cast<quint16>(std::lround(8192.0 + 8191.0 * std::sin(2 * M_PI * 32 * i / 512.0)));
        GlobalEvent event = mergedEvent({1}, 1000);
        storeChannel(event, 0, 0, sine);

        rig.task->prepareAsyncPlotData(event);

        const PlotFrame frame = rig.lastFrame();
        const QVector<double>& db = frame.y[0];
        QCOMPARE(db.size(), 256);
        // Bins 0 to 2 hold the mid-scale baseline and its window leakage.
        const int peak = static_cast<int>(std::max_element(db.begin() + 3, db.end()) - db.begin());
        QCOMPARE(peak, 32);
        QVERIFY2(std::abs(db[32] - (-3.01)) < 0.01, qPrintable(QString::number(db[32])));
        QVERIFY2(db[100] < -90.0, qPrintable(QString::number(db[100])));
        // 250 MHz over 512 points: bin 32 lies at 15.625 MHz.
        QCOMPARE(frame.x[0][32], 15.625);
    }

    // An asynchronous record shorter than the record length is filled up with the y lower limit.
    void shortAsynchronousRecordIsFilled()
    {
        TaskRig rig(*window, {BoardSpec()});
        rig.showTrace(0, 0, 0);
        rig.view.yLimitLow = -5.0;
        rig.setUnits(1, 1);
        rig.publish(0);
        GlobalEvent event = mergedEvent({1}, 16);
        storeChannel(event, 0, 0, std::vector<quint16>(10, 300));

        rig.task->prepareAsyncPlotData(event);

        const QVector<double> y = rig.lastFrame().y[0];
        QCOMPARE(y.size(), 16);
        QCOMPARE(y[9], 300.0);
        QCOMPARE(y[10], -5.0);
        QCOMPARE(y[15], -5.0);
    }

    // Board 1 starts 40 ns (10 samples of 4 ns) after the reference time: it is drawn from sample
    // position 10, loses its last 10 samples, and its offset is 10 samples or 40 ns.
    void matchedBoardShiftedByItsStart_data()
    {
        QTest::addColumn<int>("xUnit");
        QTest::addColumn<double>("firstKey");
        QTest::addColumn<double>("offset");
        QTest::newRow("samples") << 1 << 10.0 << 10.0;
        QTest::newRow("µs") << 0 << 0.04 << 40.0;
    }

    void matchedBoardShiftedByItsStart()
    {
        QFETCH(int, xUnit);
        QFETCH(double, firstKey);
        QFETCH(double, offset);
        BoardSpec spec;
        spec.recordLength = 32;
        TaskRig rig(*window, {spec, spec});
        rig.showTrace(0, 0, 0);
        rig.showTrace(1, 1, 0);
        rig.setUnits(xUnit, 1);
        rig.publish(0);
        GlobalEvent event = mergedEvent({1, 1}, 32);
        std::vector<quint16> ramp(32);
        for (int i = 0; i < 32; ++i)
            ramp[static_cast<std::size_t>(i)] = static_cast<quint16>(1000 + i);
        storeChannel(event, 0, 0, ramp);
        storeChannel(event, 1, 0, ramp);
        event.relativeTimeNs = {0, 40};

        rig.task->preparePlotData(event);

        const PlotFrame frame = rig.lastFrame();
        QCOMPARE(frame.offsets[0], 0.0);
        QCOMPARE(frame.offsets[1], offset);
        QCOMPARE(frame.x[1].size(), 22);
        QCOMPARE(frame.y[1].size(), 22);
        QVERIFY(std::abs(frame.x[1][0] - firstKey) < 1e-12);
        QCOMPARE(frame.y[1][0], 1000.0);
        QCOMPARE(frame.x[0].size(), 32);
        QCOMPARE(frame.x[0][0], 0.0);
    }

    // Histogram counts add up over preparations until a clear request; MaxY follows the largest
    // bin; the top ADC count lands in the last bin and mV values below the start are dropped.
    void histogramAccumulatesUntilCleared()
    {
        TaskRig rig(*window, {BoardSpec()});
        rig.showTrace(0, 0, 0);
        rig.view.yLimitHigh = 10.0;
        rig.setUnits(0, 1);
        rig.publish(2);
        GlobalEvent event = mergedEvent({1}, 16);
        std::vector<quint16> samples = fixedSamples();
        samples[3] = 65535;
        storeChannel(event, 0, 0, samples);

        rig.task->prepareAsyncPlotData(event);
        QCOMPARE(rig.lastFrame().y[0][8192], 13.0);
        QCOMPARE(rig.lastFrame().y[0][65535], 1.0);
        QCOMPARE(rig.lastFrame().maxY, 13.0);

        rig.task->prepareAsyncPlotData(event);
        QCOMPARE(rig.lastFrame().y[0][8192], 26.0);
        QCOMPARE(rig.lastFrame().maxY, 26.0);

        rig.builder->clearRequested = true;
        rig.task->prepareAsyncPlotData(event);
        QCOMPARE(rig.lastFrame().y[0][8192], 13.0);
        QVERIFY(!rig.builder->clearRequested);

        // In mV from +5 mV on, the 0 mV and -10 mV samples fall below the first bin.
        rig.setUnits(0, 0);
        rig.view.xLimitLow = 5.0;
        rig.publish(2);
        rig.task->prepareAsyncPlotData(event);
        const QVector<double> y = rig.lastFrame().y[0];
        QCOMPARE(std::accumulate(y.begin(), y.end(), 0.0), 2.0); // +10 mV and the top count
        QCOMPARE(y[5], 1.0);
    }

    // A trace whose board is absent is sent disabled and keeps its data; a trace switched off in
    // the view is not filled; of two traces on one channel only the lower one is.
    void tracesLeftOut()
    {
        TaskRig rig(*window, {BoardSpec(), BoardSpec()});
        rig.showTrace(0, 0, 0);
        rig.showTrace(1, 1, 0);
        rig.showTrace(2, 0, 1);
        rig.showTrace(3, 0, 0);
        rig.view.traces[2].enabled = false;
        rig.setUnits(1, 1);
        rig.publish(0);
        GlobalEvent event = mergedEvent({2, 1}, 16);
        storeChannel(event, 0, 0, std::vector<quint16>(16, 111));
        storeChannel(event, 0, 1, std::vector<quint16>(16, 222));
        storeChannel(event, 1, 0, std::vector<quint16>(16, 333));
        rig.task->preparePlotData(event);
        QCOMPARE(rig.lastFrame().y[1][0], 333.0);

        event.boardPresent[1] = false;
        storeChannel(event, 1, 0, std::vector<quint16>(16, 444));
        rig.task->preparePlotData(event);

        const PlotFrame frame = rig.lastFrame();
        QCOMPARE(frame.enabled, (QVector<bool>{true, false, false, true, true, true, true, true}));
        QCOMPARE(frame.y[0][0], 111.0);
        QCOMPARE(frame.y[1][0], 333.0);
        QCOMPARE(frame.y[2][0], 0.0);
        QCOMPARE(frame.y[3][0], 0.0);
    }

    void nothingWhileReconfiguring()
    {
        TaskRig rig(*window, {BoardSpec()});
        rig.showTrace(0, 0, 0);
        rig.publish(0);
        GlobalEvent event = mergedEvent({1}, 16);
        storeChannel(event, 0, 0, fixedSamples());
        window->plotReconfiguring = true;
        rig.task->prepareAsyncPlotData(event);
        window->plotReconfiguring = false;
        QCOMPARE(rig.spy->count(), 0);
    }

    // The axes follow the view's plot type even when the request to rebuild them went to a
    // preparation that still worked from the previous view.
    void axesFollowTheViewsPlotType()
    {
        TaskRig rig(*window, {BoardSpec()});
        rig.showTrace(0, 0, 0);
        rig.setUnits(1, 1);
        rig.publish(0);
        GlobalEvent event = mergedEvent({1}, 16);
        storeChannel(event, 0, 0, fixedSamples());
        rig.builder->axesResetRequested = true;
        rig.task->prepareAsyncPlotData(event);
        QCOMPARE(rig.lastFrame().x[0].size(), 16);

        rig.publish(2);
        rig.task->prepareAsyncPlotData(event);
        QCOMPARE(rig.lastFrame().x[0].size(), 65536);
        QCOMPARE(rig.lastFrame().y[0][8192], 14.0);
    }
};

OSTREL2_TEST_CLASS(PlotDataTaskTest)
#include "PlotDataTaskTest.moc"
