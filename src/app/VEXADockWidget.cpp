// VEXADockWidget: reports the closing of the dock.
#include "VEXADockWidget.h"

#include <QCloseEvent>

void VEXADockWidget::closeEvent(QCloseEvent* event)
{
    emit dockClosed(event);
}
