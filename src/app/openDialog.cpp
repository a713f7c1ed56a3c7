// openDialog: the connection dialog's fields, the connection argument of each connection type,
// the connection attempts with their busy guard, and the connection history.
#include "openDialog.h"

#include "ConnectionHistory.h"
#include "Ostrel2.h"
#include "config/ConfigurationFormat.h"
#include "config/LiveConfiguration.h"
#include "ui_openDialog.h"

#include <QCompleter>
#include <QDir>

namespace {
// For example, the entry Kel1UsbR8201 (index 2) gives code 102. This keeps Kel1 codes apart from
// the other tab's codes, which are its plain index.
constexpr int kKel1TypeOffset = 100;   // Kel1 connection type codes are the entry index + 100
// The field's default. buildKel1Url leaves the VME option out when the field holds this or is
// empty.
const QString kNoVmeBase = QStringLiteral("00000000");

// Kel1 connection entries, in the order of "cb_ConnType_kel1".
enum Kel1Connection { Kel1Usb, Kel1UsbU8302, Kel1UsbR8201, Kel1OpticalLink, Kel1EthernetR8201 };
} // namespace

openDialog::openDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::openDialog>())
    , mainWindow(qobject_cast<Ostrel2*>(parent))
{
    ui->setupUi(this);
    showProgress(false);

    historyPath = historyFilePath();
    // The lists must be read before the completers are built, because each completer is given the
    // list as it is at construction.
    readHistory();
    addressCompleter = new QCompleter(addresses, this);
    addressCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    ui->le_address->setCompleter(addressCompleter);
    nameCompleter = new QCompleter(names, this);
    nameCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    ui->leName->setCompleter(nameCompleter);

    // Enter presses Connect, not Reconnect.
    ui->pB_reconnect->setAutoDefault(false);
    ui->connectButton->setAutoDefault(true);
    setWindowIcon(QIcon(QStringLiteral(":/Connect.svg")));

    connect(ui->connectButton, &QPushButton::clicked, this, &openDialog::OkButtonClick);
    connect(ui->cancelButton, &QPushButton::clicked, this, &openDialog::CancelButtonClick);
    connect(ui->pB_reconnect, &QPushButton::clicked, this, &openDialog::ReconnectButtonClick);
    connect(ui->cb_ConnType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &openDialog::ConnTypeChanged);
    connect(ui->cb_ConnType_kel1, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &openDialog::ConnTypeChanged_1);
    // The form's defaults are those of no particular Kel1 connection: start from the chosen one's.
    ConnTypeChanged_1(ui->cb_ConnType_kel1->currentIndex());
}

openDialog::~openDialog() = default;

QString openDialog::historyFilePath()
{
    const QString profile = qEnvironmentVariable("USERPROFILE");
    return (profile.isEmpty() ? QDir::homePath() : profile) + QStringLiteral("/.Ostrel2.ini");
}

// A missing or unreadable file gives empty entries, that is no completion.
void openDialog::readHistory()
{
    // The folder handed to ConnectionHistory::read is the live configuration's folder when there
    // is a main window.
    const QString workingFolder = mainWindow ? mainWindow->liveConfig->folder() : ConfigurationFormat::configFolder();
    const ConnectionHistory history = ConnectionHistory::read(historyPath, workingFolder);
    addresses = history.addresses;
    names = history.names;
}

void openDialog::showProgress(bool shown)
{
    ui->progressBar->setVisible(shown);
    ui->lProgressBar->setVisible(shown);
}

void openDialog::ConnTypeChanged(int index)
{
    // Index 0 takes an IP address; every other entry takes a PID.
    ui->label_2->setText(index != 0 ? QStringLiteral("PID") : QStringLiteral("IP Address"));
}

// A new connection type starts from its own defaults: what was typed for another is dropped.
void openDialog::ConnTypeChanged_1(int index)
{
    ui->lineEdit_link_num->clear();
    ui->lineEdit_linkra_node->clear();
    ui->lineEdit_vme_ba->clear();

    // The U8302 and R8201 entries take a PID in the first field, Ethernet R8201 an IP address, and
    // the others a link number.
    const bool bridgeOrAdapter = index == Kel1UsbU8302 || index == Kel1UsbR8201;
    if (bridgeOrAdapter)
        ui->label_5->setText(QStringLiteral("PID"));
    else if (index == Kel1EthernetR8201)
        ui->label_5->setText(QStringLiteral("IP Address"));
    else
        ui->label_5->setText(QStringLiteral("Link Number"));

    // The node field is enabled and set to "0" only for U8302, R8201 and the optical link;
    // otherwise it stays disabled and empty.
    const bool nodeUsed = bridgeOrAdapter || index == Kel1OpticalLink;
    ui->lineEdit_link_num->setEnabled(true);
    ui->lineEdit_link_num->setText(QStringLiteral("0"));
    ui->lineEdit_linkra_node->setEnabled(nodeUsed);
    if (nodeUsed)
        ui->lineEdit_linkra_node->setText(QStringLiteral("0"));
    ui->lineEdit_vme_ba->setEnabled(true);
    ui->lineEdit_vme_ba->setText(kNoVmeBase);
}

