// Message boxes, tool tips, menu entries and tabs that show outside text as written.
#include "PlainText.h"

#include <QPushButton>
#include <QTextDocument>

namespace {

// As QMessageBox's own functions choose: the given default, else the first button that accepts.
QAbstractButton* defaultButtonOf(const QMessageBox& box, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton wanted)
{
    if (wanted != QMessageBox::NoButton)
        return box.button(wanted);
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        QAbstractButton* button = (buttons & mask) ? box.button(QMessageBox::StandardButton(mask)) : nullptr;
        if (button && box.buttonRole(button) == QMessageBox::AcceptRole)
            return button;
    }
    return nullptr;
}

} // namespace

QMessageBox::StandardButton PlainText::box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (auto* chosen = qobject_cast<QPushButton*>(defaultButtonOf(box, buttons, defaultButton)))
        box.setDefaultButton(chosen);
    // Closed without a button, as by the window system.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

QString PlainText::toolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

QString PlainText::withoutShortcut(const QString& text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}
