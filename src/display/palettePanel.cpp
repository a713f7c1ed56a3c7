// The trace palette: its rows of widgets, the board list and each row's source as boards come and
// go, the duplicate checks, the colour choice and the reports to the plot window.
#include "palettePanel.h"

#include "app/PlainText.h"
#include "config/ConfigurationEncoding.h"
#include "panels/VEXAPushButton.h"
#include "plotPanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <qcustomplot.h>

namespace {
// Each enable box, board selector and channel selector stores its row under this property name,
// and senderRow reads it back. Colour buttons carry their row through their own constructor
// instead.
const char* const kRowProperty = "index";
// Appended to a "board CH n" text to form the refusal shown when two rows would show one board
// channel.
const QString kAlreadySelected = QStringLiteral(" already selected for plot.");
} // namespace

palettePanel::palettePanel(QWidget* parent, int rowCount, const QVector<QCPGraph*>& graphs)
    : QWidget(parent)
    , graphs(graphs)
    , rowCount(rowCount)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 5, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(0, 0, 0, 0);
    // createRow appends to the four widget vectors in row order, so index r of each vector belongs
    // to row r.
    for (int row = 0; row < rowCount; ++row)
        createRow(inner, row, rows);
    rows->addStretch();
    scroll->setWidget(inner);
    outer->addWidget(scroll);

    // The signals stay unconnected when the parent is not a plotPanel.
    if (auto* plot = qobject_cast<plotPanel*>(parent)) {
        connect(this, &palettePanel::colorChanged, plot, &plotPanel::TraceColorChanged);
        connect(this, &palettePanel::traceEnableChanged, plot, &plotPanel::TraceEnableChanged);
        connect(this, &palettePanel::singleDevChanged, plot, &plotPanel::updateDevTrace);
        connect(this, &palettePanel::TraceToPlotChanged, plot, &plotPanel::PlotTraceChanged);
    }
}

