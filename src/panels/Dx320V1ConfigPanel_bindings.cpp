// Dx320V1ConfigPanel: the connections of the form, the parameter table (group scope on boards with
// channel groups), the record length shown with the decimation factor, writing a change and what
// follows it: dependent widgets shown again, the pre-trigger kept after a record-length or
// decimation change.
#include "Dx320V1ConfigPanel.h"

#include "app/Ostrel2.h"
#include "device/DeviceParameter.h"
#include "device/NodraCall.h"
#include "device/VEXAKel1Device.h"
#include "ui_Dx320V1ConfigPanel.h"

#include <cmath>

namespace {
const QString kDecimationPath = QStringLiteral("/par/Decimation_Factor");
constexpr int kTimeUnit = 0;
} // namespace

void Dx320V1ConfigPanel::connectWidgets()
{
    connect(ui->pbAll, SIGNAL(clicked()), this, SLOT(selectAll()));
    connect(ui->pbMulti, SIGNAL(clicked()), this, SLOT(MultiClicked()));
    connect(ui->dBox_reclen, SIGNAL(valueChanged(double)), this, SLOT(doubleChanged(double)));
    connect(ui->dBox_pretrg, SIGNAL(valueChanged(double)), this, SLOT(PreTrgChanged(double)));
    connect(ui->cBox_decim, SIGNAL(currentIndexChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->cBox_trg_mode, SIGNAL(currentTextChanged(QString)), this, SLOT(TriggerModeChanged(QString)));
    connect(ui->pB_trg_mask, SIGNAL(clicked()), this, SLOT(SetMask()));
    connect(ui->cBox_trgout1, SIGNAL(currentTextChanged(QString)), this, SLOT(TrgoutChanged(QString)));
    connect(ui->pB_trgout_mask, SIGNAL(clicked()), this, SLOT(SetTrgoutMask()));
    connect(ui->cBox_polarity, SIGNAL(currentIndexChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->cBox_enable, SIGNAL(currentIndexChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->dBox_thr, SIGNAL(valueChanged(double)), this, SLOT(doubleChanged(double)));
    connect(ui->dSBox_bsl_level, SIGNAL(valueChanged(double)), this, SLOT(doubleChanged(double)));
    connect(ui->cBox_gain, SIGNAL(currentIndexChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->cBox_StartMode, SIGNAL(currentIndexChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->lWidget_Trg_Src, SIGNAL(itemClicked(QListWidgetItem*)), this, SLOT(TrgSourceChanged(QListWidgetItem*)));
    connect(ui->cBox_clk_source, SIGNAL(currentIndexChanged(int)), this, SLOT(ClockSourceChanged(int)));
    connect(ui->cBox_trg_ext_trgout, SIGNAL(stateChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->cBox_trg_sw_trgout, SIGNAL(stateChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->cBox_TRGOUT, SIGNAL(currentIndexChanged(int)), this, SLOT(intChanged(int)));
    connect(ui->tabWidget, SIGNAL(currentChanged(int)), this, SLOT(currentTabChanged(int)));
}

void Dx320V1ConfigPanel::registerParameters()
{
    registerBoardPath(QStringLiteral("/par/RecLen"), ui->dBox_reclen);
    registerBoardPath(QStringLiteral("/par/Self_Trigger_Edge"), ui->cBox_polarity);
    registerBoardPath(QStringLiteral("/par/StartMode"), ui->cBox_StartMode);
    registerBoardPath(QStringLiteral("/par/Trg_Ext_Out_Propagate"), ui->cBox_trg_ext_trgout);
    registerBoardPath(QStringLiteral("/par/Trg_Sw_Out_Propagate"), ui->cBox_trg_sw_trgout);
    registerBoardPath(QStringLiteral("/par/Out_Selection"), ui->cBox_TRGOUT);
    if (hasDecimation)
        registerBoardPath(kDecimationPath, ui->cBox_decim);
    if (channelsPerGroup == 1) {
        registerChannelPath(QStringLiteral("/ch/%1/par/Ch_Enabled"), ui->cBox_enable);
        registerChannelPath(QStringLiteral("/ch/%1/par/Ch_Threshold"), ui->dBox_thr);
        registerChannelPath(QStringLiteral("/ch/%1/par/Ch_DCOffset"), ui->dSBox_bsl_level);
    }
    registerChannelPath(QStringLiteral("/ch/%1/par/Ch_InDyn"), ui->cBox_gain);
    if (channelsPerGroup > 1) {
        registerGroupPath(QStringLiteral("/group/%1/par/Gr_Enabled"), ui->cBox_enable, channelsPerGroup);
        registerGroupPath(QStringLiteral("/group/%1/par/Gr_Threshold"), ui->dBox_thr, channelsPerGroup);
        registerGroupPath(QStringLiteral("/group/%1/par/Gr_DCOffset"), ui->dSBox_bsl_level, channelsPerGroup);
    }
}

// The board bindings stay in boardBindings; their paths and widgets are no longer needed.
void Dx320V1ConfigPanel::bindParameters()
{
    ConfigurationPanel::bindParameters();
    boardPaths.clear();
    boardWidgets.clear();
}

void Dx320V1ConfigPanel::reportBindingError(const VEXANodraException& error, const QString& pathTemplate)
{
    logFailure(error.fullText);
    // A channel or group path keeps its "%1".
    const bool perChannel = pathTemplate.contains(QLatin1String("%1"));
    logFailure((perChannel ? QStringLiteral("GET") : QStringLiteral("GET ")) + pathTemplate);
}

void Dx320V1ConfigPanel::addDependent(DeviceParameter* binding, DeviceParameter* dependent)
{
    if (binding != nullptr && dependent != nullptr && !binding->linkedParams.contains(dependent))
        binding->linkedParams.append(dependent);
}

// In µs the record length is shown with the decimation factor and follows a change of it; a
// change of the baseline shows the threshold again, whose mV offset follows the baseline.
void Dx320V1ConfigPanel::attachDecimation()
{
    if (hasDecimation) {
        quint64 node = 0;
        const VEXA_Nodra_ErrorCode result = NodraCall::nodeHandle(handle, kDecimationPath, node);
        if (result != NODRA_OK) {
            logFailure(QStringLiteral("Get Handle of /par/Decimation_Factor error %1").arg(result));
        } else if (DeviceParameter* recordLength = boardBindings.value(ui->dBox_reclen); recordLength && xUnit == kTimeUnit) {
            recordLength->referenceNode = node;
            recordLength->hasReference = true;
            addDependent(boardBindings.value(ui->cBox_decim), recordLength);
        }
    }
    if (DeviceParameter* baseline = channelBindings.value(ui->dSBox_bsl_level))
        addDependent(baseline, channelBindings.value(ui->dBox_thr));
    else if (DeviceParameter* groupBaseline = groupBindings.value(ui->dSBox_bsl_level))
        addDependent(groupBaseline, groupBindings.value(ui->dBox_thr));
}

// ---- Writing a change -------------------------------------------------------------------------------

void Dx320V1ConfigPanel::applyWidgetChange(QObject* widget)
{
    // One mV value writes to each selected channel the counts of that channel's own conversion.
    if (widget == ui->dBox_thr && multiSelection && thresholdInMv())
        convertEveryThreshold();
    ConfigurationPanel::applyWidgetChange(widget);
    // The board's own record length (the pre-trigger is computed from it) follows the write.
    if (widget == ui->dBox_reclen && boardBindings.value(ui->dBox_reclen) != nullptr)
        device->ReadRecordLengthNs();
}

// The record length is stored in ns without the samples the board adds beyond the request, as the
// control panel stores it, and logged as stored, with its unit.
QString Dx320V1ConfigPanel::recordedLogValue(QWidget* widget, DeviceParameter* binding)
{
    if (widget == ui->dBox_reclen)
        return recordedValue(widget, binding) + QStringLiteral(" ns");
    return ConfigurationPanel::recordedLogValue(widget, binding);
}

QString Dx320V1ConfigPanel::recordedValue(QWidget* widget, DeviceParameter* binding)
{
    if (widget == ui->dBox_reclen) {
        const double ns = binding->valueText.toDouble() - device->recordLengthPad * device->SamplePeriodNs();
        return QString::number(std::llround(qMax(0.0, ns)));
    }
    return ConfigurationPanel::recordedValue(widget, binding);
}

void Dx320V1ConfigPanel::showDependents(DeviceParameter* binding)
{
    if (binding == nullptr)
        return;
    for (DeviceParameter* dependent : qAsConst(binding->linkedParams))
        dependent->LoadWidget();
}

void Dx320V1ConfigPanel::refreshDependentWidgets(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return;
    const BusyScope scope(busy);
    logFailures([this, widget] {
        if (widget == ui->cBox_gain && thresholdInMv()) {
            // The threshold in counts shows its mV value for the new input range.
            if (DeviceParameter* threshold = channelBindings.value(ui->dBox_thr)) {
                convertThreshold(threshold, currentChannel);
                threshold->LoadWidget();
            }
        }
        if (boardBindings.contains(widget)) {
            showDependents(boardBindings.value(widget));
        } else if (channelBindings.contains(widget)) {
            if (thresholdInMv() && channelsPerGroup == 1)
                convertThreshold(channelBindings.value(ui->dBox_thr), currentChannel);
            showDependents(channelBindings.value(widget));
        } else if (groupBindings.contains(widget)) {
            if (thresholdInMv() && channelsPerGroup > 1)
                convertThreshold(groupBindings.value(ui->dBox_thr), currentChannel - currentChannel % channelsPerGroup);
            showDependents(groupBindings.value(widget));
        }
    });
}

// ---- The generic change slots and their follow-ups ---------------------------------------------------

void Dx320V1ConfigPanel::intChanged(int)
{
    QObject* widget = sender();
    if (widget != ui->cBox_decim) {
        if (applyChange(widget))
            refreshDependentWidgets(widget);
        return;
    }
    if (busy)
        return;
    qint64 perFactor = 0;
    const bool postTriggerKnown = readPostTriggerPerFactor(perFactor);
    if (!applyChange(widget))
        return;
    refreshDependentWidgets(widget);
    UpdateSamplFreq();
    if (postTriggerKnown)
        followDecimation(perFactor);
}

void Dx320V1ConfigPanel::boolChanged(bool)
{
    if (applyChange(sender()))
        refreshDependentWidgets(sender());
}

void Dx320V1ConfigPanel::doubleChanged(double val)
{
    QObject* widget = sender();
    if (!applyDoubleChange(widget, val))
        return;
    refreshDependentWidgets(widget);
    // The board keeps the pre-trigger as post-trigger: write it again for the new length.
    if (widget == ui->dBox_reclen && xUnit == kTimeUnit)
        PreTrgChanged(ui->dBox_pretrg->value());
}

void Dx320V1ConfigPanel::itemCheckedChanged(QListWidgetItem*)
{
    applyChange(sender());
}

void Dx320V1ConfigPanel::TextChanged(QString)
{
    applyChange(sender());
}

// ---- Decimation follow-up -------------------------------------------------------------------------

// The post-trigger per unit of the decimation factor in force before the change.
bool Dx320V1ConfigPanel::readPostTriggerPerFactor(qint64& perFactor)
{
    return logFailures([this, &perFactor] {
        DeviceParameter* postTrigger = firstGeneration().postTriggerParam.get();
        if (postTrigger == nullptr)
            throw VEXANodraException(QStringLiteral("Error getting post trigger of ") + deviceName
                                         + QStringLiteral(" (the board was not read when it was opened)"),
                                     NODRA_GENERIC_ERROR);
        const auto postNs = static_cast<qint64>(std::trunc(postTrigger->ReadValue().toDouble()));
        perFactor = postNs / qMax(1, device->GetDecimation());
    });
}

// The post-trigger scaled by the new factor keeps the trigger at the same place in the record.
void Dx320V1ConfigPanel::followDecimation(qint64 perFactor)
{
    logFailures([this, perFactor] {
        const qint64 postNs = perFactor * qMax(1, device->GetDecimation());
        firstGeneration().postTriggerParam->WriteValue(QString::number(postNs));
        showPreTrigger();
        recordPreTrigger();
    });
}

void Dx320V1ConfigPanel::recordPreTrigger()
{
    const QString ns = QString::number(std::llround(device->GetPreTriggerNs()));
    mainWindow->recordCommonSetting(QStringLiteral("PreTrigger"), device, ns, ns);
}
