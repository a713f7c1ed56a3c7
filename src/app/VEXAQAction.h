// VEXAQAction: an action that reports the text it was made with when triggered; each board's
// "Configure" entry of the Configuration menu is one, made with the board name, which it shows as
// written (a '&' in it marks no shortcut).
#pragma once

#include <QAction>

class VEXAQAction : public QAction
{
    Q_OBJECT

public:
    VEXAQAction(const QString& text, QObject* owner);

    // The text it was made with; text() is the form shown.
    const QString& reportedText() const { return actionText; }

signals:
    void clicked(const QString& text);

public slots:
    void triggered();

private:
    QString actionText;
};
