// Dx320V1ConfigPanel: the settings that go through the board's operations instead of one node:
// acquisition trigger source, trigger-out mode, the self-trigger and trigger-out masks, the
// pre-trigger and the clock source. Each has a slot that writes a change and a reader that shows
// the board's present state; a failure is logged and stops the operation where it failed.
#include "Dx320V1ConfigPanel.h"

#include "app/Ostrel2.h"
#include "device/VEXAKel1Device.h"
#include "setup/chmaskDialog.h"
#include "ui_Dx320V1ConfigPanel.h"

#include <QListWidget>
#include <QSignalBlocker>

#include <cmath>

namespace {
// Wires the first-generation board's trigger and clock controls to the device: each slot turns a
// widget change into one device write and one recorded setting, and each reader turns the board's
// reply back into widget state. The readers hold `busy` through a BusyScope while they set
// widgets, and every slot returns at once while `busy` is set, so a reader's widget changes never
// write back to the board. Device calls run inside logFailures lambdas, whose bool result decides
// the follow-up step, such as clearing a mixed mark or disabling a box. Operations reached only
// through VEXAKel1Device go through firstGeneration(), which throws when the board is not one.
const QString kSwOnly = QStringLiteral("SW_TRIGGER_ONLY");
const QString kSelf = QStringLiteral("SELF_TRIGGER");
const QString kExternal = QStringLiteral("EXTERNAL_TRGIN");
const QString kDisabled = QStringLiteral("Disabled");
constexpr int kTimeUnit = 0;

// A decimal mask text as the mask fields show it: hexadecimal digits, no prefix.
QString hexOf(const QString& decimalMask)
{
    // An unparsable or empty text reads as 0 and shows "0"; "255" shows "ff".
    return QString::number(decimalMask.trimmed().toULongLong(), 16);
}

// Pairs a combo text with the word the board takes for it; readTrgOutMode finds entries by
// position, so the order of trgOutModes() must match its own word list.
struct TrgOutMode
{
    QString shown;
    QString board;
};

const QVector<TrgOutMode>& trgOutModes()
{
    static const QVector<TrgOutMode> modes{
        {QStringLiteral("TRIGGER"), QStringLiteral("OUT_PROPAGATION_TRIGGER")},
        {QStringLiteral("SIN"), QStringLiteral("OUT_PROPAGATION_SYNCIN")},
        {QStringLiteral("RUN"), QStringLiteral("OUT_PROPAGATION_RUN")},
        {QStringLiteral("REFCLK"), QStringLiteral("OUT_PROPAGATION_SAMPLE_CLK")},
    };
    return modes;
}
} // namespace

VEXAKel1Device& Dx320V1ConfigPanel::firstGeneration() const
{
    // Throwing inside a logFailures lambda ends that lambda at this call, so nothing after it is
    // written or recorded.
    if (kel1 == nullptr)
        throw VEXANodraException(deviceName + QStringLiteral(" is not a first-generation board"), NODRA_GENERIC_ERROR);
    return *kel1;
}

// ---- Trigger source ----------------------------------------------------------------------------------

void Dx320V1ConfigPanel::TriggerModeChanged(QString text)
{
    if (busy)
        return;
    // Both controls start disabled and only the self-trigger branch turns them back on.
    ui->pB_trg_mask->setEnabled(false);
    ui->cBox_polarity->setEnabled(false);
    const bool written = logFailures([this, &text] {
        QString source;
        if (text == kSwOnly) {
            source = QStringLiteral("Sw");
        } else if (text == kSelf) {
            ui->pB_trg_mask->setEnabled(true);
            ui->cBox_polarity->setEnabled(true);
            // The scope covers the mask field's setText, so that change does not start another
            // write.
            const BusyScope scope(busy);
            ui->lineEdit_trig_mask->setText(hexOf(device->GetSelfTriggerMask()));
            source = QStringLiteral("ITL");
        } else if (text == kExternal) {
            source = QStringLiteral("TrgIn");
        } else {
            // An unknown text leaves the lambda before any write or record.
            return;
        }
        device->SetAcqTriggerSource(source);
        if (text == kExternal)
            ui->lineEdit_trig_mask->setText(QStringLiteral("0"));
        mainWindow->recordCommonSetting(QStringLiteral("TriggerSource"), device, source, source);
    });
    if (written)
        clearMixedMark(ui->cBox_trg_mode, true);
}

