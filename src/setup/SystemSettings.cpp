// SystemSettings: construction of the setup dialog.
#include "SystemSettings.h"

#include "app/Ostrel2.h"

SystemSettings::SystemSettings(Ostrel2* mainWindow, QList<VEXADevice*>* devices)
    : QDialog(nullptr), mainWindow(mainWindow), devices(devices)
{
    setWindowTitle(QStringLiteral("System Settings"));
}

int SystemSettings::exec()
{
    mainWindow->logMessage(QStringLiteral("The setup configuration is not available yet"), false);
    return QDialog::Rejected;
}
