// chmaskDialog: builds a 64-bit channel mask from one toggle button per channel (grey off, green
// on), eight to a row, with a button that selects or deselects every channel. The caller runs it
// modally and, once accepted, reads the chosen mask from `mask`.
#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class QPushButton;

namespace Ui {
class chmaskDialog;
}

class chmaskDialog : public QDialog
{
    Q_OBJECT

public:
    // The mask has 64 bits, so at most 64 channels get a button.
    static constexpr int kMaxChannels = 64;
    static constexpr int kChannelsPerRow = 8;

    // One button per channel below channelCount, checked where mask has the channel's bit.
    chmaskDialog(QWidget* parent, int channelCount, quint64 mask);
    ~chmaskDialog() override;

    // Bit i for channel i: the initial mask until "Ok", then the checked channels.
    quint64 mask = 0;

private slots:
    void OkClicked();
    void CancelClicked();
    void SelectAll();

private:
    QPushButton* makeChannelButton(int channel);
    void placeChannelButtons();
    void showAllButtonState(bool allChecked);

    std::unique_ptr<Ui::chmaskDialog> ui;
    QList<QPushButton*> channelButtons;  // in channel order
};
