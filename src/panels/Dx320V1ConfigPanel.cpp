// Dx320V1ConfigPanel: construction (family, channel buttons, units), the threshold in mV, the
// selection of the current channel's and groups' bindings, the sampling-frequency label and the
// refresh of everything the dialog shows.
#include "Dx320V1ConfigPanel.h"

#include "VEXAPushButton.h"
#include "app/Ostrel2.h"
#include "device/DeviceParameter.h"
#include "device/NodraCall.h"
#include "device/VEXAKel1Device.h"
#include "ui_Dx320V1ConfigPanel.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
const QString kWaitText = QStringLiteral("<html><B>Reading device settings <br>           ... please wait ...</html>");
// Stripped from the decimation combo text before it is parsed: "DECIM_FACTOR_4" gives the factor
// 4.
const QString kDecimationPrefix = QStringLiteral("DECIM_FACTOR_");
constexpr int kSampleUnit = 1;
constexpr int kMillivolts = 0;

// Lets the wait box paint; the user cannot act meanwhile.
void letWaitBoxPaint()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

Dx320V1ConfigPanel::Dx320V1ConfigPanel(Ostrel2* window, VEXADevice* board, QString name, bool showWait)
    : QDialog(window)
    , ui(std::make_unique<Ui::Dx320V1ConfigPanel>())
    , device(board)
    , kel1(dynamic_cast<VEXAKel1Device*>(board))
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":OSTREL2.png")));
    // The wait box is shown before the slow board reads below and is closed at the end of the
    // constructor.
    showWaitBox(showWait);

    setBoard(window, board->handle, name, board->channelCount);
    xUnit = window->xUnit;
    yUnit = window->yUnit;
    createChannelButtons(this, {ui->lay_0, ui->lay_1, ui->lay_2, ui->lay_3},
                         [this](VEXAPushButton* button) { channelClicked(button); });
    // applyFamily fills channelsPerGroup and hasDecimation before init. registerParameters and
    // attachDecimation use them to decide which paths and links exist.
    applyFamily();

    currentChannel = 0;
    currentGroups.clear();
    busy = false;
    multiSelection = false;
    ui->pB_trg_mask->setEnabled(false);
    ui->pB_trgout_mask->setEnabled(false);
    ui->cBox_polarity->setEnabled(false);
    setSelectionButtons(ui->pbMulti, ui->pbAll);
    setRecordLengthBox(ui->dBox_reclen, xUnit == kSampleUnit, device->samplePeriod);

    init();
    // applyUnits looks up the record-length binding in boardBindings; if none is there, only the
    // labels and decimals change.
    logFailures([this] { applyUnits(); });
    readBoardSettings();

    // Null when showWait was false. Deleting the box also removes it from this dialog's children.
    if (waitBox != nullptr) {
        waitBox->close();
        delete waitBox;
        waitBox = nullptr;
    }
}

Dx320V1ConfigPanel::~Dx320V1ConfigPanel() = default;

void Dx320V1ConfigPanel::showWaitBox(bool show)
{
    if (!show)
        return;
    waitBox = new QMessageBox(this);
    waitBox->setText(kWaitText);
    // With no buttons the box cannot be dismissed; processEvents then paints it before the
    // constructor goes on reading.
    waitBox->setStandardButtons(QMessageBox::NoButton);
    waitBox->show();
    letWaitBoxPaint();
}

// What the family code offers: groups, input range, decimation. A code that cannot be read
// passes none of the tests.
void Dx320V1ConfigPanel::applyFamily()
{
    QString family;
    logFailures([this, &family] { family = device->GetFamilyCode(); });
    // The tests run in this order, so a code containing both "320" and another number is treated
    // as "320". "304" codes take the input-range branch and still decimate. For "331", cBox_gain
    // and label_17 keep the visibility the form gives them.
    if (family.contains(QLatin1String("320"))) {
        // qMax keeps the group size at least 1, so the group arithmetic (channel %
        // channelsPerGroup) never divides by zero.
        channelsPerGroup = kel1 != nullptr ? qMax(1, kel1->channelsPerGroup) : 1;
    } else if (family.contains(QLatin1String("310")) || family.contains(QLatin1String("305"))
               || family.contains(QLatin1String("304"))) {
        ui->cBox_gain->show();
        ui->label_17->show();
        ui->label->hide();
    } else if (family.contains(QLatin1String("331"))) {
        ui->label->hide();
    } else {
        ui->cBox_gain->hide();
        ui->label_17->hide();
    }
    hasDecimation = family.contains(QLatin1String("320")) || family.contains(QLatin1String("304"));
}

