// GuiLatencyProbe: a 10 ms timer on the GUI thread that measures how late the window answers while a
// benchmark drives it, and how much of each late tick the machine, not the GUI thread, caused.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <vector>

class QWidget;

class GuiLatencyProbe
{
public:
    GuiLatencyProbe();

    // Shows the window and lets its first layout and paint pass before any probing: the window's
    // first appearance is not what the probe measures.
    static void showSettled(QWidget& window);

    // Ticks may be started and stopped several times: the figures cover every tick since construction.
    void start();
    void stop();

    double maxMs() const;
    // The worst lateness less the time the GUI thread waited for a core (gui_stall_max_ms).
    double stallMaxMs() const;
    double percentileMs(double share) const;

    // Writes latency_max_ms, gui_stall_max_ms (the worst lateness less the time the GUI thread stood
    // ready to run but got no core: the part of it the window's own work or waits caused) and
    // starved_max_ms (the longest such wait for a core within one tick).
    void reportTo(benchmark::State& state) const;

private:
    struct SchedulerTimes
    {
        double runningMs = 0.0;
        double waitingForCoreMs = 0.0;
    };
    static SchedulerTimes guiThreadTimes();
    void tick();

    QTimer timer;
    QElapsedTimer clock;
    qint64 lastTickNs = 0;
    SchedulerTimes lastTimes;
    std::vector<double> lateness;
    std::vector<double> stalls;
    double starvedMaxMs = 0.0;
};
