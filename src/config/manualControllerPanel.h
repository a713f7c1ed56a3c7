// manualControllerPanel: the one-row Manual Controller. The user picks a connected board, types a
// node's path (or receives one from the Device Manager's tree) and reads its value (Get), writes a
// value typed or picked from the node's allowed values (Execute), or runs the path as a command
// (Send Command). Writes and commands go to the parameter-change service; a write also asks the
// main window to re-read its settings (ManualExec).
#pragma once

#include "PanelServices.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class manualControllerPanel;
}

class manualControllerPanel : public QWidget
{
    Q_OBJECT

public:
    manualControllerPanel(QWidget* mainWindow, PanelServices services);
    ~manualControllerPanel() override;

    void addDevice(const QString& name, quint64 handle);
    void removeDevice(const QString& name);
    // Fills the panel from a tree node: handle is the node's own handle, device the board's name.
    void showQuery(quint64 handle, const QString& device, const QString& path, bool isParameter);

    QMap<QString, quint64> deviceHandles;
    quint64 currentHandle = 0;

signals:
    void ManualExec();

private slots:
    void getValue();
    void setValue();
    void sendCMD();
    void enableValue();
    void resetFields();
    void resetFields(int index);

private:
    // The name of the board picked in the list.
    QString currentDevice() const;
    void setTextMode(bool textMode);
    void fillAllowedValues(quint64 node, const QString& value);

    std::unique_ptr<Ui::manualControllerPanel> ui;
    PanelServices services;
};
