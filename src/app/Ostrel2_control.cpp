// Ostrel2: what the control panel sets and shows. The target of its settings (every board for
// "ALL", else the active board), the record length and pre-trigger written in the board's units,
// the DC-offset and threshold slots of the plot's markers, the X and Y units and the panel's
// acquisition fields refreshed from a board, and the marks of settings that differ over "ALL".
#include "Ostrel2.h"

#include "logPanel.h"

#include "acquisition/eventBuildThread.h"
#include "device/DeviceParameter.h"
#include "device/VEXAKel1Device.h"
#include "display/plotPanel.h"

#include <cmath>

namespace {
const QString kAll = QStringLiteral("ALL");
constexpr int kFirstGeneration = 1;
constexpr int kTimeUnit = 0;
constexpr int kSampleUnit = 1;
constexpr int kMvUnit = 0;
constexpr int kCountUnit = 1;
// The record-length box reaches 6,250,000 samples whatever the board allows.
constexpr double kRecordLengthBoxMaximum = 6250000.0;

// A time in ns as the decimal whole number the boards take: long values stay numbers (no
// exponent form) and fractions of a ns are rounded.
QString wholeNsText(double ns)
{
    return QString::number(static_cast<qint64>(std::llround(ns)));
}

// A real value in the general format with six significant digits.
QString realText(double value)
{
    return QString::number(value, 'g', 6);
}

bool isFirstGeneration(const VEXADevice* board)
{
    return board->deviceKind == kFirstGeneration;
}

// Channels sharing one offset: a first-generation board's group, else the channel alone.
int offsetGroupSize(const VEXADevice* board)
{
    const auto* grouped = dynamic_cast<const VEXAKel1Device*>(board);
    return grouped ? qMax(1, grouped->channelsPerGroup) : 1;
}
} // namespace

QList<VEXADevice*> Ostrel2::controlTargets() const
{
    if (controlPane->currentDevice() == kAll)
        return devices;
    return activeDevice ? QList<VEXADevice*>{activeDevice} : QList<VEXADevice*>{};
}

int Ostrel2::boardDecimation(VEXADevice* board, bool cached)
{
    const int factor = cached ? board->GetDecimationCached() : board->GetDecimation();
    if (factor >= 1)
        return factor;
    logMessage(QStringLiteral("Decimation factor %1 read from ").arg(factor) + board->name
                   + QStringLiteral(" is not valid: a factor of 1 is used"),
               false);
    return 1;
}

// A record length or pre-trigger shown in the X unit, in the ns the board takes: time in µs, or
// samples of the board's period; second-generation boards divide by the decimation.
double Ostrel2::windowNs(const VEXADevice* board, double value, int decimation) const
{
    const double ns = xUnit == kTimeUnit ? value * 1000.0 : board->samplePeriod * 1e9 * value;
    return isFirstGeneration(board) ? ns : ns / decimation;
}

// ---- Record length and pre-trigger --------------------------------------------------------------

void Ostrel2::writePreTrigger(VEXADevice* board, const QString& text)
{
    board->SetPreTrigger(text);
    recordCommonSetting(QStringLiteral("PreTrigger"), board, text, text);
}

