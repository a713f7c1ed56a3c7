// Dx320V1ConfigPanel: the configuration dialog of one first-generation board (families
// "XX320", "XX331", "XX310", "XX305", "XX304", "XX300"). The main window runs it modally from the board's Configure entry; the
// setup dialog shows one per board as a tab. Its form and bindings are not built yet: running it
// says so in the log and returns at once.
#pragma once

#include <QDialog>
#include <QString>

class Ostrel2;
class VEXADevice;

class Dx320V1ConfigPanel : public QDialog
{
    Q_OBJECT

public:
    // showWait: show a wait box while the board's settings are read (not when shown as a tab).
    Dx320V1ConfigPanel(Ostrel2* mainWindow, VEXADevice* board, QString name, bool showWait);

    int exec() override;

private:
    Ostrel2* mainWindow = nullptr;
    VEXADevice* device = nullptr;  // not owned
    QString deviceName;
};
