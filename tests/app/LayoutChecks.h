// Checks of what a window shows for the layout tests: the desktop's usual font while a test lays out
// its widgets, and whether a label, button, group box title or selector has room for its whole text
// in the font it is drawn with.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace layouttest {

// The 9 pt font of a desktop session (the test platform's default is larger) for the life of the
// object; the widgets made meanwhile are laid out for it.
class DesktopFont
{
public:
    DesktopFont()
        : saved(QApplication::font())
    {
        QFont desktop = saved;
        desktop.setPointSize(9);
        QApplication::setFont(desktop);
    }
    ~DesktopFont() { QApplication::setFont(saved); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont saved;
};

// The room a widget gives its text, or -1 for a widget without a text of its own.
inline int textRoom(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    }
    if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        const int icon = box->itemIcon(box->currentIndex()).isNull() ? 0 : box->iconSize().width() + 4;
        return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width()
            - icon;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->contentsRect().width();
    return -1;
}

inline QString textOf(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return box->currentText();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return QString();
}

// Whether the whole text shows: on one line, or for a word-wrapped label word by word on lines
// that its height holds. A group box needs room for its title and check box.
inline bool showsWholeText(const QWidget* widget)
{
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->width() >= group->minimumSizeHint().width();
    const int room = textRoom(widget);
    if (room < 0)
        return true;
    const QFontMetrics metrics(widget->font());
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (label && label->wordWrap()) {
        for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > room)
                return false;
        }
        return label->height() >= label->heightForWidth(label->width());
    }
    return metrics.horizontalAdvance(textOf(widget)) <= room;
}

} // namespace layouttest
