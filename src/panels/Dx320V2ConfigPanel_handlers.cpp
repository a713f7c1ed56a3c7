// Dx320V2ConfigPanel: the settings written by handlers of their own: the four mode combos of the main
// page, the high-frequency reject, the two mask editors, the permanent clock delay, the automatic
// disarm that follows the start sources, and the analog monitor (DAC OUT).
#include "Dx320V2ConfigPanel.h"

#include "ui_Dx320V2ConfigPanel.h"

#include "DACOUTDialog.h"
#include "app/Ostrel2.h"
#include "device/DeviceParameter.h"
#include "device/NodraCall.h"
#include "device/VEXADevice.h"
#include "device/VEXANodraException.h"
#include "setup/chmaskDialog.h"

bool Dx320V2ConfigPanel::setBoardValue(const QString& path, const QString& value, const QString& recordedPath)
{
    const VEXA_Nodra_ErrorCode result = NodraCall::setValue(handle, path, value);
    if (result != NODRA_OK) {
        logFailure(QStringLiteral("Set ") + path + QStringLiteral(" error ") + QString::number(result));
        return false;
    }
    mainWindow->recordParameterChange(QStringLiteral("SET"), deviceName, recordedPath.isEmpty() ? path : recordedPath,
                                      value, value, 0);
    return true;
}

bool Dx320V2ConfigPanel::writeMode(const QVector<ModeChoice>& choices, const QString& text, const QString& path,
                                   const QString& recordedPath)
{
    for (const ModeChoice& choice : choices) {
        if (text == QLatin1String(choice.text))
            return setBoardValue(path, QLatin1String(choice.value), recordedPath);
    }
    return false;
}

// The self-trigger logic of a mode set to self-trigger: any channel of the mask, single channels.
bool Dx320V2ConfigPanel::writeSelfTriggerLogic(const QString& logic)
{
    const QString prefix = QStringLiteral("/par/") + logic;
    return setBoardValue(prefix + QStringLiteral("MainLogic"), QStringLiteral("OR"))
        && setBoardValue(prefix + QStringLiteral("PairLogic"), QStringLiteral("None"))
        && setBoardValue(prefix + QStringLiteral("GateWidth"), QStringLiteral("16"));
}

void Dx320V2ConfigPanel::TriggerModeChanged(const QString& text)
{
    if (busy)
        return;
    form->pB_trg_mask->setEnabled(false);
    const bool selfTrigger = text == QLatin1String("SELF_TRIGGER");
    if (selfTrigger)
        form->pB_trg_mask->setEnabled(true);
    const QString path = QStringLiteral("/par/AcqTriggerSource");
    const bool written = writeMode({{"SW_TRIGGER_ONLY", "SWTrg"},
                                    {"SELF_TRIGGER", "SWTrg|ITLA"},
                                    {"EXTERNAL_TRGIN", "SWTrg|TrgIn"},
                                    {"EXTERNAL_GPIO", "SWTrg|GPIO"},
                                    {"INTERNAL_PULSER", "SWTrg|TestPulse"}},
                                   text, path, path);
    if (written && (!selfTrigger || writeSelfTriggerLogic(QStringLiteral("ITLA"))))
        clearMixedMark(form->cBox_trg_mode, true);
}

void Dx320V2ConfigPanel::TrgoutChanged(const QString& text)
{
    if (busy)
        return;
    form->pB_trgout_mask->setEnabled(false);
    // The bound combo of the advanced page keeps this mode under its own path.
    const bool written = writeMode({{"DISABLED", "Disabled"},
                                    {"TRGIN", "TrgIn"},
                                    {"SIN", "SIN"},
                                    {"SELF TRIGGER", "ITLB"},
                                    {"GPIO", "GPIO"},
                                    {"RUN", "Run"},
                                    {"REFCLK", "RefClk"}},
                                   text, QStringLiteral("/par/TRGOUTMode"), QStringLiteral("/par/TrgOutMode"));
    if (!written)
        return;
    const bool selfTrigger = text == QLatin1String("SELF TRIGGER");
    if (selfTrigger)
        form->pB_trgout_mask->setEnabled(true);
    if (!selfTrigger || writeSelfTriggerLogic(QStringLiteral("ITLB")))
        clearMixedMark(form->cBox_trgout1, true);
}

