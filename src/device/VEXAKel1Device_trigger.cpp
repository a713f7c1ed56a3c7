// First-generation board: acquisition trigger sources, the self-trigger and trigger-out channel
// masks, and the single trigger switches. Masks travel as 64-bit decimal texts, bit c for channel
// c; grouped boards enable a group when any of its channels is in the mask, and boards that
// trigger on channel pairs leave the odd channel of a pair to its even partner.
#include "VEXAKel1Device.h"

namespace {
// The two texts every switch below is written with; flag() hands back a reference to one of them,
// which stays valid after it returns because both live for the whole program.
const QString kTrue = QStringLiteral("TRUE");
const QString kFalse = QStringLiteral("FALSE");

// Bits outside 0..63 read as clear, so a shift by 64 or more never happens: a board with more than
// 64 channels gets FALSE for channel 64 and above.
bool bitOf(quint64 mask, int bit)
{
    return bit >= 0 && bit < 64 && ((mask >> bit) & 1u) != 0;
}

// The mask is decimal text with surrounding blanks ignored, so " 5 " means channels 0 and 2; text
// that does not parse gives 0, which selects no channel.
quint64 maskOf(const QString& text)
{
    bool ok = false;
    const quint64 mask = text.trimmed().toULongLong(&ok, 10);
    return ok ? mask : 0;
}

const QString& flag(bool on)
{
    return on ? kTrue : kFalse;
}
} // namespace

// ---- Trigger sources ------------------------------------------------------------------------------

QString VEXAKel1Device::GetAcqTriggerSource()
{
    // Offline, the answer is whatever text was last cached, by a setter or by the last online
    // read.
    if (offline)
        return triggerSourceText;
    // Three reads build the words in a fixed order: external enable and a non-zero self-trigger
    // mask give "TrgIn|ITL", and all three give "TrgIn|SwCmd|ITL".
    QStringList words;
    if (ReadBoolean(QStringLiteral("/par/Trg_Ext_Enable"), QStringLiteral("Error getting trg_ext_enable param value for ")))
        words << QStringLiteral("TrgIn");
    if (ReadBoolean(QStringLiteral("/par/Trg_Sw_Enable"), QStringLiteral("Error getting trg_sw_enable param value for ")))
        words << QStringLiteral("SwCmd");
    if (GetSelfTriggerMask() != QLatin1String("0"))
        words << QStringLiteral("ITL");
    triggerSourceText = words.join(QLatin1Char('|'));
    return triggerSourceText;
}

void VEXAKel1Device::SetAcqTriggerSource(const QString& source)
{
    if (!offline) {
        // The tests are case-insensitive substrings, so "Sw" matches both "SwCmd" and "SwTrg";
        // text from the two getters can be passed back in and gives the same switches.
        SetTrgExtEnable(flag(source.contains(QLatin1String("TrgIn"), Qt::CaseInsensitive)));
        SetTrgSwEnable(flag(source.contains(QLatin1String("Sw"), Qt::CaseInsensitive)));
        // The self-trigger channels are only switched off here. When "ITL" is present the current
        // mask is kept, since this method never writes a non-zero one.
        if (!source.contains(QLatin1String("ITL"), Qt::CaseInsensitive)) {
            SetSelfTriggerMask(QStringLiteral("0"));
            if (IsGrouped())
                WriteGroupSwitches(QStringLiteral("Trg_Global_Gen"), 0,
                                   QStringLiteral("Error setting Gr_Trg_Global_Gen param value for "));
        }
    }
    // Cached even offline, so an offline GetAcqTriggerSource answers with exactly this text.
    triggerSourceText = source;
}

// Works from the cached text alone, with no board read. "GPIO" wins over "ITL": "GPIO|ITL" gives
// 0x200 alone, while "TrgIn|SwCmd|ITL" gives 0x1|0x4|0x10 = 0x15.
int VEXAKel1Device::TriggerSourceMask()
{
    const auto has = [this](const char* word) {
        return triggerSourceText.contains(QLatin1String(word), Qt::CaseInsensitive);
    };
    int bits = 0;
    if (has("TrgIn"))
        bits |= 0x1;
    if (has("Sw"))
        bits |= 0x4;
    if (has("LVDS"))
        bits |= 0x8;
    if (has("GPIO"))
        bits |= 0x200;
    else if (has("ITL"))
        bits |= 0x10;
    return bits;
}

// Only bits 0x1, 0x4 and 0x10 become words, so LVDS and GPIO are lost on a round trip: 0x15 gives
// "TrgIn|SwTrg|ITL" and 0x208 gives "". Nothing is written to the board.
void VEXAKel1Device::SetTriggerSourceMask(int bits)
{
    QStringList words;
    if (bits & 0x1)
        words << QStringLiteral("TrgIn");
    if (bits & 0x4)
        words << QStringLiteral("SwTrg");
    if (bits & 0x10)
        words << QStringLiteral("ITL");
    triggerSourceText = words.join(QLatin1Char('|'));
}

// ---- Channel masks --------------------------------------------------------------------------------

quint64 VEXAKel1Device::GroupMaskOf(quint64 channelMask) const
{
    // A group bit is set when any of its first 64 channels is in the mask. If GroupOf(5) is 0 and
    // GroupOf(9) is 1, mask 0x220 gives 0x3; groups numbered 64 or higher are dropped.
    quint64 groups = 0;
    for (int channel = 0; channel < qMin(channelCount, 64); ++channel) {
        const int group = GroupOf(channel);
        if (bitOf(channelMask, channel) && group < 64)
            groups |= quint64(1) << group;
    }
    return groups;
}

