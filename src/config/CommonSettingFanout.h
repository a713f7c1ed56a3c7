// CommonSettingFanout: settings that both board generations have under different parameters
// (record length, pre-trigger, self-trigger and trigger-out masks, trigger source, start mode,
// clock source, I/O level, run delay, a channel's threshold or DC offset) translated into the
// parameters of one board's generation, so that the log, the live configuration and a recorded
// script show the board's own parameters; a first-generation channel mask spread over the
// first generation's common maps; and where a value set on a whole setup of one generation is kept
// in that generation's common maps. Nothing here writes to a board: the callers have done that.
#pragma once

#include "device/VEXADevice.h"

#include <QString>
#include <QVector>

namespace CommonSettingFanout {

// One parameter to hand to the parameter-change service as a successful "SET".
struct ParameterRecord
{
    QString path;
    QString logValue;  // shown in the log line
    QString value;     // stored and recorded

    bool operator==(const ParameterRecord& other) const
    {
        return path == other.path && logValue == other.logValue && value == other.value;
    }
};
using ParameterRecords = QVector<ParameterRecord>;

// The board parameters a common setting stands for on the board's generation, in the order they
// are to be recorded; none for a setting outside the table. The setting is one of the names
// "SelfTriggerMask", "TrgoutMask", "RecordLength", "PreTrigger", "TriggerSource",
// "GlobalStartMode", "ClockSource", "IOLevel", "RunDelay", or a channel path containing
// "TriggerThr" or "DCOffset" (/ch/3/par/TriggerThr). plotLowerMv is the lower end of the plot's y
// axis in mV, which a first-generation threshold's log text is shown against. The board is read
// for its decimation and, for first-generation thresholds, the channel's limits: a failing read
// throws VEXANodraException and nothing is returned.
ParameterRecords translate(const QString& setting, VEXADevice& board, const QString& logValue,
                           const QString& value, double plotLowerMv = 0.0);

// The first generation's common-tab masks: the channel mask (decimal text; not a number counts as
// 0) becomes "TRUE"/"FALSE" for the eight groups of eight channels ("/group/g/par/Gr_" + suffix)
// and the 64 channels ("/ch/k/par/Ch_" + suffix), stored in the group and channel maps (grown to
// 8 and 64 maps where shorter) and returned in recording order.
ParameterRecords spreadCommon1ChannelMask(const QString& mask, const QString& suffix,
                                          QVector<ParameterMap>& channelMaps, QVector<ParameterMap>& groupMaps);

// A decimal channel mask text as a 64-bit number; 0 when it is not one.
quint64 maskFromText(const QString& text);

// The board generation whose common tab records under the name: "COMMON" the second (0),
// "COMMON1" the first (1); -1 for any other name.
int generationOfTag(const QString& deviceName);

// Keeps a value that every board of a setup took in the common maps of their generation, where
// the common tab shows it and a board connected later takes it: a channel path (/ch/n/) in channel
// map n, a VGA or group path (/vga/n/, /group/n/) in group map n, any other path in the global
// map. A key the map holds in another letter case is the same parameter and takes the value; a
// path whose number is beyond the maps is not kept.
void storeCommonValue(const QString& path, const QString& value, ParameterMap& global,
                      QVector<ParameterMap>& channels, QVector<ParameterMap>& groups);

} // namespace CommonSettingFanout