void Dx320V1ConfigPanel::readTriggerSource()
{
    // Held for the whole read, so the combo and list changes below reach neither
    // TriggerModeChanged nor TrgSourceChanged.
    const BusyScope scope(busy);
    logFailures([this] {
        const QString source = device->GetAcqTriggerSource();
        ui->pB_trg_mask->setEnabled(false);
        ui->cBox_polarity->setEnabled(false);
        // Matches are case-insensitive substrings tried in this order, so a combined source such
        // as "ITL|TrgIn" shows SELF_TRIGGER.
        if (source.contains(QLatin1String("ITL"), Qt::CaseInsensitive)) {
            ui->cBox_trg_mode->setCurrentText(kSelf);
            ui->pB_trg_mask->setEnabled(true);
            ui->cBox_polarity->setEnabled(true);
            ui->lineEdit_trig_mask->setText(hexOf(device->GetSelfTriggerMask()));
        } else if (source.contains(QLatin1String("TrgIn"), Qt::CaseInsensitive)) {
            ui->cBox_trg_mode->setCurrentText(kExternal);
        } else if (source.contains(QLatin1String("GPIO"), Qt::CaseInsensitive)) {
            // A source this form has no entry for: the selection stays.
            ui->cBox_trg_mode->setCurrentText(QStringLiteral("EXTERNAL_GPO"));
        } else if (source.contains(QLatin1String("Sw"), Qt::CaseInsensitive)) {
            ui->cBox_trg_mode->setCurrentText(kSwOnly);
        } else {
            markMixedValue(ui->cBox_trg_mode, true);
        }
        if (ui->cBox_trg_mode->currentIndex() >= 0)
            clearMixedMark(ui->cBox_trg_mode, true);
        showTriggerSourceList(source);
    });
}

