// chmaskDialog: the channel buttons, their rows, the select-all button and the mask they give.
#include "chmaskDialog.h"

#include "ui_chmaskDialog.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {
const QString kChannelStyle = QStringLiteral("QPushButton{ background-color:rgb(156, 156, 156); }\t"
                                             "QPushButton:checked{ background-color:rgb(49, 255, 159); }");
} // namespace

chmaskDialog::chmaskDialog(QWidget* parent, int channelCount, quint64 initialMask)
    : QDialog(parent)
    , mask(initialMask)
    , ui(std::make_unique<Ui::chmaskDialog>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Self Trigger Mask Setup"));
    ui->pushButton_all->setCheckable(true);

    // A negative count gives no buttons and one above 64 gives 64, as the mask has no bit for
    // channel 64 or beyond.
    const int buttons = qBound(0, channelCount, kMaxChannels);
    int checked = 0;
    for (int channel = 0; channel < buttons; ++channel) {
        QPushButton* button = makeChannelButton(channel);
        // E.g. an initial mask of 0x5 checks channels 0 and 2.
        button->setChecked((initialMask >> channel) & 1U);
        checked += button->isChecked() ? 1 : 0;
        channelButtons.append(button);
    }
    // With no channels the select-all button stays unchecked.
    if (buttons > 0 && checked == buttons) {
        ui->pushButton_all->setChecked(true);
        showAllButtonState(true);
    }
    placeChannelButtons();

    connect(ui->pushButton_ok, &QPushButton::clicked, this, &chmaskDialog::OkClicked);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &chmaskDialog::CancelClicked);
    connect(ui->pushButton_all, &QPushButton::clicked, this, &chmaskDialog::SelectAll);
}

chmaskDialog::~chmaskDialog() = default;

QPushButton* chmaskDialog::makeChannelButton(int channel)
{
    auto* button = new QPushButton(QString::number(channel), this);
    button->setObjectName(QStringLiteral("pushButton_ch%1").arg(channel));
    // OkClicked reads this property to pick the channel's bit.
    button->setProperty("index", channel);
    button->setCheckable(true);
    button->setMaximumSize(17, 17);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(kChannelStyle);
    return button;
}

// Eight channels to a row; a last group of fewer than eight takes a row of its own.
void chmaskDialog::placeChannelButtons()
{
    // Eight rows of eight hold kMaxChannels, so channel / 8 stays within 0 to 7; e.g. channel 19
    // goes to lay_2.
    QHBoxLayout* const rows[] = {ui->lay_0, ui->lay_1, ui->lay_2, ui->lay_3,
                                 ui->lay_4, ui->lay_5, ui->lay_6, ui->lay_7};
    for (int channel = 0; channel < channelButtons.size(); ++channel)
        rows[channel / kChannelsPerRow]->addWidget(channelButtons.at(channel));
}

void chmaskDialog::showAllButtonState(bool allChecked)
{
    ui->pushButton_all->setText(allChecked ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
}

void chmaskDialog::SelectAll()
{
    // A click toggles the checkable button before this slot runs, so isChecked is its new state;
    // toggling one channel button leaves it as it was.
    const bool all = ui->pushButton_all->isChecked();
    for (QPushButton* button : qAsConst(channelButtons))
        button->setChecked(all);
    showAllButtonState(all);
}

void chmaskDialog::OkClicked()
{
    // The mask is rebuilt from zero, so bits of the initial mask beyond the shown channels are
    // dropped on Ok; Cancel keeps the initial mask.
    mask = 0;
    for (QPushButton* button : qAsConst(channelButtons)) {
        if (button->isChecked())
            mask |= quint64(1) << button->property("index").toInt();
    }
    accept();
}

void chmaskDialog::CancelClicked()
{
    reject();
}
