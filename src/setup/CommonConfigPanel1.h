// CommonConfigPanel1: the "COMMON" tab of the setup dialog for two or more first-generation boards.
// It writes each setting to every board (channel settings to every selected channel of every board
// that has it), logs the writes under "COMMON1" and shows the main window's first-generation common
// maps with ranges merged over the boards. Times reach the boards in ns. The trigger source,
// TRGOUT, pre-trigger, clock, enable, baseline and threshold controls go through the boards' own
// operations (CommonConfigPanel1_handlers.cpp).
#pragma once

#include "setup/CommonConfigBase.h"

#include <QDialog>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QLineEdit;
class QListWidgetItem;
class VEXAKel1Device;

namespace Ui {
class CommonConfigPanel1;
}

class CommonConfigPanel1 : public QDialog, public CommonConfigBase
{
    Q_OBJECT

public:
    CommonConfigPanel1(QWidget* parent, QVector<VEXADevice*> boards);
    ~CommonConfigPanel1() override;

    std::unique_ptr<Ui::CommonConfigPanel1> ui;

    QVector<VEXADevice*> devices;  // not owned
    bool hasInputRange = false;
    bool hasGroups = false;
    QVector<int> boardHasInputRange;
    QVector<int> boardHasGroups;
    QVector<int> boardGroupSizes;
    int smallestGroupSize = 1;

public slots:
    void TriggerModeChanged(QString mode);

private slots:
    void selectAll();
    void intChanged(int val);
    void boolChanged(bool val);
    void itemCheckedChanged(QListWidgetItem* item);
    void doubleChanged(double val);
    void MultiClicked();
    void TrgoutChanged(QString mode);
    void SetMask();
    void SetTrgoutMask();
    void currentTabChanged(int tab);
    void TextChanged(QString text);
    void PreTrgChanged(double value);
    void TrgSourceChanged(QListWidgetItem* item);
    void ClockSourceChanged(int index);
    void EnableChanged(int index);
    void ThrChanged(double val);
    void DCOChanged(double val);

protected:
    ParameterMap& globalMap() override;
    ParameterMap& channelMap(int channel) override;
    ParameterMap& groupMap(int group) override;
    bool skipsBoard(int board, const QString& path) const override;
    double displayFactor(QWidget* widget) const override;
    double readParamAsDouble(int board, const QString& path) override;
    void refreshChannelWidgets() override;
    void markMixedChannelValues() override;

    void refreshTriggerSource();
    void refreshTrgOut();
    void refreshPreTrigger();
    void refreshClockSource();

private:
    void readBoardFamilies();
    void flagModel(int board, const QString& model);
    void connectWidgets();
    void buildParamTables();
    void fillDependencyPaths();
    void updateUnitLabels();
    // ns per shown unit of the pre-trigger box: 1000 in µs, the active sample period in samples.
    double preTriggerNsPerUnit() const;
    // A mask of the maps (decimal text) as the mask fields show it: hexadecimal, lower case.
    static QString maskHex(const QString& decimal);

    // The first-generation operations of board b; throws when the board is of the other generation.
    VEXAKel1Device& kel1(int board) const;
    // Runs write on every board in order; a refusal is logged and ends the loop. True when every
    // board took it.
    bool writeAllBoards(const std::function<void(VEXAKel1Device&)>& write);
    // The trigger flags of the maps and their 98 records.
    void setTriggerFlags(bool external, bool software);
    void clearSelfTriggerEntries();
    void recordTriggerFlags();
    void recordSet(const QString& path, const QString& value, int result = 0);
    // Mask editor of the self-trigger (suffix "Trg_Global_Gen") or TRGOUT ("Out_Propagate") channels.
    void editMask(const QString& stored, QLineEdit* edit, const QString& suffix,
                  const std::function<void(VEXAKel1Device&, const QString&)>& write);
    // One channel setting to every selected channel of every board, then stored and recorded.
    void writeChannelSetting(const QString& leaf, const QString& text,
                               const std::function<void(VEXAKel1Device&, int)>& write);
};
