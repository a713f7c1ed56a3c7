// The trace palette's board list and row sources, and its reports to the plot window.
#include "palettePanel.h"

#include "plotPanel.h"

palettePanel::palettePanel(QWidget* parent, int rowCount, const QVector<QCPGraph*>& graphs)
    : QWidget(parent)
    , graphs(graphs)
    , rowCount(rowCount)
{
    if (auto* plot = qobject_cast<plotPanel*>(parent)) {
        connect(this, &palettePanel::colorChanged, plot, &plotPanel::TraceColorChanged);
        connect(this, &palettePanel::traceEnableChanged, plot, &plotPanel::TraceEnableChanged);
        connect(this, &palettePanel::singleDevChanged, plot, &plotPanel::updateDevTrace);
        connect(this, &palettePanel::TraceToPlotChanged, plot, &plotPanel::PlotTraceChanged);
    }
}

void palettePanel::updateDevices(int mode, const QString& board, const QVector<QString>& labels)
{
    const int before = boardNames.size();
    if (mode == 0) {
        const int gone = boardNames.indexOf(board);
        if (gone < 0)
            return;
        boardNames.removeAt(gone);
        channelLabels.removeAt(gone);
        if (boardNames.isEmpty())
            return;
        // Rows that showed the board move to the first remaining one, on a free channel when
        // their channel is taken there (they keep it when every channel is taken).
        const QString first = boardNames.first();
        for (int row = 0; row < rowBoards.size(); ++row) {
            if (rowBoards[row] != board)
                continue;
            rowBoards[row] = first;
            emit singleDevChanged(first, row);
            bool taken = false;
            for (int other = 0; other < rowBoards.size(); ++other)
                taken = taken || (other != row && rowBoards[other] == first && rowChannels[other] == rowChannels[row]);
            const int free = taken ? freeChannel(first, channelLabels.first().size()) : -1;
            if (free >= 0) {
                rowChannels[row] = free;
                emit paletteChanged(rowBoards, rowChannels, row);
            }
        }
        return;
    }
    boardNames.append(board);
    channelLabels.append(labels);
    if (before > 0)
        return;
    cbDevChanged(0);
    // The first board: row r shows channel r, or none when the board has fewer channels.
    for (int row = 0; row < rowCount; ++row)
        rowChannels[row] = row < labels.size() ? row : -1;
}

int palettePanel::freeChannel(const QString& board, int channels) const
{
    for (int c = 0; c < channels; ++c) {
        bool used = false;
        for (int row = 0; row < rowBoards.size(); ++row)
            used = used || (rowBoards[row] == board && rowChannels[row] == c);
        if (!used)
            return c;
    }
    return -1;
}

void palettePanel::cbDevChanged(int index)
{
    if (index < 0 || index >= boardNames.size())
        return;
    rowBoards = QVector<QString>(rowCount, boardNames[index]);
    rowChannels = QVector<int>(rowCount, 0);
    emit paletteChanged(rowBoards, rowChannels, index);
}

void palettePanel::setTraceSource(int row, const QString& board, int channel)
{
    if (row < 0 || row >= rowBoards.size() || !boardNames.contains(board))
        return;
    const bool boardChanged = rowBoards[row] != board;
    rowBoards[row] = board;
    rowChannels[row] = channel;
    if (boardChanged)
        emit singleDevChanged(board, row);
    emit paletteChanged(rowBoards, rowChannels, row);
    emit TraceToPlotChanged(row, board, channel);
}

void palettePanel::setTraceChecked(int row, bool on)
{
    if (row >= 0 && row < rowCount)
        emit traceEnableChanged(row, on ? 1 : 0);
}
