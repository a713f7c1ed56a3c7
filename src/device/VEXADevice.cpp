// The board abstraction's shared operations: construction, commands, identity, record length,
// volts and thresholds, offline setters and the library helpers of the generation classes.
#include "VEXADevice.h"

#include "NodraCall.h"


#include <cmath>

// A board built with offline true answers identity, limits and thresholds from the values the
// SetOffline setters store. It skips library work in Disconnect, ApplyConfiguration,
// StopKeepingData and SetThresholdText.
VEXADevice::VEXADevice(QString name, QString connectionType, QString connectionArgument, quint64 handle,
                       bool offline)
    : handle(handle)
    , name(std::move(name))
    , connectionType(std::move(connectionType))
    , connectionArgument(std::move(connectionArgument))
    , offline(offline)
{
}

// Delegates to the full constructor with empty texts, handle 0 and an online board.
VEXADevice::VEXADevice()
    : VEXADevice(QString(), QString(), QString(), 0, false)
{
}

VEXADevice::~VEXADevice() = default;

// ---- Library helpers --------------------------------------------------------------------------

void VEXADevice::ThrowError(const QString& prefix, VEXA_Nodra_ErrorCode code) const
{
    // The message is the prefix followed by the board's name, for example "Error in reset for "
    // plus the name. The library's code travels in the exception.
    throw VEXANodraException(prefix + name, code);
}

// ReadText, WriteText, RunCommand and FindNode share one pattern: they call through NodraCall and
// throw on any code other than NODRA_OK. Callers therefore get a result or an exception, never a
// failed code.
QString VEXADevice::ReadText(const QString& path, const QString& prefix)
{
    QString value;
    const VEXA_Nodra_ErrorCode result = NodraCall::getValue(handle, path, value);
    if (result != NODRA_OK)
        ThrowError(prefix, result);
    return value;
}

void VEXADevice::WriteText(const QString& path, const QString& value, const QString& prefix)
{
    const VEXA_Nodra_ErrorCode result = NodraCall::setValue(handle, path, value);
    if (result != NODRA_OK)
        ThrowError(prefix, result);
}

void VEXADevice::RunCommand(const QString& path, const QString& prefix)
{
    const VEXA_Nodra_ErrorCode result = NodraCall::sendCommand(handle, path);
    if (result != NODRA_OK)
        ThrowError(prefix, result);
}

quint64 VEXADevice::FindNode(const QString& path, const QString& prefix)
{
    quint64 node = 0;
    const VEXA_Nodra_ErrorCode result = NodraCall::nodeHandle(handle, path, node);
    if (result != NODRA_OK)
        ThrowError(prefix, result);
    return node;
}

// ---- Commands ---------------------------------------------------------------------------------

void VEXADevice::ArmAcquisition()
{
    RunCommand(QStringLiteral("/cmd/ArmAcquisition"), QStringLiteral("Error arming acquisition for "));
    // armed and the run timer change only after the command succeeded. A throw from RunCommand
    // leaves both as they were.
    armed = 1;
    runTimer.start();
}

void VEXADevice::ClearData()
{
    RunCommand(QStringLiteral("/cmd/ClearData"), QStringLiteral("Error in cleardata for "));
}

void VEXADevice::Disconnect()
{
    // Disconnecting an offline or already closed board does nothing. connected turns false only
    // after a successful close, so a failed close can be tried again.
    if (!connected || offline)
        return;
    const VEXA_Nodra_ErrorCode result = nodraClose(handle);
    if (result != NODRA_OK)
        ThrowError(QStringLiteral("Error disconnecting device "), result);
    connected = false;
}

void VEXADevice::DisarmAcquisition()
{
    // The clears come only after the disarm returned. If disarming throws, no ClearData is sent.
    DisarmKeepingData();
    ClearData();
    ClearData();
}

void VEXADevice::DisarmKeepingData()
{
    // Attempted in the error state too: a board with a lasting flag must still be stoppable.
    RunCommand(QStringLiteral("/cmd/DisarmAcquisition"), QStringLiteral("Error disarming acquisition for "));
    // armed is cleared only when the disarm command succeeded.
    armed = 0;
}

void VEXADevice::StopKeepingData()
{
    // An offline board has no acquisition to stop, so nothing is sent.
    if (!offline)
        DisarmKeepingData();
}

void VEXADevice::SendReset()
{
    RunCommand(QStringLiteral("/cmd/Reset"), QStringLiteral("Error in reset for "));
}