void VEXAKel1Device::WriteGroupSwitches(const QString& leaf, quint64 groupMask, const QString& prefix)
{
    // Every group is written, TRUE or FALSE, so groups outside the mask are switched off rather
    // than left alone.
    for (int group = 0; group < GroupCount(); ++group)
        WriteText(QStringLiteral("/group/%1/par/Gr_%2").arg(group).arg(leaf), flag(bitOf(groupMask, group)), prefix);
}

quint64 VEXAKel1Device::ReadChannelSwitches(const QString& leafPath, bool byGroup, const QString& prefix)
{
    quint64 mask = 0;
    for (int channel = 0; channel < qMin(channelCount, 64); ++channel) {
        // In group mode each channel takes its group's switch, so one TRUE group sets the bits of
        // all its channels, and a group node is read once for each member.
        const QString path = byGroup ? QStringLiteral("/group/%1/par/Gr_%2").arg(GroupOf(channel)).arg(leafPath)
                                     : QStringLiteral("/ch/%1/par/Ch_%2").arg(channel).arg(leafPath);
        if (ReadBoolean(path, prefix))
            mask |= quint64(1) << channel;
    }
    return mask;
}

void VEXAKel1Device::SetSelfTriggerMask(const QString& mask)
{
    if (offline)
        return;
    // Unreadable text becomes mask 0 and switches every channel off.
    const quint64 channels = maskOf(mask);
    // Grouped boards get both the group switches and the per-channel switches written below.
    if (IsGrouped())
        WriteGroupSwitches(QStringLiteral("Trg_Global_Gen"), GroupMaskOf(channels),
                           QStringLiteral("Error setting self trigger mask param value for "));
    for (int channel = 0; channel < channelCount; ++channel) {
        // A pair triggers through its even channel.
        if (coupleTrgModeSupported && channel % 2 == 1 && bitOf(channels, channel - 1))
            continue;
        WriteText(QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen").arg(channel), flag(bitOf(channels, channel)),
                  QStringLiteral("Error setting ch_trg_global_gen param value for "));
    }
}

QString VEXAKel1Device::GetSelfTriggerMask()
{
    if (offline)
        return QStringLiteral("0");
    // Always read per channel, even on grouped boards; no channel set gives "0", the text
    // GetAcqTriggerSource compares against.
    return QString::number(ReadChannelSwitches(QStringLiteral("Trg_Global_Gen"), false,
                                               QStringLiteral("Error getting ch_trg_global_gen param value for ")));
}

void VEXAKel1Device::SetOutPropagateMask(const QString& mask)
{
    if (offline)
        return;
    const quint64 channels = maskOf(mask);
    // Grouped boards take only the group switches; the per-channel switches are not touched.
    if (IsGrouped()) {
        WriteGroupSwitches(QStringLiteral("Out_Propagate"), GroupMaskOf(channels),
                           QStringLiteral("Error setting trgout mask param value for "));
        return;
    }
    for (int channel = 0; channel < channelCount; ++channel) {
        // Unlike the self-trigger mask, every odd channel is skipped whatever the mask says.
        if (coupleTrgModeSupported && channel % 2 == 1)
            continue;
        WriteText(QStringLiteral("/ch/%1/par/Ch_Out_Propagate").arg(channel), flag(bitOf(channels, channel)),
                  QStringLiteral("Error setting ch_out_propagate param value for "));
    }
}

QString VEXAKel1Device::GetTrgOutMask()
{
    if (offline)
        return QStringLiteral("0");
    // Channels are read through their group nodes when channelsPerGroup is at least 2, otherwise
    // through their own Ch_Out_Propagate.
    return QString::number(ReadChannelSwitches(QStringLiteral("Out_Propagate"), channelsPerGroup >= 2,
                                               QStringLiteral("Error getting trgout mask param value for ")));
}

// ---- Trigger switches -----------------------------------------------------------------------------

void VEXAKel1Device::SetTrgExtEnable(const QString& value)
{
    // These switches write the given text unchecked and do nothing offline; the callers pass
    // "TRUE" or "FALSE".
    if (!offline)
        WriteText(QStringLiteral("/par/Trg_Ext_Enable"), value, QStringLiteral("Error setting trg_ext_enable param value for "));
}

void VEXAKel1Device::SetTrgSwEnable(const QString& value)
{
    if (!offline)
        WriteText(QStringLiteral("/par/Trg_Sw_Enable"), value, QStringLiteral("Error setting trg_sw_enable param value for "));
}

void VEXAKel1Device::SetTrgExtOutPropagate(const QString& value)
{
    if (!offline)
        WriteText(QStringLiteral("/par/Trg_Ext_Out_Propagate"), value, QStringLiteral("Error setting Trg_Ext_Out_Propagate for "));
}

void VEXAKel1Device::SetTrgSwOutPropagate(const QString& value)
{
    if (!offline)
        WriteText(QStringLiteral("/par/Trg_Sw_Out_Propagate"), value, QStringLiteral("Error setting Trg_Sw_Out_Propagate for "));
}

// Takes the OUT_PROPAGATION_* texts chosen by the start-mode steps.
void VEXAKel1Device::SetTrgOutMode(const QString& mode)
{
    if (!offline)
        WriteText(QStringLiteral("/par/OUT_Selection"), mode, QStringLiteral("Error setting out_selction param value for "));
}

QString VEXAKel1Device::GetTrgOutMode()
{
    if (offline)
        return QString();
    return ReadText(QStringLiteral("/par/OUT_Selection"), QStringLiteral("Error getting TRGOUT mode of "));
}

void VEXAKel1Device::SetExtTrgInhibit(const QString& value)
{
    if (!offline)
        WriteText(QStringLiteral("/par/Ext_Trg_Inhibit"), value, QStringLiteral("Error setting ext trigger inhibit for "));
}
