// CommonConfigPanel: the "COMMON" tab of the setup dialog for two or more second-generation boards.
// It writes each setting to every board (channel settings to every selected channel, amplifier
// gains to every selected VGA group), logs the writes under "COMMON" and shows the main window's
// second-generation common maps with ranges merged over the boards. The mode selectors of trigger
// source, TRGOUT, VETO and GPIO have handlers of their own (CommonConfigPanel_handlers.cpp).
#pragma once

#include "setup/CommonConfigBase.h"

#include <QDialog>
#include <QString>
#include <QVector>

#include <memory>

class QComboBox;
class QLineEdit;
class QListWidgetItem;

namespace Ui {
class CommonConfigPanel;
}

class CommonConfigPanel : public QDialog, public CommonConfigBase
{
    Q_OBJECT

public:
    CommonConfigPanel(QWidget* parent, QVector<quint64> handles);
    ~CommonConfigPanel() override;

    std::unique_ptr<Ui::CommonConfigPanel> ui;

    bool hasVga = false;
    bool hasChannelGain = false;
    bool hasDecimation = false;
    QVector<int> boardHasVga;
    QVector<int> boardHasChannelGain;

public slots:
    void TriggerModeChanged(QString mode);

private slots:
    void selectAll();
    void intChanged(int val);
    void boolChanged(bool val);
    void doubleChanged(double val);
    void itemCheckedChanged(QListWidgetItem* item);
    void MultiClicked();
    void VetoChanged(QString mode);
    void GpioChanged(QString mode);
    void SetMask();
    void SetTrgoutMask();
    void currentTabChanged(int tab);
    void TextChanged(QString text);
    void TrgoutChanged(QString mode);
    void SetPermanentClockDelay();

protected:
    ParameterMap& globalMap() override;
    ParameterMap& channelMap(int channel) override;
    ParameterMap& groupMap(int group) override;
    bool skipsBoard(int board, const QString& path) const override;

private:
    void readBoardFeatures();
    void flagModel(int board, const QString& model);
    void connectWidgets();
    void buildParamTables();
    void readVgaGroupSize();
    void fillDependencyPaths();
    void updateUnitLabels();
    void refreshTriggerModeCombo();
    void refreshTrgoutCombos();
    void refreshVetoCombo();
    void refreshGpioCombo();

    // A word of a cached mode value and the selector item that shows it.
    struct ModeWord
    {
        const char* word;
        const char* item;
    };
    // Selects in combos the item of the first word that value contains (ignoring case); marks the
    // combos when none is found. Returns the index of the word found, or -1.
    int selectModeItem(const QString& value, const QVector<ModeWord>& words, const QVector<QComboBox*>& combos);
    // One board write of a special handler: logs "Set <path> error <result>" when it fails, records
    // the write under recordPath otherwise.
    bool writeSpecial(const QString& path, const QString& value, const QString& recordPath = QString());
    // A selector's write: the value to every board, then the map under key, the mark cleared.
    void writeSelector(const QString& path, const QString& key, const QString& value, QComboBox* combo);
    void editMask(const QString& key, QLineEdit* edit);
};
