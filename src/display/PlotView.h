// PlotView: what the plot-data task needs to know of the plot window and the boards, taken on the
// GUI thread as one consistent copy. The task reads nothing else that the GUI thread may change.
#pragma once

#include <QString>
#include <QVector>

struct PlotView
{
    struct Trace
    {
        QString device;      // board the trace shows; empty for none
        int channel = 0;     // -1 for no channel
        bool enabled = true;
    };

    // Board values that the GUI thread may change during a run.
    struct Board
    {
        QString name;
        int decimation = 1;
        QVector<double> dcOffsetPercent; // per channel
    };

    int activeTrace = 0;
    int plotType = 0;           // 0 waveforms, 1 spectrum, 2 histogram
    double xLimitLow = 0.0;     // histogram start in mV
    double yLimitHigh = 65535.0; // first histogram maximum
    double yLimitLow = 0.0;     // fill value of short asynchronous records
    QVector<Trace> traces;
    QVector<Board> boards;

    // The trace's entry, or a disabled trace without board when t is outside the table.
    Trace trace(int t) const;
    // The first board of that name, or null.
    const Board* board(const QString& name) const;
};