void VEXADevice::SendSWTrigger()
{
    // The pending flag is raised before the command, so it stays true even when the command
    // throws.
    swTriggerPending = true;
    RunCommand(QStringLiteral("/cmd/SendSWTrigger"), QStringLiteral("Error sending SW trigger to "));
}

// ---- Endpoints --------------------------------------------------------------------------------

bool VEXADevice::FirmwareUsesUdp()
{
    // The match is a case-insensitive substring test on the firmware type. An offline board
    // reports "Scope", so it always selects the plain raw endpoint.
    return GetFwType().contains(QLatin1String("UDP"), Qt::CaseInsensitive);
}

QString VEXADevice::RawEndpointPath()
{
    // Each call reads the firmware type again, which costs an online board one library read every
    // time.
    return FirmwareUsesUdp() ? QStringLiteral("/endpoint/rawudp") : QStringLiteral("/endpoint/raw");
}

void VEXADevice::SelectRawEndpoint()
{
    const QString endpoint = FirmwareUsesUdp() ? QStringLiteral("rawudp") : QStringLiteral("raw");
    WriteText(QStringLiteral("/endpoint/par/activeendpoint"), endpoint,
              QStringLiteral("Error enabling raw data format for "));
}

quint64 VEXADevice::GetRawEndpoint()
{
    return FindNode(RawEndpointPath(), QStringLiteral("Error getting waveform endpoint "));
}

quint64 VEXADevice::GetScopeEndpoint()
{
    return FindNode(QStringLiteral("/endpoint/scope"), QStringLiteral("Error getting waveform endpoint "));
}

// ---- Identity ---------------------------------------------------------------------------------

int VEXADevice::GetDecimationCached()
{
    // An offline board returns the factor stored by SetOfflineDecimation; an online one asks
    // GetDecimation.
    return offline ? decimation : GetDecimation();
}

QString VEXADevice::GetFwType()
{
    // Offline identity comes from fixed or stored texts: the firmware type is "Scope", the model
    // name is empty, and the family code and serial number are the offline setters' values.
    if (offline)
        return QStringLiteral("Scope");
    return ReadText(QStringLiteral("/par/FwType"), QStringLiteral("Error getting FW type of "));
}

QString VEXADevice::GetFamilyCode()
{
    if (offline)
        return familyCode;
    return ReadText(QStringLiteral("/par/FamilyCode"), QStringLiteral("Error getting family code of "));
}

QString VEXADevice::GetModelName()
{
    if (offline)
        return QString();
    return ReadText(QStringLiteral("/par/ModelName"), QStringLiteral("Error getting model of "));
}

QString VEXADevice::GetSerialNumber()
{
    if (offline)
        return serialNumber;
    return ReadText(QStringLiteral("/par/SerialNum"), QStringLiteral("Error getting serial number of "));
}

// ---- Record length ----------------------------------------------------------------------------

double VEXADevice::SamplePeriodNs() const
{
    return samplePeriod * 1e9;
}

// ---- Configuration ------------------------------------------------------------------------------

void VEXADevice::ApplyConfiguration(const ConfigValues& values, const WriteReport& report)
{
    // An offline board ignores the whole configuration; report is never called.
    if (offline)
        return;
    // PrepareConfiguration runs before the first write. RefreshAfterConfiguration runs only once
    // every value was written without an exception, so a throw skips the refresh.
    PrepareConfiguration();
    for (const ConfigValue& given : values) {
        QString text = given.value;
        // Record-length values are written padded. recordLengthPad is set before the write, so it
        // reflects the last text tried even when the write then fails.
        if (IsRecordLengthPath(given.path)) {
            const PaddedLength padded = PaddedRecordLength(given.path, given.value);
            text = padded.value;
            recordLengthPad = padded.padSamples;
        }
        const VEXA_Nodra_ErrorCode result = NodraCall::setValue(handle, given.path, text);
        // report sees each value as given, the text actually written and the library's code,
        // failures included.
        if (report)
            report(given, text, result);
        // A failure throws only for a value not marked mayFail whose node the board has. HasNode's
        // extra lookup runs only after a failure, because of the short-circuit order.
        if (result != NODRA_OK && !given.mayFail && HasNode(given.path))
            throw VEXANodraException(ConfigurationWriteError(given.path), result);
    }
    RefreshAfterConfiguration();
}

