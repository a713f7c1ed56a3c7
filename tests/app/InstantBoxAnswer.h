// InstantBoxAnswer: answers every message box with OK as soon as it is shown, before anything that
// was already waiting for the program (a worker thread's report, say) is handled: a user quicker
// than any report, so that whatever else is found of a failure arrives after its box was answered.
// Notes the titles and texts of the boxes in the order they came up.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <utility>

class InstantBoxAnswer : public QObject
{
public:
    InstantBoxAnswer() { QCoreApplication::instance()->installEventFilter(this); }
    ~InstantBoxAnswer() override { QCoreApplication::instance()->removeEventFilter(this); }
    InstantBoxAnswer(const InstantBoxAnswer&) = delete;
    InstantBoxAnswer& operator=(const InstantBoxAnswer&) = delete;

    QStringList titles;
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            titles << box->windowTitle();
            texts << box->text();
            waiting << box;
            // High priority puts the answer ahead of the events posted before it.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }

    void customEvent(QEvent*) override
    {
        for (const QPointer<QMessageBox>& box : std::exchange(waiting, {})) {
            if (!box || !box->isVisible())
                continue;
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        }
    }

private:
    QList<QPointer<QMessageBox>> waiting;
};
