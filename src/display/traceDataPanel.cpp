// The event data view: one block per replayed board with its event number and time stamp.
#include "traceDataPanel.h"

#include "plotPanel.h"
#include "config/ConfigurationEncoding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr int kMaxEventNumber = 1000000000;

// Gives a block's name and event rows the same side margins and spacing.
QHBoxLayout* blockLine()
{
    auto* line = new QHBoxLayout;
    line->setContentsMargins(5, 0, 5, 0);
    line->setSpacing(10);
    return line;
}
} // namespace

// The blocks sit in one widget inside a scroll area, so many boards scroll rather than growing the
// panel; addDevice inserts each new block above the trailing stretch.
traceDataPanel::traceDataPanel(plotPanel* plot)
    : QWidget(nullptr)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 5, 0, 0);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    auto* inner = new QWidget(scrollArea);
    blockLayout = new QVBoxLayout(inner);
    blockLayout->setContentsMargins(0, 5, 0, 5);
    // One stretch below the last block keeps the blocks together at the top.
    blockLayout->addStretch();
    scrollArea->setWidget(inner);
    outer->addWidget(scrollArea);
    // A chosen event number reaches the plot window through this connection; the panel itself
    // loads nothing.
    connect(this, &traceDataPanel::NextEvSelected, plot, &plotPanel::GoToNextEvent);
}

// Each block's widgets are appended at the same index to all seven lists, which removeBlock keeps
// in step. A second block with an existing name is still added, but indexOf-based lookups
// (removeDevice, setEvent, EvNumberChanged's name) see only the first.
void traceDataPanel::addDevice(const QString& board)
{
    auto* block = new QWidget(blockLayout->parentWidget());
    block->setContentsMargins(0, 0, 0, 4);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(3, 3, 0, 3);
    layout->setSpacing(3);

    // The board name as written, in bold, with marks for what cannot be seen.
    auto* name = new QLabel(ConfigurationEncoding::markedText(board), block);
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    QHBoxLayout* nameLine = blockLine();
    nameLine->addWidget(name);
    nameLine->addStretch();

    auto* eventLabel = new QLabel(QStringLiteral("Event Number"), block);
    auto* eventBox = new QSpinBox(block);
    // valueChanged fires only when the number is committed (Enter, focus loss, arrows), so typing
    // 123 asks for one event, not for 1, 12 and 123.
    eventBox->setKeyboardTracking(false);
    eventBox->setRange(0, kMaxEventNumber);
    eventBox->setSingleStep(1);
    connect(eventBox, qOverload<int>(&QSpinBox::valueChanged), this, &traceDataPanel::EvNumberChanged);
    QHBoxLayout* eventLine = blockLine();
    eventLine->addWidget(eventLabel);
    eventLine->addWidget(eventBox);
    eventLine->addStretch();

    auto* timestampLabel = new QLabel(QStringLiteral("Timestamp [ns]"), block);
    auto* timestamp = new QLineEdit(block);
    timestamp->setEnabled(false);
    auto* timestampLine = new QHBoxLayout;
    timestampLine->addWidget(timestampLabel);
    timestampLine->addWidget(timestamp);
    timestampLine->addStretch();

    layout->addLayout(nameLine);
    layout->addLayout(eventLine);
    layout->addLayout(timestampLine);
    // The stretch is always the last item, at count() - 1. With two blocks, count is 3: the new
    // block goes to position 2 and the stretch moves to 3.
    blockLayout->insertWidget(blockLayout->count() - 1, block);

    boardNames.append(board);
    eventBoxes.append(eventBox);
    timestampFields.append(timestamp);
    nameLabels.append(name);
    eventLabels.append(eventLabel);
    timestampLabels.append(timestampLabel);
    blocks.append(block);
}

void traceDataPanel::removeBlock(int index)
{
    // index must lie within blocks; the same position is then removed from every parallel list.
    QWidget* block = blocks.takeAt(index);
    blockLayout->removeWidget(block);
    delete block; // with its box, field and labels
    boardNames.removeAt(index);
    eventBoxes.removeAt(index);
    timestampFields.removeAt(index);
    nameLabels.removeAt(index);
    eventLabels.removeAt(index);
    timestampLabels.removeAt(index);
}

void traceDataPanel::removeDevice(const QString& board)
{
    const int index = boardNames.indexOf(board);
    if (index >= 0)
        removeBlock(index);
}

void traceDataPanel::clearDevices()
{
    // Removing from the end means no remaining entry shifts position.
    while (!blocks.isEmpty())
        removeBlock(blocks.size() - 1);
}

void traceDataPanel::setMaxEvent(const QString& board, int count)
{
    for (int i = 0; i < boardNames.size(); ++i) {
        if (boardNames[i] != board)
            continue;
        // Clamping the number shown is no request for another event.
        const QSignalBlocker blocker(eventBoxes[i]);
        // count 250 gives a maximum of 249; a count of 0 or less gives 0. Lowering the maximum can
        // also clamp the current value, and that change is blocked too.
        eventBoxes[i]->setMaximum(qMax(count - 1, 0));
    }
}

void traceDataPanel::setEvent(const QString& board, int n, quint64 timestamp)
{
    const int index = boardNames.indexOf(board);
    if (index < 0)
        return;
    {
        // A value outside the box's range is clamped by QSpinBox; the blocker keeps the program's
        // own value from reaching EvNumberChanged.
        const QSignalBlocker blocker(eventBoxes[index]);
        eventBoxes[index]->setValue(n);
    }
    if (timestamp != 0)
        timestampFields[index]->setText(QString::number(timestamp));
}

void traceDataPanel::setEventBoxEnabled(int index, bool on)
{
    // An index outside the boxes is ignored.
    if (index >= 0 && index < eventBoxes.size())
        eventBoxes[index]->setEnabled(on);
}

void traceDataPanel::EvNumberChanged(int n)
{
    // The sending box tells which board asked. A call not made by one of these boxes yields -1 and
    // emits nothing.
    const int index = eventBoxes.indexOf(qobject_cast<QSpinBox*>(sender()));
    if (index >= 0)
        emit NextEvSelected(boardNames[index], n);
}
