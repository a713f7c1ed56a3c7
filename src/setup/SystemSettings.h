// SystemSettings: the modal setup dialog of all connected boards as a whole. Above the tabs the
// "Global Settings": the multi-board start mode and its software or hardware start, the event
// matching window, the full-multiplicity option and the front-panel I/O level; below, one tab per
// board with its configuration panel and, for two or more boards of one generation, "COMMON".
// There is no OK or Cancel: every change goes to the boards, the main window and the recorded
// configuration as soon as it is made. The main window creates the dialog anew each time.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class CommonConfigPanel;
class CommonConfigPanel1;
class ConfigurationPanel;
class Ostrel2;
class VEXADevice;
class VEXANodraException;

namespace Ui {
class SystemSettings;
}

class SystemSettings : public QDialog
{
    Q_OBJECT

public:
    // devices: the main window's board list, read in list order.
    SystemSettings(Ostrel2* mainWindow, QList<VEXADevice*>* devices);
    ~SystemSettings() override;

    // The chained start modes the dialog offers for boards of one generation (a
    // ConfigurationFormat generation), without their "SW_" or "HW_".
    static QStringList chainModesOf(int generation);
    // Whether a full start-mode name is one the dialog sets: "SW_ASYNC", or "SW_" or "HW_" before a
    // chained mode of either generation.
    static bool isStartModeName(const QString& mode);

private slots:
    void SModeChanged(QString text);
    void OfflineSModeChanged(QString text);
    void SWHWChanged(QString text);
    void currentTabChanged(int index);
    void IOLevelChanged(int index);
    void WindowChanged(double value);
    void FullMatchingEnable(bool on);

private:
    std::unique_ptr<Ui::SystemSettings> ui;
    // Construction steps.
    void selectStartModeOfMainWindow();
    void createBoardPanels();
    void addBoardPanel(VEXADevice* board);
    bool offlineSerialsRepeat();
    void disableStartModeControls();
    void buildModeList();
    void connectModeHandlers();

    // The mode selector's text with its "SW_" or "HW_" prefix ("SW_ASYNC" for "ASYNC").
    QString fullModeName(const QString& text) const;
    // Sets every board's start mode and run delay for a chained mode; false after a refusal.
    bool applyChainedMode(const QString& mode);
    void applyAsyncMode();
    // Asks the chain order and gives every board its chain index; false when the user cancelled.
    bool askChainOrder();
    // Falls back to the asynchronous mode after a board refused its part of a chain.
    void abandonChain(const QString& mode);
    void enableByMode(bool chained);
    bool applyClockSettings();
    void readIOLevels();
    void refreshPanel(ConfigurationPanel* panel);
    void logFailure(const VEXANodraException& error);

    Ostrel2* mainWindow = nullptr;
    QList<VEXADevice*>* devices = nullptr;  // not owned
    QVector<quint64> handles;               // online, in list order
    QStringList names;                      // online, in list order
    bool busy = false;                      // the dialog itself clears the I/O level selection
    QString startMode;
    int firstGenerationPanels = 0;
    int secondGenerationPanels = 0;
    QList<ConfigurationPanel*> boardPanels;  // in tab order
    CommonConfigPanel* commonPanel = nullptr;
    CommonConfigPanel1* commonPanel1 = nullptr;
};
