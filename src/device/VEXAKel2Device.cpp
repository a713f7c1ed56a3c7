// The second-generation board: construction and the reading of the board at connection, the
// family rules, configuration from parameter maps, and the per-channel values (DC offsets,
// gains, volts per count, thresholds, channel enables).
#include "VEXAKel2Device.h"

#include "NodraCall.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
const QString kFamilyVga = QStringLiteral("G325");
const QString kFamilyG310 = QStringLiteral("G310");
const QString kFamilyG331 = QStringLiteral("G331");
const QString kGetParamError = QStringLiteral("Error getting param value for ");
constexpr int kMaxAmplifiers = 1024;

// The leading decimal integer of a text, as C's atoi reads it (0 when there is none).
int leadingInt(const QString& text)
{
    return std::atoi(text.toLatin1().constData());
}

// Doubles travel to the board in the general format.
QString generalText(double value)
{
    return QString::number(value, 'g', 6);
}

double gainFromDb(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

QString channelPath(const char* pattern, int channel)
{
    return QString::fromLatin1(pattern).arg(channel);
}

// A hash has no order of its own; the keys are written in sorted order so that every board gets
// the same sequence of writes.
QStringList orderedKeys(const ParameterMap& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}
} // namespace

VEXAKel2Device::VEXAKel2Device(QString name, QString connectionType, QString connectionArgument,
                               quint64 handle, bool offline)
    : VEXADevice(std::move(name), std::move(connectionType), std::move(connectionArgument), handle, offline)
{
    deviceKind = 0;
    if (offline)
        return;
    // Flags the board reports do not stop the connection; the health check shows them.
    if (ReadErrorFlags() != 0)
        errorState = true;
    ReadDeviceInfo();
    CreateWindowParams();
}

VEXAKel2Device::VEXAKel2Device()
{
    deviceKind = 0;
}

VEXAKel2Device::~VEXAKel2Device() = default;

// ---- Family rules -----------------------------------------------------------------------------

bool VEXAKel2Device::HasVgaGroups() const
{
    return boardFamily == kFamilyVga;
}

bool VEXAKel2Device::HasChannelGain() const
{
    return boardFamily == kFamilyG310 || boardFamily == kFamilyG331;
}

bool VEXAKel2Device::HasGainControl() const
{
    return HasVgaGroups() || HasChannelGain();
}

bool VEXAKel2Device::HasDecimation() const
{
    return !HasChannelGain();
}

bool VEXAKel2Device::IsChannel(int channel) const
{
    return channel >= 0 && channel < channelCount;
}

// ---- Library access ---------------------------------------------------------------------------

QString VEXAKel2Device::Read(const QString& path, const QString& prefix)
{
    return offline ? QString() : ReadText(path, prefix);
}

void VEXAKel2Device::Write(const QString& path, const QString& value, const QString& prefix)
{
    if (!offline)
        WriteText(path, value, prefix);
}

void VEXAKel2Device::Command(const QString& path, const QString& prefix)
{
    if (!offline)
        RunCommand(path, prefix);
}

// ---- Reading the board at connection ------------------------------------------------------------

