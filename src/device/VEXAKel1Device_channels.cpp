// First-generation board: per-channel parameters. DC offset, threshold and enable live in the
// group nodes on grouped boards (one value for all channels of a group); the input range is a
// per-channel enumeration in Vpp from which the volts per ADC count follow.
#include "VEXAKel1Device.h"

#include "NodraCall.h"

#include <array>
#include <utility>

namespace {
// Input-range texts of "/ch/%1/par/Ch_InDyn" and their span in Vpp.
const std::array<std::pair<const char*, double>, 11> kInputRanges{{
    {"INDYN_0_3_VPP", 0.3},
    {"INDYN_0_5_VPP", 0.5},
    {"INDYN_0_6_VPP", 0.6},
    {"INDYN_1_0_VPP", 1.0},
    {"INDYN_1_4_VPP", 1.4},
    {"INDYN_2_0_VPP", 2.0},
    {"INDYN_2_25_VPP", 2.25},
    {"INDYN_3_0_VPP", 3.0},
    {"INDYN_3_7_VPP", 3.7},
    {"INDYN_9_5_VPP", 9.5},
    {"INDYN_10_0_VPP", 10.0},
}};

// Shared by ReadAllDCOffsets and GetDCOffset, including the channel check, so both raise the same
// message.
const QString kDcOffsetReadError = QStringLiteral("Error getting param value for ");

QString inputRangePath(int channel)
{
    return QStringLiteral("/ch/%1/par/Ch_InDyn").arg(channel);
}
} // namespace

// An exact, case-sensitive linear search. "INDYN_2_0_VPP" gives 2.0; unknown text gives 1.0, the
// same value as the 1 Vpp default.
double VEXAKel1Device::InDynToVpp(const QString& text)
{
    for (const auto& range : kInputRanges) {
        if (text == QLatin1String(range.first))
            return range.second;
    }
    return 1.0;
}

// Exact double comparison: 2.0 gives "INDYN_2_0_VPP", while 2.1 gives an empty text that SetGain
// passes to WriteText unchanged.
QString VEXAKel1Device::VppToInDyn(double vpp)
{
    for (const auto& range : kInputRanges) {
        if (vpp == range.second)
            return QLatin1String(range.first);
    }
    return QString();
}

// ---- DC offsets ---------------------------------------------------------------------------------

void VEXAKel1Device::ReadAllDCOffsets()
{
    if (offline)
        return;
    // On grouped boards every member reads the same group node, so the cache holds one value per
    // group, repeated for each of its channels.
    for (int channel = 0; channel < channelCount; ++channel)
        dcOffsets[channel] = ReadText(ChannelOrGroupPath(channel, QStringLiteral("DCOffset")), kDcOffsetReadError)
                                 .toDouble();
}

double VEXAKel1Device::GetDCOffset(int channel)
{
    // QVector::value gives 0.0 for an index outside the cache.
    if (offline)
        return dcOffsets.value(channel);
    RequireChannel(channel, kDcOffsetReadError);
    const double percent =
        ReadText(ChannelOrGroupPath(channel, QStringLiteral("DCOffset")), kDcOffsetReadError).toDouble();
    if (IsGroupedFamily()) {
        // With 4 per group, channel 6 refreshes channels 4 to 7. qMin stops at channelCount when
        // the last group is short.
        const int first = GroupOf(channel) * channelsPerGroup;
        for (int member = first; member < qMin(first + channelsPerGroup, channelCount); ++member)
            dcOffsets[member] = percent;
    } else {
        dcOffsets[channel] = percent;
    }
    return percent;
}

void VEXAKel1Device::SetDCOffset(int channel, double percent)
{
    // Ignored without error offline or for a missing channel. The cache is not touched; the next
    // GetDCOffset reads it back.
    if (offline || !IsChannel(channel))
        return;
    // Six significant digits: 12.3456789 is written as "12.3457".
    WriteText(ChannelOrGroupPath(channel, QStringLiteral("DCOffset")), QString::number(percent, 'g', 6),
              QStringLiteral("Error setting DCO param value for "));
}

// ---- Input range and volts per count --------------------------------------------------------------