// A board answers a path it has no node of with an invalid parameter; any other failure of the
// lookup (the board stopped answering) counts as a node it may have.
bool VEXADevice::HasNode(const QString& path) const
{
    quint64 node = 0;
    return NodraCall::nodeHandle(handle, path, node) != NODRA_INVALID_PARAM;
}

bool VEXADevice::IsRecordLengthPath(const QString& path)
{
    // Any path containing either word, in any case, is treated as a record length.
    return path.contains(QLatin1String("RecordLength"), Qt::CaseInsensitive)
           || path.contains(QLatin1String("RecLen"), Qt::CaseInsensitive);
}

VEXADevice::PaddedLength VEXADevice::PaddedRecordLength(const QString& path, const QString& stored) const
{
    // Without a binding the step is taken as 1 ns.
    const double incrementNs = recordLengthParam ? recordLengthParam->increment : 1.0;
    return PaddedRecordLength(path, stored, latencySamples, SamplePeriodNs(), incrementNs);
}

VEXADevice::PaddedLength VEXADevice::PaddedRecordLength(const QString& path, const QString& stored,
                                                        int latencySamples, double samplePeriodNs, double incrementNs)
{
    bool isNumber = false;
    const double parsed = stored.trimmed().toDouble(&isNumber);
    // Text that is not a finite, non-negative number, or a sample period that is not positive,
    // passes through unchanged with no pad.
    if (!isNumber || !std::isfinite(parsed) || parsed < 0 || samplePeriodNs <= 0)
        return {stored, 0};
    // Only a path ending in RecordLengthS counts in samples. Any other record length is taken as
    // nanoseconds, so latency and step are converted to nanoseconds.
    const bool inSamples = path.endsWith(QLatin1String("RecordLengthS"), Qt::CaseInsensitive);
    const qint64 requested = std::llround(parsed);
    const qint64 latency = inSamples ? latencySamples : std::llround(latencySamples * samplePeriodNs);
    const qint64 step = qMax<qint64>(1, std::llround(inSamples ? incrementNs / samplePeriodNs : incrementNs));
    // requested plus latency is rounded up to a multiple of step. In samples: requested 1000,
    // latency 10, period 8 ns and increment 64 ns give step 8 and total 1016. In nanoseconds the
    // same values give latency 80 ns and total 1088.
    qint64 total = requested + latency + step - 1;
    total -= total % step;
    const qint64 extra = total - requested;
    // pad is always in samples: the 1088 ns case gives extra 88 and pad 11, and the 1016-sample
    // case gives pad 16.
    const int pad = static_cast<int>(inSamples ? extra : std::llround(extra / samplePeriodNs));
    return {QString::number(total), pad};
}

// Without a binding (offline, or a board left in its error state at connection) the limits are
// the offline ones: increment 1, maximum 1e6, minimum 0.
double VEXADevice::GetRecordLengthIncrementNs()
{
    return recordLengthParam && !offline ? recordLengthParam->increment : 1.0;
}

double VEXADevice::GetRecordLengthMaxNs()
{
    return recordLengthParam && !offline ? recordLengthParam->maximum : 1e6;
}

double VEXADevice::GetRecordLengthMinNs()
{
    return recordLengthParam && !offline ? recordLengthParam->minimum : 0.0;
}

double VEXADevice::GetRecordLengthIncrementSamples()
{
    // The sample limits are the nanosecond limits divided by the sample period. An increment of 64
    // ns at 8 ns per sample gives 8.
    return recordLengthParam && !offline ? recordLengthParam->increment / SamplePeriodNs() : 1.0;
}

double VEXADevice::GetRecordLengthMaxSamples()
{
    return recordLengthParam && !offline ? recordLengthParam->maximum / SamplePeriodNs() : 1e6;
}

double VEXADevice::GetRecordLengthMinSamples()
{
    return recordLengthParam && !offline ? recordLengthParam->minimum / SamplePeriodNs() : 0.0;
}

double VEXADevice::ReadRecordLengthNs()
{
    // Without a live binding the length is the stored sample count times the sample period.
    if (offline || !recordLengthParam)
        return SamplePeriodNs() * recordLengthSamples;
    const double ns = recordLengthParam->ReadValue().toDouble();
    // The board holds the padded length, so the pad is removed. 1088 ns with pad 11 at 8 ns per
    // sample gives 1000 ns.
    return ns - recordLengthPad * SamplePeriodNs();
}

