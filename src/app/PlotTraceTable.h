// PlotTraceTable: which board and channel each plot trace shows, whether it is enabled, and which
// trace is active. The plot window keeps it current; the main window's trace services read it from
// the GUI thread and from the plot-data tasks, so every access takes the table's own lock.
#pragma once

#include <QMutex>
#include <QString>
#include <QVector>

class PlotTraceTable
{
public:
    struct Trace
    {
        QString device;  // board name; empty when the trace shows no board
        int channel = 0; // -1 when the trace shows no channel
        bool enabled = true;
    };

    // Trace t starts on channel t, without board, enabled; trace 0 is active.
    explicit PlotTraceTable(int traceCount = 8);

    int traceCount() const;
    int activeTrace() const;
    void setActiveTrace(int trace);

    // Reads of a trace outside the table give a trace without board or channel, disabled.
    Trace trace(int t) const;
    void setTraceDevice(int t, const QString& device);
    void setTraceChannel(int t, int channel);
    void setTraceEnabled(int t, bool enabled);

    // A consistent copy of every trace, taken under one lock.
    QVector<Trace> snapshot() const;

private:
    bool contains(int t) const;

    mutable QMutex mutex;
    QVector<Trace> traces;
    int active = 0;
};
