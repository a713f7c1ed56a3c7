// SystemSettings: the modal setup dialog of all connected boards as a whole (start mode and chain
// order, clock, I/O level, matching window, full matching, the boards' tabs and the common tab).
// The main window creates it anew each time the setup is opened. Its form is not built yet:
// running it says so in the log and returns at once.
#pragma once

#include <QDialog>
#include <QList>

class Ostrel2;
class VEXADevice;

class SystemSettings : public QDialog
{
    Q_OBJECT

public:
    // devices: the main window's board list, read in list order.
    SystemSettings(Ostrel2* mainWindow, QList<VEXADevice*>* devices);

    int exec() override;

private:
    Ostrel2* mainWindow = nullptr;
    QList<VEXADevice*>* devices = nullptr;  // not owned
};
