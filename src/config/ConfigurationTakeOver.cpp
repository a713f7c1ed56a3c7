// Board groups and record-length padding for taking a loaded configuration over.
#include "ConfigurationTakeOver.h"

#include "ConfigurationFormat.h"

#include <QRegularExpression>

#include <cmath>

namespace ConfigurationTakeOver {

QStringList boardGroups(QSettings& settings, const QString& prefix)
{
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(prefix)
                                     + QStringLiteral("_(GLOBAL_SETTINGS|CH[0-9]+|GROUP[0-9]+)$"));
    QStringList groups;
    for (const QString& group : settings.childGroups()) {
        if (pattern.match(group).hasMatch())
            groups.append(group);
    }
    return groups;
}

QVector<LiveConfiguration::Entry> boardGroupEntries(QSettings& settings, const QString& prefix)
{
    QVector<LiveConfiguration::Entry> entries;
    for (const QString& group : boardGroups(settings, prefix)) {
        settings.beginGroup(group);
        for (const QString& key : settings.allKeys())
            entries.append({group, key, ConfigurationFormat::valueText(settings.value(key))});
        settings.endGroup();
    }
    return entries;
}

void renameBoardGroups(QSettings& settings, const QString& oldPrefix, const QString& newPrefix)
{
    if (oldPrefix == newPrefix)
        return;
    const QVector<LiveConfiguration::Entry> entries = boardGroupEntries(settings, oldPrefix);
    for (const QString& group : boardGroups(settings, oldPrefix))
        settings.remove(group);
    for (const LiveConfiguration::Entry& entry : entries)
        settings.setValue(newPrefix + entry.group.mid(oldPrefix.size()) + QLatin1Char('/') + entry.key, entry.value);
}

bool isRecordLengthPath(const QString& path)
{
    return path.contains(QLatin1String("RecordLength")) || path.contains(QLatin1String("RecLen"));
}

PaddedLength paddedRecordLength(const QString& path, const QString& stored, int latencySamples,
                                double samplePeriodNs, double increment)
{
    bool isNumber = false;
    const double parsed = stored.trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(parsed) || parsed < 0 || samplePeriodNs <= 0)
        return {stored, 0};
    const bool inSamples = path.endsWith(QLatin1String("RecordLengthS"));
    const qint64 requested = std::llround(parsed);
    const qint64 latency = inSamples ? latencySamples : std::llround(latencySamples * samplePeriodNs);
    const qint64 step = qMax<qint64>(1, std::llround(increment));
    qint64 total = requested + latency + step - 1;
    total -= total % step;
    const qint64 extra = total - requested;
    const int pad = static_cast<int>(inSamples ? extra : std::llround(extra / samplePeriodNs));
    return {QString::number(total), pad};
}

} // namespace ConfigurationTakeOver
