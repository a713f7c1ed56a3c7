// First-generation board: applying the parameter maps (board-wide, per channel, per group) and
// refreshing the caches that depend on them.
#include "VEXAKel1Device.h"

#include "NodraCall.h"

#include <cmath>

namespace {
// Channel-map entries that grouped boards keep in their group nodes.
bool isGroupSetting(const QString& path)
{
    static const char* const groupSettings[] = {"Ch_DCOffset", "Ch_Threshold", "Ch_Enabled", "Ch_Out"};
    for (const char* setting : groupSettings) {
        if (path.contains(QLatin1String(setting), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A hash has no order of its own: the keys are taken in sorted order, so that every board gets
// the same sequence of writes.
QStringList orderedKeys(const ParameterMap& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}
} // namespace

VEXADevice::PathValues VEXAKel1Device::MapEntriesTaken(const ParameterMap& globalMap,
                                                       const QVector<ParameterMap>& channelMaps,
                                                       const QVector<ParameterMap>& groupMaps) const
{
    PathValues taken;
    for (const QString& path : orderedKeys(globalMap)) {
        if (path == QLatin1String("/TRIGGER_MODE"))
            continue;
        if (path.contains(QLatin1String("Decimation"), Qt::CaseInsensitive) && !familyCode.contains(QLatin1String("320")))
            continue;
        taken.append({path, globalMap.value(path)});
    }

    for (int channel = 0; channel < qMin(channelCount, channelMaps.size()); ++channel) {
        const ParameterMap& map = channelMaps[channel];
        for (const QString& path : orderedKeys(map)) {
            if (!(IsGrouped() && isGroupSetting(path)))
                taken.append({path, map.value(path)});
        }
    }

    if (IsGrouped()) {
        for (int group = 0; group < qMin(GroupCount(), groupMaps.size()); ++group) {
            const ParameterMap& map = groupMaps[group];
            for (const QString& path : orderedKeys(map))
                taken.append({path, map.value(path)});
        }
    }
    return taken;
}

void VEXAKel1Device::PrepareConfiguration()
{
    // Checked before the first write so that a board that was never read is left untouched.
    RequireWindowParams(QStringLiteral("Error configuring "));
    GetFamilyCode();  // the board must answer before anything is written
}

void VEXAKel1Device::RefreshAfterConfiguration()
{
    ReadAllDCOffsets();
    RefreshGains();
    const double recordNs = recordLengthParam->ReadValue().toDouble();
    recordLengthSamples = static_cast<int>(recordNs / SamplePeriodNs() - recordLengthPad);
    RefreshPreTrigger(GetDecimation());
}

QString VEXAKel1Device::ConfigurationWriteError(const QString& path) const
{
    return QStringLiteral("Error setting param ") + path + QStringLiteral(" for ") + name;
}