void Dx320V1ConfigPanel::showTriggerSourceList(const QString& source)
{
    // Names must match exactly and with case: for "SwCmd|TrgIn" the SwCmd and TrgIn items are
    // checked and ITL is not.
    const QStringList parts = source.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    QListWidget* list = ui->lWidget_Trg_Src;
    // clear() deletes the previous items, so every read rebuilds the three rows.
    list->clear();
    for (const QString& name : {QStringLiteral("SwCmd"), QStringLiteral("ITL"), QStringLiteral("TrgIn")}) {
        auto* item = new QListWidgetItem(name, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setTextAlignment(Qt::AlignCenter);
        item->setCheckState(parts.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    // Caps the width at the widest item's text plus five frame widths.
    list->setMaximumWidth(5 * list->frameWidth() + list->sizeHintForColumn(0));
}

void Dx320V1ConfigPanel::TrgSourceChanged(QListWidgetItem*)
{
    if (busy)
        return;
    QStringList checked;
    for (int row = 0; row < ui->lWidget_Trg_Src->count(); ++row) {
        const QListWidgetItem* item = ui->lWidget_Trg_Src->item(row);
        if (item->checkState() == Qt::Checked)
            checked << item->text();
    }
    // The checked names are joined in row order: SwCmd and TrgIn checked give "SwCmd|TrgIn", and
    // nothing checked gives "Disabled".
    QString source = checked.join(QLatin1Char('|'));
    if (checked.isEmpty() || source.contains(kDisabled))
        source = kDisabled;
    logFailures([this, &source] {
        device->SetAcqTriggerSource(source);
        mainWindow->recordCommonSetting(QStringLiteral("TriggerSource"), device, source, source);
    });
}

// ---- Masks -------------------------------------------------------------------------------------------

void Dx320V1ConfigPanel::SetMask()
{
    // The self-trigger mask is read and written through the generic device.
    editMask(&VEXADevice::GetSelfTriggerMask, [this](const QString& mask) { device->SetSelfTriggerMask(mask); },
             ui->lineEdit_trig_mask, QStringLiteral("SelfTriggerMask"));
}

void Dx320V1ConfigPanel::SetTrgoutMask()
{
    // The write needs a first-generation board; on any other board it throws, so nothing is
    // recorded, while the read still refreshes the field.
    editMask(&VEXADevice::GetTrgOutMask, [this](const QString& mask) { firstGeneration().SetOutPropagateMask(mask); },
             ui->lineEdit_trgout_mask, QStringLiteral("TrgoutMask"));
}

// The field shows the mask the board holds after the write, also when the write failed.
void Dx320V1ConfigPanel::editMask(QString (VEXADevice::*read)(), const std::function<void(const QString&)>& write,
                                  QLineEdit* field, const QString& setting)
{
    QString start;
    // If the present mask cannot be read, no dialog opens.
    if (!logFailures([this, read, &start] { start = (device->*read)(); }))
        return;
    quint64 chosen = 0;
    {
        // The dialog starts from the board's decimal mask and lives only in this block, so it is
        // destroyed before the write.
        chmaskDialog dialog(this, channelCount(), start.trimmed().toULongLong());
        // Cancelling returns with no write and no change to the field.
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.mask;
    }
    // The board takes the mask as decimal text: a choice of 255 is written as "255" and then shown
    // as "ff".
    const bool written = logFailures([&write, chosen] { write(QString::number(chosen)); });
    logFailures([this, read, field, &setting, written] {
        const QString held = (device->*read)();
        field->setText(hexOf(held));
        if (written)
            mainWindow->recordCommonSetting(setting, device, held, held);
    });
}

// ---- Trigger out ---------------------------------------------------------------------------------------

void Dx320V1ConfigPanel::TrgoutChanged(QString text)
{
    if (busy)
        return;
    // The mask button stays disabled unless the TRIGGER mode is written.
    ui->pB_trgout_mask->setEnabled(false);
    QString mode;
    for (const TrgOutMode& entry : trgOutModes()) {
        if (entry.shown == text)
            mode = entry.board;
    }
    // A text with no entry in the table writes nothing.
    if (mode.isEmpty())
        return;
    const bool written = logFailures([this, &text, &mode] {
        if (text == QLatin1String("TRIGGER")) {
            const BusyScope scope(busy);
            // The mask is read before the mode is set, under `busy` so the field change does not
            // start a write.
            ui->lineEdit_trgout_mask->setText(hexOf(device->GetTrgOutMask()));
            ui->pB_trgout_mask->setEnabled(true);
        }
        device->SetTrgOutMode(mode);
        mainWindow->recordParameterChange(QStringLiteral("SET"), deviceName, QStringLiteral("/par/OUT_Selection"), text,
                                          mode, 0);
    });
    if (written)
        clearMixedMark(ui->cBox_trgout1, true);
}

void Dx320V1ConfigPanel::readTrgOutMode()
{
    const BusyScope scope(busy);
    logFailures([this] {
        const QString mode = device->GetTrgOutMode();
        ui->pB_trgout_mask->setEnabled(false);
        // Listed in the same order as trgOutModes(), so index i selects that entry's combo text:
        // "OUT_PROPAGATION_SYNCIN" contains SYNCIN at index 1 and shows "SIN".
        const QStringList boardWords{QStringLiteral("TRIGGER"), QStringLiteral("SYNCIN"), QStringLiteral("RUN"),
                                     QStringLiteral("SAMPLE_CLK")};
        for (int i = 0; i < boardWords.size(); ++i) {
            if (!mode.contains(boardWords[i], Qt::CaseInsensitive))
                continue;
            ui->cBox_trgout1->setCurrentText(trgOutModes()[i].shown);
            clearMixedMark(ui->cBox_trgout1, true);
            // Only the TRIGGER mode, at index 0, enables and fills the trigger-out mask.
            if (i == 0) {
                ui->pB_trgout_mask->setEnabled(true);
                ui->lineEdit_trgout_mask->setText(hexOf(device->GetTrgOutMask()));
            }
            return;
        }
        // Reached only when no word matched.
        markMixedValue(ui->cBox_trgout1, true);
    });
}

// ---- Pre-trigger ------------------------------------------------------------------------------------
// In µs the box shows the pre-trigger's time; in samples the decimated samples before the trigger.

double Dx320V1ConfigPanel::shownPreTrigger(double preTriggerNs, int factor) const
{
    if (xUnit == kTimeUnit)
        return preTriggerNs / 1000.0;
    // The time of one decimated sample divides the nanoseconds: 2000 ns at 4 ns per sample and
    // factor 2 shows 250 samples, and in µs it shows 2.0.
    return preTriggerNs / (device->SamplePeriodNs() * factor);
}

void Dx320V1ConfigPanel::PreTrgChanged(double value)
{
    if (busy)
        return;
    const bool written = logFailures([this, value] {
        // A decimation below 1 counts as 1, so the conversion never multiplies or divides by zero.
        const int factor = qMax(1, device->GetDecimation());
        const double ns = xUnit == kTimeUnit ? value * 1000.0 : value * device->SamplePeriodNs() * factor;
        // Negative values are written as 0 and the rest is rounded to whole nanoseconds: 1.2345 µs
        // becomes 1234.5 ns and is written as "1235".
        device->SetPreTrigger(QString::number(std::llround(qMax(0.0, ns))));
        // The box is set from the value the board holds, with its signals blocked so this setValue
        // does not call PreTrgChanged again.
        const QSignalBlocker blocker(ui->dBox_pretrg);
        ui->dBox_pretrg->setValue(shownPreTrigger(device->GetPreTriggerNs(), factor));
        recordPreTrigger();
    });
    if (!written)
        ui->dBox_pretrg->setEnabled(false);
}

void Dx320V1ConfigPanel::showPreTrigger()
{
    // The range, step and value set here would otherwise trigger PreTrgChanged writes.
    const BusyScope scope(busy);
    QDoubleSpinBox* box = ui->dBox_pretrg;
    const int factor = qMax(1, device->GetDecimation());
    if (xUnit == kTimeUnit) {
        // Decimals are set before the range so the µs limits keep three places instead of being
        // rounded to the old precision.
        box->setDecimals(3);
        box->setMinimum(device->GetPreTriggerMinNs() / 1000.0);
        box->setMaximum(device->GetPreTriggerMaxNs() / 1000.0);
        box->setSingleStep(device->GetPreTriggerIncrementNs() / 1000.0);
    } else {
        box->setMinimum(0);
        box->setDecimals(0);
        // The maximum counts decimated samples, using the same divisor as shownPreTrigger.
        box->setMaximum(device->GetPreTriggerMaxNs() / (device->SamplePeriodNs() * factor));
        box->setSingleStep(1);
    }
    // Set last, so the value is clamped into the range just applied.
    box->setValue(shownPreTrigger(device->GetPreTriggerNs(), factor));
}

void Dx320V1ConfigPanel::readPreTrigger()
{
    // showPreTrigger calls the device directly; this wrapper routes its failures through
    // logFailures.
    logFailures([this] { showPreTrigger(); });
}

// ---- Clock ---------------------------------------------------------------------------------------------

void Dx320V1ConfigPanel::ClockSourceChanged(int)
{
    if (busy)
        return;
    logFailures([this] {
        VEXAKel1Device& board = firstGeneration();
        const bool internal = ui->cBox_clk_source->currentText() == QLatin1String("Internal");
        // Any text other than "Internal" asks for the external clock.
        board.SetExtClock(internal ? QStringLiteral("False") : QStringLiteral("True"));
        // When the clock comes from the crate, the write is made but no ClockSource setting is
        // recorded.
        if (board.ClockFromCrate())
            return;
        const QString source = internal ? QStringLiteral("Internal") : QStringLiteral("External");
        mainWindow->recordCommonSetting(QStringLiteral("ClockSource"), device, source, source);
    });
}

void Dx320V1ConfigPanel::readClockSource()
{
    const BusyScope scope(busy);
    const bool read = logFailures([this] {
        const QString source = firstGeneration().GetClockSourceRaw();
        const bool frontPanel = source == QLatin1String("CLK_SRC_FRONTPANEL");
        // Either "CLK_SRC_FRONTPANEL" or "TRUE" shows External; every other reply shows Internal.
        const bool external = frontPanel || source == QLatin1String("TRUE");
        ui->cBox_clk_source->setCurrentText(external ? QStringLiteral("External") : QStringLiteral("Internal"));
        // The board names its clock source but offers no choice of it.
        ui->cBox_clk_source->setEnabled(!frontPanel && source != QLatin1String("CLK_SRC_INTERNAL"));
    });
    if (!read)
        ui->cBox_clk_source->setEnabled(false);
}
