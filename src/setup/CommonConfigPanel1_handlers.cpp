// The first-generation "COMMON" tab: the controls written through the boards' own operations
// (trigger mode and sources, masks, TRGOUT, pre-trigger, clock, enable, baseline and threshold).
// A board that refuses ends the loop over the boards; the maps then keep their values and nothing
// is recorded as done. The channel settings still reach every board and are recorded as failed.
#include "CommonConfigPanel1.h"
#include "ui_CommonConfigPanel1.h"

#include "app/Ostrel2.h"
#include "device/DeviceParameter.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXANodraException.h"
#include "panels/VEXAPushButton.h"
#include "setup/chmaskDialog.h"

#include <QSignalBlocker>

#include <cmath>

namespace {
QString flag(bool on)
{
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

quint64 decimalMask(const QString& text)
{
    return text.toULongLong(nullptr, 10);
}
} // namespace

// dynamic_cast yields null for a board that is not a VEXAKel1Device. That case becomes a
// VEXANodraException with NODRA_NOT_SUPPORTED, so every caller's catch block treats it like a
// board that refused the write.
VEXAKel1Device& CommonConfigPanel1::kel1(int board) const
{
    auto* device = dynamic_cast<VEXAKel1Device*>(devices[board]);
    if (!device)
        throw VEXANodraException(devices[board]->name + QStringLiteral(" is not a first-generation board"),
                                 NODRA_NOT_SUPPORTED);
    return *device;
}

// Boards are written in index order and the loop stops at the first VEXANodraException. With
// boards 0 to 3 and board 2 refusing, boards 0 and 1 already hold the new value, board 3 never
// sees it, and the caller gets false. Other exception types are not caught here.
bool CommonConfigPanel1::writeAllBoards(const std::function<void(VEXAKel1Device&)>& write)
{
    for (int b = 0; b < boardCount; ++b) {
        try {
            write(kel1(b));
        } catch (const VEXANodraException& error) {
            logFailure(error.fullText);
            return false;
        }
    }
    return true;
}

// The value is passed as both the new and the shown value. Result 0 records success and any other
// number a failure; writeChannelSetting passes 1.
void CommonConfigPanel1::recordSet(const QString& path, const QString& value, int result)
{
    mainWindow->recordParameterChange(QStringLiteral("SET"), logTag, path, value, value, result);
}

// ---- Trigger mode and sources ----------------------------------------------------------------------

void CommonConfigPanel1::setTriggerFlags(bool external, bool software)
{
    globalMap().insert(QStringLiteral("/par/Trg_Ext_Enable"), flag(external));
    globalMap().insert(QStringLiteral("/par/Trg_Sw_Enable"), flag(software));
}

// Sets every channel map entry (kChannels of them) and every group map entry (Ostrel2::kGroupMaps
// of them) to FALSE, whether or not a board has groups. Only the maps change here; the boards were
// already given their source by SetAcqTriggerSource.
void CommonConfigPanel1::clearSelfTriggerEntries()
{
    for (int n = 0; n < kChannels; ++n)
        channelMap(n).insert(QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen").arg(n), flag(false));
    for (int g = 0; g < Ostrel2::kGroupMaps; ++g)
        groupMap(g).insert(QStringLiteral("/group/%1/par/Gr_Trg_Global_Gen").arg(g), flag(false));
}

// A self-trigger entry the maps do not hold was not written (the boards keep theirs): an empty
// value would be refused by every board that a saved configuration gives it to.
void CommonConfigPanel1::recordTriggerFlags()
{
    // Skips empty values, so a path missing from its map is not recorded.
    const auto recordHeld = [this](const QString& path, const QString& value) {
        if (!value.isEmpty())
            recordSet(path, value);
    };
    for (const QString& path : {QStringLiteral("/par/Trg_Ext_Enable"), QStringLiteral("/par/Trg_Sw_Enable")})
        recordHeld(path, globalMap().value(path));
    for (int n = 0; n < kChannels; ++n) {
        const QString path = QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen").arg(n);
        recordHeld(path, channelMap(n).value(path));
    }
    for (int g = 0; g < Ostrel2::kGroupMaps; ++g) {
        const QString path = QStringLiteral("/group/%1/par/Gr_Trg_Global_Gen").arg(g);
        recordHeld(path, groupMap(g).value(path));
    }
}

void CommonConfigPanel1::TriggerModeChanged(QString mode)
{
    if (busy)
        return;
    const auto setSource = [this](const QString& source) {
        return writeAllBoards([&source](VEXAKel1Device& device) { device.SetAcqTriggerSource(source); });
    };
    // Both controls are disabled first, and only the SELF_TRIGGER branch turns them on again. They
    // are turned on before that branch writes to the boards.
    ui->pB_trg_mask->setEnabled(false);
    ui->cBox_polarity->setEnabled(false);
    // Mode to board source: SW_TRIGGER_ONLY gives "Sw", SELF_TRIGGER gives "ITL" and
    // EXTERNAL_TRGIN gives "TrgIn". Any other text returns after disabling the two controls, with
    // no write, no map change and no record.
    if (mode == QLatin1String("SW_TRIGGER_ONLY")) {
        if (!setSource(QStringLiteral("Sw")))
            return;
        setTriggerFlags(false, true);
        clearSelfTriggerEntries();
    } else if (mode == QLatin1String("SELF_TRIGGER")) {
        ui->pB_trg_mask->setEnabled(true);
        ui->cBox_polarity->setEnabled(true);
        {
            // BusyScope holds busy while the mask field changes its text, so any handler that
            // checks busy returns at once instead of acting on the shown mask.
            const BusyScope scope(busy);
            ui->lineEdit_trig_mask->setText(maskHex(mainWindow->getCommon1SelfTriggerMask()));
        }
        if (!setSource(QStringLiteral("ITL")))
            return;
        // Self-trigger clears both the external and the software flag. It leaves the channel
        // self-trigger entries as they are, since the mask sets those.
        setTriggerFlags(false, false);
    } else if (mode == QLatin1String("EXTERNAL_TRGIN")) {
        if (!setSource(QStringLiteral("TrgIn")))
            return;
        ui->lineEdit_trig_mask->setText(QStringLiteral("0"));
        setTriggerFlags(true, false);
        clearSelfTriggerEntries();
    } else {
        return;
    }
    clearMixedMark(ui->cBox_trg_mode, true);
    recordTriggerFlags();
}

// Without "ITL" the boards switch their self-trigger channels off, and so do the maps.
void CommonConfigPanel1::TrgSourceChanged(QListWidgetItem*)
{
    if (busy)
        return;
    QStringList checked;
    for (int i = 0; i < ui->lWidget_Trg_Src->count(); ++i) {
        if (ui->lWidget_Trg_Src->item(i)->checkState() == Qt::Checked)
            checked << ui->lWidget_Trg_Src->item(i)->text();
    }
    // An empty selection is written as "Disabled"; otherwise the checked items are joined by '|'.
    // For example, checking "TrgIn" and "Sw" gives "TrgIn|Sw".
    const QString sources = checked.isEmpty() ? QStringLiteral("Disabled") : checked.join(QLatin1Char('|'));
    if (!writeAllBoards([&sources](VEXAKel1Device& device) { device.SetAcqTriggerSource(sources); }))
        return;
    // The flags follow the joined text, matched case-insensitively: "TrgIn|Sw" sets both to TRUE,
    // and "Disabled" sets both to FALSE through the isEmpty checks.
    setTriggerFlags(!checked.isEmpty() && sources.contains(QLatin1String("TrgIn"), Qt::CaseInsensitive),
                    !checked.isEmpty() && sources.contains(QLatin1String("Sw"), Qt::CaseInsensitive));
    if (!checked.contains(QLatin1String("ITL")))
        clearSelfTriggerEntries();
    recordTriggerFlags();
}

// ---- Masks -----------------------------------------------------------------------------------------

// The dialog offers the channels of the largest board, so that no board loses its upper channels.
void CommonConfigPanel1::editMask(const QString& stored, QLineEdit* edit, const QString& suffix,
                                  const std::function<void(VEXAKel1Device&, const QString&)>& write)
{
    // Takes the largest entry of channelCounts, capped at chmaskDialog::kMaxChannels. Boards with
    // 8 and 16 channels give a 16-channel dialog.
    qint64 channels = 0;
    for (qint64 count : qAsConst(channelCounts))
        channels = qMax(channels, count);
    chmaskDialog dialog(this, int(qMin<qint64>(channels, chmaskDialog::kMaxChannels)), decimalMask(stored));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const quint64 mask = dialog.mask;
    // The boards and the main window receive the mask as decimal text, while the field shows it in
    // hexadecimal through maskHex. If a board refuses, the field and the maps keep the old mask,
    // even though earlier boards already hold the new one.
    const QString decimal = QString::number(mask);
    if (!writeAllBoards([&](VEXAKel1Device& device) { write(device, decimal); }))
        return;
    edit->setText(maskHex(decimal));
    mainWindow->applyCommon1ChannelMask(decimal, suffix);
}

void CommonConfigPanel1::SetMask()
{
    editMask(mainWindow->getCommon1SelfTriggerMask(), ui->lineEdit_trig_mask, QStringLiteral("Trg_Global_Gen"),
             [](VEXAKel1Device& device, const QString& mask) { device.SetSelfTriggerMask(mask); });
}

void CommonConfigPanel1::SetTrgoutMask()
{
    editMask(mainWindow->getCommon1TrgOutMask(), ui->lineEdit_trgout_mask, QStringLiteral("Out_Propagate"),
             [](VEXAKel1Device& device, const QString& mask) { device.SetOutPropagateMask(mask); });
}

// ---- TRGOUT, pre-trigger, clock ----------------------------------------------------------------

void CommonConfigPanel1::TrgoutChanged(QString mode)
{
    if (busy)
        return;
    // Maps each selector item to its board value. An item not in the table leaves value empty and
    // returns, with the mask button already disabled.
    static const char* const values[][2] = {{"TRIGGER", "OUT_PROPAGATION_TRIGGER"},
                                            {"SIN", "OUT_PROPAGATION_SYNCIN"},
                                            {"RUN", "OUT_PROPAGATION_RUN"},
                                            {"REFCLK", "OUT_PROPAGATION_SAMPLE_CLK"}};
    ui->pB_trgout_mask->setEnabled(false);
    QString value;
    for (const auto& entry : values) {
        if (mode == QLatin1String(entry[0]))
            value = QLatin1String(entry[1]);
    }
    if (value.isEmpty())
        return;
    // Only TRIGGER shows the stored TRGOUT mask and enables its button, and it does so before the
    // boards are written.
    if (mode == QLatin1String("TRIGGER")) {
        ui->lineEdit_trgout_mask->setText(maskHex(mainWindow->getCommon1TrgOutMask()));
        ui->pB_trgout_mask->setEnabled(true);
    }
    if (!writeAllBoards([&value](VEXAKel1Device& device) { device.SetTrgOutMode(value); }))
        return;
    globalMap().insert(QStringLiteral("/par/Out_Selection"), value);
    recordSet(QStringLiteral("/par/OUT_Selection"), value);
    clearMixedMark(ui->cBox_trgout1, true);
}

// The boards turn the pre-trigger into their post-trigger; the box then shows what the first board
// took. Each board reads its record length first, since this tab writes it behind the board's back.
void CommonConfigPanel1::PreTrgChanged(double value)
{
    if (busy)
        return;
    // Converts the box value to ns with the unit factor. In µs, 2.5 becomes 2500 ns; if the first
    // board then reports 2496 ns, the box shows 2.496.
    const double unit = preTriggerNsPerUnit();
    const QString length = numberText(value * unit);
    bool taken = writeAllBoards([&length](VEXAKel1Device& device) {
        device.ReadRecordLengthNs();
        device.SetPreTrigger(length);
    });
    QString postTrigger;
    double firstNs = 0.0;
    // If the read-back from board 0 fails, the box is disabled rather than left showing a value
    // that no board confirmed.
    try {
        if (taken) {
            VEXAKel1Device& first = kel1(0);
            firstNs = first.GetPreTriggerNs();
            postTrigger = first.postTriggerParam->valueText;
        }
    } catch (const VEXANodraException& error) {
        logFailure(error.fullText);
        taken = false;
    }
    if (!taken) {
        ui->dBox_pretrg->setEnabled(false);
        return;
    }
    {
        // Blocking signals keeps setValue from calling PreTrgChanged again.
        const QSignalBlocker blocker(ui->dBox_pretrg);
        ui->dBox_pretrg->setValue(firstNs / unit);
    }
    mainWindow->logMessage(QStringLiteral("SET PreTrigger to %1 us").arg(ui->dBox_pretrg->value(), 0, 'g', 6), true);
    // Only the first board's post-trigger text is stored and recorded for all boards.
    globalMap().insert(QStringLiteral("/par/PostTrg"), postTrigger);
    recordSet(QStringLiteral("/par/PostTrg"), postTrigger);
}

void CommonConfigPanel1::ClockSourceChanged(int)
{
    if (busy)
        return;
    // Any clock text other than "Internal" counts as external. The boards take "True" or "False",
    // while the map and the record use "TRUE" or "FALSE".
    const bool external = ui->cBox_clk_source->currentText() != QLatin1String("Internal");
    const QString value = external ? QStringLiteral("True") : QStringLiteral("False");
    if (!writeAllBoards([&value](VEXAKel1Device& device) { device.SetExtClock(value); }))
        return;
    const QString path = QStringLiteral("/par/DT_Ext_Clock");
    globalMap().insert(path, flag(external));
    recordSet(path, flag(external));
}

// ---- Channel settings ------------------------------------------------------------------------------

void CommonConfigPanel1::writeChannelSetting(const QString& leaf, const QString& text,
                                             const std::function<void(VEXAKel1Device&, int)>& write)
{
    // Only channels whose button is checked are written, up to kChannels and the number of
    // buttons. Unlike writeAllBoards, a refusal does not stop the loop: every board is tried, and
    // one failure marks the whole channel as not taken.
    for (int n = 0; n < kChannels && n < channelButtons.size(); ++n) {
        if (!channelButtons[n]->isChecked())
            continue;
        bool taken = true;
        for (int b = 0; b < boardCount; ++b) {
            try {
                write(kel1(b), n);
            } catch (const VEXANodraException& error) {
                logFailure(error.fullText);
                taken = false;
            }
        }
        const QString channelPath = QStringLiteral("/ch/%1/par/Ch_").arg(n) + leaf;
        // The group comes from the smallest group size. With size 8, channel 13 falls in group 1,
        // giving "/group/1/par/Gr_DCOffset". Size 1 means no group entries, and groups from
        // Ostrel2::kGroupMaps on get none either.
        const int group = n / smallestGroupSize;
        const bool grouped = smallestGroupSize != 1 && group < Ostrel2::kGroupMaps;
        const QString groupPath = QStringLiteral("/group/%1/par/Gr_").arg(group) + leaf;
        // The maps change only when every board took the value, but the records below are written
        // either way, with result 0 or 1.
        if (taken) {
            channelMap(n).insert(channelPath, text);
            if (grouped)
                groupMap(group).insert(groupPath, text);
        }
        // One record is made per board, so with 3 boards each checked channel (and its group) is
        // recorded three times.
        for (int b = 0; b < boardCount; ++b) {
            recordSet(channelPath, text, taken ? 0 : 1);
            if (grouped)
                recordSet(groupPath, text, taken ? 0 : 1);
        }
    }
}

void CommonConfigPanel1::EnableChanged(int)
{
    if (busy)
        return;
    // Only the text "TRUE" enables the channels; any other text disables them.
    const bool on = ui->cBox_enable->currentText() == QLatin1String("TRUE");
    writeChannelSetting(QStringLiteral("Enabled"), flag(on),
                        [on](VEXAKel1Device& device, int channel) { device.SetChannelEnabled(channel, on); });
}

void CommonConfigPanel1::DCOChanged(double val)
{
    if (busy)
        return;
    writeChannelSetting(QStringLiteral("DCOffset"), QString::number(val, 'g', 6),
                        [val](VEXAKel1Device& device, int channel) { device.SetDCOffset(channel, val); });
}

void CommonConfigPanel1::ThrChanged(double val)
{
    if (busy)
        return;
    // Boards get the threshold truncated toward zero, so 12.7 becomes 12 and -3.9 becomes -3. The
    // maps and records keep the 6-significant-digit text, "12.7".
    const int counts = int(std::trunc(val));
    writeChannelSetting(QStringLiteral("Threshold"), QString::number(val, 'g', 6),
                        [counts](VEXAKel1Device& device, int channel) { device.SetThreshold(channel, counts); });
}
