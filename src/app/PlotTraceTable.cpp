// PlotTraceTable: the guarded table of the plot traces' sources.
#include "PlotTraceTable.h"

#include <QMutexLocker>

// The vector makes each Trace with an empty device and enabled; the loop then sets each channel to
// its own index, so a table of 3 gives channels 0, 1 and 2.
PlotTraceTable::PlotTraceTable(int traceCount)
    : traces(traceCount)
{
    for (int t = 0; t < traceCount; ++t)
        traces[t].channel = t;
}

int PlotTraceTable::traceCount() const
{
    QMutexLocker lock(&mutex);
    return traces.size();
}

int PlotTraceTable::activeTrace() const
{
    QMutexLocker lock(&mutex);
    return active;
}

void PlotTraceTable::setActiveTrace(int trace)
{
    QMutexLocker lock(&mutex);
    // Stored without a range check; trace() of an index outside the table then reads as the empty,
    // disabled trace.
    active = trace;
}

// Takes no lock of its own, since every caller already holds the mutex.
bool PlotTraceTable::contains(int t) const
{
    return t >= 0 && t < traces.size();
}

PlotTraceTable::Trace PlotTraceTable::trace(int t) const
{
    QMutexLocker lock(&mutex);
    // Out of range gives an empty device, channel -1 and disabled, so callers need no bounds
    // check.
    if (!contains(t))
        return Trace{QString(), -1, false};
    return traces.at(t);
}

void PlotTraceTable::setTraceDevice(int t, const QString& device)
{
    QMutexLocker lock(&mutex);
    if (contains(t))
        traces[t].device = device;
}

void PlotTraceTable::setTraceChannel(int t, int channel)
{
    QMutexLocker lock(&mutex);
    if (contains(t))
        traces[t].channel = channel;
}

void PlotTraceTable::setTraceEnabled(int t, bool enabled)
{
    QMutexLocker lock(&mutex);
    if (contains(t))
        traces[t].enabled = enabled;
}

QVector<PlotTraceTable::Trace> PlotTraceTable::snapshot() const
{
    QMutexLocker lock(&mutex);
    // The copy is made while the lock is held, so no setter can change it halfway.
    return traces;
}
