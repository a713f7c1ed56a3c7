// What taking a loaded configuration over as the live configuration needs besides the byte copy:
// a board's own groups found, carried over or renamed by their exact names, and the record
// length a stored value asks of a board once its trigger latency is added.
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

// A record-length parameter (its path holds "RecordLength" or "RecLen").
bool isRecordLengthPath(const QString& path);

struct PaddedLength
{
    QString value;        // the text to write to the board
    int padSamples = 0;   // samples written beyond the stored value
};
// The stored value plus the latency in the parameter's own unit (samples for /par/RecordLengthS,
// ns otherwise: latency x sample period), rounded up to the increment given in that unit. A value
// that is no number is written as it stands.
PaddedLength paddedRecordLength(const QString& path, const QString& stored, int latencySamples,
                                double samplePeriodNs, double increment);
// The same for a board: its latency and sample period, and the increment of its record-length
// node in the parameter's unit.
PaddedLength paddedRecordLengthFor(const VEXADevice& board, const QString& path, const QString& stored);

} // namespace ConfigurationTakeOver
