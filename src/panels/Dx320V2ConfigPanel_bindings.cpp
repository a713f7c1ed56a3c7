// Dx320V2ConfigPanel: the connections of the form, the parameter paths of its widgets, the decimation
// reference of the record length and pre-trigger, and what follows the write of an edited widget.
#include "Dx320V2ConfigPanel.h"

#include "ui_Dx320V2ConfigPanel.h"

#include "app/Ostrel2.h"
#include "device/DeviceParameter.h"
#include "device/NodraCall.h"
#include "device/VEXADevice.h"

#include <cmath>

namespace {
// Both units count from 0: a timeUnit or amplitudeUnit of 0 selects the converted µs or mV
// display, and any other value the board's samples or ADC counts.
constexpr int kMicrosecondUnit = 0;
constexpr int kMillivoltUnit = 0;
const QString kListBackground = QStringLiteral("background-color:rgb(241, 241, 241); color: black");
} // namespace

// Widgets written as they are go to the slot of their value type, which writes through the shared
// panel and then reloads what depends on the widget. The four main-page mode combos, the
// high-frequency reject and the mask, clock and DAC OUT buttons go to handlers of their own
// instead.
void Dx320V2ConfigPanel::connectWidgets()
{
    using Panel = Dx320V2ConfigPanel;
    // QOverload picks the int and double overloads, since Qt declares these signals more than
    // once.
    const auto comboIndex = QOverload<int>::of(&QComboBox::currentIndexChanged);
    const auto doubleValue = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    connect(form->pbAll, &QPushButton::clicked, this, &Panel::selectAll);
    connect(form->pbMulti, &QPushButton::clicked, this, &Panel::MultiClicked);
    connect(form->lWidget_StartSrc, &QListWidget::itemClicked, this, &Panel::itemCheckedChanged);
    connect(form->lWidget_TReset_Src, &QListWidget::itemClicked, this, &Panel::itemCheckedChanged);
    connect(form->lWidget_Trg_Src, &QListWidget::itemClicked, this, &Panel::itemCheckedChanged);
    connect(form->dBox_reclen, doubleValue, this, &Panel::doubleChanged);
    connect(form->dBox_pretrg, doubleValue, this, &Panel::doubleChanged);
    connect(form->cBox_enable, comboIndex, this, &Panel::intChanged);
    connect(form->cBox_polarity, comboIndex, this, &Panel::intChanged);
    connect(form->dSBox_bsl_level, doubleValue, this, &Panel::doubleChanged);
    connect(form->dBox_gain, doubleValue, this, &Panel::doubleChanged);
    connect(form->dBox_thr, doubleValue, this, &Panel::doubleChanged);
    connect(form->cBox_decim, comboIndex, this, &Panel::intChanged);
    connect(form->cBox_TRGOUT, comboIndex, this, &Panel::intChanged);
    connect(form->cBox_GPIO, comboIndex, this, &Panel::intChanged);
    connect(form->lWidget_VETOSrc, &QListWidget::itemClicked, this, &Panel::itemCheckedChanged);
    connect(form->dBox_VETO_width, doubleValue, this, &Panel::doubleChanged);
    connect(form->cBox_VETOPol, comboIndex, this, &Panel::intChanged);
    // The main-page mode combos pass their text, and each handler maps the shown word to the board
    // value it writes.
    connect(form->cBox_trg_mode, &QComboBox::currentTextChanged, this, &Panel::TriggerModeChanged);
    // stateChanged passes the check state as an int, and HFRejChanged treats any non-zero state as
    // on.
    connect(form->cBox_hfreq, &QCheckBox::stateChanged, this, &Panel::HFRejChanged);
    connect(form->cBox_trgout1, &QComboBox::currentTextChanged, this, &Panel::TrgoutChanged);
    connect(form->lineEdit_trig_mask, &QLineEdit::textChanged, this, &Panel::TextChanged);
    connect(form->lineEdit_trgout_mask, &QLineEdit::textChanged, this, &Panel::TextChanged);
    connect(form->pB_trg_mask, &QPushButton::clicked, this, &Panel::SetMask);
    connect(form->pB_trgout_mask, &QPushButton::clicked, this, &Panel::SetTrgoutMask);
    connect(form->cBox_veto1, &QComboBox::currentTextChanged, this, &Panel::VetoChanged);
    connect(form->cBox_gpio1, &QComboBox::currentTextChanged, this, &Panel::GpioChanged);
    connect(form->cBox_clk_source, comboIndex, this, &Panel::intChanged);
    // The group box's clicked signal carries its checked state, but boolChanged drops it and
    // passes only the sender on.
    connect(form->gBox_clock_out, &QGroupBox::clicked, this, &Panel::boolChanged);
    connect(form->sBox_v_clk_delay, QOverload<int>::of(&QSpinBox::valueChanged), this, &Panel::intChanged);
    connect(form->pushButton_permanent_clock, &QPushButton::clicked, this, &Panel::SetPermanentClockDelay);
    // The same enabled test guards the wave selector's registration, so it is either both
    // connected and bound or neither, and its enabled state must be settled before both calls.
    if (form->cBox_sel_wave->isEnabled())
        connect(form->cBox_sel_wave, comboIndex, this, &Panel::intChanged);
    connect(form->tabWidget, &QTabWidget::currentChanged, this, &Panel::currentTabChanged);
    connect(form->pBDACOUT, &QPushButton::clicked, this, &Panel::ConfigureDACOUT);
}

