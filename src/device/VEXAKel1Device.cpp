// First-generation board: construction, identification (device information, error flags,
// firmware and form factor), the two window bindings, and the shared helpers of the other
// VEXAKel1Device_*.cpp files (family tests, channel and group addressing, boolean nodes).
#include "VEXAKel1Device.h"

#include "NodraCall.h"

namespace {
// Boolean nodes are compared and written with these exact upper-case texts, so "true" or "True"
// read back as false.
const QString kTrue = QStringLiteral("TRUE");
const QString kFalse = QStringLiteral("FALSE");

// Group listings are read into a buffer of this many handles.
constexpr int kGroupListCapacity = 1024;
} // namespace

VEXAKel1Device::VEXAKel1Device(QString name, QString connectionType, QString connectionArgument,
                               quint64 handle, bool offline)
    : VEXADevice(std::move(name), std::move(connectionType), std::move(connectionArgument), handle, offline)
{
    // Set before the offline return, so an offline board carries the same kind as a connected one.
    deviceKind = 1;
    if (offline)
        return;
    // The family code is read by ReadDeviceInfo, so only the PLL lock counts here.
    if (ReadErrorFlags() != 0) {
        // The constructor returns before ReadDeviceInfo and CreateWindowParams, so the board keeps
        // no channels and no record-length or post-trigger binding; RequireWindowParams later
        // throws for it.
        errorState = true;
        return;
    }
    ReadDeviceInfo();
    CreateWindowParams();
}

VEXAKel1Device::~VEXAKel1Device() = default;

int VEXAKel1Device::ClockTickNs(const QString& familyCode)
{
    // A substring test: "XX304" gives 20 ns, while "XX320" or an empty code gives 16 ns.
    return familyCode.contains(QLatin1String("304")) ? 20 : 16;
}

// ---- Family tests and addressing ----------------------------------------------------------------

bool VEXAKel1Device::IsGroupedFamily() const
{
    // An exact match, unlike HasGroupEnables. A code such as "XX320B" would take group enables but
    // still address DC offset and threshold per channel.
    return familyCode == QLatin1String("XX320");
}

bool VEXAKel1Device::HasGroupEnables() const
{
    return familyCode.contains(QLatin1String("320"));
}

bool VEXAKel1Device::HasDecimation() const
{
    return familyCode.contains(QLatin1String("320")) || familyCode.contains(QLatin1String("304"));
}

bool VEXAKel1Device::ReportsChannelFaults() const
{
    return familyCode.contains(QLatin1String("310")) || familyCode.contains(QLatin1String("305"));
}

bool VEXAKel1Device::IsGrouped() const
{
    return channelsPerGroup > 1;
}

int VEXAKel1Device::GroupOf(int channel) const
{
    // Integer division: with 4 channels per group, channels 4 to 7 map to group 1.
    return channel / channelsPerGroup;
}

int VEXAKel1Device::GroupCount() const
{
    // Truncates, so 9 channels in groups of 4 count as 2 groups.
    return channelCount / channelsPerGroup;
}

QString VEXAKel1Device::ChannelOrGroupPath(int channel, const QString& leaf) const
{
    // With 4 channels per group, channel 5 and leaf "DCOffset" give "/group/1/par/Gr_DCOffset".
    if (IsGroupedFamily())
        return QStringLiteral("/group/%1/par/Gr_%2").arg(GroupOf(channel)).arg(leaf);
    return QStringLiteral("/ch/%1/par/Ch_%2").arg(channel).arg(leaf);
}

QString VEXAKel1Device::EnablePath(int channel) const
{
    // Uses the substring test, so every "320" board switches whole groups on and off.
    if (HasGroupEnables())
        return QStringLiteral("/group/%1/par/Gr_Enabled").arg(GroupOf(channel));
    return QStringLiteral("/ch/%1/par/Ch_Enabled").arg(channel);
}

bool VEXAKel1Device::IsChannel(int channel) const
{
    return channel >= 0 && channel < channelCount;
}

void VEXAKel1Device::RequireChannel(int channel, const QString& prefix) const
{
    if (IsChannel(channel))
        return;
    // On a connected board whose bindings are missing, the "reported errors when opened" message
    // is thrown first. It explains why the channel is missing better than the channel-range
    // message does.
    if (!offline && !recordLengthParam)
        RequireWindowParams(prefix);
    throw VEXANodraException(prefix + name + QStringLiteral(" (the board has no channel %1)").arg(channel),
                             NODRA_INVALID_PARAM);
}

