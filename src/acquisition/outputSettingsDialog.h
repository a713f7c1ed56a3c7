// outputSettingsDialog: where and how a run writes its data. It shows the OUTPUT group of the live
// configuration (folder, prefix, one file per board or per channel, header, ASCII or binary, one
// merged file of all boards, events per file) and the fast raw-save switch, keeps an example file
// name in step with every choice, and on OK stores the values through the main window's
// setOutputSettings. Choosing fast raw save switches Save Data on. The example keeps the dialog's
// width whatever the prefix: it is drawn shortened in its middle when it does not fit, and its
// label holds the whole text, also as its tool tip.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class Ostrel2;

namespace Ui {
class outputSettingsDialog;
}

class outputSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // The parent is the main window, whose settings the dialog shows and stores.
    explicit outputSettingsDialog(QWidget* parent);
    ~outputSettingsDialog() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void editFolder();
    void prefixChanged(QString text);
    void editingFinished();
    void saveSettings();
    void FileSizeChanged(bool checked);
    void SaveFastEnable(int state);
    void SingleSyncEnable(int state);

private:
    QString storedValue(const QString& key, const QString& fallback) const;
    void showStoredSettings();
    void showMergedFileSwitch();
    void showFastRawSave();
    bool chainedStartMode() const;
    void enableDecodedChoices(bool enable);
    void setPerChannelAllowed(bool allowed);
    void drawExample();

    std::unique_ptr<Ui::outputSettingsDialog> ui;
    Ostrel2* mainWindow = nullptr;
};
