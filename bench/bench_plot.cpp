// Speed of one plot frame: the plot-data preparation of a merged event of eight traces of 100,000
// samples, the plot window's drawing slot and a full QCustomPlot replot (no OpenGL), together on
// one core, with the plot window shown at 1600 x 900 and laid out. Goal: at most 20 ms per frame
// for waveforms, spectra (65,536-point transforms) and histograms.
//
// BM_PlotFrame/<plot type>: 0 waveforms in µs and mV, 1 spectra, 2 sample histograms (ADC counts).
// "frame_ms" is a whole frame, "prepare_ms" the preparation's share of it, the rest is drawing;
// "goal_ratio" is 20 ms over frame_ms (1 or more: met).
#include "acquisition/GlobalEvent.h"
#include "acquisition/PlotDataTask.h"
#include "acquisition/eventBuildThread.h"
#include "app/Ostrel2.h"
#include "device/VEXAKel2Device.h"
#include "display/plotPanel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <cmath>
#include <memory>
#include "MainWindowBenchmarks.h"


namespace {

Ostrel2* mainWindow = nullptr;

constexpr int kTraces = 8;
constexpr int kSamples = 100000;
constexpr int kBits = 14;
constexpr quint32 kPeriodPs = 4000;
constexpr double kFrameGoalMs = 20.0;
constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 900;

std::unique_ptr<VEXADevice> benchBoard()
{
    auto board = std::make_unique<VEXAKel2Device>(QStringLiteral("bench"), QStringLiteral("virtual"), QString(), 0,
                                                  true);
    board->SetOfflineDeviceInfo(0, 1, kBits, kPeriodPs, quint16(kTraces), QVector<quint32>(kTraces, 8192),
                                QVector<quint32>(kTraces, 122070));
    board->SetOfflineRecordLength(kSamples);
    return board;
}

// Negative pulses every 5,000 samples over a noisy baseline, a different height per channel.
GlobalEvent pulseEvent()
{
    GlobalEvent event;
    event.resize({GlobalEvent::BoardLayout{kTraces, kSamples}});
    event.beginBoard(0, kTraces);
    event.boardPresent[0] = true;
    std::vector<quint16> samples(kSamples);
    std::uint32_t noise = 2463534242u;
    for (int c = 0; c < kTraces; ++c) {
        for (int i = 0; i < kSamples; ++i) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int t = i % 5000;
            const double pulse = t < 40 ? 0.0 : (1000.0 + 400.0 * c) * std::exp(-(t - 40) / 300.0);
            samples[std::size_t(i)] = quint16(8192 - pulse + double(noise % 16));
        }
        event.storeChannel(0, c, samples.data(), kSamples, true);
    }
    return event;
}

void publishView(int plotType)
{
    PlotView view;
    view.plotType = plotType;
    view.activeTrace = 0;
    view.yLimitHigh = 10000;
    for (int t = 0; t < kTraces; ++t)
        view.traces.append(PlotView::Trace{QStringLiteral("bench"), t, true});
    view.boards.append(PlotView::Board{QStringLiteral("bench"), 1, QVector<double>(kTraces, 50.0)});
    mainWindow->plotView.publish(view);
}

// The plot window's axes for the plot type, as the main window sets them.
void prepareAxes(plotPanel& plot, int plotType)
{
    plot.samplePeriodNs = kPeriodPs / 1000.0;
    plot.setPlotType(plotType);
    if (plotType == plotPanel::kSpectrum) {
        plot.setXAxis(0, kSamples, 0);
        plot.setYAxis(-140, 0, 0);
    } else if (plotType == plotPanel::kHistogram) {
        plot.setXAxis(0, 16383, 1);
        plot.setYAxis(0, 10000, 1);
    } else {
        plot.setXAxis(0, kSamples * kPeriodPs / 1e6, 0);
        plot.setYAxis(-1000, 1000, 0);
    }
}

void BM_PlotFrame(benchmark::State& state)
{
    const int plotType = int(state.range(0));
    std::unique_ptr<VEXADevice> board = benchBoard();
    mainWindow->devices = {board.get()};
    publishView(plotType);

    plotPanel plot(nullptr, kTraces);
    plot.resize(kWindowWidth, kWindowHeight);
    plot.show();
    prepareAxes(plot, plotType);
    // The window is laid out before the first frame, so the plot draws at its shown size.
    QCoreApplication::processEvents();
    state.SetLabel(QStringLiteral("plot area %1 x %2")
                       .arg(plot.customPlot->width())
                       .arg(plot.customPlot->height())
                       .toStdString());

    eventBuildThread builder(mainWindow, mainWindow->devices);
    for (int t = 0; t < kTraces; ++t)
        builder.setTraceSource(t, QStringLiteral("bench"), t);
    builder.xUnit = 0;
    builder.yUnit = plotType == plotPanel::kHistogram ? 1 : 0;
    QObject::connect(&builder, &eventBuildThread::plotData, &plot, &plotPanel::plotData, Qt::DirectConnection);
    PlotDataTask task(builder);
    const GlobalEvent event = pulseEvent();

    // A first, untimed frame sizes the graphs' data as a running plot has it.
    task.prepareAsyncPlotData(event);
    plot.customPlot->replot(QCustomPlot::rpImmediateRefresh);
    QCoreApplication::processEvents();

    double prepareNs = 0.0;
    double frameNs = 0.0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        // Histograms would otherwise grow from frame to frame.
        builder.clearRequested = plotType == plotPanel::kHistogram;
        task.prepareAsyncPlotData(event);
        prepareNs += double(clock.nsecsElapsed());
        plot.customPlot->replot(QCustomPlot::rpImmediateRefresh);
        frameNs += double(clock.nsecsElapsed());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double frameMs = frameNs * 1e-6 / double(state.iterations());
    state.counters["prepare_ms"] = benchmark::Counter(prepareNs * 1e-6 / double(state.iterations()));
    state.counters["frame_ms"] = benchmark::Counter(frameMs);
    state.counters["goal_ratio"] = benchmark::Counter(frameMs > 0.0 ? kFrameGoalMs / frameMs : 0.0);
    mainWindow->devices.clear();
}
BENCHMARK(BM_PlotFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return testsupport::runBenchmarksWithMainWindow(argc, argv, mainWindow);
}
