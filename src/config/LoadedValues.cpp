// What a load of a configuration gives one board.
#include "LoadedValues.h"

#include "ConfigurationFormat.h"
#include "ConfigurationTakeOver.h"
#include "ParameterForms.h"
#include "device/VEXAKel1Device.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace LoadedValues {

namespace {

// Path and value of every key of a group, the path rebuilt from the key after pathPrefix.
VEXADevice::PathValues groupValues(QSettings& configuration, const QString& group, const QString& pathPrefix)
{
    VEXADevice::PathValues values;
    // beginGroup makes allKeys and value relative to the group, and the endGroup below restores
    // the outer position that later reads of other groups rely on.
    configuration.beginGroup(group);
    for (const QString& key : configuration.allKeys())
        values.append({pathPrefix + ConfigurationFormat::keyToPath(key),
                       ConfigurationFormat::valueText(configuration.value(key))});
    configuration.endGroup();
    return values;
}

// The numbers m (one or two digits, as written) of the groups prefix + kind + m, in the file's
// order. The board's prefix is matched as text: a board name is no pattern.
QStringList numberedGroups(QSettings& configuration, const QString& prefix, const QString& kind)
{
    const QString head = prefix + kind;
    QStringList numbers;
    for (const QString& group : configuration.childGroups()) {
        // What follows head must pass isChannelOrGroupNumber, so with head X_CH a group X_CHANNEL
        // is skipped; startsWith compares case-sensitively.
        if (group.startsWith(head) && ConfigurationTakeOver::isChannelOrGroupNumber(group.midRef(head.size())))
            numbers.append(group.mid(head.size()));
    }
    return numbers;
}

bool takesGroupValues(const VEXADevice& board)
{
    const auto* firstGeneration = dynamic_cast<const VEXAKel1Device*>(&board);
    // Group values are skipped only for a VEXAKel1Device with channelsPerGroup 1; every other
    // board takes them.
    return !firstGeneration || firstGeneration->channelsPerGroup != 1;
}

// One value a parameter: where a parameter comes more than once, the spelling used stays, at the
// place of its first spelling, and the others are noted as left out.
VEXADevice::PathValues onePerParameter(const VEXADevice::PathValues& values, bool own, const Spelling& spelling,
                                       QVector<LeftOut>& leftOut)
{
    // First pass: every path of each parameter key, so /par/RecordLengthS and /par/recordlengtht
    // land in one list.
    QHash<QString, QStringList> spellings;  // by parameter, in the order given
    for (const auto& value : values)
        spellings[ParameterForms::parameterKey(value.first)] << value.first;
    QHash<QString, QString> used;
    for (auto parameter = spellings.cbegin(); parameter != spellings.cend(); ++parameter) {
        QStringList paths = parameter.value();
        // The same path given twice is one spelling, not a choice. Left-out notes of different
        // parameters come in QHash order, not the input order.
        paths.removeDuplicates();
        if (paths.size() < 2)
            continue;
        const QString chosen = usedSpelling(paths, spelling);
        used.insert(parameter.key(), chosen);
        for (const QString& path : qAsConst(paths)) {
            if (path != chosen)
                leftOut.append({own, path, chosen});
        }
    }
    VEXADevice::PathValues kept;
    // Where one path repeats, insert keeps its last value.
    QHash<QString, QString> valueOfUsed;
    for (const auto& value : values)
        valueOfUsed.insert(value.first, value.second);
    QSet<QString> placed;
    // Second pass keeps the input order, with each parameter once at its first spelling's place,
    // carrying the chosen path and that path's value. Example: [/par/RecordLengthS=100, /par/X=1,
    // /par/RecordLengthT=2] with no board spelling gives [/par/RecordLengthT=2, /par/X=1].
    for (const auto& value : values) {
        const QString key = ParameterForms::parameterKey(value.first);
        if (placed.contains(key))
            continue;
        placed.insert(key);
        const QString path = used.value(key, value.first);
        kept.append({path, valueOfUsed.value(path)});
    }
    return kept;
}

} // namespace

CommonMaps commonMapsOf(QSettings& configuration, int generation)
{
    using namespace ConfigurationFormat;
    // Any generation other than kFirstGeneration reads the COMMON groups and amplifier group maps.
    const bool first = generation == kFirstGeneration;
    const QString prefix = first ? kCommon1Prefix : kCommonPrefix;
    CommonMaps maps;
    maps.global = readMap(configuration, globalGroup(prefix));
    // Maps are appended in index order, so channels[n] and groups[n] come from map n.
    for (int n = 0; n < kChannelMapCount; ++n)
        maps.channels.append(readMap(configuration, channelGroup(prefix, n)));
    for (int n = 0; n < kGroupMapCount; ++n)
        maps.groups.append(readMap(configuration, first ? groupGroup(prefix, n) : vgaGroup(prefix, n)));
    return maps;
}

