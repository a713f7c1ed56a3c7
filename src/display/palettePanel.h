// palettePanel: the trace palette of the plot window's "Palette" tab, one row per trace with its
// enable switch, colour button and the board and channel it shows. It keeps the connected boards
// with their channel labels and the source of every row, refuses a choice that would show one
// board channel on two traces, and reports every change to the plot window. A row's selectors
// and its entries in traceBoards() and traceChannels() always agree.
#pragma once

#include <QPen>
#include <QString>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QCPGraph;
class VEXAPushButton;

class palettePanel : public QWidget
{
    Q_OBJECT

public:
    // One row per trace; the graphs carry the traces' pens, which a chosen colour replaces. The
    // plot window is the parent; its slots receive every signal but paletteChanged, which the
    // plot window connects itself.
    palettePanel(QWidget* parent, int rowCount, const QVector<QCPGraph*>& graphs);

    // Mode 1 adds a board with its channel labels ("CH0", "CH1", ...), mode 0 removes it.
    void updateDevices(int mode, const QString& board, const QVector<QString>& labels);
    // Row `row` shows that channel of the board, reported once; a board not in the list, a
    // channel it does not have or one another row shows changes nothing.
    void setTraceSource(int row, const QString& board, int channel);
    // Why row `row` may not show that board channel (another row shows it), or an empty text.
    QString traceSourceRefusal(int row, const QString& board, int channel) const;
    // Checks or unchecks a row and reports it once as 1 or 0, also when it did not change.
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

private slots:
    void traceEnable(int state);
    void cbChannelChanged(int index);
    void singlecbDevChanged(int index);
    // Lets the user choose the colour of the button's trace.
    void openPalette(VEXAPushButton* button);

private:
    void createRow(QWidget* parent, int row, QLayout* rows);
    // The row of the sending widget, or -1.
    int senderRow() const;
    // The other row that shows this board channel, or -1.
    int rowShowing(const QString& board, int channel, int except) const;
    // The lowest channel below `channels` that no row shows on the board, or -1.
    int freeChannel(const QString& board, int channels) const;
    void refuse(const QString& text);
    void setChannelLabels(int row, const QVector<QString>& labels);
    void selectBoard(int row, const QString& board);
    void selectChannel(int row, int channel);
    void moveRowsOffRemovedBoard(const QString& board);
    void reportRow(int row);

    QVector<QCPGraph*> graphs;
    int rowCount;
    QVector<QComboBox*> boardSelectors;
    QVector<QComboBox*> channelSelectors;
    QVector<QCheckBox*> enableBoxes;
    QVector<VEXAPushButton*> colourButtons;
    QVector<QString> boardNames;
    QVector<QVector<QString>> channelLabels;
    QVector<QString> rowBoards;
    QVector<int> rowChannels;
};
