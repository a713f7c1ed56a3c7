// GuiLatencyProbe: a 10 ms timer on the GUI thread that measures how late the window answers.
#include "GuiLatencyProbe.h"

#include <QEventLoop>
#include <QFile>
#include <QWidget>

#include <algorithm>

namespace {

// A tick's lateness is its measured gap less this: a gap of 13.5 ms is 3.5 ms late.
constexpr int kTickMs = 10;
constexpr int kSettleMs = 300;

} // namespace

GuiLatencyProbe::GuiLatencyProbe()
{
    // Keeps Qt's coarse-timer slack out of the measured gaps.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    clock.start();
}

void GuiLatencyProbe::showSettled(QWidget& window)
{
    window.show();
    // Blocks the caller for kSettleMs while the window's show, layout and paint events are
    // delivered.
    QEventLoop loop;
    QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void GuiLatencyProbe::start()
{
    // Fresh baselines make the first tick after each start measure from here, so the idle time
    // since a stop is not recorded as lateness.
    lastTickNs = clock.nsecsElapsed();
    lastTimes = guiThreadTimes();
    timer.start(kTickMs);
}

void GuiLatencyProbe::stop()
{
    timer.stop();
}

// The kernel's account of the calling thread: time on a core and time ready but waiting for one
// (zero where the kernel keeps no such account).
GuiLatencyProbe::SchedulerTimes GuiLatencyProbe::guiThreadTimes()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    if (fields.size() < 2)
        return {};
    // Both fields are nanoseconds; the factor gives milliseconds.
    return {fields.at(0).toDouble() * 1e-6, fields.at(1).toDouble() * 1e-6};
}

void GuiLatencyProbe::tick()
{
    const qint64 now = clock.nsecsElapsed();
    const SchedulerTimes times = guiThreadTimes();
    // An early tick, say 9.8 ms after the last, counts as 0.
    const double late = std::max(0.0, (now - lastTickNs) * 1e-6 - kTickMs);
    const double starved = times.waitingForCoreMs - lastTimes.waitingForCoreMs;
    lateness.push_back(late);
    // 3.5 ms late with 1.2 ms starved gives a 2.3 ms stall.
    stalls.push_back(std::max(0.0, late - starved));
    starvedMaxMs = std::max(starvedMaxMs, starved);
    lastTickNs = now;
    lastTimes = times;
}

double GuiLatencyProbe::maxMs() const
{
    return lateness.empty() ? 0.0 : *std::max_element(lateness.begin(), lateness.end());
}

double GuiLatencyProbe::stallMaxMs() const
{
    return stalls.empty() ? 0.0 : *std::max_element(stalls.begin(), stalls.end());
}

double GuiLatencyProbe::percentileMs(double share) const
{
    if (lateness.empty())
        return 0.0;
    std::vector<double> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    // Index floor((n − 1) × share), with share within 0..1: with 101 samples, 0.99 picks index 99.
    return sorted[std::size_t(double(sorted.size() - 1) * share)];
}

void GuiLatencyProbe::reportTo(benchmark::State& state) const
{
    state.counters["latency_max_ms"] = benchmark::Counter(maxMs());
    state.counters["gui_stall_max_ms"] = benchmark::Counter(stallMaxMs());
    state.counters["starved_max_ms"] = benchmark::Counter(starvedMaxMs);
}
