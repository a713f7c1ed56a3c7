// outputSettingsDialog: reading the stored output settings into the form, the rules that tie the
// choices together (the merged file and fast raw save allow one file per board only), the example
// file name and storing the settings on OK.
#include "outputSettingsDialog.h"

#include "OutputFileName.h"
#include "app/Ostrel2.h"
#include "app/PlainText.h"
#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationFormat.h"

#include "ui_outputSettingsDialog.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>

namespace {
const QString kOutputGroup = QStringLiteral("OUTPUT");
const QString kYes = QStringLiteral("YES");
} // namespace

outputSettingsDialog::outputSettingsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::outputSettingsDialog>())
    , mainWindow(qobject_cast<Ostrel2*>(parent))
{
    ui->setupUi(this);
    ui->lExample->installEventFilter(this);
    showStoredSettings();
    showMergedFileSwitch();
    showFastRawSave();

    connect(ui->pbBrowse, &QPushButton::clicked, this, &outputSettingsDialog::editFolder);
    connect(ui->lePrefix, &QLineEdit::textChanged, this, &outputSettingsDialog::prefixChanged);
    for (QRadioButton* button : {ui->rbAscii, ui->rbBinary, ui->rbMultiple, ui->rbSingle, ui->rbYes, ui->rbNo})
        connect(button, &QRadioButton::clicked, this, &outputSettingsDialog::editingFinished);
    connect(ui->okButton, &QPushButton::clicked, this, &outputSettingsDialog::saveSettings);
    connect(ui->groupBox_file_size, &QGroupBox::clicked, this, &outputSettingsDialog::FileSizeChanged);
    connect(ui->checkBox_save_fast, &QCheckBox::stateChanged, this, &outputSettingsDialog::SaveFastEnable);
    editingFinished();
}

outputSettingsDialog::~outputSettingsDialog() = default;

// The stored value of an OUTPUT key, or the fallback when it is empty.
QString outputSettingsDialog::storedValue(const QString& key, const QString& fallback) const
{
    const QString value = mainWindow->readConfigValue(kOutputGroup, key);
    return value.isEmpty() ? fallback : value;
}

// Text values are compared in upper case, whatever case they were stored in.
void outputSettingsDialog::showStoredSettings()
{
    ui->leFolder->setText(storedValue(QStringLiteral("folder"), QDir::homePath()));
    ui->lePrefix->setText(storedValue(QStringLiteral("prefix"), QStringLiteral("Acq")));
    const bool single = storedValue(QStringLiteral("ftype"), QStringLiteral("SINGLE")).toUpper() == QLatin1String("SINGLE");
    (single ? ui->rbSingle : ui->rbMultiple)->setChecked(true);
    const bool header = storedValue(QStringLiteral("header"), kYes).toUpper() == kYes;
    (header ? ui->rbYes : ui->rbNo)->setChecked(true);
    const bool ascii = storedValue(QStringLiteral("format"), QStringLiteral("ASCII")).toUpper() == QLatin1String("ASCII");
    (ascii ? ui->rbAscii : ui->rbBinary)->setChecked(true);

    // Text that is no number counts as 0; the box shows what the spin box can hold.
    ui->spinBox_nevts_file->setValue(mainWindow->readConfigValue(kOutputGroup, QStringLiteral("nevts")).toInt());
    ui->groupBox_file_size->setChecked(ui->spinBox_nevts_file->value() != 0);
}

// In a chained start mode the box shows the merged-file switch in force: the start mode sets it
// without storing it, so the stored key may lag behind.
void outputSettingsDialog::showMergedFileSwitch()
{
    if (!chainedStartMode()) {
        ui->checkBox_sync->setEnabled(false);
        ui->checkBox_sync->setChecked(false);
        return;
    }
    ui->checkBox_sync->setEnabled(true);
    QString folder, prefix, fileType, header, format, sync;
    int eventsPerFile = 0;
    mainWindow->getOutputSettings(folder, prefix, fileType, header, format, sync, eventsPerFile);
    const bool merged = sync.toUpper() == kYes;
    ui->checkBox_sync->setChecked(merged);
    if (merged)
        setPerChannelAllowed(false);
    connect(ui->checkBox_sync, &QCheckBox::stateChanged, this, &outputSettingsDialog::SingleSyncEnable);
}

// Fast raw save cannot be changed in a replay, nor during a run: choosing it switches Save Data on,
// which holds as it stands until the run ends.
void outputSettingsDialog::showFastRawSave()
{
    if (mainWindow->fastRawSave) {
        enableDecodedChoices(false);
        ui->checkBox_save_fast->setChecked(true);
    }
    if (mainWindow->offlineMode || mainWindow->saveDataHeld())
        ui->checkBox_save_fast->setEnabled(false);
}

bool outputSettingsDialog::chainedStartMode() const
{
    return mainWindow->globalStartMode != QLatin1String("SW_ASYNC");
}

