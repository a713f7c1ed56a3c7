// CommonSettingFanout: the translation table of the common settings per board generation, the
// start-mode tables, the first generation's mask expansion, post-trigger, threshold and offset
// translations, the common-tab mask spread, and the common maps' keeping of a setup's values.
#include "CommonSettingFanout.h"

#include "ConfigurationFormat.h"
#include "device/VEXAKel1Device.h"

#include <QPair>
#include <QStringList>

#include <cmath>

namespace CommonSettingFanout {
namespace {

// Compared with VEXADevice::deviceKind: only 0 takes the second-generation translation, and every
// other kind takes the first-generation one.
constexpr int kSecondGeneration = 0;
// The first-generation common tab's fixed layout: 8 groups of 8 channels, 64 channels in all.
// spreadCommon1ChannelMask uses it whatever board is connected.
constexpr int kCommon1Groups = 8;
constexpr int kCommon1Channels = 64;
constexpr int kCommon1ChannelsPerGroup = 8;

using PathValues = QVector<QPair<QString, QString>>;

// Every on/off record this file builds carries one of these two words as both its log value and
// its value.
QString switchText(bool on)
{
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// Bits outside 0..63 read as off, so a channel index past the 64-bit mask never shifts out of
// range; on a board with more channels, those channels are switched off.
bool hasBit(quint64 mask, int bit)
{
    return bit >= 0 && bit < 64 && ((mask >> bit) & 1U);
}

// A number text read as a whole number; general-format texts ("1.2e+06") are read as numbers.
qint64 wholeNumber(const QString& text)
{
    // Text that is not a number, or is infinite, gives 0. Halves round away from zero: "1.2e+06"
    // gives 1200000 and "2.5" gives 3.
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? std::llround(number) : 0;
}

// Channels sharing one group node: the first generation's group size, 1 elsewhere.
int channelsPerGroup(const VEXADevice& board)
{
    // Only a first-generation device can group its channels. Because the result is at least 1,
    // callers may divide by it and loop over channelCount / result.
    const auto* firstGeneration = dynamic_cast<const VEXAKel1Device*>(&board);
    return firstGeneration ? qMax(1, firstGeneration->channelsPerGroup) : 1;
}

int decimationOf(VEXADevice& board)
{
    // Clamped to at least 1, so a board that reports decimation 0 does not make every post-trigger
    // 0 ns.
    return qMax(1, board.GetDecimation());
}

// The channel number of a channel path: its third "/"-separated field (the 3 of /ch/3/par/X).
int channelOfPath(const QString& path)
{
    // The leading "/" makes field 0 empty, so "/ch/3/par/X" splits into "", "ch", "3", ... A path
    // with fewer fields gives an empty text, and so channel 0.
    return path.split(QLatin1Char('/')).value(2).toInt();
}

// The number between marker and the next "/" of path; -1 when it is not a number.
int numberAfter(const QString& path, const QString& marker)
{
    // Example: "/group/5/par/X" with marker "/group/" gives from 7 and end 8, so the text "5" and
    // the number 5. With no later "/", the text runs to the end of the path.
    const int from = path.indexOf(marker) + marker.size();
    const int end = path.indexOf(QLatin1Char('/'), from);
    bool ok = false;
    const int number = path.mid(from, end < 0 ? -1 : end - from).toInt(&ok);
    return ok ? number : -1;
}

// Replaces the value of path, or of the key that differs from it only in letter case; else adds it.
void replaceOrInsert(ParameterMap& map, const QString& path, const QString& value)
{
    // A linear, letter-case-blind scan: an existing key keeps its own spelling and only its value
    // changes. A new key is added in path's spelling.
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        if (entry.key().compare(path, Qt::CaseInsensitive) == 0) {
            entry.value() = value;
            return;
        }
    }
    map.insert(path, value);
}

void addLiterals(ParameterRecords& records, const PathValues& literals)
{
    // Fixed table entries: the log value and the written value are the same text.
    for (const auto& entry : literals)
        records.append({entry.first, entry.second, entry.second});
}

// Group switches (only on boards with groups), then one switch per channel, from a decimal mask.
void addMaskExpansion(ParameterRecords& records, const VEXADevice& board, const QString& maskText,
                      const QString& groupPattern, const QString& channelPattern)
{
    // The mask is decimal text; text that cannot be read gives 0, and so every switch off.
    const quint64 mask = maskFromText(maskText);
    const int perGroup = channelsPerGroup(board);
    if (perGroup > 1) {
        // A group is on when any of its channels' bits is set. With 8 channels per group, mask 256
        // (bit 8) turns group 1 on and groups 0, 2, ... off. Integer division leaves a trailing
        // partial group without a switch.
        for (int g = 0; g < board.channelCount / perGroup; ++g) {
            bool anyChannel = false;
            for (int k = g * perGroup; k < (g + 1) * perGroup; ++k)
                anyChannel = anyChannel || hasBit(mask, k);
            const QString on = switchText(anyChannel);
            records.append({groupPattern.arg(g), on, on});
        }
    }
    // Then one switch per channel, appended after all the group switches: with mask 256, only
    // channel 8 is TRUE.
    for (int k = 0; k < board.channelCount; ++k) {
        const QString on = switchText(hasBit(mask, k));
        records.append({channelPattern.arg(k), on, on});
    }
}

// The post-trigger that leaves the given pre-trigger before the trigger: record length x
// decimation minus the pre-trigger, in ns; 0 when the pre-trigger is longer than the record. The
// record length is the one the board itself computes the post-trigger from: without the samples
// it records beyond the request.
QString postTriggerText(VEXADevice& board, const QString& preTriggerText)
{
    // The record length is cut to whole ns before scaling. Example: 1000.7 ns, decimation 2 and
    // pre-trigger 300 give 2 x 1000 - 300 = 1700; a pre-trigger of 2500 gives -500, written as 0.
    const auto recordNs = static_cast<qint64>(std::trunc(board.GetRecordLengthNs()));
    const qint64 postNs = qint64(decimationOf(board)) * recordNs - wholeNumber(preTriggerText);
    return QString::number(qMax<qint64>(0, postNs));
}

void addFirstGenerationThreshold(ParameterRecords& records, VEXADevice& board, const QString& setting,
                                 const QString& logValue, const QString& value, double plotLowerMv)
{
    // The channel number comes from the setting's path, and it picks the full scale and the
    // threshold maximum.
    const int channel = channelOfPath(setting);
    const double maximum = board.GetThresholdMax(channel);
    QString shown = logValue;
    // Only the log text is converted to mV; the written value stays in the board's counts.
    // Example: value 8192, full scale 2 V and maximum 16384 show 1000 mV plus plotLowerMv. A
    // maximum of 0 keeps the given log text.
    if (maximum != 0.0) {
        const double mv = value.toDouble() * (board.GetFullScaleVolts(channel) * 1000.0) / maximum + plotLowerMv;
        shown = QString::number(mv, 'g', 6);
    }
    // XX320 boards hold one threshold per group, so the channel's value is written to its group:
    // with 8 channels per group, channel 11 writes group 1.
    if (board.familyCode == QLatin1String("XX320")) {
        const int group = channel / channelsPerGroup(board);
        records.append({QStringLiteral("/group/%1/par/Gr_Threshold").arg(group), shown, value});
    } else {
        QString path = setting;
        // Other first-generation boards keep the setting's own channel path, with TriggerThr
        // renamed to Ch_Threshold.
        path.replace(QLatin1String("TriggerThr"), QLatin1String("Ch_Threshold"));
        records.append({path, shown, value});
    }
}

void addFirstGenerationOffset(ParameterRecords& records, const VEXADevice& board, const QString& setting,
                              const QString& logValue, const QString& value)
{
    const int channel = channelOfPath(setting);
    const int perGroup = channelsPerGroup(board);
    // Boards with groups take one offset per group (channel / group size); other boards take one
    // per channel.
    if (perGroup > 1)
        records.append({QStringLiteral("/group/%1/par/Gr_DCOffset").arg(channel / perGroup), logValue, value});
    else
        records.append({QStringLiteral("/ch/%1/par/Ch_DCOffset").arg(channel), logValue, value});
}

void addFirstGenerationTriggerSource(ParameterRecords& records, VEXADevice& board, const QString& value,
                                     double plotLowerMv)
{
    // Letter-case-blind substring tests, so a value that names both TrgIn and Sw turns on both the
    // external and the software trigger.
    const QString extOn = switchText(value.contains(QLatin1String("TrgIn"), Qt::CaseInsensitive));
    const QString swOn = switchText(value.contains(QLatin1String("Sw"), Qt::CaseInsensitive));
    records.append({QStringLiteral("/par/Trg_Ext_Enable"), extOn, extOn});
    records.append({QStringLiteral("/par/Trg_Sw_Enable"), swOn, swOn});
    // An ITL source keeps the self-trigger switches as they are; any other source clears them.
    if (value.contains(QLatin1String("ITL"), Qt::CaseInsensitive))
        return;
    // Clearing goes through translate with mask "0", so the expansion switches every group and
    // channel global-trigger switch off. The board's kind sends this to the first-generation
    // branch again.
    records += translate(QStringLiteral("SelfTriggerMask"), board, QStringLiteral("0"), QStringLiteral("0"),
                         plotLowerMv);
    const QString off = switchText(false);
    // Then Gr_Trg_Global_Gen FALSE is appended once more for each group counted as channelCount /
    // group size.
    for (int g = 0; g < board.channelCount / channelsPerGroup(board); ++g)
        records.append({QStringLiteral("/group/%1/par/Gr_Trg_Global_Gen").arg(g), off, off});
}

// ---- Start modes ---------------------------------------------------------------------------------

struct StartModeRow
{
    // The start-mode names this row serves; bothForms gives the software and hardware spelling of
    // one chain mode.
    QStringList modes;
    PathValues master;    // the first board of a chain in the software form
    PathValues follower;  // every other board, and every board in the hardware form
    bool masterByChainOnly = false;  // the master column applies to chain index 0 in either form
};

QStringList bothForms(const QString& mode)
{
    return {QStringLiteral("SW_") + mode, QStringLiteral("HW_") + mode};
}

const QVector<StartModeRow>& secondGenerationStartModes()
{
    // A function-local static: the table is built at the first call and reused afterwards.
    // SW_ASYNC has no hardware form, and its master and follower columns are equal.
    const QString source = QStringLiteral("/par/StartSource");
    static const QVector<StartModeRow> rows{
        {{QStringLiteral("SW_ASYNC")}, {{source, "SwCmd"}}, {{source, "SwCmd"}}},
        {bothForms(QStringLiteral("CHAIN_SYNC-CLKIN")),
         {{source, "SWcmd"}, {"/par/SyncOutMode", "Run"}},
         {{source, "EncodedClkIn"}, {"/par/SyncOutMode", "SyncIn"}}},
        {bothForms(QStringLiteral("CHAIN_SIN-GPIO")),
         {{source, "SWcmd"}, {"/par/GPIOMode", "Run"}},
         {{source, "SINLevel"}, {"/par/GPIOMode", "SIN"}}},
        {bothForms(QStringLiteral("CHAIN_SIN-TRGOUT")),
         {{source, "SWcmd"}, {"/par/TRGOUTMode", "Run"}},
         {{source, "SINLevel"}, {"/par/TRGOUTMode", "Run"}}},
        {bothForms(QStringLiteral("CHAIN_1ST_TRIGGER")),
         {{source, "FirstTrigger"}, {"/par/TRGOUTMode", "Run"}},
         {{source, "FirstTrigger"}, {"/par/TRGOUTMode", "TrgIn"}}},
    };
    return rows;
}

const QVector<StartModeRow>& firstGenerationStartModes()
{
    const QString mode = QStringLiteral("/par/StartMode");
    const QString out = QStringLiteral("/par/OUT_Selection");
    // A shared list used as both columns of its row. For CHAIN_TRGIN-TRGOUT the master
    // additionally starts with Ext_Trg_Inhibit TRUE, and it is chosen by chain index alone.
    const PathValues trgInTrgOut{{mode, "START_MODE_FIRST_TRG"},
                                 {"/par/Trg_Ext_Enable", "TRUE"},
                                 {"/par/Trg_Sw_Enable", "TRUE"},
                                 {"/par/Trg_Ext_Out_Propagate", "TRUE"},
                                 {"/par/Trg_Sw_Out_Propagate", "TRUE"},
                                 {out, "OUT_PROPAGATION_TRIGGER"}};
    const PathValues one2AllExtOr{{mode, "START_MODE_FIRST_TRG"},
                                  {"/par/Trg_Ext_Enable", "TRUE"},
                                  {"/par/Trg_Sw_Enable", "FALSE"},
                                  {"/par/Trg_Ext_Out_Propagate", "FALSE"},
                                  {"/par/Trg_Sw_Out_Propagate", "TRUE"},
                                  {out, "OUT_PROPAGATION_TRIGGER"}};
    static const QVector<StartModeRow> rows{
        {{QStringLiteral("SW_ASYNC")}, {{mode, "START_MODE_SW"}}, {{mode, "START_MODE_SW"}}},
        {bothForms(QStringLiteral("CHAIN_SIN-TRGOUT")),
         {{"/par/Trg_Ext_Enable", "TRUE"}, {mode, "START_MODE_SW"}, {out, "OUT_PROPAGATION_RUN"}},
         {{"/par/Trg_Ext_Enable", "TRUE"}, {mode, "START_MODE_S_IN"}, {out, "OUT_PROPAGATION_RUN"}}},
        {bothForms(QStringLiteral("CHAIN_1ST_TRIGGER")),
         {{mode, "START_MODE_FIRST_TRG"}, {out, "OUT_PROPAGATION_RUN"}},
         {{mode, "START_MODE_FIRST_TRG"}, {"/par/Trg_Ext_Out_Propagate", "TRUE"}}},
        {bothForms(QStringLiteral("CHAIN_TRGIN-TRGOUT")),
         PathValues{{"/par/Ext_Trg_Inhibit", "TRUE"}} + trgInTrgOut, trgInTrgOut, true},
        {bothForms(QStringLiteral("CHAIN_ONE2ALL_EXTOR")), one2AllExtOr, one2AllExtOr},
    };
    return rows;
}

void addStartMode(ParameterRecords& records, const VEXADevice& board, const QString& mode)
{
    // The table is chosen by generation. A mode listed in neither table adds no record.
    const auto& rows =
        board.deviceKind == kSecondGeneration ? secondGenerationStartModes() : firstGenerationStartModes();
    for (const StartModeRow& row : rows) {
        if (!row.modes.contains(mode))
            continue;
        const bool chainMaster = board.chainIndex == 0;
        // Example: HW_CHAIN_SIN-TRGOUT on chain index 0 takes the follower column, while
        // SW_CHAIN_SIN-TRGOUT there takes the master column. HW_CHAIN_TRGIN-TRGOUT on index 0
        // takes the master column, because masterByChainOnly is set.
        const bool master = row.masterByChainOnly ? chainMaster
                                                  : chainMaster && mode.startsWith(QLatin1String("SW_"));
        addLiterals(records, master ? row.master : row.follower);
        return;
    }
}

ParameterRecords translateSecondGeneration(const QString& setting, VEXADevice& board, const QString& logValue,
                                           const QString& value)
{
    // One record on the board's own path, carrying the given log text and value unchanged.
    const auto pass = [&](const QString& path) { return ParameterRecords{{path, logValue, value}}; };
    if (setting == QLatin1String("SelfTriggerMask")) {
        ParameterRecords records = pass(QStringLiteral("/par/ITLAMask"));
        // The self-trigger mask is written together with fixed ITLA logic, so that the mask alone
        // decides the trigger: OR of the masked channels, no pairing, gate width 16.
        addLiterals(records, {{"/par/ITLAMainLogic", "OR"}, {"/par/ITLAPairLogic", "None"}, {"/par/ITLAGateWidth", "16"}});
        return records;
    }
    if (setting == QLatin1String("TrgoutMask"))
        return pass(QStringLiteral("/par/ITLBMask"));
    if (setting == QLatin1String("RecordLength"))
        return pass(QStringLiteral("/par/RecordLengthT"));
    if (setting == QLatin1String("PreTrigger"))
        return pass(QStringLiteral("/par/PreTriggerT"));
    // Threshold and offset settings are already channel paths, so they pass as they are.
    if (setting.contains(QLatin1String("TriggerThr")) || setting.contains(QLatin1String("DCOffset")))
        return pass(setting);
    if (setting == QLatin1String("TriggerSource"))
        return pass(QStringLiteral("/par/AcqTriggerSource"));
    // A setting that none of these names matches translates to no record at all.
    ParameterRecords records;
    // Start modes are looked up by the log text, not by the value.
    if (setting == QLatin1String("GlobalStartMode"))
        addStartMode(records, board, logValue);
    else if (setting == QLatin1String("ClockSource"))
        records = pass(QStringLiteral("/par/ClockSource"));
    else if (setting == QLatin1String("IOLevel"))
        records = pass(QStringLiteral("/par/IOLevel"));
    else if (setting == QLatin1String("RunDelay"))
        records = pass(QStringLiteral("/par/RunDelay"));
    return records;
}

ParameterRecords translateFirstGeneration(const QString& setting, VEXADevice& board, const QString& logValue,
                                          const QString& value, double plotLowerMv)
{
    ParameterRecords records;
    if (setting == QLatin1String("SelfTriggerMask")) {
        addMaskExpansion(records, board, logValue, QStringLiteral("/group/%1/par/Gr_Trg_Global_Gen"),
                         QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen"));
    } else if (setting == QLatin1String("TrgoutMask")) {
        addMaskExpansion(records, board, logValue, QStringLiteral("/group/%1/par/Gr_Out_propagate"),
                         QStringLiteral("/ch/%1/par/Ch_Out_propagate"));
    } else if (setting == QLatin1String("RecordLength")) {
        records.append({QStringLiteral("/par/RecLen"), logValue, value});
    } else if (setting == QLatin1String("PreTrigger")) {
        // The second generation's pre-trigger becomes a first-generation post-trigger. The
        // computed text is both the logged and the written value.
        const QString post = postTriggerText(board, value);
        records.append({QStringLiteral("/par/PostTrg"), post, post});
    } else if (setting.contains(QLatin1String("TriggerThr"))) {
        addFirstGenerationThreshold(records, board, setting, logValue, value, plotLowerMv);
    } else if (setting.contains(QLatin1String("DCOffset"))) {
        addFirstGenerationOffset(records, board, setting, logValue, value);
    } else if (setting == QLatin1String("TriggerSource")) {
        addFirstGenerationTriggerSource(records, board, value, plotLowerMv);
    } else if (setting == QLatin1String("GlobalStartMode")) {
        addStartMode(records, board, logValue);
    } else if (setting == QLatin1String("ClockSource")) {
        // Any source other than exactly "Internal" (letter case counts here) selects the external
        // clock.
        const QString external = switchText(value != QLatin1String("Internal"));
        records.append({QStringLiteral("/par/DT_Ext_Clock"), external, external});
    } else if (setting == QLatin1String("IOLevel")) {
        const QString prefix = QStringLiteral("FPIOType_");
        // The board's IO level names carry a prefix, which is added to both texts.
        records.append({QStringLiteral("/par/IOLevel"), prefix + logValue, prefix + value});
    } else if (setting == QLatin1String("RunDelay")) {
        records.append({QStringLiteral("/par/Start_Delay"), logValue, value});
    }
    return records;
}

} // namespace

quint64 maskFromText(const QString& text)
{
    bool ok = false;
    // Base 10 only: "0xFF" or text that does not read as an unsigned whole number gives 0.
    const quint64 mask = text.trimmed().toULongLong(&ok, 10);
    return ok ? mask : 0;
}

int generationOfTag(const QString& deviceName)
{
    // A tag of neither common prefix gives -1.
    if (deviceName == ConfigurationFormat::kCommonPrefix)
        return ConfigurationFormat::kSecondGeneration;
    if (deviceName == ConfigurationFormat::kCommon1Prefix)
        return ConfigurationFormat::kFirstGeneration;
    return -1;
}

void storeCommonValue(const QString& path, const QString& value, ParameterMap& global,
                      QVector<ParameterMap>& channels, QVector<ParameterMap>& groups)
{
    // The index is the number after the marker. A path whose number is missing or past the maps'
    // size is dropped without a record.
    const auto keepIn = [&](QVector<ParameterMap>& maps, const QString& marker) {
        const int number = numberAfter(path, marker);
        if (number >= 0 && number < maps.size())
            replaceOrInsert(maps[number], path, value);
    };
    // /ch/ is tested first; /vga/ and /group/ paths share the group maps.
    if (path.contains(QLatin1String("/ch/")))
        keepIn(channels, QStringLiteral("/ch/"));
    else if (path.contains(QLatin1String("/vga/")))
        keepIn(groups, QStringLiteral("/vga/"));
    else if (path.contains(QLatin1String("/group/")))
        keepIn(groups, QStringLiteral("/group/"));
    else
        replaceOrInsert(global, path, value);
}

ParameterRecords translate(const QString& setting, VEXADevice& board, const QString& logValue,
                           const QString& value, double plotLowerMv)
{
    // Dispatch on the board's kind; only the first-generation path needs plotLowerMv.
    if (board.deviceKind == kSecondGeneration)
        return translateSecondGeneration(setting, board, logValue, value);
    return translateFirstGeneration(setting, board, logValue, value, plotLowerMv);
}

ParameterRecords spreadCommon1ChannelMask(const QString& maskText, const QString& suffix,
                                          QVector<ParameterMap>& channelMaps, QVector<ParameterMap>& groupMaps)
{
    const quint64 mask = maskFromText(maskText);
    // The maps are grown to the fixed layout and never shrunk, so the indexing below stays in
    // range.
    if (groupMaps.size() < kCommon1Groups)
        groupMaps.resize(kCommon1Groups);
    if (channelMaps.size() < kCommon1Channels)
        channelMaps.resize(kCommon1Channels);

    ParameterRecords records;
    for (int g = 0; g < kCommon1Groups; ++g) {
        // A group is on when any of its 8 mask bits is set: mask 256 turns on group 1 and channel
        // 8.
        const bool groupOn = ((mask >> (g * kCommon1ChannelsPerGroup)) & 0xFFU) != 0;
        const QString path = QStringLiteral("/group/%1/par/Gr_").arg(g) + suffix;
        const QString on = switchText(groupOn);
        // Inserted by exact key, unlike replaceOrInsert: letter case counts, and an existing value
        // under the same key is replaced.
        groupMaps[g].insert(path, on);
        records.append({path, on, on});
    }
    for (int k = 0; k < kCommon1Channels; ++k) {
        const QString path = QStringLiteral("/ch/%1/par/Ch_").arg(k) + suffix;
        const QString on = switchText(hasBit(mask, k));
        channelMaps[k].insert(path, on);
        records.append({path, on, on});
    }
    return records;
}

} // namespace CommonSettingFanout