double VEXADevice::ReadRecordLengthSamples()
{
    if (offline || !recordLengthParam)
        return recordLengthSamples;
    const double ns = recordLengthParam->ReadValue().toDouble();
    return ns / SamplePeriodNs() - recordLengthPad;
}

void VEXADevice::SetRecordLength(const QString& text)
{
    if (offline)
        return;
    // An online board without a binding throws instead of writing.
    if (!recordLengthParam)
        throw VEXANodraException(QStringLiteral("Error setting record length for ") + name
                                     + QStringLiteral(" (the board reported errors when it was opened and was not read)"),
                                 NODRA_GENERIC_ERROR);
    // Callers pass general-format text ("1.04858e+06"): read it as a number, not as an integer.
    const double parsed = text.trimmed().toDouble();
    // Text that is not a finite positive number counts as 0, so total becomes the latency alone,
    // rounded up.
    const qint64 requested = std::isfinite(parsed) && parsed > 0 ? std::llround(parsed) : 0;
    const qint64 increment = qMax<qint64>(1, static_cast<qint64>(recordLengthParam->increment));
    // Here latency and increment are truncated rather than rounded. The requested value is in
    // nanoseconds: 1000 ns with 10 samples of latency at 8 ns and an increment of 64 gives total
    // 1088 and pad 11.
    const qint64 latency = static_cast<qint64>(latencySamples * SamplePeriodNs());

    qint64 total = latency + requested + increment - 1;
    total -= total % increment;
    const int pad = static_cast<int>((total - requested) / SamplePeriodNs());

    // The pad is stored only after WriteValue returns, so if the write throws the previous pad
    // stays.
    recordLengthParam->WriteValue(QString::number(total));
    recordLengthPad = pad;
}

// ---- Volts and thresholds ---------------------------------------------------------------------

double VEXADevice::GetADCToVolts(int channel) const
{
    // Returns 0 in the error state, or for a channel outside channelCount or outside the stored
    // table.
    if (errorState || channel < 0 || channel >= channelCount || channel >= voltsPerCount.size())
        return 0.0;
    return voltsPerCount[channel];
}

qint64 VEXADevice::GetADCMaxCount() const
{
    // adcBits 14 gives 16383, the largest count the converter delivers.
    return (qint64(1) << adcBits) - 1;
}

double VEXADevice::GetFullScaleVolts(int channel) const
{
    if (errorState || channel < 0 || channel >= channelCount || channel >= voltsPerCount.size())
        return 0.0;
    return double(GetADCMaxCount()) * voltsPerCount[channel];
}

// The member pointer picks which limit to return. Each online call builds a fresh binding through
// ThresholdParam and discards it on return, so every call reads the node again.
double VEXADevice::ThresholdLimit(int channel, double DeviceParameter::*limit, double offlineValue)
{
    if (offline)
        return offlineValue;
    const std::unique_ptr<DeviceParameter> binding = ThresholdParam(channel);
    return (*binding).*limit;
}

double VEXADevice::GetThresholdIncrement(int channel)
{
    return ThresholdLimit(channel, &DeviceParameter::increment, 1.0);
}

double VEXADevice::GetThresholdMax(int channel)
{
    return ThresholdLimit(channel, &DeviceParameter::maximum, 1e6);
}

double VEXADevice::GetThresholdMin(int channel)
{
    return ThresholdLimit(channel, &DeviceParameter::minimum, 0.0);
}

double VEXADevice::ReadThreshold(int channel)
{
    // An online read also refreshes the cached entry, but only for a channel inside the table.
    const bool cached = channel >= 0 && channel < thresholds.size();
    if (offline)
        return cached ? thresholds[channel] : 0.0;
    const std::unique_ptr<DeviceParameter> binding = ThresholdParam(channel);
    const double value = binding->ReadValue().toDouble();
    if (cached)
        thresholds[channel] = value;
    return value;
}

void VEXADevice::SetThresholdText(int channel, const QString& text)
{
    if (!offline) {
        // Online, the text is written before the cache changes, so a write that throws leaves the
        // cache untouched. A text that is not a number is cached as 0.
        const std::unique_ptr<DeviceParameter> binding = ThresholdParam(channel);
        binding->WriteValue(text);
    }
    if (channel >= 0 && channel < thresholds.size())
        thresholds[channel] = text.toDouble();
}

void VEXADevice::RefreshGains()
{
    if (offline)
        return;
    // Each channel's gain is read in turn; the values returned are dropped here.
    for (int channel = 0; channel < channelCount; ++channel)
        GetGain(channel);
}

