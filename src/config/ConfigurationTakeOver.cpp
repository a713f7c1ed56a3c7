// Board groups for taking a loaded configuration over.
#include "ConfigurationTakeOver.h"

#include "ConfigurationFormat.h"

#include <algorithm>

namespace ConfigurationTakeOver {
namespace {

// At least one character, and every one a digit 0-9: "07" passes, while "", "-1" and "3a" do not.
bool isDecimalNumber(const QStringRef& text)
{
    return !text.isEmpty()
           && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// What follows a board's prefix in the name of one of its groups.
bool isBoardGroupTail(const QStringRef& tail)
{
    if (tail == QLatin1String("_GLOBAL_SETTINGS"))
        return true;
    // Any count of digits passes here, so "_CH123" is a board tail, but a bare "_CH" is not,
    // because its digit part is empty.
    for (const QLatin1String kind : {QLatin1String("_CH"), QLatin1String("_GROUP")}) {
        if (tail.startsWith(kind) && isDecimalNumber(tail.mid(kind.size())))
            return true;
    }
    return false;
}

// The board prefix a group belongs to, or an empty text for a group that is no board's: the common
// groups, DEVICES, OUTPUT and any group of another kind.
QString boardPrefixOf(const QString& group)
{
    const QLatin1String global("_GLOBAL_SETTINGS");
    QString prefix;
    // A name ending in _GLOBAL_SETTINGS gives everything before that ending as its prefix, even
    // when the prefix itself holds underscores.
    if (group.endsWith(global)) {
        prefix = group.left(group.size() - global.size());
    } else {
        // Otherwise the last underscore splits the name: "A_B_CH3" gives prefix "A_B" and tail
        // "_CH3". The tail > 0 test keeps a name that starts with an underscore from giving an
        // empty prefix, and a tail of another kind leaves the prefix empty.
        const int tail = group.lastIndexOf(QLatin1Char('_'));
        if (tail > 0 && isBoardGroupTail(group.midRef(tail)))
            prefix = group.left(tail);
    }
    // The common groups are named like board groups but belong to no board, so they answer empty,
    // like a group of another kind.
    if (prefix == ConfigurationFormat::kCommonPrefix || prefix == ConfigurationFormat::kCommon1Prefix)
        return QString();
    return prefix;
}

} // namespace

bool isChannelOrGroupNumber(const QStringRef& text)
{
    // "7" and "63" pass; "123" and "" do not.
    return text.size() <= 2 && isDecimalNumber(text);
}

QStringList boardGroups(QSettings& settings, const QString& prefix)
{
    // Matched as text: a board name is no pattern, and need not even be one.
    QStringList groups;
    for (const QString& group : settings.childGroups()) {
        // The board tail must follow the prefix at once. For prefix "A", "A_CH3" is taken, but
        // "AB_CH3" is not, since "B_CH3" is no board tail.
        if (group.startsWith(prefix) && isBoardGroupTail(group.midRef(prefix.size())))
            groups.append(group);
    }
    return groups;
}

QVector<LiveConfiguration::Entry> boardGroupEntries(QSettings& settings, const QString& prefix)
{
    QVector<LiveConfiguration::Entry> entries;
    for (const QString& group : boardGroups(settings, prefix)) {
        // Inside the group, allKeys gives keys relative to it, so group and key stay apart in each
        // entry. endGroup restores the outer position before the next group is read.
        settings.beginGroup(group);
        for (const QString& key : settings.allKeys())
            entries.append({group, key, ConfigurationFormat::valueText(settings.value(key))});
        settings.endGroup();
    }
    return entries;
}

QStringList recordedPaths(QSettings& settings, const QString& prefix)
{
    QStringList paths;
    const auto addKeysOf = [&](const QString& group, const QString& head) {
        settings.beginGroup(group);
        for (const QString& key : settings.allKeys())
            paths << head + ConfigurationFormat::keyToPath(key);
        settings.endGroup();
    };
    for (const QString& group : boardGroups(settings, prefix)) {
        const QStringRef tail = group.midRef(prefix.size());
        if (tail == QLatin1String("_GLOBAL_SETTINGS")) {
            addKeysOf(group, QString());
            continue;
        }
        for (const QLatin1String kind : {QLatin1String("_CH"), QLatin1String("_GROUP")}) {
            // With prefix "A", group "A_CH5" gives paths under /ch/5 and "A_GROUP12" gives paths
            // under /group/12. A group such as "A_CH123" is accepted by boardGroups but adds no
            // paths here.
            if (tail.startsWith(kind) && isChannelOrGroupNumber(tail.mid(kind.size())))
                addKeysOf(group, (kind == QLatin1String("_CH") ? QStringLiteral("/ch/") : QStringLiteral("/group/"))
                                     + tail.mid(kind.size()).toString());
        }
    }
    return paths;
}

void renameBoardGroups(QSettings& settings, const QString& oldPrefix, const QString& newPrefix)
{
    // With equal prefixes the groups would be removed and written back under the same names, so
    // nothing is done.
    if (oldPrefix == newPrefix)
        return;
    // Values are read before any group is removed; reading them afterwards would find nothing to
    // copy.
    const QVector<LiveConfiguration::Entry> entries = boardGroupEntries(settings, oldPrefix);
    for (const QString& group : boardGroups(settings, oldPrefix))
        settings.remove(group);
    // The board tail is kept and only the prefix changes: with old "A" and new "B", key x of
    // "A_CH3" is written as "B_CH3/x".
    for (const LiveConfiguration::Entry& entry : entries)
        settings.setValue(newPrefix + entry.group.mid(oldPrefix.size()) + QLatin1Char('/') + entry.key, entry.value);
}

void removeBoardGroupsExcept(QSettings& settings, const QStringList& keptPrefixes)
{
    for (const QString& group : settings.childGroups()) {
        const QString prefix = boardPrefixOf(group);
        // A group with an empty prefix is never removed, whatever keptPrefixes holds. This covers
        // the common groups, DEVICES, OUTPUT and groups of other kinds.
        if (!prefix.isEmpty() && !keptPrefixes.contains(prefix))
            settings.remove(group);
    }
}

} // namespace ConfigurationTakeOver
