// Dx320V2ConfigPanel: construction of the second-generation board dialog.
#include "Dx320V2ConfigPanel.h"

#include "app/Ostrel2.h"

Dx320V2ConfigPanel::Dx320V2ConfigPanel(Ostrel2* mainWindow, VEXADevice* board, QString name, bool)
    : QDialog(mainWindow), mainWindow(mainWindow), device(board), deviceName(std::move(name))
{
    setWindowTitle(deviceName);
}

int Dx320V2ConfigPanel::exec()
{
    mainWindow->logMessage(QStringLiteral("The configuration panel of ") + deviceName
                               + QStringLiteral(" is not available yet"),
                           false);
    return QDialog::Rejected;
}
