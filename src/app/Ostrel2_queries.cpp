// Ostrel2: the query services over the boards, the plot traces and the first-generation common maps.
// The plot-data tasks call getDeviceAdcBits, getActiveTraceDeviceIndex, getTraceDevice and
// getTraceDeviceIndex from their own threads: these read only the board list, which changes only
// while no run is active, and the trace table, which guards itself.
#include "Ostrel2.h"

#include <algorithm>

namespace {
// Index of the first board of the list named exactly name, or -1.
int indexOfDevice(const QList<VEXADevice*>& devices, const QString& name)
{
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i)->name == name)
            return i;
    }
    return -1;
}

bool channelInRange(const VEXADevice* device, int ch)
{
    // A channel is valid from 0 to channelCount − 1: with 16 channels, 0 to 15 pass while 16 and
    // any negative number fail.
    return ch >= 0 && ch < device->channelCount;
}

// Decimal text of the 64-bit mask whose bit n is set when channel map n holds a value containing
// "TRUE" (any letter case) under the path pattern with n for %1.
QString channelFlagMask(const QVector<ParameterMap>& channelMaps, const QString& pathPattern)
{
    quint64 mask = 0;
    // The mask has 64 bits, so at most 64 maps are read; any map past the 64th is ignored, and no
    // shift reaches 64.
    const int channels = std::min(channelMaps.size(), 64);
    for (int n = 0; n < channels; ++n) {
        // With the pattern "/ch/%1/par/X" and n = 3 the key read is "/ch/3/par/X"; the test is a
        // substring match, so any value holding "true" counts.
        const QString value = channelMaps.at(n).value(pathPattern.arg(n));
        if (value.contains(QLatin1String("TRUE"), Qt::CaseInsensitive))
            mask |= quint64(1) << n;
    }
    // Channels 0 and 2 flagged give mask 5 and the text "5"; with no maps or no flag the text is
    // "0".
    return QString::number(mask);
}
} // namespace

VEXADevice* Ostrel2::findDevice(const QString& name) const
{
    const int index = indexOfDevice(devices, name);
    // Gives null when no board has the name.
    return index < 0 ? nullptr : devices.at(index);
}

bool Ostrel2::hasConnectedBoard() const
{
    // False when the list is empty.
    return std::any_of(devices.cbegin(), devices.cend(), [](const VEXADevice* board) { return !board->offline; });
}

int Ostrel2::getDeviceAdcBits(const QString& name) const
{
    const VEXADevice* device = findDevice(name);
    return device ? device->adcBits : 0;
}

qint64 Ostrel2::getDeviceElapsedMs(int i) const
{
    // The caller must pass a valid list index. An offline board reports the replay time it holds,
    // not wall-clock time.
    const VEXADevice* device = devices.at(i);
    if (device->offline)
        return device->replayTimeMs;
    // A board that was never armed has run for no time.
    return device->runTimer.isValid() ? device->runTimer.elapsed() : 0;
}

double Ostrel2::getChannelAdcToVolts(const QString& name, int ch)
{
    VEXADevice* device = findDevice(name);
    if (!device)
        return 1.0;
    // For kind 1 boards the gain is read, and its value dropped, before the factor is recomputed
    // and read back. An unknown board gives the neutral factor 1.0.
    if (device->deviceKind == 1)
        device->GetGain(ch);
    device->UpdateADCToVolts(ch);
    return device->GetADCToVolts(ch);
}

double Ostrel2::getThresholdLsbMv(const QString& name, int ch)
{
    VEXADevice* device = findDevice(name);
    if (!device || !channelInRange(device, ch))
        return 1.0;
    if (device->deviceKind == 1) {
        const double fullScaleMv = device->GetFullScaleVolts(ch) * 1000.0;
        // The read itself matters: it refreshes the board's cached offset.
        device->GetDCOffset(ch);
        // The result is mV per threshold step: a 2 V full scale is 2000 mV, and with a maximum of
        // 16384 each step is about 0.122 mV.
        return fullScaleMv / device->GetThresholdMax(ch);
    }
    // Other kinds use the ADC conversion factor, scaled to mV per count.
    return device->GetADCToVolts(ch) * 1000.0;
}

double Ostrel2::getDcOffsetMv(const QString& name, int ch)
{
    VEXADevice* device = findDevice(name);
    if (!device || device->deviceKind != 1 || !channelInRange(device, ch))
        return 0.0;
    // The offset is a percentage of full scale, with its sign flipped: 2 V full scale and offset
    // 10 give −(2000 × 10 / 100) = −200 mV. Boards of other kinds, unknown boards and bad channels
    // give 0.
    return -(device->GetFullScaleVolts(ch) * 1000.0 * device->GetDCOffset(ch) / 100.0);
}

int Ostrel2::getActiveDeviceChannelCount() const
{
    return activeDevice ? activeDevice->channelCount : 0;
}

QString Ostrel2::getActiveDeviceSelfTriggerMask()
{
    if (!activeDevice)
        return QString();
    // A library failure is logged and returns the same empty text as a missing active board.
    try {
        return activeDevice->GetSelfTriggerMask();
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
        return QString();
    }
}

QString Ostrel2::getActiveDeviceTrgOutMask()
{
    if (!activeDevice)
        return QString();
    try {
        return activeDevice->GetTrgOutMask();
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
        return QString();
    }
}

