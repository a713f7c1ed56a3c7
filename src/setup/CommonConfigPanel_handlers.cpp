// The second-generation "COMMON" tab: the mode selectors whose items are not the boards' values
// (GPIO, VETO, TRGOUT, trigger source, the last two also setting up the trigger logics), the
// channel-mask editors and the permanent clock-out delay.
#include "CommonConfigPanel.h"
#include "ui_CommonConfigPanel.h"

#include "app/Ostrel2.h"
#include "setup/chmaskDialog.h"

#include <QHash>
#include <QSignalBlocker>

namespace {
// Gate width written together with the OR main logic whenever self-trigger is chosen, for both
// ITLA and ITLB.
const QString kSelfTriggerGate = QStringLiteral("16");

// Mask text of the maps: "0x" and hexadecimal digits, or decimal; 0 when it is not a number.
quint64 maskFromText(const QString& text)
{
    // Examples: "0x1f" gives 31, " 12 " gives 12, and "abc" or an empty string gives 0. A mask of
    // 0 starts the dialog with no channel set.
    bool ok = false;
    const QString trimmed = text.trimmed();
    const quint64 mask = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                             ? trimmed.mid(2).toULongLong(&ok, 16)
                             : trimmed.toULongLong(&ok, 10);
    return ok ? mask : 0;
}

// Board value of a selector item; the item itself when the table does not name it.
QString boardValue(const QHash<QString, QString>& table, const QString& item)
{
    // For example, "DISABLED" becomes "Disabled". A VETO item other than DISABLED is sent exactly
    // as the selector shows it.
    return table.value(item, item);
}
} // namespace

// Writes value to every board through setParamOnAllBoards. A nonzero result is logged and returns
// false with nothing recorded. On success the record uses recordPath when given, so a value
// written to "/par/VETOSource" is recorded under the map key "/par/VetoSource".
bool CommonConfigPanel::writeSpecial(const QString& path, const QString& value, const QString& recordPath)
{
    QString written;
    const int result = setParamOnAllBoards(path, value, -1, QString(), &written);
    if (result != 0) {
        mainWindow->logMessage(QStringLiteral("Set %1 error %2").arg(path).arg(result), false);
        return false;
    }
    mainWindow->recordParameterChange(QStringLiteral("SET"), logTag, recordPath.isEmpty() ? path : recordPath, value,
                                      value, 0);
    return true;
}

// The map keeps the value written, in the boards' spelling, under the key its refresh reads.
void CommonConfigPanel::writeSelector(const QString& path, const QString& key, const QString& value, QComboBox* combo)
{
    if (!writeSpecial(path, value, key))
        return;
    globalMap().insert(key, value);
    clearMixedMark(combo, true);
}

void CommonConfigPanel::GpioChanged(QString mode)
{
    if (busy)
        return;
    static const QHash<QString, QString> values = {{QStringLiteral("DISABLED"), QStringLiteral("Disabled")},
                                                   {QStringLiteral("TRGIN"), QStringLiteral("TrgIn")},
                                                   {QStringLiteral("SIN"), QStringLiteral("SIN")},
                                                   {QStringLiteral("SELF TRIGGER"), QStringLiteral("ITLA")},
                                                   {QStringLiteral("BUSY"), QStringLiteral("Busy")},
                                                   {QStringLiteral("RUN"), QStringLiteral("Run")}};
    const QString path = QStringLiteral("/par/GPIOMode");
    // GPIO uses the same path on the boards and as the map key.
    writeSelector(path, path, boardValue(values, mode), ui->cBox_gpio1);
}

void CommonConfigPanel::VetoChanged(QString mode)
{
    if (busy)
        return;
    static const QHash<QString, QString> values = {{QStringLiteral("DISABLED"), QStringLiteral("Disabled")}};
    writeSelector(QStringLiteral("/par/VETOSource"), QStringLiteral("/par/VetoSource"), boardValue(values, mode),
                  ui->cBox_veto1);
}

