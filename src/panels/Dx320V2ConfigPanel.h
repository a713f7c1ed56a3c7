// Dx320V2ConfigPanel: the configuration dialog of one second-generation board (families
// "G310", "G320", "G325", "G331"). The main window runs it modally from the board's Configure entry; the
// setup dialog shows one per board as a tab. Its widgets are bound to the board's parameter nodes at
// board, channel and amplifier (VGA) scope; the four mode combos of the main page, the high-frequency
// reject, the mask buttons, the permanent clock delay and the DAC OUT button have handlers of their own.
#pragma once

#include "ConfigurationPanel.h"

#include <QDialog>
#include <QString>

class Ostrel2;
class QComboBox;
class QListWidgetItem;
class VEXADevice;
class VEXAPushButton;

namespace Ui {
class Dx320V2ConfigPanel;
}

class Dx320V2ConfigPanel : public QDialog, public ConfigurationPanel
{
    Q_OBJECT

public:
    // showWait: show a wait box while the board's settings are read (not when shown as a tab).
    Dx320V2ConfigPanel(Ostrel2* mainWindow, VEXADevice* board, QString name, bool showWait);
    ~Dx320V2ConfigPanel() override;

    // Reads again every binding of every channel and amplifier, and the four main-page modes.
    void refreshAll() override;
    // Unit labels, scales and offsets of the time and threshold boxes.
    void applyUnits();
    // The board's modes in the main-page combos; a value none of the combo's words names marks it.
    void readTriggerSource();
    void readTrgOutMode();
    void readVetoSource();
    void readGpioMode();

public slots:
    void TriggerModeChanged(const QString& text);

private slots:
    // "[Frequency = <rate / decimation> MHz]" beside the decimation factor.
    void UpdateSamplFreq();
    void channelClicked(VEXAPushButton* pb);
    void selectAll();
    void MultiClicked();
    void intChanged(int);
    void boolChanged(bool);
    void doubleChanged(double value);
    void itemCheckedChanged(QListWidgetItem*);
    void TextChanged(const QString&);
    void currentTabChanged(int);
    void TrgoutChanged(const QString& text);
    void GpioChanged(const QString& text);
    void VetoChanged(const QString& text);
    void HFRejChanged(int enable);
    void SetMask();
    void SetTrgoutMask();
    void SetPermanentClockDelay();
    void ConfigureDACOUT();

protected:
    void connectWidgets() override;
    void registerParameters() override;
    void attachDecimation() override;
    void applyWidgetChange(QObject* widget) override;
    void selectChannelBindings() override;
    void recordWrite(QWidget* widget, DeviceParameter* binding) override;

private:
    // One main-page mode: the words tested in order in the board's value and the combo text each shows.
    struct ModeWord {
        const char* word;
        const char* text;
    };
    // One choice of a mode combo: its text and the value written.
    struct ModeChoice {
        const char* text;
        const char* value;
    };

    void readModel();
    void readFirmware();
    void readVgaCount();
    void readMode(const QString& path, QComboBox* combo, const QVector<ModeWord>& words, QWidget* enabledBySelf,
                  const char* selfWord);
    // Writes a mode combo's choice; the recorded path is the bound one where the parameter has a binding.
    bool writeMode(const QVector<ModeChoice>& choices, const QString& text, const QString& path,
                   const QString& recordedPath);
    // Sets one value with the board's handle; a failure is logged as "Set <path> error <code>".
    bool setBoardValue(const QString& path, const QString& value, const QString& recordedPath = QString());
    bool writeSelfTriggerLogic(const QString& logic);
    void editMask(bool trgout);
    void followStartSources();
    void refreshDependentWidgets(QObject* widget);
    void rescaleThreshold(int channel, bool show);
    DeviceParameter* bindingOf(QWidget* widget) const;

    Ui::Dx320V2ConfigPanel* form = nullptr;
    VEXADevice* device = nullptr;  // not owned
    int timeUnit = 0;       // 0 time in µs, 1 samples
    int amplitudeUnit = 0;  // 0 mV, 1 ADC counts
    int channelsPerVga = 0; // 0 when the amplifiers could not be counted
    bool hasVga = false;
    bool hasChannelGain = false;
    bool hasDecimation = true;
    bool openFirmware = false;
};