void VEXAKel2Device::ReadDeviceInfo()
{
    channelCount = qMax(0, leadingInt(Read(QStringLiteral("/par/NumCh"),
                                           QStringLiteral("Error getting number of channels for "))));
    dcOffsets.fill(0.0, channelCount);
    thresholds.fill(0.0, channelCount);
    ReadAllDCOffsets();

    clockTickNs = kClockTickNs;
    const QString rateError = QStringLiteral("Error getting sampling rate for ");
    const double rate = Read(QStringLiteral("/par/ADC_SamplRate"), rateError).toDouble();
    const int exponent = leadingInt(Read(QStringLiteral("/par/ADC_SamplRate/ExpUoM"), rateError));
    samplePeriod = 1.0 / (rate * std::pow(10.0, exponent));
    latencySamples = static_cast<int>(clockTickNs / SamplePeriodNs());
    if (latencySamples == 1)
        latencySamples = 0;

    adcBits = leadingInt(Read(QStringLiteral("/par/ADC_Nbit"), QStringLiteral("Error getting ADC nbit for ")));
    inputRange = Read(QStringLiteral("/par/InputRange"), QStringLiteral("Error getting input range for ")).toDouble();

    // These two reads keep a factor of 1 when the board does not answer them.
    gainFactors.clear();
    voltsPerCount.clear();
    for (int channel = 0; channel < channelCount; ++channel) {
        QString value;
        const bool factorRead =
            NodraCall::getValue(handle, channelPath("/ch/%1/par/GainFactor", channel), value) == NODRA_OK;
        gainFactors.append(factorRead ? value.toFloat() : 1.0f);
        const bool voltsRead =
            NodraCall::getValue(handle, channelPath("/ch/%1/par/ADCToVolts", channel), value) == NODRA_OK;
        voltsPerCount.append(voltsRead ? value.toDouble() : 1.0);
    }

    boardFamily = GetFamilyCode();
    ReadInitialGains();

    scopeEndpoint = GetScopeEndpoint();
    rawEndpoint = GetRawEndpoint();
    serialNumber = GetSerialNumber();
}

int VEXAKel2Device::CountAmplifiers()
{
    QVector<quint64> children;
    const int count = NodraCall::listChildren(handle, QStringLiteral("/vga/"), children, kMaxAmplifiers);
    if (count < 1 || count > kMaxAmplifiers)
        ThrowError(QStringLiteral("Error getting VgaGain for "), count);
    return count;
}

// Gains of every channel, with volts per count refreshed after each gain that could be read. A
// gain or volts-per-count read that fails here keeps its default: the board is still usable and
// the next GetGain reads it again.
void VEXAKel2Device::ReadInitialGains()
{
    gains.fill(1.0, channelCount);
    if (HasVgaGroups()) {
        const int amplifiers = CountAmplifiers();
        // More amplifiers than channels still gives each channel an amplifier of its own.
        channelsPerVga = qMax(1, channelCount / amplifiers);
    }
    if (!HasGainControl())
        return;
    for (int channel = 0; channel < channelCount; ++channel) {
        if (ReadGain(channel))
            ReadADCToVolts(channel);
    }
}

DeviceParameter* VEXAKel2Device::CreateWindowParams()
{
    const quint64 recordNode =
        FindNode(QStringLiteral("/par/RecordLengthT"), QStringLiteral("Error creating recordlen param for "));
    recordLengthParam = std::make_unique<DeviceParameter>(recordNode);
    const quint64 preTriggerNode =
        FindNode(QStringLiteral("/par/PreTriggerT"), QStringLiteral("Error creating pretrigger param for "));
    preTriggerParam = std::make_unique<DeviceParameter>(preTriggerNode);
    return preTriggerParam.get();
}

// ---- Configuration from parameter maps ----------------------------------------------------------

bool VEXAKel2Device::SkipsGlobalKey(const QString& key) const
{
    if (key == QLatin1String("/TRIGGER_MODE"))
        return true;
    if (key.contains(QLatin1String("ClockOutDelay"), Qt::CaseInsensitive))
        return true;
    // An amplifier gain kept with the board-wide values (files of earlier versions) reaches the
    // boards with amplifiers alone.
    if (key.startsWith(QLatin1String("/vga/"), Qt::CaseInsensitive) && !HasVgaGroups())
        return true;
    return !HasDecimation() && key.contains(QLatin1String("Decimation"), Qt::CaseInsensitive);
}

VEXADevice::PathValues VEXAKel2Device::EntriesTaken(const ParameterMap& map, MapKind kind) const
{
    PathValues taken;
    for (const QString& key : orderedKeys(map)) {
        const bool skipped =
            (kind == MapKind::Global && SkipsGlobalKey(key))
            || (kind == MapKind::Channel && key.contains(QLatin1String("ChGain"), Qt::CaseInsensitive) && !HasChannelGain());
        if (!skipped)
            taken.append({key, map.value(key)});
    }
    return taken;
}

