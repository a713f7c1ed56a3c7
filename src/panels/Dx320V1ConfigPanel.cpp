// Dx320V1ConfigPanel: construction of the first-generation board dialog.
#include "Dx320V1ConfigPanel.h"

#include "app/Ostrel2.h"

Dx320V1ConfigPanel::Dx320V1ConfigPanel(Ostrel2* mainWindow, VEXADevice* board, QString name, bool)
    : QDialog(mainWindow), mainWindow(mainWindow), device(board), deviceName(std::move(name))
{
    setWindowTitle(deviceName);
}

int Dx320V1ConfigPanel::exec()
{
    mainWindow->logMessage(QStringLiteral("The configuration panel of ") + deviceName
                               + QStringLiteral(" is not available yet"),
                           false);
    return QDialog::Rejected;
}