int Ostrel2::getMaxRecordLengthSamples()
{
    // The first library failure ends the scan, and the largest value found so far is returned; an
    // empty list gives 0.
    int largest = 0;
    try {
        for (VEXADevice* device : qAsConst(devices))
            largest = std::max(largest, static_cast<int>(device->ReadRecordLengthSamples()));
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    return largest;
}

int Ostrel2::getMaxReadoutLengthSamples()
{
    int largest = 0;
    try {
        for (VEXADevice* device : qAsConst(devices)) {
            // Each board's pad is added before the comparison, so the largest padded length wins.
            const int samples = static_cast<int>(device->ReadRecordLengthSamples()) + device->recordLengthPad;
            largest = std::max(largest, samples);
        }
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    return largest;
}

int Ostrel2::getMaxFullScale() const
{
    qint64 largest = 0;
    // The counts stay 64-bit across the loop and are narrowed to int only once, at the end.
    for (const VEXADevice* device : devices)
        largest = std::max(largest, device->GetADCMaxCount());
    return static_cast<int>(largest);
}

int Ostrel2::getMaxTraceDecimation()
{
    int largest = 0;
    // Only enabled traces whose board is in the list count. If none does, the active board's value
    // is used, and with no active board the result is 0.
    for (const PlotTraceTable::Trace& trace : plotTraces.snapshot()) {
        VEXADevice* device = trace.enabled ? findDevice(trace.device) : nullptr;
        if (device)
            largest = std::max(largest, device->GetDecimation());
    }
    if (largest == 0 && activeDevice)
        largest = activeDevice->GetDecimation();
    return largest;
}

int Ostrel2::getMaxTraceRecordLengthSamples()
{
    int largest = 0;
    try {
        for (const PlotTraceTable::Trace& trace : plotTraces.snapshot()) {
            VEXADevice* device = trace.enabled ? findDevice(trace.device) : nullptr;
            if (device)
                largest = std::max(largest, static_cast<int>(device->ReadRecordLengthSamples()));
        }
        if (largest == 0 && activeDevice)
            largest = static_cast<int>(activeDevice->ReadRecordLengthSamples());
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    return largest;
}

double Ostrel2::getMaxTraceRecordLengthUs()
{
    const auto recordLengthUs = [](VEXADevice* device) {
        // Record length in µs times decimation: 10000 ns with decimation 4 gives 10 × 4 = 40.
        return device->GetRecordLengthNs() / 1000.0 * device->GetDecimation();
    };
    double largest = 0.0;
    try {
        for (const PlotTraceTable::Trace& trace : plotTraces.snapshot()) {
            VEXADevice* device = trace.enabled ? findDevice(trace.device) : nullptr;
            if (device)
                largest = std::max(largest, recordLengthUs(device));
        }
        if (largest == 0.0 && activeDevice)
            largest = recordLengthUs(activeDevice);
    } catch (const VEXANodraException& error) {
        logMessage(error.fullText, false);
    }
    return largest;
}

double Ostrel2::getMaxTraceFullScaleVolts() const
{
    double largest = 0.0;
    for (const PlotTraceTable::Trace& trace : plotTraces.snapshot()) {
        if (!trace.enabled || trace.device.isEmpty())
            continue;
        // Boards flagged with errors at connection are passed over; a later board of that name counts.
        const auto usable = std::find_if(devices.cbegin(), devices.cend(), [&trace](const VEXADevice* device) {
            return device->name == trace.device && !device->errorState;
        });
        if (usable != devices.cend())
            largest = std::max(largest, (*usable)->GetFullScaleVolts(std::max(trace.channel, 0)));
    }
    return largest;
}

int Ostrel2::getActiveTraceDeviceIndex() const
{
    return getTraceDeviceIndex(plotTraces.activeTrace());
}

VEXADevice* Ostrel2::getTraceDevice(int n) const
{
    return findDevice(plotTraces.trace(n).device);
}

int Ostrel2::getTraceDeviceIndex(int n) const
{
    // A trace whose board is not listed maps to index 0, not −1, so callers always get an index
    // that is not negative.
    return std::max(indexOfDevice(devices, plotTraces.trace(n).device), 0);
}

int Ostrel2::getActiveTraceChannel() const
{
    return getTraceChannel(plotTraces.activeTrace());
}

int Ostrel2::getTraceChannel(int n) const
{
    // A negative channel is clamped to 0, as in the full-scale query.
    return std::max(plotTraces.trace(n).channel, 0);
}

QString Ostrel2::getCommon1SelfTriggerMask() const
{
    return channelFlagMask(common1Channels, QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen"));
}

QString Ostrel2::getCommon1TrgOutMask() const
{
    return channelFlagMask(common1Channels, QStringLiteral("/ch/%1/par/Ch_Out_Propagate"));
}

QString Ostrel2::getCommon1TriggerSource() const
{
    QStringList sources;
    // The enabled sources are joined with '|': the external input and self-trigger give
    // "TrgIn|ITL", and no source at all gives an empty text.
    if (common1Global.value(QStringLiteral("/par/Trg_Ext_Enable")).contains(QLatin1String("TRUE"), Qt::CaseInsensitive))
        sources << QStringLiteral("TrgIn");
    if (common1Global.value(QStringLiteral("/par/Trg_Sw_Enable")).contains(QLatin1String("TRUE"), Qt::CaseInsensitive))
        sources << QStringLiteral("SwCmd");
    // The mask is compared as decimal text, so any flagged channel adds ITL.
    if (getCommon1SelfTriggerMask() != QLatin1String("0"))
        sources << QStringLiteral("ITL");
    return sources.join(QLatin1Char('|'));
}

void Ostrel2::getOutputSettings(QString& folder, QString& prefix, QString& fileType, QString& header,
                                QString& format, QString& sync, int& eventsPerFile) const
{
    // The mutex is held for all seven copies, so the caller gets one consistent set of output
    // settings.
    QMutexLocker lock(&outputMutex);
    folder = outputFolder;
    prefix = outputPrefix;
    fileType = outputFileType;
    header = outputHeader;
    format = outputFormat;
    sync = outputSync;
    eventsPerFile = outputEventsPerFile;
}