// Board-scope paths are fixed, while channel and amplifier paths carry %1, which is filled with
// the channel or amplifier number being written.
void Dx320V2ConfigPanel::registerParameters()
{
    registerBoardPath(QStringLiteral("/par/RecordLengthS"), form->dBox_reclen);
    registerBoardPath(QStringLiteral("/par/StartSource"), form->lWidget_StartSrc);
    registerBoardPath(QStringLiteral("/par/AcqTriggerSource"), form->lWidget_Trg_Src);
    registerBoardPath(QStringLiteral("/par/TstampResetSource"), form->lWidget_TReset_Src);
    registerBoardPath(QStringLiteral("/par/PreTriggerS"), form->dBox_pretrg);
    registerBoardPath(QStringLiteral("/par/TrgOutMode"), form->cBox_TRGOUT);
    registerBoardPath(QStringLiteral("/par/GPIOMode"), form->cBox_GPIO);
    registerBoardPath(QStringLiteral("/par/VetoSource"), form->lWidget_VETOSrc);
    registerBoardPath(QStringLiteral("/par/VetoWidth"), form->dBox_VETO_width);
    registerBoardPath(QStringLiteral("/par/VetoPolarity"), form->cBox_VETOPol);
    registerBoardPath(QStringLiteral("/par/ITLAMask"), form->lineEdit_trig_mask);
    registerBoardPath(QStringLiteral("/par/ITLBMask"), form->lineEdit_trgout_mask);
    // A board without decimation binds no factor, and attachDecimation then returns at once, so
    // the record length and pre-trigger get no reference.
    if (hasDecimation)
        registerBoardPath(QStringLiteral("/par/DecimationFactor"), form->cBox_decim);
    registerBoardPath(QStringLiteral("/par/ClockSource"), form->cBox_clk_source);
    registerBoardPath(QStringLiteral("/par/EnClockOutFP"), form->gBox_clock_out);
    registerBoardPath(QStringLiteral("/par/VolatileClockOutDelay"), form->sBox_v_clk_delay);
    if (form->cBox_sel_wave->isEnabled())
        registerBoardPath(QStringLiteral("/par/SelectWave"), form->cBox_sel_wave);

    registerChannelPath(QStringLiteral("/ch/%1/par/ChEnable"), form->cBox_enable);
    registerChannelPath(QStringLiteral("/ch/%1/par/SelfTriggerEdge"), form->cBox_polarity);
    registerChannelPath(QStringLiteral("/ch/%1/par/DCOffset"), form->dSBox_bsl_level);
    registerChannelPath(QStringLiteral("/ch/%1/par/TriggerThr"), form->dBox_thr);
    registerChannelPath(QStringLiteral("/ch/%1/par/SamplesOverThreshold"), form->cBox_hfreq);
    form->cBox_hfreq->setToolTip(QString());
    // The gain box may be bound at both channel and amplifier scope, and bindingOf looks in the
    // channel map before the group map.
    if (hasChannelGain)
        registerChannelPath(QStringLiteral("/ch/%1/par/ChGain"), form->dBox_gain);

    // Without a count of the amplifiers no gain path is registered: the gain box stays disabled.
    if (hasVga && channelsPerVga > 0)
        registerGroupPath(QStringLiteral("/vga/%1/par/VgaGain"), form->dBox_gain, channelsPerVga);

    // The grey of the source lists outlives the black text every registered widget gets.
    for (QWidget* list : {form->lWidget_StartSrc, form->lWidget_Trg_Src, form->lWidget_TReset_Src,
                          form->lWidget_VETOSrc})
        list->setStyleSheet(kListBackground);
}

