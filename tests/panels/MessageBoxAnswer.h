// MessageBoxAnswer: answers the message boxes a widget under test shows while the object lives,
// noting the title and text of each.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace paneltest {

class MessageBoxAnswer : public QObject
{
public:
    MessageBoxAnswer()
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            titles << box->windowTitle();
            texts << box->text();
            box->done(QMessageBox::Ok);
        });
        poll.start(10);
    }

    QStringList titles;
    QStringList texts;

private:
    QTimer poll;
};

} // namespace paneltest