void VEXAKel1Device::UpdateADCToVolts(int channel)
{
    // Guards against cache vectors shorter than channelCount. A gain of 2.0 Vpp with inputRange
    // 1.0 gives 2.0 / GetADCMaxCount() volts per count.
    if (!IsChannel(channel) || channel >= gains.size() || channel >= voltsPerCount.size())
        return;
    voltsPerCount[channel] = gains[channel] * inputRange / double(GetADCMaxCount());
}

double VEXAKel1Device::GetGain(int channel)
{
    if (offline)
        return gains.value(channel, 1.0);
    QString text;
    // On a failed read, 1.0 is returned and the cached gain is left as it was.
    if (!IsChannel(channel) || channel >= gains.size() || !TryReadText(inputRangePath(channel), text))
        return 1.0;
    gains[channel] = InDynToVpp(text);
    UpdateADCToVolts(channel);
    return gains[channel];
}

void VEXAKel1Device::SetGain(int channel, double gain)
{
    if (offline)
        return;
    const QString prefix = QStringLiteral("Error getting gain param value for ");
    RequireChannel(channel, prefix);
    // The cache is updated only after WriteText returns, so if the write throws, the cached gain
    // keeps its old value.
    WriteText(inputRangePath(channel), VppToInDyn(gain), prefix);
    if (channel < gains.size()) {
        gains[channel] = gain;
        UpdateADCToVolts(channel);
    }
}

// ---- Thresholds -----------------------------------------------------------------------------------

int VEXAKel1Device::GetThreshold(int channel)
{
    if (offline)
        return static_cast<int>(thresholds.value(channel));
    const QString prefix = QStringLiteral("Error getting threshold param value for ");
    RequireChannel(channel, prefix);
    // Reads use ChannelOrGroupPath's exact family test, and the fractional part is truncated on
    // return.
    const double counts = ReadText(ChannelOrGroupPath(channel, QStringLiteral("Threshold")), prefix).toDouble();
    // Only this channel's entry is refreshed, unlike GetDCOffset, which fills the whole group.
    thresholds[channel] = counts;
    return static_cast<int>(counts);
}

void VEXAKel1Device::SetThreshold(int channel, int counts)
{
    if (!IsChannel(channel))
        return;
    if (!offline) {
        // Chooses the group node with the substring test, whereas GetThreshold and ThresholdParam
        // use ChannelOrGroupPath's exact test.
        const QString path = HasGroupEnables()
            ? QStringLiteral("/group/%1/par/Gr_Threshold").arg(GroupOf(channel))
            : QStringLiteral("/ch/%1/par/Ch_Threshold").arg(channel);
        WriteText(path, QString::number(counts), QStringLiteral("Error setting threshold param value for "));
    }
    // Cached offline too, so an offline GetThreshold returns the last value set.
    thresholds[channel] = counts;
}

std::unique_ptr<DeviceParameter> VEXAKel1Device::ThresholdParam(int channel)
{
    const QString prefix = QStringLiteral("Error creating thr param for ");
    RequireChannel(channel, prefix);
    // The channel check comes first, so an invalid channel reports that error even offline.
    if (offline)
        ThrowError(prefix, NODRA_NOT_SUPPORTED);
    return std::make_unique<DeviceParameter>(
        FindNode(ChannelOrGroupPath(channel, QStringLiteral("Threshold")), prefix));
}

// ---- Enables ------------------------------------------------------------------------------------

bool VEXAKel1Device::IsChannelEnabled(int channel)
{
    if (offline)
        return channel >= 0 && channel < 64 && ((channelMask >> channel) & 1u) != 0;
    if (!IsChannel(channel))
        return false;
    QString value;
    const VEXA_Nodra_ErrorCode result = NodraCall::getValue(handle, EnablePath(channel), value);
    // Throws on any library error, unlike GetGain and GetChannelADCTemperature, which fall back to
    // defaults.
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error getting enable status of channel "), result);
    return value == QLatin1String("TRUE");
}

void VEXAKel1Device::SetChannelEnabled(int channel, bool enabled)
{
    if (offline || !IsChannel(channel))
        return;
    const VEXA_Nodra_ErrorCode result =
        NodraCall::setValue(handle, EnablePath(channel), enabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    if (result != NODRA_OK)
        throw VEXANodraException(QStringLiteral("Error setting enable status of channel "), result);
}