void VEXAKel1Device::RequireWindowParams(const QString& prefix) const
{
    if (recordLengthParam && postTriggerParam)
        return;
    throw VEXANodraException(
        prefix + name + QStringLiteral(" (the board reported errors when it was opened and was not read)"),
        NODRA_GENERIC_ERROR);
}

// ---- Library helpers ----------------------------------------------------------------------------

bool VEXAKel1Device::ReadBoolean(const QString& path, const QString& prefix)
{
    // Any other text, including an empty one or a lower-case "true", reads as false.
    return ReadText(path, prefix) == kTrue;
}

void VEXAKel1Device::WriteBoolean(const QString& path, bool value, const QString& prefix)
{
    WriteText(path, value ? kTrue : kFalse, prefix);
}

bool VEXAKel1Device::TryReadText(const QString& path, QString& value)
{
    // Returns the library's verdict without throwing; callers fall back to defaults on false.
    return NodraCall::getValue(handle, path, value) == NODRA_OK;
}

// ---- Identification -----------------------------------------------------------------------------

quint32 VEXAKel1Device::ReadErrorFlags()
{
    if (offline)
        return 0;
    const QString prefix = QStringLiteral("Error getting Error Flags of ");
    quint32 flags = 0;
    // Only the exact text "FALSE" sets the bit. Any other text counts as locked, which is the
    // reverse of how ReadBoolean treats unknown text.
    if (ReadText(QStringLiteral("/par/PLLLocked"), prefix) == kFalse)
        flags |= 0x2;
    if (ReportsChannelFaults()) {
        if (ReadBoolean(QStringLiteral("/par/ChShutDown"), prefix))
            flags |= 0x1;
        if (ReadBoolean(QStringLiteral("/par/ChOverTemp"), prefix))
            flags |= 0x4;
    }
    // Bits: 0x1 ADC shutdown, 0x2 PLL not locked, 0x4 over-temperature. ErrorFlagsText decodes the
    // same bits.
    return flags;
}

QString VEXAKel1Device::ErrorFlagsText(quint32 flags)
{
    // For example, flags 0x6 yield the header followed by "PLL Not Locked" and "OverTemperature"
    // lines.
    if (flags == 0)
        return QStringLiteral("No errors reported by device ") + name;
    QString text = QStringLiteral("Errors reported by device ") + name + QStringLiteral(":\n");
    if (flags & 0x1)
        text += QStringLiteral("ADC ShutDown\n");
    if (flags & 0x2)
        text += QStringLiteral("PLL Not Locked\n");
    if (flags & 0x4)
        text += QStringLiteral("OverTemperature\n");
    return text;
}

void VEXAKel1Device::ReadDeviceInfo()
{
    // A negative or unparsable count (toInt gives 0) becomes 0 channels. This size bounds every
    // per-channel vector filled below.
    channelCount = qMax(0, ReadText(QStringLiteral("/par/NumCh"),
                                    QStringLiteral("Error getting number of channels for ")).toInt());
    dcOffsets.fill(0.0, channelCount);
    thresholds.fill(0.0, channelCount);
    voltsPerCount.fill(0.0, channelCount);

    // The family code must be read before the clock tick, the family tests and ReadGroupSize
    // below, all of which depend on it.
    familyCode = GetFamilyCode();
    clockTickNs = ClockTickNs(familyCode);

    const QString ratePrefix = QStringLiteral("Error getting sampling rate for ");
    const double rateMHz = ReadText(QStringLiteral("/par/ADC_SamplRate"), ratePrefix).toDouble();
    if (!(rateMHz > 0.0))  // every later conversion divides by the period
        ThrowError(ratePrefix, NODRA_INVALID_VALUE);
    // For example, 250 MHz gives a period of 4e-9 s.
    samplePeriod = 1.0 / (rateMHz * 1e6);
    // Truncated to whole samples. A 16 ns tick over a 4 ns period gives 4, and a tick equal to one
    // period gives 1, which the next line turns into 0.
    latencySamples = static_cast<int>(clockTickNs / SamplePeriodNs());
    if (latencySamples == 1)
        latencySamples = 0;

    adcBits = ReadText(QStringLiteral("/par/ADC_Nbit"), QStringLiteral("Error getting ADC nbit for ")).toInt();
    inputRange = 1.0;

    // ReadGroupSize divides channelCount, so it must follow the channel count read above.
    if (IsGroupedFamily())
        ReadGroupSize();
    formFactor = GetFormFactor();

    // Boards without an input-range node keep 1 Vpp; their volts per count follow from it.
    gains.fill(1.0, channelCount);
    for (int channel = 0; channel < channelCount; ++channel)
        UpdateADCToVolts(channel);

    QString unused;
    // Only channel 0 is probed; a refusal marks the feature unsupported for every channel instead
    // of throwing.
    coupleTrgModeSupported = TryReadText(QStringLiteral("/ch/0/par/Ch_Couple_Trg_Mode"), unused);

    ReadAllDCOffsets();
    RefreshGains();

    scopeEndpoint = GetScopeEndpoint();
    rawEndpoint = GetRawEndpoint();
    serialNumber = GetSerialNumber();
}