void palettePanel::createRow(QWidget* parent, int row, QLayout* rows)
{
    auto* rowWidget = new QWidget(parent);
    rowWidget->setContentsMargins(0, 0, 0, 4);
    auto* rowLayout = new QVBoxLayout(rowWidget);
    rowLayout->setContentsMargins(3, 0, 0, 0);
    rowLayout->setSpacing(3);

    auto* firstLine = new QHBoxLayout;
    firstLine->setContentsMargins(5, 0, 5, 0);
    firstLine->setSpacing(10);
    auto* enable = new QCheckBox(rowWidget);
    enable->setChecked(true);
    enable->setProperty(kRowProperty, row);
    auto* colour = new VEXAPushButton(rowWidget, row);
    colour->setMaximumSize(20, 12);
    colour->setFlat(true);
    QPalette swatch = colour->palette();
    // The swatch starts in the colour of the trace's graph pen. Rows without a graph start black.
    swatch.setColor(QPalette::Button, row < graphs.size() ? graphs[row]->pen().color() : QColor(Qt::black));
    colour->setPalette(swatch);
    colour->setAutoFillBackground(true);
    firstLine->addWidget(enable);
    firstLine->addWidget(new QLabel(QStringLiteral("<b>Trace %1</b>").arg(row), rowWidget));
    firstLine->addWidget(colour);
    firstLine->addSpacerItem(new QSpacerItem(40, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto* secondLine = new QHBoxLayout;
    secondLine->setContentsMargins(5, 0, 5, 0);
    secondLine->setSpacing(10);
    auto* board = new QComboBox(rowWidget);
    board->setProperty(kRowProperty, row);
    board->setMinimumWidth(150);
    auto* channel = new QComboBox(rowWidget);
    channel->setProperty(kRowProperty, row);
    secondLine->addWidget(board);
    secondLine->addWidget(channel);

    rowLayout->addLayout(firstLine);
    rowLayout->addLayout(secondLine);
    rows->addWidget(rowWidget);

    connect(enable, &QCheckBox::stateChanged, this, &palettePanel::traceEnable);
    // The lambda captures the button, so openPalette knows whose colour to change.
    connect(colour, &QPushButton::clicked, this, [this, colour] { openPalette(colour); });
    connect(board, qOverload<int>(&QComboBox::currentIndexChanged), this, &palettePanel::singlecbDevChanged);
    connect(channel, qOverload<int>(&QComboBox::currentIndexChanged), this, &palettePanel::cbChannelChanged);
    enableBoxes.append(enable);
    colourButtons.append(colour);
    boardSelectors.append(board);
    channelSelectors.append(channel);
}

// ---- Helpers ----------------------------------------------------------------------------------------

int palettePanel::senderRow() const
{
    const QObject* from = sender();
    const int row = from ? from->property(kRowProperty).toInt() : -1;
    // The range check keeps the result within 0 .. rowCount - 1. Anything else gives -1, which
    // every caller treats as no row.
    return row >= 0 && row < rowCount ? row : -1;
}

int palettePanel::rowShowing(const QString& board, int channel, int except) const
{
    // Before the first board arrives rowBoards is empty, so no row matches yet.
    for (int row = 0; row < rowBoards.size(); ++row) {
        if (row != except && rowBoards[row] == board && rowChannels[row] == channel)
            return row;
    }
    return -1;
}

int palettePanel::freeChannel(const QString& board, int channels) const
{
    // Example: on a board with 4 channels where rows show CH0 and CH1, the loop returns 2.
    for (int c = 0; c < channels; ++c) {
        if (rowShowing(board, c, -1) < 0)
            return c;
    }
    return -1;
}

void palettePanel::refuse(const QString& text)
{
    PlainText::box(QMessageBox::Critical, this, QStringLiteral("Error"), text, QMessageBox::Ok);
}

void palettePanel::setChannelLabels(int row, const QVector<QString>& labels)
{
    QComboBox* selector = channelSelectors[row];
    const QSignalBlocker blocker(selector);
    QVector<QString> shown;
    for (int i = 0; i < selector->count(); ++i)
        shown.append(selector->itemText(i));
    // Equal labels leave the selector alone, so its current index survives. Clearing would reset
    // it. Signals are blocked, so neither path reaches cbChannelChanged.
    if (shown == labels)
        return;
    selector->clear();
    selector->addItems(labels.toList());
}

void palettePanel::selectBoard(int row, const QString& board)
{
    const QSignalBlocker blocker(boardSelectors[row]);
    // findData matches the plain board name stored as item data, not the marked display text. A
    // name not in the list gives index -1, which leaves nothing selected.
    boardSelectors[row]->setCurrentIndex(boardSelectors[row]->findData(board));
}

void palettePanel::selectChannel(int row, int channel)
{
    const QSignalBlocker blocker(channelSelectors[row]);
    // A channel at or beyond the item count gives index -1, which leaves nothing selected.
    channelSelectors[row]->setCurrentIndex(channel < channelSelectors[row]->count() ? channel : -1);
}

void palettePanel::reportRow(int row)
{
    // paletteChanged carries the whole tables. TraceToPlotChanged carries this row's source only.
    emit paletteChanged(rowBoards, rowChannels, row);
    emit TraceToPlotChanged(row, rowBoards[row], rowChannels[row]);
}

// ---- Boards coming and going ---------------------------------------------------------------------

void palettePanel::updateDevices(int mode, const QString& board, const QVector<QString>& labels)
{
    // The board count before the change decides below whether rows keep their board or the first
    // board sets up every row.
    const int before = boardNames.size();
    if (mode == 0) {
        const int gone = boardNames.indexOf(board);
        // Removing a board that is not listed changes nothing and emits nothing.
        if (gone < 0)
            return;
        boardNames.removeAt(gone);
        channelLabels.removeAt(gone);
        // This runs after the board has left both lists, so the first board it moves rows to is
        // one that remains.
        moveRowsOffRemovedBoard(board);
    } else {
        boardNames.append(board);
        channelLabels.append(labels);
    }

    // Every row's list is rebuilt because entry positions shift when a board is added or removed.
    // Signals are blocked, so clearing does not reach singlecbDevChanged.
    for (int row = 0; row < rowCount; ++row) {
        {
            const QSignalBlocker blocker(boardSelectors[row]);
            boardSelectors[row]->clear();
            // An entry shows its board's name with marks for what cannot be seen, and stands for the name.
            for (const QString& name : qAsConst(boardNames))
                boardSelectors[row]->addItem(ConfigurationEncoding::markedText(name), name);
        }
        if (before > 0) {
            // Rows select their previous board again by name, at its new position in the list.
            selectBoard(row, rowBoards.value(row));
        } else {
            // While there were no boards, channel selectors are emptied so they hold no stale
            // labels.
            const QSignalBlocker blocker(channelSelectors[row]);
            channelSelectors[row]->clear();
        }
    }
    // Setup continues only when this call added the first board.
    if (before > 0 || boardNames.isEmpty())
        return;

    // The first board: row r shows channel r, or none when the board has r or fewer channels.
    cbDevChanged(0);
    for (int row = 0; row < rowCount; ++row) {
        selectChannel(row, row);
        // The table is read back from the selector, so rows past the board's channel count hold
        // -1.
        rowChannels[row] = channelSelectors[row]->currentIndex();
    }
}

// Rows that showed a removed board move to the first remaining one, on a free channel when their
// channel is taken there or the board lacks it. When every channel is taken a row keeps its
// channel number, or shows none when the board does not have it.
void palettePanel::moveRowsOffRemovedBoard(const QString& board)
{
    // With no board left, the rows' entries stay as they were.
    if (boardNames.isEmpty())
        return;
    const QString first = boardNames.first();
    const QVector<QString>& labels = channelLabels.first();
    QVector<int> moved;
    for (int row = 0; row < rowBoards.size(); ++row) {
        // A row moves when either its table entry or its selector names the removed board.
        if (rowBoards[row] == board || boardSelectors[row]->currentData().toString() == board) {
            rowBoards[row] = first;
            moved.append(row);
        }
    }
    // Rows are handled in order, and each assignment is already in rowChannels when the next row
    // checks. Example: rows 2 and 5 showed CH0, row 0 shows CH0 on the first board, and CH1 and
    // CH2 are free there. Row 2 gets CH1 and row 5 gets CH2.
    for (int row : qAsConst(moved)) {
        emit singleDevChanged(first, row);
        setChannelLabels(row, labels);
        const int old = rowChannels[row];
        int channel = old;
        const bool missing = channel >= labels.size();
        if (missing || rowShowing(first, channel, row) >= 0) {
            const int free = freeChannel(first, labels.size());
            // When no channel is free, the row keeps its number if the board has that channel, or
            // takes -1 if not.
            channel = free >= 0 ? free : (missing ? -1 : channel);
        }
        rowChannels[row] = channel;
        selectChannel(row, channel);
        // The board change was reported through singleDevChanged, so paletteChanged is added only
        // when the channel moved too.
        if (channel != old)
            emit paletteChanged(rowBoards, rowChannels, row);
    }
}

void palettePanel::cbDevChanged(int index)
{
    if (index < 0 || index >= boardNames.size())
        return;
    // This creates both tables, one entry per row, when the first board arrives.
    rowBoards.resize(rowCount);
    rowChannels.resize(rowCount);
    for (int row = 0; row < rowCount; ++row) {
        selectBoard(row, boardNames[index]);
        setChannelLabels(row, channelLabels[index]);
        selectChannel(row, 0);
        // Board and channel are read back from the selectors, so the tables hold what the rows
        // actually show.
        rowBoards[row] = boardSelectors[row]->currentData().toString();
        rowChannels[row] = channelSelectors[row]->currentIndex();
    }
    emit paletteChanged(rowBoards, rowChannels, index);
}

// ---- The user's choices ---------------------------------------------------------------------------

void palettePanel::traceEnable(int state)
{
    const int row = senderRow();
    if (row >= 0)
        emit traceEnableChanged(row, state);
}

void palettePanel::setTraceChecked(int row, bool on)
{
    if (row < 0 || row >= rowCount)
        return;
    {
        // The box is blocked so traceEnable does not report as well. The single report follows
        // below.
        const QSignalBlocker blocker(enableBoxes[row]);
        enableBoxes[row]->setChecked(on);
    }
    emit traceEnableChanged(row, on ? 1 : 0);
}

void palettePanel::cbChannelChanged(int index)
{
    const int row = senderRow();
    // This ignores calls before the first board arrives and the -1 that a cleared selector sends.
    if (row < 0 || row >= rowBoards.size() || index < 0)
        return;
    const int other = rowShowing(rowBoards[row], index, row);
    if (other >= 0) {
        refuse(boardSelectors[other]->currentText() + QStringLiteral(" CH %1").arg(index) + kAlreadySelected);
        // The selector returns to the previous channel with signals blocked. The row is still
        // reported, with its unchanged source.
        selectChannel(row, rowChannels[row]);
    }
    rowChannels[row] = channelSelectors[row]->currentIndex();
    reportRow(row);
}

void palettePanel::singlecbDevChanged(int index)
{
    const int row = senderRow();
    if (row < 0 || row >= rowBoards.size() || index < 0 || index >= boardNames.size())
        return;
    const QString chosen = boardNames[index];
    const QVector<QString>& labels = channelLabels[index];
    QComboBox* channels = channelSelectors[row];
    // A board with more channels than the selector holds keeps the row's channel; any other
    // falls back to channel 0. That is the channel no other row may show.
    const bool keepsChannel = labels.size() > channels->count();
    // Example: the selector holds 4 labels and the new board has 8, so the row keeps, say, CH3 and
    // labels 4 to 7 are appended. With 2 labels it takes CH0 and the extra items are removed.
    const int channel = keepsChannel ? rowChannels[row] : 0;
    // A row showing no channel (-1) skips the duplicate check.
    const int other = channel >= 0 ? rowShowing(chosen, channel, row) : -1;
    if (other >= 0) {
        refuse(boardSelectors[other]->currentText() + channelSelectors[other]->currentText() + kAlreadySelected);
        // The board selector goes back to the row's old board. Reporting the row lets the plot
        // window receive the unchanged source again.
        selectBoard(row, rowBoards[row]);
        reportRow(row);
        return;
    }
    rowBoards[row] = chosen;
    {
        // Blocked so removing items and setting the index do not run cbChannelChanged, which would
        // check and report a second time.
        const QSignalBlocker blocker(channels);
        if (keepsChannel) {
            for (int c = channels->count(); c < labels.size(); ++c)
                channels->addItem(labels[c]);
        } else {
            while (channels->count() > labels.size())
                channels->removeItem(channels->count() - 1);
            channels->setCurrentIndex(0);
        }
    }
    rowChannels[row] = channels->currentIndex();
    reportRow(row);
}

void palettePanel::setTraceSource(int row, const QString& board, int channel)
{
    const int entry = boardNames.indexOf(board);
    // A board that is not listed, or a channel it lacks, is ignored silently. Only a duplicate is
    // refused with a message.
    if (row < 0 || row >= rowBoards.size() || entry < 0 || channel < 0 || channel >= channelLabels[entry].size())
        return;
    if (const QString refusal = traceSourceRefusal(row, board, channel); !refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    rowBoards[row] = board;
    rowChannels[row] = channel;
    // The labels are set before the channel because selectChannel bounds the index by the
    // selector's item count.
    selectBoard(row, board);
    setChannelLabels(row, channelLabels[entry]);
    selectChannel(row, channel);
    reportRow(row);
}

QString palettePanel::traceSourceRefusal(int row, const QString& board, int channel) const
{
    // The row itself is excluded, so choosing the source it already shows is never refused.
    if (rowShowing(board, channel, row) < 0)
        return QString();
    return board + QStringLiteral(" CH %1").arg(channel) + kAlreadySelected;
}

void palettePanel::openPalette(VEXAPushButton* button)
{
    // The dialog opens on the swatch's current colour. Cancelling returns an invalid colour, and
    // nothing changes.
    const QColor colour = QColorDialog::getColor(button->palette().color(QPalette::Button), this, QString());
    if (!colour.isValid())
        return;
    QPalette swatch = button->palette();
    swatch.setColor(QPalette::Button, colour);
    button->setPalette(swatch);
    button->setAutoFillBackground(true);
    button->update();
    const int trace = button->getIndex();
    if (trace >= 0 && trace < graphs.size())
        graphs[trace]->setPen(QPen(colour));
    // The signal is emitted even when the button's index has no graph to recolour.
    emit colorChanged(trace, QPen(colour));
}
