// Dx320V2ConfigPanel: construction, the features of the board's model and firmware, the units of the
// time and threshold boxes, the readers of the four main-page modes, the sampling-frequency label and
// the refresh.
#include "Dx320V2ConfigPanel.h"

#include "ui_Dx320V2ConfigPanel.h"

#include "app/Ostrel2.h"
#include "device/DeviceParameter.h"
#include "device/NodraCall.h"
#include "device/VEXADevice.h"
#include "device/VEXANodraException.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>

#include <memory>

namespace {
// Builds the second-generation board's configuration dialog: the constructor reads the model and
// firmware to hide or enable features, converts units, then fills every widget from the board
// behind a wait note. The flags set by readModel and readFirmware (hasVga, hasChannelGain,
// hasDecimation, openFirmware, channelsPerVga) decide what later code shows. The four main-page
// combos are filled by readMode, which maps the first board word found in a parameter's value to a
// combo text under `busy`. refreshAll re-reads the parameter bindings and then those combos before
// the base class refresh.
constexpr int kMaxVgaNodes = 1024;
// Compared against timeUnit: 1 shows samples, any other value shows µs.
constexpr int kSampleUnit = 1;
// Compared against amplitudeUnit: 1 shows raw counts, any other value shows millivolts.
constexpr int kCountUnit = 1;

// The note shown while the dialog reads the board. A box without buttons ignores close(), so the
// note goes when it is deleted: at the end of the construction, however the reading ends.
std::unique_ptr<QMessageBox> showWaitBox(QWidget* panel)
{
    auto box = std::make_unique<QMessageBox>(panel);
    box->setText(QStringLiteral("<html><B>Reading device settings <br>           ... please wait ...</html>"));
    box->setStandardButtons(QMessageBox::NoButton);
    box->setModal(false);
    box->show();
    // Lets the note paint before the blocking reads that follow.
    QCoreApplication::processEvents();
    return box;
}
} // namespace

Dx320V2ConfigPanel::Dx320V2ConfigPanel(Ostrel2* window, VEXADevice* board, QString name, bool showWait)
    : QDialog(window)
    , form(new Ui::Dx320V2ConfigPanel)
    , device(board)
{
    form->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/OSTREL2.svg")));

    // The unique_ptr keeps the note until the constructor returns or throws.
    std::unique_ptr<QMessageBox> waitBox = showWait ? showWaitBox(this) : nullptr;

    // Sets the handle, name and channel count that every later read in this constructor uses.
    setBoard(window, board->handle, name, board->channelCount);
    timeUnit = window->xUnit;
    amplitudeUnit = window->yUnit;

    createChannelButtons(this, {form->lay_0, form->lay_1, form->lay_2, form->lay_3},
                         [this](VEXAPushButton* button) { channelClicked(button); });
    setSelectionButtons(form->pbMulti, form->pbAll);
    setRecordLengthBox(form->dBox_reclen, timeUnit == kSampleUnit, board->samplePeriod);
    // Runs before the refreshes, because it may hide the decimation widgets and clear
    // hasDecimation.
    readModel();
    currentGroups.clear();
    busy = false;
    multiSelection = false;
    form->pB_trg_mask->setEnabled(false);
    form->pB_trgout_mask->setEnabled(false);
    readFirmware();

    init();
    // Only rescales bindings that exist by this point; a missing binding is skipped.
    applyUnits();
    // Events run between the long reads so the window and the wait note stay responsive.
    QCoreApplication::processEvents();
    refreshBoardWidgets();
    QCoreApplication::processEvents();
    refreshChannelWidgets();
    QCoreApplication::processEvents();
    refreshGroupWidgets();
    QCoreApplication::processEvents();
    readTriggerSource();
    readTrgOutMode();
    readVetoSource();
    readGpioMode();
    if (hasDecimation)
        UpdateSamplFreq();
}

Dx320V2ConfigPanel::~Dx320V2ConfigPanel()
{
    // `form` is a raw owning pointer, freed only here.
    delete form;
}

// ---- Model and firmware -------------------------------------------------------------------------------

void Dx320V2ConfigPanel::readModel()
{
    QString model;
    // If the read fails, the model stays empty, so the gain box is hidden and no feature flag
    // changes.
    logFailures([&] { model = device->GetModelName(); });
    const bool gainShown = model.contains(QLatin1String("G325")) || model.contains(QLatin1String("G310"))
        || model.contains(QLatin1String("G331"));
    form->dBox_gain->setVisible(gainShown);
    form->label_17->setVisible(gainShown);
    if (model.contains(QLatin1String("G325"))) {
        // G325 models use the shared amplifiers; G310 and G331 instead get a gain per channel and
        // lose the decimation controls.
        hasVga = true;
        readVgaCount();
    } else if (gainShown) {
        form->label->hide();
        form->cBox_decim->hide();
        form->label_freq_decimation->hide();
        hasChannelGain = true;
        hasDecimation = false;
    }
}