int VEXAKel2Device::AmplifierMapsTaken(const QVector<ParameterMap>& groupMaps) const
{
    return channelsPerVga > 1 ? qMin(channelCount / channelsPerVga, groupMaps.size()) : 0;
}

VEXADevice::PathValues VEXAKel2Device::MapEntriesTaken(const ParameterMap& globalMap,
                                                       const QVector<ParameterMap>& channelMaps,
                                                       const QVector<ParameterMap>& groupMaps) const
{
    PathValues taken = EntriesTaken(globalMap, MapKind::Global);
    for (int channel = 0; channel < qMin(channelCount, channelMaps.size()); ++channel)
        taken += EntriesTaken(channelMaps[channel], MapKind::Channel);
    for (int group = 0; group < AmplifierMapsTaken(groupMaps); ++group)
        taken += EntriesTaken(groupMaps[group], MapKind::Amplifier);
    return taken;
}

// A check that the board still answers; the map rules follow the family read at construction.
void VEXAKel2Device::PrepareConfiguration()
{
    GetFamilyCode();
}

void VEXAKel2Device::RefreshAfterConfiguration()
{
    RefreshWindowCaches();
}

// Amplifier entries are named with a blank after "setting", the others without.
QString VEXAKel2Device::ConfigurationWriteError(const QString& path) const
{
    const bool amplifier = path.startsWith(QLatin1String("/vga/"), Qt::CaseInsensitive);
    return (amplifier ? QStringLiteral("Error setting ") : QStringLiteral("Error setting")) + path
           + QStringLiteral(" param value for ") + name;
}

void VEXAKel2Device::RefreshWindowCaches()
{
    ReadAllDCOffsets();
    RefreshGains();
    const double periodNs = SamplePeriodNs();
    if (recordLengthParam)
        recordLengthSamples = static_cast<int>(recordLengthParam->ReadValue().toDouble() / periodNs - recordLengthPad);
    if (preTriggerParam)
        preTriggerSamples = static_cast<int>(preTriggerParam->ReadValue().toDouble() / periodNs);
}

// ---- DC offsets ---------------------------------------------------------------------------------

double VEXAKel2Device::GetDCOffset(int channel)
{
    const bool cached = IsChannel(channel) && channel < dcOffsets.size();
    if (offline)
        return cached ? dcOffsets[channel] : 0.0;
    const double percent = ReadText(channelPath("/ch/%1/par/DCOffset", channel), kGetParamError).toDouble();
    if (cached)
        dcOffsets[channel] = percent;
    return percent;
}

void VEXAKel2Device::ReadAllDCOffsets()
{
    if (offline)
        return;
    for (int channel = 0; channel < channelCount; ++channel)
        GetDCOffset(channel);
}

void VEXAKel2Device::SetDCOffset(int channel, double percent)
{
    if (!IsChannel(channel))
        return;
    Write(channelPath("/ch/%1/par/DCOffset", channel), generalText(percent),
          QStringLiteral("Error setting dcoffset param value for "));
}

// ---- Gains and volts per count ------------------------------------------------------------------

QString VEXAKel2Device::GainPath(int channel) const
{
    if (HasVgaGroups())
        return channelPath("/vga/%1/par/VgaGain", channel / qMax(1, channelsPerVga));
    return channelPath("/ch/%1/par/ChGain", channel);
}

bool VEXAKel2Device::ReadGain(int channel)
{
    QString value;
    if (NodraCall::getValue(handle, GainPath(channel), value) != NODRA_OK)
        return false;
    bool isNumber = false;
    const double dB = value.toDouble(&isNumber);
    if (!isNumber || channel >= gains.size())
        return false;
    gains[channel] = gainFromDb(dB);
    return true;
}