QString openDialog::buildKel1Url() const
{
    const QString link = ui->lineEdit_link_num->text();
    const QString node = ui->lineEdit_linkra_node->text();
    const QString vme = ui->lineEdit_vme_ba->text();
    const bool vmeGiven = !vme.isEmpty() && vme != kNoVmeBase;
    // The field's text follows "0x", so it is read as hex digits without a prefix.
    const QString vmeOption = QStringLiteral("vme_base_address=0x") + vme;
    const int index = ui->cb_ConnType_kel1->currentIndex();

    QString url = QString::fromLatin1(kKel1PseudoHost);
    switch (index) {
    case Kel1Usb:
        url += QStringLiteral("/usb");
        if (!link.isEmpty())
            url += QStringLiteral("?link_num=") + link;
        // Joined with '&' even when no '?' came before; the fix-up after the switch handles that
        // case.
        if (vmeGiven)
            url += QLatin1Char('&') + vmeOption;
        break;
    case Kel1UsbU8302:
        url += QStringLiteral("/usb_u8302?link_num=") + link;
        if (!node.isEmpty())
            url += QStringLiteral("&linkra_node=") + node;
        if (vmeGiven)
            url += QLatin1Char('&') + vmeOption;
        break;
    case Kel1UsbR8201:
        url += QStringLiteral("/usb_r8201?link_num=") + link;
        if (vmeGiven)
            url += QLatin1Char('&') + vmeOption;
        break;
    case Kel1OpticalLink:
        url += QStringLiteral("/optical_link");
        if (!link.isEmpty())
            url += QStringLiteral("?link_num=") + link;
        if (!node.isEmpty())
            url += QStringLiteral("&linkra_node=") + node;
        if (vmeGiven)
            url += QLatin1Char('&') + vmeOption;
        break;
    case Kel1EthernetR8201:
        // The bridge's IP address takes the place of the pseudo-host.
        url = link + QStringLiteral("/eth_r8201");
        if (vmeGiven)
            url += QLatin1Char('?') + vmeOption;
        break;
    default:
        break;
    }
    // Without a link number the query opens with its first option.
    if ((index == Kel1Usb || index == Kel1OpticalLink) && link.isEmpty()) {
        // Only the first '&' changes. For example, an optical link with an empty link, node "0"
        // and VME "1000" yields "/optical_link&linkra_node=0&vme_base_address=0x1000" after the
        // pseudo-host, which becomes "/optical_link?linkra_node=0&...".
        const int firstOption = url.indexOf(QLatin1Char('&'));
        if (firstOption >= 0)
            url[firstOption] = QLatin1Char('?');
    }
    return url;
}

int openDialog::connectionTypeCode() const
{
    // The Kel1 tab sends its combo index plus the offset; the other tab sends cb_ConnType's index
    // unchanged.
    if (ui->tabWidget->currentWidget() == ui->tab_kel1)
        return ui->cb_ConnType_kel1->currentIndex() + kKel1TypeOffset;
    return ui->cb_ConnType->currentIndex();
}

QString openDialog::connectionArgument() const
{
    if (ui->tabWidget->currentWidget() == ui->tab_kel1)
        return buildKel1Url();
    return ui->le_address->text();
}

QString openDialog::connectionName() const
{
    if (ui->tabWidget->currentWidget() == ui->tab_kel1)
        return ui->leName_1->text();
    return ui->leName->text();
}

void openDialog::connectWith(const std::function<qint64()>& attempt)
{
    // A second press while an attempt runs (its boxes run event loops) closes the dialog.
    if (busy) {
        reject();
        return;
    }
    showProgress(true);
    busy = true;
    // An attempt returning -1 failed. On success the main window checks the new board before the
    // dialog is accepted.
    if (mainWindow && attempt() != -1) {
        mainWindow->checkNewDeviceConnection();
        accept();
        return;
    }
    // The reason was shown by the main window; the fields stay for a correction.
    showProgress(false);
    // Cleared so the next press makes a new attempt instead of closing.
    busy = false;
}

void openDialog::OkButtonClick()
{
    connectWith([this] {
        return mainWindow->openDevice(connectionTypeCode(), connectionArgument(), connectionName(), true);
    });
}

void openDialog::ReconnectButtonClick()
{
    connectWith([this] { return mainWindow->reconnectLastDevice(); });
}

void openDialog::CancelButtonClick()
{
    // Rejects first. If an attempt is running, it also asks the main window to abort its tree load
    // and clears the busy flag.
    reject();
    if (busy) {
        if (mainWindow)
            mainWindow->requestTreeLoadAbort();
        busy = false;
    }
}
