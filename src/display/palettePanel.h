// palettePanel: the trace palette of the plot window's "Palette" tab, one row per trace with its
// enable switch, colour and the board and channel it shows. It keeps the connected boards with
// their channel labels and the source of every row, and reports changes to the plot window.
//
// The rows' widgets come with their own work. Until then the palette keeps the boards and the
// rows' sources as boards come and go (the first board gives row r its channel r) and reports the
// same changes, so that the plot window and a run see every trace's source.
#pragma once

#include <QPen>
#include <QString>
#include <QVector>
#include <QWidget>

class QCPGraph;

class palettePanel : public QWidget
{
    Q_OBJECT

public:
    // One row per trace; the graphs carry the traces' pens. The plot window is the parent; its
    // slots receive every signal but paletteChanged, which the plot window connects itself.
    palettePanel(QWidget* parent, int rowCount, const QVector<QCPGraph*>& graphs);

    // Mode 1 adds a board with its channel labels ("CH0", "CH1", ...), mode 0 removes it.
    void updateDevices(int mode, const QString& board, const QVector<QString>& labels);
    // Row `row` shows that channel of the board; a board not in the list changes nothing.
    void setTraceSource(int row, const QString& board, int channel);
    // Checks or unchecks a row and reports it, also when it did not change.
    void setTraceChecked(int row, bool on);
    QVector<QString> traceBoards() const { return rowBoards; }
    QVector<int> traceChannels() const { return rowChannels; }

signals:
    void paletteChanged(QVector<QString> traceBoards, QVector<int> traceChannels, int row);
    void colorChanged(int trace, QPen pen);
    void traceEnableChanged(int trace, int state);
    void singleDevChanged(QString board, int trace);
    void TraceToPlotChanged(int trace, QString board, int channel);

public slots:
    // Every row shows board number `index` on channel 0.
    void cbDevChanged(int index);

private:
    // The lowest channel of the board that no row shows, or -1.
    int freeChannel(const QString& board, int channels) const;

    QVector<QCPGraph*> graphs;
    int rowCount;
    QVector<QString> boardNames;
    QVector<QVector<QString>> channelLabels;
    QVector<QString> rowBoards;
    QVector<int> rowChannels;
};
