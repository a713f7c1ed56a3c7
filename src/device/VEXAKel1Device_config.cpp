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

qint64 requestedNs(const QString& text)
{
    const double value = text.trimmed().toDouble();
    return std::isfinite(value) && value > 0.0 ? std::llround(value) : 0;
}
} // namespace

VEXADevice::PathValues VEXAKel1Device::MapEntriesTaken(const ParameterMap& globalMap,
                                                       const QVector<ParameterMap>& channelMaps,
                                                       const QVector<ParameterMap>& groupMaps) const
{
    PathValues taken;
    for (auto entry = globalMap.cbegin(); entry != globalMap.cend(); ++entry) {
        const QString& path = entry.key();
        if (path == QLatin1String("/TRIGGER_MODE"))
            continue;
        if (path.contains(QLatin1String("Decimation"), Qt::CaseInsensitive) && !familyCode.contains(QLatin1String("320")))
            continue;
        taken.append({path, entry.value()});
    }

    for (int channel = 0; channel < qMin(channelCount, channelMaps.size()); ++channel) {
        const ParameterMap& map = channelMaps[channel];
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            if (!(IsGrouped() && isGroupSetting(entry.key())))
                taken.append({entry.key(), entry.value()});
        }
    }

    if (IsGrouped()) {
        for (int group = 0; group < qMin(GroupCount(), groupMaps.size()); ++group) {
            const ParameterMap& map = groupMaps[group];
            for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
                taken.append({entry.key(), entry.value()});
        }
    }
    return taken;
}

void VEXAKel1Device::ApplyConfiguration(ParameterMap globalMap, const QVector<ParameterMap>& channelMaps,
                                        const QVector<ParameterMap>& groupMaps, WrittenValues* written)
{
    if (offline)
        return;
    // Checked before the first write so that a board that was never read is left untouched.
    RequireWindowParams(QStringLiteral("Error configuring "));
    GetFamilyCode();  // the board must answer before anything is written

    // mapValue is what the map holds when the board is given another text (a record length with its pad).
    const auto write = [this, written](const QString& path, const QString& value, const QString& mapValue) {
        const VEXA_Nodra_ErrorCode result = NodraCall::setValue(handle, path, value);
        if (result != NODRA_OK)
            throw VEXANodraException(QStringLiteral("Error setting param ") + path + QStringLiteral(" for ") + name,
                                     result);
        if (written)
            written->append({path, mapValue});
    };

    for (const auto& entry : MapEntriesTaken(globalMap, channelMaps, groupMaps)) {
        if (entry.first.contains(QLatin1String("RecLen"))) {
            const AlignedLength aligned = AlignRecordLength(requestedNs(entry.second));
            write(entry.first, QString::number(aligned.writtenNs), entry.second);
            recordLengthPad = aligned.padSamples;
        } else {
            write(entry.first, entry.second, entry.second);
        }
    }

    ReadAllDCOffsets();
    RefreshGains();
    const double recordNs = recordLengthParam->ReadValue().toDouble();
    recordLengthSamples = static_cast<int>(recordNs / SamplePeriodNs() - recordLengthPad);
    RefreshPreTrigger(GetDecimation());
}
