// The plot window during a run of two simulated boards (a first-generation XX310 and a G310 with
// four channels) on the automatic software trigger: the traces fill with waveforms whose pulses
// move from one plot update to the next, the spectrum and the histogram views fill in turn when
// the plot type is switched during the run, and the run stops cleanly afterwards. Each view is
// saved as a picture under /tmp/live-plot for a look by eye.
#include "RunFixture.h"
#include "TestRunner.h"
#include "acquisition/PlotDataTask.h"
#include "app/controlPanel.h"

#include <qcustomplot.h>

#include <QDir>
#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <cmath>

using runtest::RunFixture;

namespace {

constexpr int kWaitMs = 15000;
constexpr int kFirstBoardTraces = 6;

QVector<double> values(const QCPGraph* graph)
{
    QVector<double> y;
    for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point)
        y.append(point->value);
    return y;
}

QVector<double> keys(const QCPGraph* graph)
{
    QVector<double> x;
    for (auto point = graph->data()->constBegin(); point != graph->data()->constEnd(); ++point)
        x.append(point->key);
    return x;
}

double median(QVector<double> y)
{
    if (y.isEmpty())
        return 0.0;
    std::nth_element(y.begin(), y.begin() + y.size() / 2, y.end());
    return y[y.size() / 2];
}

// A pulse on a baseline: the largest excursion from the baseline (the median) stands far above the
// noise (the median absolute deviation, at least one ADC step). Returns the peak's index, or -1.
int pulsePeak(const QVector<double>& y, double step)
{
    if (y.size() < 16)
        return -1;
    const double baseline = median(y);
    QVector<double> deviations;
    deviations.reserve(y.size());
    for (double v : y)
        deviations.append(std::abs(v - baseline));
    const double noise = std::max(median(deviations), step);
    const auto peak = std::max_element(deviations.constBegin(), deviations.constEnd());
    return *peak > 25.0 * noise ? int(peak - deviations.constBegin()) : -1;
}

void saveScreenshot(QWidget* widget, const QString& name)
{
    QDir().mkpath(QStringLiteral("/tmp/live-plot"));
    const QString path = QStringLiteral("/tmp/live-plot/") + name + QStringLiteral(".png");
    if (!widget->grab().save(path))
        qWarning("could not save %s", qPrintable(path));
}

} // namespace

class LivePlotTest : public QObject
{
    Q_OBJECT

private:
    plotPanel* plot = nullptr;

    QCPGraph* graph(int t) const { return plot->graphs.value(t); }

    bool anyTraceHolds(int minimumPoints) const
    {
        for (int t = 0; t < plot->traceCount(); ++t) {
            if (plot->traceEnabled.value(t) && graph(t)->data()->size() >= minimumPoints)
                return true;
        }
        return false;
    }

    // The peak positions of the first board's traces that show a pulse now (-1 where none). The
    // second board's traces end in padding at the axis' lower bound, which is no pulse.
    QVector<int> peakPositions() const
    {
        QVector<int> peaks;
        for (int t = 0; t < kFirstBoardTraces; ++t) {
            const double step = plot->traceMvPerLsb.value(t, 0.0) > 0 ? plot->traceMvPerLsb.value(t) : 1e-3;
            peaks.append(plot->traceEnabled.value(t) ? pulsePeak(values(graph(t)), step) : -1);
        }
        return peaks;
    }

private slots:
    void tracesShowMovingPulsesAndEachPlotTypeFills()
    {
        RunFixture fixture;
        Ostrel2& window = *fixture.window;
        VEXADevice* first = fixture.connectBoard(QStringLiteral("A"), true);
        VEXADevice* second = fixture.connectBoard(QStringLiteral("B"), false);
        QVERIFY(first && second);
        first->triggerMode = 0;
        second->triggerMode = 0;
        fixture.selectTarget(QStringLiteral("ALL"));
        plot = window.plotPane;
        QVERIFY(plot);
        // A first-generation board shows samples and ADC counts at first; the user picks µs and mV.
        window.controlPane->selectXUnit(0);
        window.controlPane->selectYUnit(0);
        // The last two traces show the second board.
        plot->setTraceChannel(6, QStringLiteral("B"), 0);
        plot->setTraceChannel(7, QStringLiteral("B"), 1);
        QCoreApplication::processEvents();
        QCOMPARE(plot->traceDevice.value(7), QStringLiteral("B"));
        QCOMPARE(plot->traceDevice.value(0), QStringLiteral("A"));
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int t = 0; t < plot->traceCount(); ++t)
            QVERIFY2(graph(t)->data()->isEmpty(), qPrintable(QStringLiteral("trace %1 before the run").arg(t)));

        QTest::mouseClick(fixture.startButton(), Qt::LeftButton);
        QCOMPARE(window.stateLabel->text(), QStringLiteral("Running"));

