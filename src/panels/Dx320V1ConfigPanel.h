// Dx320V1ConfigPanel: the configuration dialog of one first-generation board (families "XX320",
// "XX331", "XX310", "XX305", "XX304", "XX300"). The main window runs it modally from the board's
// Configure entry; the setup dialog shows one per board as a tab.
//
// The family decides the form: "XX320" boards set enable, threshold and baseline per group of
// channels and decimate, "304" boards decimate too, "310", "305" and "304" boards have an input
// range per channel. Record length, pre-trigger and threshold are shown in the main window's
// units of the moment the dialog opens.
//
// Implementation files: Dx320V1ConfigPanel.cpp (construction, families, units, selection,
// refreshing), _bindings.cpp (connections, parameter table, writing and its follow-ups),
// _trigger.cpp (trigger source, trigger out, masks, pre-trigger, clock).
#pragma once

#include "ConfigurationPanel.h"

#include <QDialog>
#include <QString>

#include <memory>

class DeviceParameter;
class Ostrel2;
class QLineEdit;
class QListWidgetItem;
class QMessageBox;
class VEXADevice;
class VEXAKel1Device;
class VEXAPushButton;

namespace Ui {
class Dx320V1ConfigPanel;
}

class Dx320V1ConfigPanel : public QDialog, public ConfigurationPanel
{
    Q_OBJECT

public:
    // showWait: show a wait box while the board's settings are read (not when shown as a tab).
    Dx320V1ConfigPanel(Ostrel2* mainWindow, VEXADevice* board, QString name, bool showWait);
    ~Dx320V1ConfigPanel() override;

    // Reads every channel and group binding again, the trigger, trigger-out, pre-trigger and clock
    // settings, then every current binding; a library failure is passed on.
    void refreshAll() override;

    int channelsPerGroup = 1;    // the board's group size on "320" boards
    bool hasDecimation = false;  // "320" and "304" boards
    int xUnit = 0;               // 0 µs, 1 samples
    int yUnit = 0;               // 0 mV, 1 ADC counts

public slots:
    void TriggerModeChanged(QString text);

private slots:
    void channelClicked(VEXAPushButton* pb);
    void selectAll();
    void intChanged(int val);
    void boolChanged(bool val);
    void doubleChanged(double val);
    void itemCheckedChanged(QListWidgetItem* item);
    void MultiClicked();
    void TrgoutChanged(QString text);
    void SetMask();
    void SetTrgoutMask();
    void currentTabChanged(int tab);
    void TextChanged(QString text);
    void UpdateSamplFreq();
    void PreTrgChanged(double value);
    void TrgSourceChanged(QListWidgetItem* item);
    void ClockSourceChanged(int index);

protected:
    void connectWidgets() override;
    void registerParameters() override;
    void bindParameters() override;
    void applyWidgetChange(QObject* widget) override;
    void attachDecimation() override;
    void selectChannelBindings() override;
    void selectGroupBindings() override;
    QString recordedValue(QWidget* widget, DeviceParameter* binding) override;
    QString recordedLogValue(QWidget* widget, DeviceParameter* binding) override;
    void reportBindingError(const VEXANodraException& error, const QString& pathTemplate) override;

private:
    // Construction.
    void showWaitBox(bool show);
    void applyFamily();
    void applyUnits();
    void readBoardSettings();

    // Threshold in mV: the board's threshold step and the DC offset of the channel (a group's first).
    bool thresholdInMv() const;
    void convertThreshold(DeviceParameter* binding, int channel);
    void convertEveryThreshold();
    DeviceParameter* currentThresholdBinding() const;
    void refreshDependentWidgets(QObject* widget);
    void showDependents(DeviceParameter* binding);
    static void addDependent(DeviceParameter* binding, DeviceParameter* dependent);

    // The decimation follow-up: the post-trigger scaled by the new factor.
    bool readPostTriggerPerFactor(qint64& perFactor);
    void followDecimation(qint64 perFactor);
    void recordPreTrigger();

    // The readers of the trigger, trigger-out, pre-trigger and clock settings.
    void runReaders();
    void readTriggerSource();
    void readTrgOutMode();
    void readPreTrigger();
    void readClockSource();
    // readPreTrigger's work; a library failure is passed on.
    void showPreTrigger();
    double shownPreTrigger(double preTriggerNs, int factor) const;
    void showTriggerSourceList(const QString& source);
    // Runs the chmaskDialog on the mask read, writes an accepted mask and shows the board's.
    void editMask(QString (VEXADevice::*read)(), const std::function<void(const QString&)>& write,
                  QLineEdit* field, const QString& setting);
    // The board's first-generation operations; throws for a board of the other generation.
    VEXAKel1Device& firstGeneration() const;

    std::unique_ptr<Ui::Dx320V1ConfigPanel> ui;
    VEXADevice* device = nullptr;      // not owned
    VEXAKel1Device* kel1 = nullptr;    // the same board, its first-generation operations
    QMessageBox* waitBox = nullptr;
};
