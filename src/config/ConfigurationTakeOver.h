// What taking a loaded configuration over as the live configuration needs besides the byte copy:
// a board's own groups found, carried over or renamed by their exact names.
#pragma once

#include "LiveConfiguration.h"
#include "device/VEXADevice.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ConfigurationTakeOver {

// The groups of a board prefix: prefix_GLOBAL_SETTINGS, prefix_CH<n>, prefix_GROUP<n> (exact names,
// the prefix matched as text).
QStringList boardGroups(QSettings& settings, const QString& prefix);
// Every value of those groups, for writing them back into another file.
QVector<LiveConfiguration::Entry> boardGroupEntries(QSettings& settings, const QString& prefix);
// The parameter paths a board's groups hold: the keys of prefix_GLOBAL_SETTINGS as they stand,
// those of prefix_CH<n> and prefix_GROUP<n> after /ch/<n> and /group/<n> (n of one or two digits).
QStringList recordedPaths(QSettings& settings, const QString& prefix);
// The number of a board's channel or group group as a loaded file may give it: one or two digits.
bool isChannelOrGroupNumber(const QStringRef& text);
// Renames the board groups of oldPrefix to newPrefix; keys and values stay as they are.
void renameBoardGroups(QSettings& settings, const QString& oldPrefix, const QString& newPrefix);
// Removes the board groups of every prefix but the given ones; the COMMON and COMMON1 groups and
// groups that are no board's stay.
void removeBoardGroupsExcept(QSettings& settings, const QStringList& keptPrefixes);

} // namespace ConfigurationTakeOver
