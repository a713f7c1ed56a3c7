// CommonConfigPanel1: the "COMMON" tab of the setup dialog for two or more first-generation boards.
// Its settings are not built yet: the tab is empty and says so in the log.
#pragma once

#include <QDialog>
#include <QVector>

class VEXADevice;

class CommonConfigPanel1 : public QDialog
{
    Q_OBJECT

public:
    // parent: the main window or a widget below it; boards: every board of the setup, in list order.
    CommonConfigPanel1(QWidget* parent, QVector<VEXADevice*> boards);

private:
    QVector<VEXADevice*> boards;
};