// The record length and pre-trigger in µs include the decimation factor; in samples they show the
// board's own samples. A new factor shows both again.
void Dx320V2ConfigPanel::attachDecimation()
{
    // The bindings are looked up by widget, so a box without one is simply left out.
    if (!hasDecimation)
        return;
    quint64 node = 0;
    const QString path = QStringLiteral("/par/DecimationFactor");
    // The factor's node handle becomes the reference. If it cannot be had, the failure is logged,
    // and neither box gets a reference or a link to the factor.
    const VEXA_Nodra_ErrorCode result = NodraCall::nodeHandle(handle, path, node);
    if (result != NODRA_OK) {
        logFailure(QStringLiteral("Get Handle of ") + path + QStringLiteral(" error ") + QString::number(result));
        return;
    }
    DeviceParameter* recordLength = boardBindings.value(form->dBox_reclen);
    DeviceParameter* preTrigger = boardBindings.value(form->dBox_pretrg);
    // In samples the boxes show the board's own count, so only the µs unit gives them the factor
    // as their reference.
    if (timeUnit == kMicrosecondUnit) {
        for (DeviceParameter* binding : {recordLength, preTrigger}) {
            if (binding == nullptr)
                continue;
            binding->hasReference = true;
            binding->referenceNode = node;
        }
    }
    // The link is made in either unit, so after a new factor is written, refreshDependentWidgets
    // loads both boxes again and what they show follows the factor.
    if (DeviceParameter* decimation = boardBindings.value(form->cBox_decim)) {
        for (DeviceParameter* binding : {recordLength, preTrigger}) {
            if (binding != nullptr)
                decimation->linkedParams.append(binding);
        }
    }
}

void Dx320V2ConfigPanel::selectChannelBindings()
{
    // The base class first points the bindings at the new current channel, and the threshold is
    // then rescaled with that channel's volts per count, passing false for show.
    ConfigurationPanel::selectChannelBindings();
    if (amplitudeUnit == kMillivoltUnit)
        rescaleThreshold(currentChannel, false);
}

void Dx320V2ConfigPanel::applyWidgetChange(QObject* widget)
{
    // Each selected channel converts the millivolts with its own, present volts per count.
    if (widget == form->dBox_thr && multiSelection && amplitudeUnit == kMillivoltUnit) {
        for (int c = 0; c < channelCount(); ++c) {
            if (channelSelected(c))
                rescaleThreshold(c, false);
        }
    }
    // The write runs only after every rescale above, so each selected channel's binding already
    // holds its own scale.
    ConfigurationPanel::applyWidgetChange(widget);
}

// The record length is kept as the common setting, in ns without the pad, and logged as such.
void Dx320V2ConfigPanel::recordWrite(QWidget* widget, DeviceParameter* binding)
{
    // Every other widget keeps the base record, and only the record length is recorded as a common
    // setting.
    if (widget != form->dBox_reclen) {
        ConfigurationPanel::recordWrite(widget, binding);
        return;
    }
    // valueText holds samples including the board's pad, and samplePeriod is in seconds. For
    // example, 1040 samples with a pad of 16 at 2e-9 s give (1040 - 16) × 2e-9 × 1e9 = 2048 ns,
    // rounded to the nearest whole ns.
    const double ns = (binding->valueText.toDouble() - device->recordLengthPad) * device->samplePeriod * 1e9;
    const QString nsText = QString::number(std::llround(ns));
    // With the numbers above, this board's RecordLength is recorded as "2048 ns" for display and
    // "2048" as the value.
    mainWindow->recordCommonSetting(QStringLiteral("RecordLength"), device, nsText + QStringLiteral(" ns"), nsText);
}

