// VEXAQAction: an action that reports its own text when triggered; each board's "Configure" entry of
// the Configuration menu is one, made with the board name.
#pragma once

#include <QAction>

class VEXAQAction : public QAction
{
    Q_OBJECT

public:
    VEXAQAction(const QString& text, QObject* owner);

signals:
    void clicked(const QString& text);

public slots:
    void triggered();

private:
    QString actionText;
};