        // Waveforms over the whole record, for both boards' traces.
        QTRY_VERIFY_WITH_TIMEOUT(graph(0)->data()->size() > 100 && graph(7)->data()->size() > 100, kWaitMs);
        QCOMPARE(plot->customPlot->xAxis->label(), QStringLiteral("Time [\u03bcs]"));
        QCOMPARE(plot->customPlot->yAxis->label(), QStringLiteral("Voltage [mV]"));
        const QVector<double> times = keys(graph(0));
        QVERIFY(std::is_sorted(times.constBegin(), times.constEnd()));
        QCOMPARE(times.first(), 0.0);
        const double recordUs = first->samplePeriod * 1e6 * (graph(0)->data()->size() - 1);
        QVERIFY2(std::abs(times.last() - recordUs) < 1e-6 * std::max(1.0, recordUs),
                 qPrintable(QStringLiteral("%1 against %2").arg(times.last()).arg(recordUs)));
        // The second board's trace: its own sample period, its shorter record padded to the longest
        // one with the y axis' lower bound.
        const QVector<double> secondTimes = keys(graph(7));
        QCOMPARE(secondTimes.size(), times.size());
        QVERIFY(qFuzzyCompare(secondTimes[1] - secondTimes[0], second->samplePeriod * 1e6));
        const int secondSamples = int(second->ReadRecordLengthNs() / (second->samplePeriod * 1e9));
        QVERIFY2(secondSamples > 16 && secondSamples < secondTimes.size(), qPrintable(QString::number(secondSamples)));
        const double lowerBound = plot->customPlot->yAxis->range().lower;
        const auto padded = [&] {
            const QVector<double> levels = values(graph(7));
            return std::all_of(levels.constBegin() + secondSamples, levels.constEnd(),
                               [&](double v) { return v == lowerBound; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(padded(), kWaitMs);
        QVERIFY(std::abs(median(values(graph(7)).mid(0, secondSamples))) < 0.05 * std::abs(lowerBound));

        // A pulse shows on some trace, and later one at another place: the pulses move.
        QVector<int> firstPeaks;
        QTRY_VERIFY_WITH_TIMEOUT((firstPeaks = peakPositions()).count(-1) < firstPeaks.size(), kWaitMs);
        const QVector<double> firstWaveform = values(graph(0));
        saveScreenshot(plot, QStringLiteral("waveforms"));
        const auto moved = [&] {
            const QVector<int> peaks = peakPositions();
            for (int t = 0; t < peaks.size(); ++t) {
                if (peaks[t] >= 0 && firstPeaks[t] >= 0 && peaks[t] != firstPeaks[t])
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(moved(), kWaitMs);
        QVERIFY(values(graph(0)) != firstWaveform);

        // Spectra: half the record's points up to the Nyquist frequency, in dB below full scale.
        const int waveformPoints = graph(0)->data()->size();
        plot->setPlotType(plotPanel::kSpectrum);
        QCOMPARE(window.plotType.load(), int(plotPanel::kSpectrum));
        QCOMPARE(plot->customPlot->xAxis->label(), QStringLiteral("MHz"));
        QCOMPARE(plot->customPlot->yAxis->label(), QStringLiteral("dB"));
        const auto spectrumShown = [&] {
            const int points = graph(0)->data()->size();
            return points > 0 && points <= waveformPoints / 2 + 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(spectrumShown(), kWaitMs);
        const QVector<double> levels = values(graph(0));
        const double loudest = *std::max_element(levels.constBegin(), levels.constEnd());
        const double quietest = *std::min_element(levels.constBegin(), levels.constEnd());
        QVERIFY2(loudest <= 0.5 && loudest > -140.0, qPrintable(QString::number(loudest)));
        QVERIFY2(quietest >= -200.0 && quietest < loudest - 20.0, qPrintable(QString::number(quietest)));
        const double nyquistMhz = 0.5 / (first->samplePeriod * 1e6);
        QVERIFY2(std::abs(keys(graph(0)).last() - nyquistMhz) < 0.05 * nyquistMhz,
                 qPrintable(QStringLiteral("%1 against %2").arg(keys(graph(0)).last()).arg(nyquistMhz)));
        saveScreenshot(plot, QStringLiteral("spectrum"));

        // Histograms of the sample values: counts that grow, gathered around the baseline.
        plot->setPlotType(plotPanel::kHistogram);
        QCOMPARE(window.plotType.load(), int(plotPanel::kHistogram));
        QVERIFY2(plot->customPlot->xAxis->label().endsWith(QStringLiteral("[mV]")),
                 qPrintable(plot->customPlot->xAxis->label()));
        QCOMPARE(plot->customPlot->yAxis->label(), QStringLiteral("Counts"));
        const auto histogramCounts = [&] {
            if (graph(0)->data()->size() != PlotDataTask::kHistogramBins)
                return 0.0;
            double total = 0.0;
            for (double count : values(graph(0))) {
                if (count < 0 || count != std::floor(count))
                    return -1.0;
                total += count;
            }
            return total;
        };
        QTRY_VERIFY_WITH_TIMEOUT(histogramCounts() >= waveformPoints, kWaitMs);
        const double earlierCounts = histogramCounts();
        QTRY_VERIFY_WITH_TIMEOUT(histogramCounts() > earlierCounts, kWaitMs);
        const QVector<double> bins = values(graph(0));
        const int fullest = int(std::max_element(bins.constBegin(), bins.constEnd()) - bins.constBegin());
        const double fullestMv = keys(graph(0)).value(fullest);
        QVERIFY2(std::abs(fullestMv) < 0.02 * plot->customPlot->xAxis->range().size(),
                 qPrintable(QStringLiteral("fullest bin at %1 mV").arg(fullestMv)));
        saveScreenshot(plot, QStringLiteral("histogram"));

        // Back to waveforms, then stop.
        plot->setPlotType(plotPanel::kWaveforms);
        QTRY_VERIFY_WITH_TIMEOUT(graph(0)->data()->size() == waveformPoints, kWaitMs);
        saveScreenshot(&window, QStringLiteral("window"));
        QTest::mouseClick(fixture.stopButton(), Qt::LeftButton);
        QVERIFY(fixture.waitForRunEnd());
        QCOMPARE(window.stateLabel->text(), QStringLiteral("Ready"));
        QVERIFY(fixture.runControlsStopped());
        plot = nullptr;
    }
};

OSTREL2_TEST_CLASS(LivePlotTest)
#include "LivePlotTest.moc"