DeviceParameter* Dx320V2ConfigPanel::bindingOf(QWidget* widget) const
{
    // The maps are searched board, then channel, then group, and the first map that holds the
    // widget wins. A widget bound at channel and amplifier scope, such as the gain box, therefore
    // resolves to its channel binding, and a widget in no map gives null.
    for (const auto* bindings : {&boardBindings, &channelBindings, &groupBindings}) {
        if (bindings->contains(widget))
            return bindings->value(widget);
    }
    return nullptr;
}

void Dx320V2ConfigPanel::refreshDependentWidgets(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // A gain change only rescales the current channel's shown threshold, passing true for show,
    // and the gain binding's linked parameters are not reloaded.
    if (widget == form->dBox_gain) {
        if (amplitudeUnit == kMillivoltUnit)
            rescaleThreshold(currentChannel, true);
        return;
    }
    DeviceParameter* binding = bindingOf(widget);
    if (binding == nullptr)
        return;
    // busy stays set while the dependents load, so handlers that test it ignore the signals those
    // loads emit rather than writing them back.
    const BusyScope scope(busy);
    for (DeviceParameter* dependent : qAsConst(binding->linkedParams))
        logFailures([dependent] { dependent->LoadWidget(); });
}

// ---- Generic slots ---------------------------------------------------------------------------------------

void Dx320V2ConfigPanel::channelClicked(VEXAPushButton* pb)
{
    // These three selection slots only hand the form's buttons to the shared selection logic.
    handleChannelClick(pb);
}

void Dx320V2ConfigPanel::selectAll()
{
    handleSelectAll();
}

void Dx320V2ConfigPanel::MultiClicked()
{
    handleMultiClick();
}

void Dx320V2ConfigPanel::intChanged(int)
{
    QObject* widget = sender();
    // Nothing follows a change that applyChange did not take.
    if (!applyChange(widget))
        return;
    refreshDependentWidgets(widget);
    // A new decimation factor also changes the sampling frequency shown beside it.
    if (widget == form->cBox_decim)
        UpdateSamplFreq();
}

void Dx320V2ConfigPanel::boolChanged(bool)
{
    QObject* widget = sender();
    if (applyChange(widget))
        refreshDependentWidgets(widget);
}

void Dx320V2ConfigPanel::doubleChanged(double value)
{
    QObject* widget = sender();
    if (applyDoubleChange(widget, value))
        refreshDependentWidgets(widget);
}

void Dx320V2ConfigPanel::TextChanged(const QString&)
{
    // Only the write happens here, because text edits never run refreshDependentWidgets.
    applyChange(sender());
}

void Dx320V2ConfigPanel::itemCheckedChanged(QListWidgetItem*)
{
    QObject* widget = sender();
    // After the start sources are written, the automatic disarm is set to match them, and the
    // other lists have no follow-up.
    if (applyChange(widget) && widget == form->lWidget_StartSrc)
        followStartSources();
}

// The page that becomes current shows what the handlers of the other page may have changed.
void Dx320V2ConfigPanel::currentTabChanged(int)
{
    // A tab change that happens during a load is ignored.
    if (busy)
        return;
    // The four main-page combos are read from the board again, because the advanced page's bound
    // widgets write the same modes.
    if (form->tabWidget->currentWidget() == form->tab_main) {
        readTriggerSource();
        readTrgOutMode();
        readVetoSource();
        readGpioMode();
        return;
    }
    if (form->tabWidget->currentWidget() != form->tab_advanced)
        return;
    // The advanced page's bound lists and mode combos read the board again, because the main-page
    // handlers write those modes without their bindings. All of them run in one logFailures call,
    // so a failing read stops the ones after it, and busy keeps the loads from writing back.
    logFailures([this] {
        const BusyScope scope(busy);
        for (QWidget* widget : {static_cast<QWidget*>(form->lWidget_StartSrc), static_cast<QWidget*>(form->lWidget_Trg_Src),
                                static_cast<QWidget*>(form->lWidget_TReset_Src), static_cast<QWidget*>(form->lWidget_VETOSrc),
                                static_cast<QWidget*>(form->cBox_TRGOUT), static_cast<QWidget*>(form->cBox_GPIO)}) {
            // boardBindings.value gives null for a widget that was never registered, and that
            // widget is skipped.
            if (DeviceParameter* binding = boardBindings.value(widget)) {
                binding->ReadValue();
                binding->LoadWidget();
            }
        }
    });
}