void VEXAKel1Device::ReadGroupSize()
{
    QVector<quint64> groups;
    // A negative count is a library error code and is passed on as the exception code. A count
    // above the capacity means the listing did not fit in the buffer.
    const int count = NodraCall::listChildren(handle, QStringLiteral("/group/"), groups, kGroupListCapacity);
    if (count < 0 || count > kGroupListCapacity)
        throw VEXANodraException(QStringLiteral("Error getting group size ") + name, count);
    if (count == 0)  // a grouped board without groups cannot be addressed
        throw VEXANodraException(QStringLiteral("Error getting group size ") + name, NODRA_GENERIC_ERROR);
    // For example, 16 channels in 2 groups gives 8 per group. qMax keeps at least 1 when there are
    // more groups than channels.
    channelsPerGroup = qMax(1, channelCount / count);
}

DeviceParameter* VEXAKel1Device::CreateWindowParams()
{
    // Calling this again replaces both bindings; the returned pointer stays owned by
    // postTriggerParam.
    recordLengthParam = std::make_unique<DeviceParameter>(
        FindNode(QStringLiteral("/par/RecLen"), QStringLiteral("Error creating recordlen param for ")));
    postTriggerParam = std::make_unique<DeviceParameter>(
        FindNode(QStringLiteral("/par/PostTrg"), QStringLiteral("Error creating pretrigger param for ")));
    return postTriggerParam.get();
}

QString VEXAKel1Device::GetFwRelease()
{
    if (offline)
        return QString();
    const QString prefix = QStringLiteral("Error getting FW rel of ");
    const QString amc = ReadText(QStringLiteral("/par/AMC_FwVer"), prefix);
    const QString roc = ReadText(QStringLiteral("/par/ROC_FwVer"), prefix);
    // Yields "AMC <amc>  ROC <roc>", with two spaces before ROC.
    return QStringLiteral("AMC ") + amc + QStringLiteral("  ROC ") + roc;
}

QString VEXAKel1Device::GetFormFactor()
{
    if (offline)
        return QString();
    return ReadText(QStringLiteral("/par/FormFactor"), QStringLiteral("Error getting form factor of "));
}

double VEXAKel1Device::GetChannelADCTemperature(int channel)
{
    QString text;
    if (offline || !IsChannel(channel)
        || !TryReadText(QStringLiteral("/ch/%1/par/Ch_ADC_Temperature").arg(channel), text))
        return 0.0;
    return text.toDouble();
}

void VEXAKel1Device::CalibrateADC()
{
    // Case-sensitive: any code containing 'S' skips calibration even when it also contains a
    // listed family.
    if (offline || familyCode.contains(QLatin1Char('S')))
        return;
    static const char* const calibrated[] = {"305", "310", "331", "311", "341"};
    // The first matching family runs the command once and stops the search.
    for (const char* family : calibrated) {
        if (familyCode.contains(QLatin1String(family))) {
            RunCommand(QStringLiteral("/cmd/CalibrateADC"), QStringLiteral("Error executing ADC calibration "));
            return;
        }
    }
}