void CommonConfigPanel::TrgoutChanged(QString mode)
{
    if (busy)
        return;
    static const QHash<QString, QString> values = {{QStringLiteral("DISABLED"), QStringLiteral("Disabled")},
                                                   {QStringLiteral("TRGIN"), QStringLiteral("TrgIn")},
                                                   {QStringLiteral("SELF TRIGGER"), QStringLiteral("ITLB")},
                                                   {QStringLiteral("RUN"), QStringLiteral("Run")},
                                                   {QStringLiteral("REFCLK"), QStringLiteral("RefClk")}};
    const QString key = QStringLiteral("/par/TrgOutMode");
    const QString value = boardValue(values, mode);
    // The mask button is disabled first. It is enabled only when SELF TRIGGER's TRGOUTMode write
    // succeeds, and that happens before the ITLB logic writes.
    ui->pB_trgout_mask->setEnabled(false);
    if (!writeSpecial(QStringLiteral("/par/TRGOUTMode"), value, key))
        return;
    if (mode == QLatin1String("SELF TRIGGER")) {
        ui->pB_trgout_mask->setEnabled(true);
        // The || chain stops at the first failing write. The map then keeps its old mode, although
        // the boards already have the new TRGOUTMode.
        if (!writeSpecial(QStringLiteral("/par/ITLBMainLogic"), QStringLiteral("OR"))
            || !writeSpecial(QStringLiteral("/par/ITLBPairLogic"), QStringLiteral("None"))
            || !writeSpecial(QStringLiteral("/par/ITLBGateWidth"), kSelfTriggerGate))
            return;
    }
    globalMap().insert(key, value);
    clearMixedMark(ui->cBox_trgout1, true);
}

void CommonConfigPanel::TriggerModeChanged(QString mode)
{
    if (busy)
        return;
    // Each mapped source keeps SWTrg alongside the chosen one. An unmapped item is written as it
    // stands.
    static const QHash<QString, QString> values = {{QStringLiteral("SW_TRIGGER_ONLY"), QStringLiteral("SWTrg")},
                                                   {QStringLiteral("SELF_TRIGGER"), QStringLiteral("SWTrg|ITLA")},
                                                   {QStringLiteral("EXTERNAL_TRGIN"), QStringLiteral("SWTrg|TrgIn")},
                                                   {QStringLiteral("EXTERNAL_GPIO"), QStringLiteral("SWTrg|GPIO")},
                                                   {QStringLiteral("INTERNAL_PULSER"), QStringLiteral("SWTrg|TestPulse")}};
    const QString path = QStringLiteral("/par/AcqTriggerSource");
    const QString value = boardValue(values, mode);
    ui->pB_trg_mask->setEnabled(false);
    if (!writeSpecial(path, value))
        return;
    if (mode == QLatin1String("SELF_TRIGGER")) {
        if (!writeSpecial(QStringLiteral("/par/ITLAMainLogic"), QStringLiteral("OR"))
            || !writeSpecial(QStringLiteral("/par/ITLAPairLogic"), QStringLiteral("None"))
            || !writeSpecial(QStringLiteral("/par/ITLAGateWidth"), kSelfTriggerGate))
            return;
        // Unlike TRGOUT, the trigger mask button is enabled only after all three ITLA writes
        // succeed.
        ui->pB_trg_mask->setEnabled(true);
    }
    globalMap().insert(path, value);
    clearMixedMark(ui->cBox_trg_mode, true);
}

// The dialog starts from the map's mask; a new mask in the line edit is written through its
// textChanged signal. The mask the boards already have is only shown.
void CommonConfigPanel::editMask(const QString& key, QLineEdit* edit)
{
    const quint64 before = maskFromText(globalMap().value(key));
    chmaskDialog dialog(this, kChannels, before);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An unchanged mask updates the field with its signals blocked, so nothing is written. A new
    // mask emits textChanged, and that handler writes it. A QSignalBlocker on nullptr blocks
    // nothing. The text is lower-case hexadecimal, so 31 shows as "1f".
    const QSignalBlocker blocker(dialog.mask == before ? edit : nullptr);
    edit->setText(QString::number(dialog.mask, 16));
}

void CommonConfigPanel::SetMask()
{
    editMask(QStringLiteral("/par/ITLAMask"), ui->lineEdit_trig_mask);
}

void CommonConfigPanel::SetTrgoutMask()
{
    editMask(QStringLiteral("/par/ITLBMask"), ui->lineEdit_trgout_mask);
}

void CommonConfigPanel::SetPermanentClockDelay()
{
    const QString path = QStringLiteral("/par/PermanentClockOutDelay");
    QString written;
    // A failure is only logged. Nothing is recorded and no map entry is made, whether or not the
    // write succeeds.
    const int result = setParamOnAllBoards(path, QString::number(ui->sBox_v_clk_delay->value()), -1, QString(), &written);
    if (result != 0)
        mainWindow->logMessage(QStringLiteral("Set %1 error %2").arg(path).arg(result), false);
}