void Dx320V2ConfigPanel::GpioChanged(const QString& text)
{
    if (busy)
        return;
    const QString path = QStringLiteral("/par/GPIOMode");
    if (writeMode({{"DISABLED", "Disabled"},
                   {"TRGIN", "TrgIn"},
                   {"SIN", "SIN"},
                   {"SELF TRIGGER", "ITLA"},
                   {"BUSY", "BUSY"},
                   {"RUN", "Run"}},
                  text, path, path))
        clearMixedMark(form->cBox_gpio1, true);
}

void Dx320V2ConfigPanel::VetoChanged(const QString& text)
{
    if (busy)
        return;
    // The bound list of the advanced page keeps this source under its own path.
    if (writeMode({{"DISABLED", "Disabled"}, {"SIN", "SIN"}, {"GPIO", "GPIO"}, {"LVDS", "LVDS"}}, text,
                  QStringLiteral("/par/VETOSource"), QStringLiteral("/par/VetoSource")))
        clearMixedMark(form->cBox_veto1, true);
}

// The check box is filled with its signals blocked, so it needs no busy test.
void Dx320V2ConfigPanel::HFRejChanged(int enable)
{
    const QString value = enable != 0 ? QStringLiteral("20") : QStringLiteral("1");
    const int widget = channelWidgets.indexOf(form->cBox_hfreq);
    logFailures([&] {
        for (int c = 0; c < channelCount(); ++c) {
            const bool chosen = multiSelection ? channelSelected(c) : c == currentChannel;
            DeviceParameter* binding = channelEntry(widget, c);
            if (!chosen || binding == nullptr)
                continue;
            binding->WriteValue(value);
            mainWindow->recordParameterChange(QStringLiteral("SET"), deviceName,
                                              QStringLiteral("/ch/%1/par/SamplesOverThreshold").arg(c), value, value, 0);
        }
    });
    clearMixedMark(form->cBox_hfreq, false);
}

void Dx320V2ConfigPanel::SetMask()
{
    editMask(false);
}

void Dx320V2ConfigPanel::SetTrgoutMask()
{
    editMask(true);
}

// The chosen channels go to the mask field, whose change writes them through its binding.
void Dx320V2ConfigPanel::editMask(bool trgout)
{
    QString text;
    logFailures([&] { text = trgout ? device->GetTrgOutMask() : device->GetSelfTriggerMask(); });
    chmaskDialog dialog(this, channelCount(), text.trimmed().toULongLong(nullptr, 10));
    if (dialog.exec() != QDialog::Accepted)
        return;
    QLineEdit* field = trgout ? form->lineEdit_trgout_mask : form->lineEdit_trig_mask;
    field->setText(QString::number(dialog.mask, 16));
}

void Dx320V2ConfigPanel::SetPermanentClockDelay()
{
    setBoardValue(QStringLiteral("/par/PermanentClockOutDelay"), QString::number(form->sBox_v_clk_delay->value()));
}

// A start on the SIN level must not disarm by itself at the end of a run.
void Dx320V2ConfigPanel::followStartSources()
{
    QString sources;
    if (!logFailures([&] { sources = device->GetStartSource(); }))
        return;
    const bool sinLevel = sources.contains(QLatin1String("SINlevel"), Qt::CaseInsensitive);
    setBoardValue(QStringLiteral("/par/EnAutoDisarmAcq"), sinLevel ? QStringLiteral("False") : QStringLiteral("True"));
}

void Dx320V2ConfigPanel::ConfigureDACOUT()
{
    DACOUTDialog dialog(this, handle);
    dialog.exec();
}