// The amplifiers share the channels evenly; a count that cannot be read, or that does not divide the
// channels, leaves the gain box unbound and disabled.
void Dx320V2ConfigPanel::readVgaCount()
{
    QVector<quint64> nodes;
    const int count = NodraCall::listChildren(handle, QStringLiteral("/vga/"), nodes, kMaxVgaNodes);
    // For example, 64 channels over 4 amplifier nodes gives 16 per amplifier, while 3 nodes fails
    // because 64 % 3 is not 0.
    if (count <= 0 || count > kMaxVgaNodes || channelCount() % count != 0) {
        logFailure(QStringLiteral("Error getting VgaGain"));
        form->dBox_gain->setEnabled(false);
        channelsPerVga = 0;
        return;
    }
    channelsPerVga = channelCount() / count;
}

void Dx320V2ConfigPanel::readFirmware()
{
    QString firmware;
    logFailures([&] { firmware = device->GetFwType(); });
    // An unreadable firmware type counts as not open, so the waveform selector is hidden.
    openFirmware = firmware.contains(QLatin1String("Open"), Qt::CaseInsensitive);
    if (!openFirmware) {
        form->cBox_sel_wave->setEnabled(false);
        form->cBox_sel_wave->hide();
        form->label_10->hide();
    }
}

// ---- Units ----------------------------------------------------------------------------------------------

void Dx320V2ConfigPanel::applyUnits()
{
    const double pad = device->recordLengthPad;
    DeviceParameter* recordLength = boardBindings.value(form->dBox_reclen);
    // Samples mode leaves the scales as they are and only shifts the record length by the pad.
    if (timeUnit == kSampleUnit) {
        const QString samples = QStringLiteral("[samples]");
        for (QLabel* label : {form->label_pretrig_unit, form->label_reclen_unit, form->label_veto_width_unit})
            label->setText(samples);
        if (recordLength != nullptr)
            recordLength->offset = -pad;
    } else {
        // With a period of 0.000000004 this gives 0.004 per sample, and a pad of 10 then gives an
        // offset of -0.04.
        const double microsecondsPerSample = device->samplePeriod * 1000000.0;
        for (QWidget* box : {form->dBox_reclen, form->dBox_pretrg, form->dBox_VETO_width}) {
            if (DeviceParameter* binding = boardBindings.value(box))
                binding->scale = microsecondsPerSample;
        }
        if (recordLength != nullptr)
            recordLength->offset = -pad * microsecondsPerSample;
        const QString microseconds = QStringLiteral("[") + QChar(0x03BC) + QStringLiteral("s]");
        for (QLabel* label : {form->label_pretrig_unit, form->label_reclen_unit, form->label_veto_width_unit})
            label->setText(microseconds);
    }
    // In counts only the label changes; the threshold scales stay as they are.
    if (amplitudeUnit == kCountUnit) {
        form->label_thr_unit->setText(QStringLiteral("[samples]"));
        return;
    }
    for (int c = 0; c < channelCount(); ++c)
        rescaleThreshold(c, false);
    form->label_thr_unit->setText(QStringLiteral("[mV]"));
}

// The threshold binding of a channel shows millivolts at the channel's present volts per count.
void Dx320V2ConfigPanel::rescaleThreshold(int channel, bool show)
{
    DeviceParameter* threshold = channelEntry(channelWidgets.indexOf(form->dBox_thr), channel);
    if (threshold == nullptr)
        return;
    logFailures([&] {
        // At 0.0001 volts per count the scale becomes 0.1 mV per count.
        threshold->scale = mainWindow->getChannelAdcToVolts(deviceName, channel) * 1000.0;
        if (show) {
            const BusyScope scope(busy);
            // `busy` is held so the reloaded widget does not write back to the board.
            threshold->LoadWidget();
        }
    });
}

// ---- Main-page readers -----------------------------------------------------------------------------------