// ---- Virtual operations shared by both generations ---------------------------------------------

void VEXADevice::SetPreTriggerSamplesCached(int samples)
{
    preTriggerSamples = samples;
}

void VEXADevice::ReservedSetter(const QString& /*value*/)
{
}

quint64 VEXADevice::EnabledChannelMask()
{
    quint64 mask = 0;
    // Channels from 64 on never appear in the mask.
    for (int channel = 0; channel < qMin(channelCount, 64); ++channel) {
        if (IsChannelEnabled(channel))
            mask |= quint64(1) << channel;
    }
    return mask;
}

// ---- Offline boards ---------------------------------------------------------------------------

void VEXADevice::SetOfflineDeviceInfo(int index, int serial, int bits, quint32 periodPs, quint16 channels,
                                      const QVector<quint32>& dcOffsetCounts,
                                      const QVector<quint32>& voltsPerCountNv)
{
    deviceIndex = index;
    serialNumber = QString::number(serial);
    adcBits = bits;
    channelCount = channels;
    // The period arrives in picoseconds: 8000 ps becomes 8e-9 s, so SamplePeriodNs gives 8.
    samplePeriod = periodPs / 1e12;
    dcOffsets.resize(channelCount);
    gains.resize(channelCount);
    thresholds.resize(channelCount);
    voltsPerCount.clear();
    voltsPerCount.resize(channelCount);
    const double fullScale = double(GetADCMaxCount());
    for (int n = 0; n < channelCount; ++n) {
        // Offsets given in counts become percent of full scale: 8191 of 16383 is about 50. Volts
        // per count are given in nanovolts. Channels missing from either list get 0.
        dcOffsets[n] = n < dcOffsetCounts.size() ? dcOffsetCounts[n] / fullScale * 100.0 : 0.0;
        voltsPerCount[n] = n < voltsPerCountNv.size() ? voltsPerCountNv[n] / 1e9 : 0.0;
    }
}

void VEXADevice::SetOfflineGains(const QVector<quint32>& microGains)
{
    // The table grows to channelCount but never shrinks; channels missing from microGains keep
    // their old gain.
    gains.resize(qMax(channelCount, gains.size()));
    for (int n = 0; n < qMin(channelCount, microGains.size()); ++n)
        gains[n] = microGains[n] / 1e6;
}

void VEXADevice::SetOfflineThresholds(const QVector<qint32>& counts)
{
    thresholds.resize(qMax(channelCount, thresholds.size()));
    for (int n = 0; n < qMin(channelCount, counts.size()); ++n)
        thresholds[n] = counts[n];
}

void VEXADevice::SetOfflineDecimation(quint32 factor)
{
    // Only the low 16 bits are kept, so a factor of 0x10004 gives 4.
    decimation = static_cast<int>(factor & 0xFFFFu);
}

void VEXADevice::SetOfflineRecordLength(qint32 samples)
{
    recordLengthSamples = samples;
}

void VEXADevice::SetOfflineChannelMask(quint64 mask)
{
    channelMask = mask;
}

quint64 VEXADevice::RunChannels() const
{
    // below covers the existing channels, with a negative count clamped to 0. A stored offline
    // mask is cut down to those channels: 4 channels and mask 0b10010 give 0b0010. Otherwise every
    // channel counts.
    const quint64 below = channelCount >= 64 ? ~quint64(0) : (quint64(1) << qMax(channelCount, 0)) - 1;
    return offline && channelMask != 0 ? channelMask & below : below;
}

int VEXADevice::RunChannelSpan() const
{
    if (!offline || channelMask == 0)
        return channelCount;
    const quint64 channels = RunChannels();
    int span = 0;
    // The span runs one past the highest channel in use: channels 0b1010 give 4. An online board,
    // or one without a stored mask, uses channelCount.
    while (span < 64 && (channels >> span) != 0)
        ++span;
    return span;
}

void VEXADevice::SetOfflineFamilyCode(quint32 code)
{
    familyCode = QString::number(code);
}

QString VEXADevice::OfflineStatus() const
{
    // The getter and SetOfflineStatus both take statusMutex, and the copy returned is made while
    // it is held.
    std::lock_guard<std::mutex> lock(statusMutex);
    return statusText;
}

void VEXADevice::SetOfflineStatus(const QString& status)
{
    std::lock_guard<std::mutex> lock(statusMutex);
    statusText = status;
}
