// Plot-data preparation: waveforms in mV or ADC counts, spectra in dBFS and sample histograms from
// the merged event, into the builder's per-trace vectors, which persist from one preparation to
// the next (histograms accumulate). Every index into a vector is checked against its size.
#include "PlotDataTask.h"

#include "GlobalEvent.h"
#include "app/Ostrel2.h"
#include "device/VEXADevice.h"
#include "display/PlotView.h"
#include "eventBuildThread.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {
// These are the view's plot type codes. In the units, 1 means samples on the x axis and ADC counts
// on the y axis; any other unit gives µs and mV.
constexpr int kWaveforms = 0;
constexpr int kSpectrum = 1;
constexpr int kHistogram = 2;
constexpr int kSampleUnit = 1;
constexpr int kCountUnit = 1;

// Half the ADC's largest count: the mid-scale reference of the mV conversion.
double midScale(int bits)
{
    // For 14 bits this is (16384 − 1) / 2 = 8191.5.
    return (std::ldexp(1.0, bits) - 1.0) * 0.5;
}
} // namespace

PlotDataTask::PlotDataTask(eventBuildThread& builder)
    : builder(builder)
{
}

PlotDataTask::~PlotDataTask() = default;

void PlotDataTask::preparePlotData(const GlobalEvent& event)
{
    prepare(event, true);
}

void PlotDataTask::prepareAsyncPlotData(const GlobalEvent& event)
{
    prepare(event, false);
}

const VEXADevice* PlotDataTask::runBoard(int board) const
{
    // The index is checked against both boards and channelCounts, so a board that is returned has
    // a channel count too.
    if (board < 0 || board >= builder.boards.size()
        || static_cast<std::size_t>(board) >= builder.channelCounts.size())
        return nullptr;
    return builder.boards.at(board);
}

double PlotDataTask::sampleStep(const PlotView& view, int board, int xUnit) const
{
    if (xUnit == kSampleUnit)
        return 1.0;
    const VEXADevice* device = runBoard(board);
    if (!device)
        return 1.0;
    const PlotView::Board* shown = view.board(device->name);
    const int decimation = shown ? std::max(1, shown->decimation) : 1;
    // For example, a period of 4e-9 with decimation 2 gives a step of 0.008 µs.
    return decimation * device->samplePeriod * 1e6;
}

void PlotDataTask::prepare(const GlobalEvent& event, bool matched)
{
    // While the plot is being reconfigured, nothing is prepared and no signal is emitted.
    if (builder.mainWindow->plotReconfiguring)
        return;

    Frame frame;
    frame.view = builder.mainWindow->plotView.current();
    frame.plotType = frame.view->plotType;
    frame.xUnit = builder.xUnit;
    frame.yUnit = builder.yUnit;
    frame.matched = matched;
    frame.maxY = frame.view->yLimitHigh;
    // The frame is filled before builderMutex is taken, so traceSourceMutex is not held inside it
    // here.
    readTraceSources(frame);
    frame.activeOffsetMv = activeOffsetMv(frame);

    std::lock_guard<std::mutex> lock(builder.builderMutex);
    // exchange clears the request whenever a reset happens, whether the request or a changed type
    // or unit caused it.
    if (builder.axesResetRequested.exchange(false) || axesOutOfDate(frame))
        resetPlotAxes(*frame.view, frame.xUnit, frame.yUnit);
    // Clearing zeroes every y vector, including histograms that have built up over many events.
    if (builder.clearRequested.exchange(false)) {
        for (QVector<double>& y : builder.yData)
            std::fill(y.begin(), y.end(), 0.0);
    }

    const int boards = std::min(event.boardCount(), static_cast<int>(builder.channelCounts.size()));
    for (int b = 0; b < boards; ++b) {
        const int channels = std::min(builder.channelCounts[static_cast<std::size_t>(b)], event.channelCapacity(b));
        for (int c = 0; c < channels; ++c) {
            const int trace = frame.traceOfSource.value(GlobalEvent::sourceKey(b, c), -1);
            if (trace < 0 || trace >= builder.traceEnabled.size())
                continue;
            // The enabled flag is copied from the view for each event. A trace that is disabled is
            // skipped but keeps its old data.
            builder.traceEnabled[trace] = frame.view->trace(trace).enabled;
            if (!builder.traceEnabled[trace])
                continue;
            if (static_cast<std::size_t>(b) >= event.boardPresent.size() || !event.boardPresent[static_cast<std::size_t>(b)]) {
                // A board that is missing from this event disables its trace, so the trace's old
                // data is not sent as if it were current.
                builder.traceEnabled[trace] = false;
                continue;
            }
            // In the asynchronous modes, a board without sample counts ends the loop over that
            // board's channels.
            if (!matched && (static_cast<std::size_t>(b) >= event.sampleCounts.size()
                             || event.sampleCounts[static_cast<std::size_t>(b)].empty()))
                break;
            plotChannel(frame, event, b, c, trace);
        }
    }
    // The signal is emitted while builderMutex is still held, with the builder's vectors as they
    // are now.
    emit builder.plotData(builder.xData, builder.yData, builder.traceEnabled, builder.traceOffsets, frame.maxY);
}