bool VEXAKel2Device::ReadADCToVolts(int channel)
{
    QString value;
    if (NodraCall::getValue(handle, channelPath("/ch/%1/par/ADCToVolts", channel), value) != NODRA_OK)
        return false;
    if (channel < voltsPerCount.size())
        voltsPerCount[channel] = value.toDouble();
    return true;
}

void VEXAKel2Device::UpdateADCToVolts(int channel)
{
    if (offline)
        return;
    const double volts = ReadText(channelPath("/ch/%1/par/ADCToVolts", channel), kGetParamError).toDouble();
    if (IsChannel(channel) && channel < voltsPerCount.size())
        voltsPerCount[channel] = volts;
}

// A gain read that fails answers 1 and leaves the cache as it was.
double VEXAKel2Device::GetGain(int channel)
{
    if (offline)
        return IsChannel(channel) && channel < gains.size() ? gains[channel] : 1.0;
    if (!HasGainControl() || !IsChannel(channel))
        return 1.0;
    if (!ReadGain(channel))
        return 1.0;
    UpdateADCToVolts(channel);
    return gains[channel];
}

// A gain write that fails is ignored. An amplifier serves a group of channels on "G325": every
// channel of the group takes the new factor and its volts per count.
void VEXAKel2Device::SetGain(int channel, double gain)
{
    if (offline || !HasGainControl() || !IsChannel(channel) || !(gain > 0.0) || !std::isfinite(gain))
        return;
    if (NodraCall::setValue(handle, GainPath(channel), generalText(20.0 * std::log10(gain))) != NODRA_OK)
        return;

    int first = channel;
    int last = channel;
    if (HasVgaGroups()) {
        const int perGroup = qMax(1, channelsPerVga);
        first = channel / perGroup * perGroup;
        last = qMin(channelCount, first + perGroup) - 1;
    }
    for (int member = first; member <= last; ++member) {
        if (member < gains.size())
            gains[member] = gain;
        UpdateADCToVolts(member);
    }
}

// ---- Thresholds and channel enables --------------------------------------------------------------

int VEXAKel2Device::GetThreshold(int channel)
{
    const bool cached = IsChannel(channel) && channel < thresholds.size();
    if (offline)
        return cached ? static_cast<int>(thresholds[channel]) : 0;
    const QString value = ReadText(channelPath("/ch/%1/par/TriggerThr", channel), kGetParamError);
    if (cached)
        thresholds[channel] = value.toDouble();
    return leadingInt(value);
}

void VEXAKel2Device::SetThreshold(int channel, int counts)
{
    if (!IsChannel(channel))
        return;
    const QString path = channelPath("/ch/%1/par/TriggerThr", channel);
    Write(path, QString::number(counts), QStringLiteral("Error setting") + path + QStringLiteral("param value for "));
    if (channel < thresholds.size())
        thresholds[channel] = counts;
}

std::unique_ptr<DeviceParameter> VEXAKel2Device::ThresholdParam(int channel)
{
    const quint64 node =
        FindNode(channelPath("/ch/%1/par/TriggerThr", channel), QStringLiteral("Error creating thr param for "));
    return std::make_unique<DeviceParameter>(node);
}

void VEXAKel2Device::SetTriggerThrMode(const QString& mode)
{
    if (channelCount < 1)
        return;
    const QString path = QStringLiteral("/ch/0..%1/par/TriggerThrMode").arg(channelCount - 1);
    Write(path, mode, QStringLiteral("Error setting") + path + QStringLiteral(" param value for "));
}

bool VEXAKel2Device::IsChannelEnabled(int channel)
{
    if (!IsChannel(channel))
        return false;
    if (offline)
        return channel < 64 && (channelMask >> channel) & 1u;
    QString value;
    const VEXA_Nodra_ErrorCode result =
        NodraCall::getValue(handle, channelPath("/ch/%1/par/ChEnable", channel), value);
    // This message names no board.
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting enable status of channel "), result);
    return value == QLatin1String("True");
}