void Dx320V1ConfigPanel::applyUnits()
{
    const double periodNs = device->SamplePeriodNs();
    const int pad = device->recordLengthPad;
    DeviceParameter* recordLength = boardBindings.value(ui->dBox_reclen);
    // Worked case for a 4 ns period and a pad of 10 samples. In samples the binding gets scale
    // 0.25 and offset -10; in µs it gets scale 0.001 and offset -0.04. The decimals follow the
    // unit: 0 for samples, 3 for µs.
    if (xUnit == kSampleUnit) {
        if (recordLength != nullptr) {
            recordLength->scale = 1.0 / periodNs;
            recordLength->offset = -pad;
        }
        ui->label_reclen_unit->setText(QStringLiteral("[samples]"));
        ui->label_pretrig_unit->setText(QStringLiteral("[samples]"));
        ui->dBox_reclen->setDecimals(0);
    } else {
        if (recordLength != nullptr) {
            recordLength->scale = 0.001;
            recordLength->offset = -pad * periodNs / 1000.0;
        }
        const QString microseconds = QStringLiteral("[") + QChar(0x03BC) + QStringLiteral("s]");
        ui->label_reclen_unit->setText(microseconds);
        ui->label_pretrig_unit->setText(microseconds);
        ui->dBox_reclen->setDecimals(3);
    }
    if (yUnit == kMillivolts) {
        ui->label_thr_unit->setText(QStringLiteral("[mV]"));
        // In mV every threshold binding, channel and group alike, gets its own channel's
        // conversion. In counts the bindings are left as they are.
        convertEveryThreshold();
    } else {
        ui->label_thr_unit->setText(QStringLiteral("[samples]"));
    }
}

void Dx320V1ConfigPanel::readBoardSettings()
{
    // The wait box gets a chance to paint between the four reads, so it does not freeze while they
    // run.
    letWaitBoxPaint();
    refreshBoardWidgets();
    letWaitBoxPaint();
    refreshChannelWidgets();
    letWaitBoxPaint();
    refreshGroupWidgets();
    letWaitBoxPaint();
    runReaders();
    // UpdateSamplFreq runs after the refreshes, so it parses the decimation combo text they leave.
    // Boards without decimation hide the combo instead.
    if (hasDecimation)
        UpdateSamplFreq();
    else
        ui->cBox_decim->hide();
}

// ---- Threshold in mV -------------------------------------------------------------------------------

bool Dx320V1ConfigPanel::thresholdInMv() const
{
    return yUnit == kMillivolts;
}

// Every threshold binding converts with its own channel's step and offset (a group's first
// channel), so one mV value means the same counts whichever channel is current.
void Dx320V1ConfigPanel::convertThreshold(DeviceParameter* binding, int channel)
{
    if (binding == nullptr)
        return;
    binding->scale = mainWindow->getThresholdLsbMv(deviceName, channel);
    binding->offset = mainWindow->getDcOffsetMv(deviceName, channel);
}

void Dx320V1ConfigPanel::convertEveryThreshold()
{
    // indexOf gives -1 when the threshold is not one of that table's widgets, and the loop
    // condition then skips the table. Group g converts with channel g × channelsPerGroup: with 8
    // per group, group 2 uses channel 16.
    const int channelWidget = channelWidgets.indexOf(ui->dBox_thr);
    for (int c = 0; channelWidget >= 0 && c < channelCount(); ++c)
        convertThreshold(channelEntry(channelWidget, c), c);
    const int groupWidget = groupWidgets.indexOf(ui->dBox_thr);
    for (int g = 0; groupWidget >= 0 && g < groupCount(groupWidget); ++g)
        convertThreshold(groupEntry(groupWidget, g), g * channelsPerGroup);
}

