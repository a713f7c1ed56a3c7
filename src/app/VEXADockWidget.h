// VEXADockWidget: a dock that tells when its own close button closed it, so the main window can
// uncheck the dock's toggle action.
#pragma once

#include <QDockWidget>

class QCloseEvent;

class VEXADockWidget : public QDockWidget
{
    Q_OBJECT

public:
    using QDockWidget::QDockWidget;

signals:
    void dockClosed(QCloseEvent* event);

protected:
    // Only reports the close; the event stays accepted, so the dock hides as usual.
    void closeEvent(QCloseEvent* event) override;
};