// Fast raw save writes one raw file per board: the choices of the decoded and merged files do not
// apply to it.
void outputSettingsDialog::enableDecodedChoices(bool enable)
{
    for (QWidget* widget : QList<QWidget*>{ui->rbMultiple, ui->groupBox_4, ui->groupBox_3, ui->groupBox,
                                           ui->groupBox_file_size})
        widget->setEnabled(enable);
    ui->checkBox_sync->setEnabled(enable && chainedStartMode());
    // A merged file still chosen keeps one file per board.
    if (enable && ui->checkBox_sync->isChecked())
        setPerChannelAllowed(false);
}

void outputSettingsDialog::setPerChannelAllowed(bool allowed)
{
    if (!allowed)
        ui->rbSingle->setChecked(true);
    ui->rbMultiple->setEnabled(allowed);
    ui->groupBox_4->setEnabled(allowed);
}

void outputSettingsDialog::editFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Open Directory"), ui->leFolder->text(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty())
        ui->leFolder->setText(folder);
}

void outputSettingsDialog::prefixChanged(QString)
{
    editingFinished();
}

void outputSettingsDialog::editingFinished()
{
    QString ending;
    if (ui->checkBox_save_fast->isChecked())
        ending = QStringLiteral(".obin)");
    else if (ui->rbAscii->isChecked())
        ending = QStringLiteral(".txt)");
    else
        ending = QStringLiteral(".bin)");
    const QString boardPart = ui->checkBox_sync->isChecked() ? QStringLiteral("_SYNC") : QStringLiteral("_[Device_name]");
    const QString example = QStringLiteral("(i.e. ") + ui->lePrefix->text() + boardPart + QStringLiteral("_[Datetime]")
                            + (ui->rbMultiple->isChecked() ? QStringLiteral("_CHXX") : QString())
                            + QStringLiteral("-[RunId]") + ending;
    ui->lExample->setText(ConfigurationEncoding::markedText(example));
    ui->lExample->setToolTip(PlainText::toolTip(example));
}

bool outputSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->lExample || event->type() != QEvent::Paint)
        return QDialog::eventFilter(watched, event);
    drawExample();
    return true;
}

// The example's label takes the width the dialog gives it (its form ignores the width of its text),
// and a text longer than that is drawn with its middle left out.
void outputSettingsDialog::drawExample()
{
    QLabel* label = ui->lExample;
    QPainter painter(label);
    const QRect room = label->contentsRect();
    const QString shown = label->fontMetrics().elidedText(label->text(), Qt::ElideMiddle, room.width());
    label->style()->drawItemText(&painter, room, QStyle::visualAlignment(label->layoutDirection(), label->alignment()),
                                 label->palette(), label->isEnabled(), shown, label->foregroundRole());
}

void outputSettingsDialog::FileSizeChanged(bool checked)
{
    const QSignalBlocker blocker(ui->spinBox_nevts_file);
    ui->spinBox_nevts_file->setValue(checked ? 1 : 0);
}

void outputSettingsDialog::SaveFastEnable(int state)
{
    const bool fast = state == Qt::Checked;
    if (fast)
        ui->rbSingle->setChecked(true);
    enableDecodedChoices(!fast);
    if (fast)
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("Fast save mode selected. Data plot will be disabled and raw data will "
                                            "be saved for offline analysis.\n"));
    editingFinished();
}

void outputSettingsDialog::SingleSyncEnable(int state)
{
    setPerChannelAllowed(state != Qt::Checked);
    editingFinished();
}

// OK: a folder longer than a configuration can hold, or a prefix the file prefix rule refuses,
// keeps the dialog open; otherwise the values are stored as shown, disabled widgets included.
void outputSettingsDialog::saveSettings()
{
    QString problem = ConfigurationFormat::outputFolderProblem(ui->leFolder->text());
    if (problem.isEmpty()) {
        problem = OutputFileName::prefixProblem(ui->lePrefix->text());
        if (!problem.isEmpty())
            problem += QStringLiteral(" Please choose another prefix.");
    }
    if (!problem.isEmpty()) {
        PlainText::box(QMessageBox::Warning, this, QStringLiteral("Output Settings"), problem);
        return;
    }
    accept();
    mainWindow->setOutputSettings(ui->leFolder->text(), ui->lePrefix->text(),
                                  ui->rbSingle->isChecked() ? QStringLiteral("SINGLE") : QStringLiteral("MULTIPLE"),
                                  ui->rbYes->isChecked() ? kYes : QStringLiteral("NO"),
                                  ui->rbAscii->isChecked() ? QStringLiteral("ASCII") : QStringLiteral("BINARY"),
                                  ui->checkBox_sync->isChecked() ? kYes : QStringLiteral("NO"),
                                  ui->spinBox_nevts_file->value(), true);
    const bool fast = ui->checkBox_save_fast->isChecked();
    mainWindow->fastRawSave = fast;
    if (fast) {
        mainWindow->saveDataAction->setChecked(true);
        mainWindow->saveOutput();
    }
}