DeviceParameter* Dx320V1ConfigPanel::currentThresholdBinding() const
{
    // contains decides, not a non-null value, so the channel table wins whenever it holds the
    // threshold widget. With neither table holding it, the result is null.
    if (channelBindings.contains(ui->dBox_thr))
        return channelBindings.value(ui->dBox_thr);
    return groupBindings.value(ui->dBox_thr);
}

// ---- Selection ---------------------------------------------------------------------------------------

void Dx320V1ConfigPanel::selectChannelBindings()
{
    ConfigurationPanel::selectChannelBindings();
    // Only boards without groups bind the threshold per channel; on group boards
    // selectGroupBindings converts it instead. attachDecimation then runs again for the newly
    // selected bindings, and addDependent skips links that are already present.
    if (thresholdInMv() && channelsPerGroup == 1)
        logFailures([this] { convertThreshold(channelBindings.value(ui->dBox_thr), currentChannel); });
    logFailures([this] { attachDecimation(); });
}

void Dx320V1ConfigPanel::selectGroupBindings()
{
    ConfigurationPanel::selectGroupBindings();
    if (thresholdInMv() && channelsPerGroup > 1) {
        logFailures([this] {
            // The group's first channel: channel 13 with 8 per group gives 13 - 5 = 8.
            const int first = currentChannel - currentChannel % channelsPerGroup;
            convertThreshold(groupBindings.value(ui->dBox_thr), first);
        });
    }
    logFailures([this] { attachDecimation(); });
}

void Dx320V1ConfigPanel::channelClicked(VEXAPushButton* pb)
{
    handleChannelClick(pb);
}

void Dx320V1ConfigPanel::selectAll()
{
    handleSelectAll();
}

void Dx320V1ConfigPanel::MultiClicked()
{
    handleMultiClick();
}

// ---- Sampling frequency and refreshing ------------------------------------------------------------

void Dx320V1ConfigPanel::UpdateSamplFreq()
{
    QString rate;
    // A failed rate read is logged and the label says unknown.
    if (NodraCall::getValue(handle, QStringLiteral("/par/ADC_SamplRate"), rate) != NODRA_OK) {
        logFailure(QStringLiteral("Error reading ADC sampling rate: ") + NodraCall::lastErrorText());
        ui->label_freq_decimation->setText(QStringLiteral("[Frequency = unknown]"));
        return;
    }
    bool known = false;
    const int factor = ui->cBox_decim->currentText().remove(kDecimationPrefix).toInt(&known);
    // A text that is not a number after the prefix, or a factor below 1, shows unknown instead of
    // being divided by.
    if (!known || factor < 1) {
        ui->label_freq_decimation->setText(QStringLiteral("[Frequency = unknown]"));
        return;
    }
    ui->label_freq_decimation->setText(
        QStringLiteral("[Frequency = %1 MHz]").arg(QString::number(rate.toDouble() / factor, 'g', 6)));
}

void Dx320V1ConfigPanel::refreshAll()
{
    // Every binding of both tables is read, not only those of the current channel or group. The
    // readers then run before the base class refreshes the current bindings.
    for (const auto* table : {&channelBindingTable, &groupBindingTable}) {
        for (DeviceParameter* binding : *table) {
            if (binding != nullptr)
                binding->ReadValue();
        }
    }
    runReaders();
    ConfigurationPanel::refreshAll();
}

void Dx320V1ConfigPanel::currentTabChanged(int tab)
{
    if (busy)
        return;
    QWidget* page = ui->tabWidget->widget(tab);
    // The main tab reruns the four readers. The advanced tab reads and loads only the start-mode
    // and trigger-out combos, with busy held for the loads.
    if (page == ui->tab_main) {
        runReaders();
    } else if (page == ui->tab_advanced) {
        const BusyScope scope(busy);
        for (QWidget* widget : {static_cast<QWidget*>(ui->cBox_StartMode), static_cast<QWidget*>(ui->cBox_TRGOUT)}) {
            if (DeviceParameter* binding = boardBindings.value(widget)) {
                logFailures([binding] {
                    binding->ReadValue();
                    binding->LoadWidget();
                });
            }
        }
    }
}

void Dx320V1ConfigPanel::runReaders()
{
    // The readers run in this fixed order at opening, on refreshAll and on every return to the
    // main tab.
    readTriggerSource();
    readTrgOutMode();
    readPreTrigger();
    readClockSource();
}
