// controlPanel: the strip docked at the top of the main window with the run buttons, the board
// selector, trigger mode and source, record length and pre-trigger, the X and Y units and the
// cursor read-out. It keeps almost no state: every user action goes to a main-window slot or
// service, which writes the boards and records the change, and the main window calls the panel's
// operations to show the active board, the board list and the run. It owns the 500 ms timer that
// sends software triggers while the trigger mode is automatic.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

class Ostrel2;
class QComboBox;
class QDoubleSpinBox;
class QTimer;

namespace Ui {
class controlPanel;
}

class controlPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAutoTriggerPeriodMs = 500;

    explicit controlPanel(Ostrel2* mainWindow);
    ~controlPanel() override;

    QTimer* autoTriggerTimer = nullptr;  // periodic software trigger; connected to Ostrel2::SWTrg

    // The selector's text: a board name, "ALL", or empty without boards.
    QString currentDevice() const;
    double preTriggerValue() const;
    // The pre-trigger box shows "?": the boards selected with "ALL" differ.
    bool preTriggerMixed() const;
    // Selects the entry with exactly this text (none: nothing); the selection's slots follow.
    void selectDevice(const QString& name);
    // Applies the mode also when it is already selected.
    void selectTriggerMode(int mode);
    void selectXUnit(int index);
    void selectYUnit(int index);

    // op 1: a board named name was added; op 0: it was removed. "ALL" is listed while two or more
    // boards are.
    void updateDeviceList(int op, const QString& name);
    void removeAllEntry();
    void syncDeviceSelector();
    void lockDeviceSelectorForReplay();

    void setRunButtonsDisabled(bool disable);
    void enableStart();
    // status 1 running, 0 ready: swaps the run controls when they show the other state.
    void syncRunButtons(int status);
    void toggleRunControls();
    void setOfflineMode(bool offline);

    // kind 1 first generation (three sources), 0 second generation (five sources).
    void setTriggerSourceList(int kind, const QString& source);
    // Selects the entry of a source text as the board reports it and the mode that goes with it.
    void showTriggerSource(const QString& source);
    void setTraceColor(const QColor& color, const QString& text);
    void enableUnitSelectors(int plotType);
    // Arguments in the current X unit.
    void setRecordLengthRange(double maximum, double minimum, double step, double value);
    void setPreTriggerRange(double maximum, double minimum, double step, double value);
    void showCursorValues(double x1, double y1, double x2, double y2);

    // The boards selected with "ALL" disagree: red "?" in a spin box, no entry in a selector.
    void markRecordLengthMixed();
    void markPreTriggerMixed();
    void markTriggerModeMixed();
    void markTriggerSourceMixed();
    void clearRecordLengthMark();
    void clearPreTriggerMark();
    void clearTriggerModeMark();
    void clearTriggerSourceMark();

signals:
    void DevChanged(QString name);
    // The run controls show a run or replay in progress (running) or none; also when a sync finds
    // them showing that already.
    void runControlsSwitched(bool running);

public slots:
    void cursors_checked(bool checked);
    void ReclenChanged(double value);
    void PretrgChanged(double value);
    void XUnitChanged(int unit);
    void YUnitChanged(int unit);
    void TriggerModeChanged(int mode);
    void TriggerSourceChanged(int index);
    void SetSelfTrgMask();
    void DeviceChanged(QString name);

private:
    void connectRunButtons(bool offline);
    void setAcquisitionControlsEnabled(bool enabled);
    void startAutoTrigger();
    void setRange(QDoubleSpinBox* box, double maximum, double minimum, double step, double value);
    void showRangeUnit(QDoubleSpinBox* box, const QString& quantity);
    void showRecordLength();
    void showPreTrigger(int decimation);
    static void markMixed(QDoubleSpinBox* box);
    static void clearMark(QDoubleSpinBox* box);
    static void markMixed(QComboBox* selector);
    static void clearMark(QComboBox* selector);
    static bool isMarked(const QWidget* field);
    QString readOut(double value, int unit) const;

    std::unique_ptr<Ui::controlPanel> ui;
    Ostrel2* mainWindow = nullptr;
    bool updating = false;  // the panel itself is changing its boxes and selectors
    int xUnit = 0;          // 0 time (µs), 1 samples
    int yUnit = 0;          // 0 mV, 1 ADC counts
    int selectorFormMinimum = 0;  // the board selector's width limits in its form
    int selectorFormMaximum = 0;
};
