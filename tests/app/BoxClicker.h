// BoxClicker: answers the next message boxes by the text of the button to click ("OK", "Yes",
// "Disconnect", "Reboot and disconnect"...), noting their titles and texts; a box whose button is
// not found is rejected. onShown, when given, sees each box before it is answered.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class BoxClicker : public QObject
{
public:
    explicit BoxClicker(QStringList buttons, std::function<void(QMessageBox*)> onShown = {}, int pollMs = 10)
        : buttons(std::move(buttons)), onShown(std::move(onShown))
    {
        connect(&poll, &QTimer::timeout, this, &BoxClicker::check);
        poll.start(pollMs);
    }

    QStringList titles;
    QStringList texts;

private:
    void check()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last || buttons.isEmpty())
            return;
        last = box;
        titles << box->windowTitle();
        texts << box->text();
        if (onShown)
            onShown(box);
        const QString wanted = buttons.takeFirst();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == wanted) {
                button->click();
                return;
            }
        }
        box->reject();
    }

    QStringList buttons;
    std::function<void(QMessageBox*)> onShown;
    QPointer<QMessageBox> last;
    QTimer poll;
};