void Dx320V2ConfigPanel::readMode(const QString& path, QComboBox* combo, const QVector<ModeWord>& words,
                                  QWidget* enabledBySelf, const char* selfWord)
{
    const BusyScope scope(busy);
    QString value;
    const VEXA_Nodra_ErrorCode result = NodraCall::getValue(handle, path, value);
    // On a read error the combo keeps its previous selection and the error code is logged.
    if (result != NODRA_OK) {
        logFailure(QStringLiteral("Get ") + path + QStringLiteral(" error ") + QString::number(result));
        return;
    }
    // Words are tried in list order as case-insensitive substrings and the first match wins, so
    // "ITLA|TrgIn" shows SELF_TRIGGER.
    for (const ModeWord& mode : words) {
        const QLatin1String word(mode.word);
        if (!value.contains(word, Qt::CaseInsensitive))
            continue;
        combo->setCurrentText(QLatin1String(mode.text));
        // This can only enable the widget; nothing here disables it.
        if (enabledBySelf != nullptr && word == QLatin1String(selfWord))
            enabledBySelf->setEnabled(true);
        return;
    }
    markMixedValue(combo, true);
}

void Dx320V2ConfigPanel::readTriggerSource()
{
    readMode(QStringLiteral("/par/AcqTriggerSource"), form->cBox_trg_mode,
             {{"ITLA", "SELF_TRIGGER"}, {"TrgIn", "EXTERNAL_TRGIN"}, {"GPIO", "EXTERNAL_GPIO"},
              {"TestPulse", "INTERNAL_PULSER"}, {"SwTrg", "SW_TRIGGER_ONLY"}},
             form->pB_trg_mask, "ITLA");
}

void Dx320V2ConfigPanel::readTrgOutMode()
{
    readMode(QStringLiteral("/par/TRGOUTMode"), form->cBox_trgout1,
             {{"ITLB", "SELF TRIGGER"}, {"Disabled", "DISABLED"}, {"TrgIn", "TRGIN"}, {"SIN", "SIN"}, {"GPIO", "GPIO"},
              {"Run", "RUN"}, {"RefClk", "REFCLK"}},
             form->pB_trgout_mask, "ITLB");
}

void Dx320V2ConfigPanel::readVetoSource()
{
    // Veto and GPIO have no mask button, so no widget is passed and no self word can match.
    readMode(QStringLiteral("/par/VETOSource"), form->cBox_veto1,
             {{"Disabled", "DISABLED"}, {"SIN", "SIN"}, {"GPIO", "GPIO"}, {"LVDS", "LVDS"}}, nullptr, "");
}

void Dx320V2ConfigPanel::readGpioMode()
{
    // "GPIO" is no choice of this combo: a board in that mode leaves the selection as it is.
    readMode(QStringLiteral("/par/GPIOMode"), form->cBox_gpio1,
             {{"Disabled", "DISABLED"}, {"SIN", "SIN"}, {"GPIO", "GPIO"}, {"ITLA", "SELF TRIGGER"}, {"TrgIn", "TRGIN"},
              {"Run", "RUN"}, {"Busy", "BUSY"}},
             nullptr, "");
}

// ---- Sampling frequency ----------------------------------------------------------------------------------

void Dx320V2ConfigPanel::UpdateSamplFreq()
{
    const QString unknown = QStringLiteral("[Frequency = unknown]");
    QString rate;
    if (NodraCall::getValue(handle, QStringLiteral("/par/ADC_SamplRate"), rate) != NODRA_OK) {
        logFailure(QStringLiteral("Error reading ADC sampling rate: ") + NodraCall::lastErrorText());
        form->label_freq_decimation->setText(unknown);
        return;
    }
    bool ok = false;
    // The decimation factor comes from the combo text in base 10; text that is not a number, or a
    // factor of 0 or less, shows "unknown".
    const int factor = form->cBox_decim->currentText().toInt(&ok, 10);
    if (!ok || factor <= 0) {
        form->label_freq_decimation->setText(unknown);
        return;
    }
    form->label_freq_decimation->setText(
        QStringLiteral("[Frequency = %1 MHz]").arg(QString::number(rate.toDouble() / factor, 'g', 6)));
}

// ---- Refresh ----------------------------------------------------------------------------------------------

void Dx320V2ConfigPanel::refreshAll()
{
    // Channel bindings are read before group bindings, and empty slots in either table are
    // skipped.
    for (const auto* table : {&channelBindingTable, &groupBindingTable}) {
        for (DeviceParameter* binding : *table) {
            if (binding != nullptr)
                binding->ReadValue();
        }
    }
    readTriggerSource();
    readTrgOutMode();
    readVetoSource();
    readGpioMode();
    // The base class refresh runs after this class's own readers.
    ConfigurationPanel::refreshAll();
}