// The trace-to-source table turned round: each board channel feeds at most one trace, the lowest
// numbered one that names it.
void PlotDataTask::readTraceSources(Frame& frame)
{
    frame.traceOfSource = QVector<int>(GlobalEvent::kMaxBoards * GlobalEvent::kChannelStride, -1);
    std::lock_guard<std::mutex> lock(builder.traceSourceMutex);
    frame.voltsPerCount = builder.traceVoltsPerCount;
    // The loop walks downward, so the lowest trace is written last and wins. If traces 2 and 5
    // both name source 70, source 70 feeds trace 2.
    for (int t = eventBuildThread::kPlotTraces - 1; t >= 0; --t) {
        const auto source = builder.traceSources.constFind(t);
        if (source != builder.traceSources.constEnd() && source.value() >= 0
            && source.value() < frame.traceOfSource.size())
            frame.traceOfSource[source.value()] = t;
    }
}

// The active trace's channel baseline in mV against mid-scale: the mV values of every trace are
// drawn relative to it, so the active trace's baseline lies at 0 mV.
double PlotDataTask::activeOffsetMv(const Frame& frame) const
{
    const int active = frame.view->activeTrace;
    const PlotView::Trace trace = frame.view->trace(active);
    const PlotView::Board* shown = frame.view->board(trace.device);
    const auto device = std::find_if(builder.boards.cbegin(), builder.boards.cend(),
                                     [&](const VEXADevice* board) { return board->name == trace.device; });
    // The offset is 0 when the active trace's board is not in the view or in the run, or when its
    // index has no volts-per-count value.
    if (!shown || device == builder.boards.cend() || active < 0 || active >= frame.voltsPerCount.size())
        return 0.0;
    const int bits = (*device)->adcBits;
    const double percent = shown->dcOffsetPercent.value(trace.channel, 0.0);
    // For 14 bits at 50 %, the baseline is trunc(16384 × 0.5) = 8192, which lies 0.5 counts above
    // mid-scale.
    const double baseline = std::trunc(std::ldexp(1.0, bits) * percent / 100.0);
    return (baseline - midScale(bits)) * frame.voltsPerCount[active] * 1000.0;
}

void PlotDataTask::plotChannel(Frame& frame, const GlobalEvent& event, int board, int channel, int trace)
{
    const int count = event.sampleCount(board, channel);
    const quint16* samples = event.channelSamples(board, channel);
    if (count <= 0 || !samples)
        return;
    const VEXADevice* device = runBoard(board);
    // A board that is not in the run is treated as a 14-bit ADC.
    const int bits = device ? device->adcBits : 14;

    int shift = 0;
    if (frame.matched) {
        const std::size_t b = static_cast<std::size_t>(board);
        const qint32 relativeNs = b < event.relativeTimeNs.size() ? event.relativeTimeNs[b] : 0;
        const double periodNs = device ? device->samplePeriod * 1e9 : 1.0;
        // For example, 100 ns late at a 4 ns period is 25 samples. A negative delay is clamped to
        // 0, and a delay past the record is clamped to recordLength.
        const double samplesLate = periodNs > 0.0 ? std::trunc(relativeNs / periodNs) : 0.0;
        shift = static_cast<int>(std::clamp(samplesLate, 0.0, static_cast<double>(builder.recordLength)));
        // The offset is given in samples or in ns, depending on the x unit.
        builder.traceOffsets[trace] = frame.xUnit == kSampleUnit ? shift : relativeNs;
    }

    switch (frame.plotType) {
    case kSpectrum:
        plotSpectrum(trace, samples, count, bits);
        break;
    case kHistogram:
        plotHistogram(frame, trace, samples, count, bits);
        break;
    case kWaveforms:
        if (frame.matched)
            shiftTimeAxis(frame, trace, board, shift);
        plotWaveform(frame, trace, samples, count, shift, bits);
        break;
    default:
        break;
    }
}

void PlotDataTask::plotSpectrum(int trace, const quint16* samples, int count, int bits)
{
    int log2 = 0;
    const int half = FFT::floorPowerOfTwo(count, log2) / 2;
    QVector<double>& y = builder.yData[trace];
    // y is sized to half the length that floorPowerOfTwo returns and zeroed before fft.compute
    // fills it.
    y.resize(half);
    std::fill(y.begin(), y.end(), 0.0);
    builder.fft.compute(samples, count, bits, kSpectrumWindow, y);
}

