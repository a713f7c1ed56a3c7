// VEXAElidingComboBox: a name selector that keeps its width when a name is long.
#include "VEXAElidingComboBox.h"

#include "PlainText.h"

#include <QHelpEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

VEXAElidingComboBox::VEXAElidingComboBox(QWidget* parent)
    : QComboBox(parent)
{
    connect(model(), &QAbstractItemModel::rowsInserted, this, &VEXAElidingComboBox::nameEntries);
}

QRect VEXAElidingComboBox::textRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect rect = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn one pixel in from each side of the field.
    return rect.adjusted(1, 0, -1, 0);
}

QString VEXAElidingComboBox::shownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect().width());
}

// The tool tip is the whole current name, whatever changed it (also with signals blocked).
bool VEXAElidingComboBox::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (currentText().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainText::toolTip(currentText()), this);
        return true;
    }
    return QComboBox::event(event);
}

// Drawn as the combo box draws itself, with the shown text in place of the current one.
void VEXAElidingComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void VEXAElidingComboBox::nameEntries()
{
    for (int i = 0; i < count(); ++i)
        setItemData(i, PlainText::toolTip(itemText(i)), Qt::ToolTipRole);
}