VEXADevice::PathValues ownValuesOf(QSettings& configuration, const QString& prefix, const VEXADevice& board)
{
    // Order: global values with their paths as keyToPath gives them, then channels, then groups,
    // each in childGroups order; channel and group paths get "/ch/" or "/group/" and m in front, m
    // as written in the group name.
    VEXADevice::PathValues values = groupValues(configuration, ConfigurationFormat::globalGroup(prefix), QString());
    for (const QString& m : numberedGroups(configuration, prefix, QStringLiteral("_CH")))
        values += groupValues(configuration, ConfigurationFormat::channelGroup(prefix, m), QStringLiteral("/ch/") + m);
    if (takesGroupValues(board)) {
        for (const QString& m : numberedGroups(configuration, prefix, QStringLiteral("_GROUP")))
            values += groupValues(configuration, ConfigurationFormat::groupGroup(prefix, m), QStringLiteral("/group/") + m);
    }
    return values;
}

QString usedSpelling(QStringList spellings, const Spelling& spelling)
{
    // Sorting makes the choice independent of the file's order; the sort is case-sensitive, so
    // upper-case letters sort before lower-case ones.
    spellings.sort();
    QStringList own;
    for (const QString& path : qAsConst(spellings)) {
        // A path counts as the board's own only where the spelling returns it unchanged; an empty
        // Spelling makes none own.
        if (spelling && spelling(path) == path)
            own << path;
    }
    const QStringList& pool = own.isEmpty() ? spellings : own;
    // Walking backwards returns the last time form in sorted order; isTimeForm ignores case.
    for (auto path = pool.crbegin(); path != pool.crend(); ++path) {
        if (ParameterForms::isTimeForm(*path))
            return *path;
    }
    // Without a time form the last sorted path wins: of /par/Gain and /par/gain it is /par/gain.
    // last needs a non-empty list; both callers here pass two or more paths.
    return pool.last();
}

void keepUsedSpellings(QSettings& configuration, const std::function<Spelling(const QString& group)>& spellingFor)
{
    // Only groups whose names end in _GLOBAL_SETTINGS, or in _CH, _GROUP or _VGA and one or two
    // digits, are touched.
    static const QRegularExpression valueGroup(QStringLiteral("(_GLOBAL_SETTINGS|_(CH|GROUP|VGA)\\d{1,2})$"));
    for (const QString& group : configuration.childGroups()) {
        if (!valueGroup.match(group).hasMatch())
            continue;
        configuration.beginGroup(group);
        QHash<QString, QStringList> keysOf;  // by parameter
        for (const QString& key : configuration.allKeys())
            keysOf[ParameterForms::parameterKey(ConfigurationFormat::keyToPath(key))] << key;
        Spelling spelling;
        for (const QStringList& keys : qAsConst(keysOf)) {
            if (keys.size() < 2)
                continue;
            // The spelling is fetched only for a group that repeats a parameter, and while it
            // stays set, once per group.
            if (!spelling)
                spelling = spellingFor(group);
            QStringList paths;
            for (const QString& key : keys)
                paths << ConfigurationFormat::keyToPath(key);
            const QString used = usedSpelling(paths, spelling);
            for (const QString& key : keys) {
                // Keys are compared as paths; each key whose path is not the used one is removed
                // from the current group.
                if (ConfigurationFormat::keyToPath(key) != used)
                    configuration.remove(key);
            }
        }
        configuration.endGroup();
    }
}

Given givenTo(const VEXADevice& board, const ParameterMap& global, const QVector<ParameterMap>& channels,
              const QVector<ParameterMap>& groups, const VEXADevice::PathValues& own, const Spelling& spelling)
{
    Given given;
    // Each list is first reduced to one value per parameter; common notes come before own notes in
    // leftOut.
    const VEXADevice::PathValues common =
        onePerParameter(board.MapEntriesTaken(global, channels, groups), false, spelling, given.leftOut);
    const VEXADevice::PathValues ownOnce = onePerParameter(own, true, spelling, given.leftOut);
    QSet<QString> ownParameters;
    for (const auto& value : ownOnce)
        ownParameters.insert(ParameterForms::parameterKey(value.first));
    // A common value is dropped where an own value sets its parameter, even in the other form: own
    // /par/RecordLengthT drops common /par/RecordLengthS. The remaining common values, flagged
    // false, come before all own values, flagged true.
    for (const auto& value : common) {
        if (!ownParameters.contains(ParameterForms::parameterKey(value.first)))
            given.values.append({value.first, value.second, false});
    }
    for (const auto& value : ownOnce)
        given.values.append({value.first, value.second, true});
    return given;
}

Given givenTo(const VEXADevice& board, const CommonMaps& common, const VEXADevice::PathValues& own,
              const Spelling& spelling)
{
    return givenTo(board, common.global, common.channels, common.groups, own, spelling);
}

QString leftOutNote(const QString& owner, const LeftOut& leftOut)
{
    return owner + QStringLiteral(": the configuration file holds both ") + leftOut.unused + QStringLiteral(" and ")
           + leftOut.used + QStringLiteral("; ") + leftOut.used + QStringLiteral(" is used");
}

} // namespace LoadedValues