void Ostrel2::PreTrgChanged(double value)
{
    if (controlPane->currentDevice() == kAll) {
        // The trigger marker follows the first board of the list, whichever board the trace shows.
        const QList<VEXADevice*> boards = devices;
        for (VEXADevice* board : boards) {
            try {
                writePreTrigger(board, wholeNsText(windowNs(board, value, boardDecimation(board))));
                if (board == boards.first())
                    moveTriggerMarker(board);
            } catch (const VEXANodraException& error) {
                logMessage(error.fullText, false);
            }
        }
    } else if (activeDevice) {
        try {
            writePreTrigger(activeDevice, wholeNsText(windowNs(activeDevice, value, qMax(1, activeDecimation))));
            if (activeDevice == activeTraceDevice())
                moveTriggerMarker(activeDevice);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
    if (activeDevice)
        shownPreTrigger = activeDevice->preTriggerSamples;
}

// A first-generation board keeps its pre-trigger as post-trigger, so a new record length is
// followed by the pre-trigger again: the panel's value, or the board's own while the boards differ.
void Ostrel2::writeRecordLength(VEXADevice* board, double value, int decimation)
{
    QString preTriggerText;
    if (isFirstGeneration(board)) {
        if (controlPane->preTriggerMixed()) {
            preTriggerText = wholeNsText(board->GetPreTriggerNs());
        } else {
            const double p = controlPane->preTriggerValue();
            preTriggerText =
                wholeNsText(xUnit == kTimeUnit ? p * 1000.0 : board->samplePeriod * 1e9 * p * decimation);
        }
    }
    const QString text = wholeNsText(windowNs(board, value, decimation));
    board->SetRecordLength(text);
    recordCommonSetting(QStringLiteral("RecordLength"), board, text, text);
    if (isFirstGeneration(board))
        writePreTrigger(board, preTriggerText);
}

void Ostrel2::applyRecordLength(double value)
{
    if (controlPane->currentDevice() == kAll) {
        for (VEXADevice* board : QList<VEXADevice*>(devices)) {
            try {
                writeRecordLength(board, value, boardDecimation(board, xUnit == kSampleUnit));
            } catch (const VEXANodraException& error) {
                logMessage(error.fullText, false);
            }
        }
    } else if (activeDevice) {
        try {
            writeRecordLength(activeDevice, value, qMax(1, activeDecimation));
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
    if (activeDevice) {
        try {
            shownRecordLength = activeDevice->ReadRecordLengthSamples();
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
    if (plotPane->plotType == plotPanel::kWaveforms)
        showWaveformXAxis();
}

// ---- Plot markers: DC offset and threshold -------------------------------------------------------

void Ostrel2::DCOffsetChanged(QString board, int channel, double percent, bool allTraces)
{
    plotReconfiguring = true;
    if (VEXADevice* device = findDevice(board)) {
        try {
            device->SetDCOffset(channel, percent);
            const double read = device->GetDCOffset(channel);
            const QString applied = realText(read);
            recordCommonSetting(QStringLiteral("/ch/%1/par/DCOffset").arg(channel), device, applied, applied);
            showOffset(device, channel, read, allTraces);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
    plotReconfiguring = false;
}

// The offset the board now holds on the plot: the active trace's marker and y axis, or the
// channel's marker when the tools set every trace. A first-generation group shares one offset,
// and its absolute threshold is drawn from the axis' lower end, which the offset moved.
void Ostrel2::showOffset(VEXADevice* board, int channel, double percent, bool allTraces)
{
    if (!allTraces) {
        plotPane->setActiveTraceOffset(percent);
        updateWaveformYAxis();
    }
    if (!isFirstGeneration(board)) {
        if (allTraces)
            plotPane->setChannelOffset(board->name, channel, percent);
        return;
    }
    const int group = offsetGroupSize(board);
    const int first = channel - channel % group;
    for (int c = first; c < first + group; ++c)
        plotPane->setChannelOffset(board->name, c, percent);
    if (board == activeTraceDevice()) {
        const int traced = getActiveTraceChannel();
        showThresholdMarker(board, traced, board->ReadThreshold(traced));
    }
}

// The lower end of the waveform plot's y axis: in mV the active trace's channel span shifted
// down by its DC offset, in ADC counts 0.
double Ostrel2::waveformLowerLimit() const
{
    const VEXADevice* board = findDevice(plotTraces.trace(plotTraces.activeTrace()).device);
    const int channel = getActiveTraceChannel();
    if (yUnit != kMvUnit || !board || board->errorState || channel >= board->dcOffsets.size())
        return 0.0;
    const double fullScaleMv = board->GetFullScaleVolts(channel) * 1000.0;
    return -board->dcOffsets[channel] * fullScaleMv / 100.0;
}

// The threshold in ADC counts for a value in the Y unit; false when the channel's scale is
// unknown (a board in its error state) and the value cannot be converted.
bool Ostrel2::thresholdCounts(VEXADevice* board, int channel, double value, QString& counts)
{
    double result = value;
    if (yUnit == kMvUnit) {
        const double mvPerUnit = isFirstGeneration(board) ? board->GetFullScaleVolts(channel) * 1000.0
                                                          : board->GetADCToVolts(channel) * 1000.0;
        if (mvPerUnit == 0.0) {
            logMessage(QStringLiteral("The threshold of ") + board->name
                           + QStringLiteral(" cannot be set in mV: the channel's scale is not known"),
                       false);
            return false;
        }
        result = isFirstGeneration(board) ? board->GetThresholdMax(channel) * (value - waveformLowerLimit()) / mvPerUnit
                                          : value / mvPerUnit;
    }
    counts = QString::number(static_cast<qint64>(std::llround(result)));
    return true;
}

void Ostrel2::writeThreshold(VEXADevice* board, int channel, const QString& counts)
{
    board->SetThresholdText(channel, counts);
    const QString path = QStringLiteral("/ch/%1/par/TriggerThr").arg(channel);
    if (yUnit != kMvUnit || channel >= board->thresholds.size()) {
        recordCommonSetting(path, board, counts, counts);
        return;
    }
    const double cached = board->thresholds[channel];
    recordCommonSetting(path, board, realText(cached * board->GetADCToVolts(channel) * 1000.0) + QStringLiteral(" mV"),
                        realText(cached));
}

void Ostrel2::ThrChanged(double value, bool allChannels)
{
    const QString traceBoard = plotTraces.trace(plotTraces.activeTrace()).device;
    const int channel = getActiveTraceChannel();
    for (VEXADevice* board : QList<VEXADevice*>(devices)) {
        const bool traced = board->name == traceBoard;
        if (!allChannels && !traced)
            continue;
        try {
            QString counts;
            if (thresholdCounts(board, channel, value, counts)) {
                if (allChannels) {
                    for (int c = 0; c < board->channelCount; ++c)
                        writeThreshold(board, c, counts);
                }
                if (traced) {
                    writeThreshold(board, channel, counts);
                    showThresholdMarker(board, channel, board->thresholds.value(channel));
                }
            }
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
        if (!allChannels)
            return;
    }
}

// ---- Units and the panel's acquisition fields ------------------------------------------------------

// The board the panel's ranges follow: the first board for "ALL", else the selected one.
VEXADevice* Ostrel2::selectedDevice() const
{
    if (devices.isEmpty())
        return nullptr;
    VEXADevice* selected = controlPane->currentDevice() == kAll ? nullptr : findDevice(controlPane->currentDevice());
    return selected ? selected : devices.first();
}

void Ostrel2::setXUnit(int unit)
{
    // Cursors are converted only between different units: a repeated unit leaves them.
    const bool rescale = unit != xUnit;
    xUnit = unit;
    try {
        showXUnitOnPlot(rescale);
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    plotPane->updateCursorPositions();
    if (buildThread) {
        buildThread->xUnit = unit;
        buildThread->axesResetRequested = true;
    }
    recordSwOption(QStringLiteral("XUNIT_CHANGE"), QString::number(unit));
}

// The waveform x axis, the cursors, the trigger marker and the x-position limits in the X unit,
// from the active trace's board; the panel's record-length and pre-trigger boxes from the selected
// board. The other plot types' x axes do not depend on the X unit.
void Ostrel2::showXUnitOnPlot(bool rescaleCursors)
{
    if (xUnit != kTimeUnit && xUnit != kSampleUnit)
        return;
    VEXADevice* traced = activeTraceDevice();
    // Without a board a sample counts as one second.
    const double sampleUs = traced ? boardDecimation(traced) * traced->samplePeriod * 1e6 : 1e6;
    if (plotPane->plotType == plotPanel::kWaveforms)
        showWaveformXAxis();
    if (VEXADevice* longest = longestRecordDevice())
        showXPositionLimits(longest);
    if (rescaleCursors)
        plotPane->rescaleCursors(xUnit == kSampleUnit ? 1.0 / sampleUs : sampleUs);
    moveTriggerMarker(traced);
    if (VEXADevice* selected = selectedDevice())
        showWindowRanges(selected, false);
}

void Ostrel2::setYUnit(int unit)
{
    yUnit = unit;
    showThresholdInYUnit();
    plotPane->updateCursorPositions();
    if (buildThread)
        buildThread->yUnit = unit;
    recordSwOption(QStringLiteral("YUNIT_CHANGE"), QString::number(unit));
}

// The waveform y axis and the threshold marker in the Y unit. A replayed board keeps only its
// cached thresholds: in replay the marker gets wide fixed limits around them.
void Ostrel2::showThresholdInYUnit()
{
    VEXADevice* traced = activeTraceDevice();
    const int channel = getActiveTraceChannel();
    std::unique_ptr<DeviceParameter> threshold;
    double cached = 0.0;
    if (traced && traced->offline) {
        cached = traced->thresholds.value(channel);
    } else if (traced) {
        try {
            threshold = traced->ThresholdParam(channel);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
    if (yUnit != kMvUnit && yUnit != kCountUnit)
        return;
    updateWaveformYAxis();
    if (offlineMode) {
        if (yUnit == kMvUnit)
            plotPane->setThresholdLevel(1e9, -1e9, 0.1, cached, 1.0);
        else
            plotPane->setThresholdLevel(1e9, 0, 1, cached, 1.0);
        return;
    }
    if (!threshold)
        return;
    try {
        const double value = threshold->ReadValue().toDouble();
        plotPane->setThresholdLevel(threshold->maximum, threshold->minimum, threshold->increment, value,
                                    thresholdScale(traced, channel));
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
}

// ---- Markers that follow the boards --------------------------------------------------------------

// The first board named after the active trace's board.
VEXADevice* Ostrel2::activeTraceDevice() const
{
    return findDevice(plotPane->traceDevice.value(plotPane->activeTrace));
}

// The board with the longest record in samples; the first of equal boards.
VEXADevice* Ostrel2::longestRecordDevice()
{
    VEXADevice* longest = nullptr;
    qint64 longestSamples = -1;
    for (VEXADevice* board : qAsConst(devices)) {
        const auto samples = static_cast<qint64>(board->GetRecordLengthNs() / (board->samplePeriod * 1e9));
        if (samples > longestSamples) {
            longest = board;
            longestSamples = samples;
        }
    }
    return longest;
}

// The limits of the tools' x-position box: the board's record length in the X unit.
void Ostrel2::showXPositionLimits(VEXADevice* board)
{
    if (xUnit == kSampleUnit) {
        plotPane->setXPositionLimits(board->GetRecordLengthMaxSamples(), board->GetRecordLengthMinSamples(),
                                     board->GetRecordLengthIncrementSamples(), board->ReadRecordLengthSamples(), 1.0);
    } else if (xUnit == kTimeUnit) {
        plotPane->setXPositionLimits(board->GetRecordLengthMaxNs(), board->GetRecordLengthMinNs(),
                                     board->GetRecordLengthIncrementNs(), board->ReadRecordLengthNs(),
                                     boardDecimation(board, true) / 1000.0);
    }
}

// The board's pre-trigger on the waveform x axis. A second-generation board counts its pre-trigger
// in decimated samples; a first-generation board in samples of its undecimated period.
double Ostrel2::triggerMarkerPosition(VEXADevice* board)
{
    const double pre = board->GetPreTriggerSamples();
    const int decimation = boardDecimation(board, true);
    if (xUnit == kSampleUnit)
        return isFirstGeneration(board) ? pre / decimation : pre;
    const double us = pre * board->samplePeriod * 1e6;
    return isFirstGeneration(board) ? us : us * decimation;
}

// Moves the trigger marker to the board's pre-trigger; to 0 without a board.
void Ostrel2::moveTriggerMarker(VEXADevice* board)
{
    if (xUnit != kTimeUnit && xUnit != kSampleUnit)
        return;
    plotPane->setTriggerPosition(board ? triggerMarkerPosition(board) : 0.0);
}

// Threshold units to the Y unit: mV per count on a second-generation board, the full scale in mV
// on a first-generation board (its thresholds are fractions of the full scale), 1 in ADC counts.
double Ostrel2::thresholdScale(const VEXADevice* board, int channel) const
{
    if (yUnit != kMvUnit)
        return 1.0;
    const double volts = isFirstGeneration(board) ? board->GetFullScaleVolts(channel) : board->GetADCToVolts(channel);
    return volts * 1000.0;
}

void Ostrel2::showThresholdMarker(VEXADevice* board, int channel, double value)
{
    if (yUnit != kMvUnit && yUnit != kCountUnit)
        return;
    plotPane->setThresholdLevel(board->GetThresholdMax(channel), board->GetThresholdMin(channel),
                                board->GetThresholdIncrement(channel), value, thresholdScale(board, channel));
}

// The active trace's offset, period, gains and threshold from its board.
void Ostrel2::showActiveTraceScaling(VEXADevice* board)
{
    const int channel = getActiveTraceChannel();
    plotPane->setActiveTraceOffset(board->GetDCOffset(channel));
    plotPane->samplePeriodNs = board->samplePeriod * 1e9;
    plotPane->setDeviceGains(board->name, board->gains);
    showThresholdMarker(board, channel, board->ReadThreshold(channel));
}

// The record-length and pre-trigger boxes from a board in the X unit. A refresh from the active
// board gives the record length the box's fixed maximum and scales every pre-trigger figure; a
// unit change gives the board's maximum and scales only the pre-trigger value. Times follow the
// board's own decimation, the one its record length and pre-trigger are written with.
void Ostrel2::showWindowRanges(VEXADevice* board, bool refresh)
{
    const int decimation = boardDecimation(board, true);
    if (xUnit == kSampleUnit) {
        controlPane->setRecordLengthRange(refresh ? kRecordLengthBoxMaximum : board->GetRecordLengthMaxSamples(),
                                          board->GetRecordLengthMinSamples(),
                                          board->GetRecordLengthIncrementSamples(), board->ReadRecordLengthSamples());
        const double k = isFirstGeneration(board) ? 1.0 / decimation : 1.0;
        const double limits = refresh ? k : 1.0;
        controlPane->setPreTriggerRange(board->GetPreTriggerMaxSamples() * limits,
                                        board->GetPreTriggerMinSamples() * limits,
                                        board->GetPreTriggerIncrementSamples() * limits,
                                        board->GetPreTriggerSamples() * k);
    } else if (xUnit == kTimeUnit) {
        const double m = decimation / 1000.0;
        const double maximumNs = refresh ? kRecordLengthBoxMaximum : board->GetRecordLengthMaxNs();
        controlPane->setRecordLengthRange(maximumNs * m, board->GetRecordLengthMinNs() * m,
                                          board->GetRecordLengthIncrementNs() * m, board->ReadRecordLengthNs() * m);
        const double k = isFirstGeneration(board) ? 0.001 : m;
        controlPane->setPreTriggerRange(board->GetPreTriggerMaxNs() * k, board->GetPreTriggerMinNs() * k,
                                        board->GetPreTriggerIncrementNs() * k, board->GetPreTriggerNs() * k);
    }
}

void Ostrel2::refreshFromActiveDevice(VEXADevice* board)
{
    if (!board)
        return;
    const bool traced = board == activeTraceDevice();
    try {
        shownRecordLength = board->ReadRecordLengthSamples();
        shownPreTrigger = board->GetPreTriggerSamples();
        activeDecimation = boardDecimation(board, true);
        board->ReadAllDCOffsets();
        board->RefreshGains();
        showWindowRanges(board, true);
        showXPositionLimits(board);
        if (traced)
            moveTriggerMarker(board);
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    updatePlotAxes();
    CheckTracesEnableStatus();
    if (traced) {
        try {
            showActiveTraceScaling(board);
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
    }
    try {
        controlPane->showTriggerSource(board->GetAcqTriggerSource());
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    updateStatusLabel();
}

// ---- The active board and "ALL" ---------------------------------------------------------------------

void Ostrel2::prepareControlPanel()
{
    if (activeDevice && isFirstGeneration(activeDevice)) {
        controlPane->selectYUnit(1);
        controlPane->selectXUnit(1);
    }
    controlPane->setOfflineMode(false);
}

void Ostrel2::showActiveDeviceControls(VEXADevice* board)
{
    const QString shown = controlPane->currentDevice();
    if (shown != kAll && shown != board->name) {
        const bool wasUpdating = updatingWidgets;
        updatingWidgets = true;
        controlPane->selectDevice(board->name);
        updatingWidgets = wasUpdating;
    }
    if (board->connected)
        refreshFromActiveDevice(board);
    try {
        controlPane->setTriggerSourceList(board->deviceKind, board->GetAcqTriggerSource());
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
}

void Ostrel2::ActiveDeviceChanged(QString new_dev)
{
    if (updatingWidgets)
        return;
    recordSwOption(QStringLiteral("ACTIVE_DEV_CHANGE"), new_dev);
    if (new_dev == kAll) {
        try {
            markMixedSettings();
        } catch (const VEXANodraException& error) {
            logMessage(error.fullText, false);
        }
        updatePlotAxes();
        if (offlineMode)
            controlPane->lockDeviceSelectorForReplay();
        updateStatusLabel();
        return;
    }
    if (VEXADevice* board = findDevice(new_dev)) {
        setActiveDevice(board);
        updateStatusLabel();
    }
}

// Board 0 gives the reference values; each quantity is marked once a further board differs. A
// trigger source counts as different only where the reference self-triggers and the board does not.
void Ostrel2::markMixedSettings()
{
    if (devices.isEmpty())
        return;
    const auto recordLength = [this](VEXADevice* board) {
        return xUnit == kTimeUnit ? board->GetRecordLengthNs() * board->GetDecimationCached() / 1000.0
                                  : board->ReadRecordLengthSamples();
    };
    const auto preTrigger = [this](VEXADevice* board) {
        return xUnit == kTimeUnit
                   ? board->samplePeriod * 1e9 * board->preTriggerSamples * board->GetDecimationCached() / 1000.0
                   : board->GetPreTriggerSamples();
    };
    VEXADevice* reference = devices.first();
    const double referenceLength = recordLength(reference);
    const double referencePreTrigger = preTrigger(reference);
    const QString referenceSource = reference->GetAcqTriggerSource();
    bool lengthMixed = false;
    bool preTriggerMixed = false;
    bool sourceMixed = false;
    bool modeMixed = false;
    for (int i = 1; i < devices.size(); ++i) {
        VEXADevice* board = devices.at(i);
        lengthMixed = lengthMixed || recordLength(board) != referenceLength;
        preTriggerMixed = preTriggerMixed || preTrigger(board) != referencePreTrigger;
        const QString source = board->GetAcqTriggerSource();
        sourceMixed = sourceMixed
                      || (source != referenceSource && referenceSource.contains(QLatin1String("ITL"))
                          && !source.contains(QLatin1String("ITL")));
        modeMixed = modeMixed || board->triggerMode != reference->triggerMode;
    }
    if (lengthMixed)
        controlPane->markRecordLengthMixed();
    if (preTriggerMixed)
        controlPane->markPreTriggerMixed();
    if (sourceMixed)
        controlPane->markTriggerSourceMixed();
    if (modeMixed)
        controlPane->markTriggerModeMixed();
}