void PlotDataTask::plotHistogram(Frame& frame, int trace, const quint16* samples, int count, int bits)
{
    QVector<double>& y = builder.yData[trace];
    const int bins = y.size();
    double* counts = y.data();
    // Bins outside the vector are dropped. maxY follows the fullest bin, so the y range grows as
    // counts build up.
    const auto add = [&](long long bin) {
        if (bin < 0 || bin >= bins)
            return;
        counts[bin] += 1.0;
        frame.maxY = std::max(frame.maxY, counts[bin]);
    };
    if (frame.yUnit == kCountUnit) {
        // In counts, the bin is the sample value itself.
        for (int i = 0; i < count; ++i)
            add(samples[i]);
        return;
    }
    const double mid = midScale(bits);
    const double mvPerCount = frame.voltsPerCount.value(trace, 1.0) * 1000.0;
    // In mV, the bin for a value v is round(v − xLimitLow). With xLimitLow = −500, a sample at 0
    // mV goes to bin 500, which matches the x value j + xLimitLow set by resetPlotAxes.
    const double shift = frame.activeOffsetMv + frame.view->xLimitLow;
    for (int i = 0; i < count; ++i)
        add(static_cast<long long>(std::floor((samples[i] - mid) * mvPerCount - shift + 0.5)));
}

void PlotDataTask::plotWaveform(const Frame& frame, int trace, const quint16* samples, int count, int shift, int bits)
{
    // In matched mode the last shift samples are left out, so the trace ends where its shifted x
    // axis of recordLength − shift points ends.
    const int shown = frame.matched ? std::max(0, count - shift) : count;
    QVector<double>& y = builder.yData[trace];
    y.resize(shown);
    double* values = y.data();
    if (frame.yUnit == kCountUnit) {
        for (int i = 0; i < shown; ++i)
            values[i] = samples[i];
    } else {
        const double mid = midScale(bits);
        const double mvPerCount = frame.voltsPerCount.value(trace, 1.0) * 1000.0;
        for (int i = 0; i < shown; ++i)
            values[i] = (samples[i] - mid) * mvPerCount - frame.activeOffsetMv;
    }
    // A short asynchronous waveform is padded to recordLength with the lower y limit.
    if (!frame.matched && y.size() < builder.recordLength)
        y.insert(y.size(), builder.recordLength - y.size(), frame.view->yLimitLow);
}

// A board whose event started `shift` samples after the merged event's reference time is drawn
// that many positions to the right: its x axis is the record's axis without its first points.
void PlotDataTask::shiftTimeAxis(const Frame& frame, int trace, int board, int shift)
{
    const double step = sampleStep(*frame.view, board, frame.xUnit);
    const int points = std::max(0, builder.recordLength - shift);
    QVector<double>& x = builder.xData[trace];
    x.resize(points);
    double* keys = x.data();
    // For example, with shift 25 and step 1, the first point is at x = 25.
    for (int j = 0; j < points; ++j)
        keys[j] = step * (j + shift);
}

bool PlotDataTask::axesOutOfDate(const Frame& frame) const
{
    return frame.plotType != axesPlotType || frame.xUnit != axesXUnit || frame.yUnit != axesYUnit;
}

void PlotDataTask::resetPlotAxes(const PlotView& view, int xUnit, int yUnit)
{
    // The type and units are recorded so that axesOutOfDate stays false until one of them changes.
    const int plotType = view.plotType;
    axesPlotType = plotType;
    axesXUnit = xUnit;
    axesYUnit = yUnit;
    // A negative record length gives empty axes.
    const int length = std::max(0, builder.recordLength);
    QHash<int, int> sources;
    {
        std::lock_guard<std::mutex> lock(builder.traceSourceMutex);
        // The sources are copied and the lock is released at once, so traceSourceMutex is held
        // only for the copy while builderMutex is held.
        sources = builder.traceSources;
    }

    for (int t = 0; t < builder.xData.size(); ++t) {
        QVector<double>& x = builder.xData[t];
        if (plotType == kHistogram) {
            // In counts, bin j stands for count j. In mV, the bins start at the lower x limit, as
            // plotHistogram expects.
            const double start = yUnit == kCountUnit ? 0.0 : view.xLimitLow;
            x.resize(kHistogramBins);
            for (int j = 0; j < kHistogramBins; ++j)
                x[j] = j + start;
            builder.yData[t].fill(0.0, kHistogramBins);
            continue;
        }
        // A trace that shows no board keeps its axis.
        const int board = sources.contains(t) ? sources.value(t) / GlobalEvent::kChannelStride : -1;
        const VEXADevice* device = runBoard(board);
        if (!device)
            continue;
        double step = 1.0;
        if (plotType == kSpectrum) {
            int log2 = 0;
            const int points = FFT::floorPowerOfTwo(length, log2);
            // For example, a 4 ns period and 1024 points give a step of 1e3 / 4 / 1024 ≈ 0.244 per
            // bin.
            step = 1e3 / (device->samplePeriod * 1e9) / points;
        } else {
            step = sampleStep(view, board, xUnit);
        }
        // The spectrum's x axis also gets recordLength points, while its y holds half the
        // power-of-two length.
        x.resize(length);
        for (int j = 0; j < length; ++j)
            x[j] = step * j;
    }
}
