// LoadedValues: the one answer to "what does a load of this configuration give this board". The
// entries its generation's and family's map rules take from the common maps, then the values kept
// under its own groups, its own value in place of the common one; one value a parameter, letter case
// ignored and the two forms of record length and pre-trigger counted as one parameter. The loader
// writes exactly these values, once each; Save compares what a board holds with them.
#pragma once

#include "device/VEXADevice.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace LoadedValues {

// A generation's common maps: the global map, the channel maps and the group (first generation)
// or amplifier (second generation) maps.
struct CommonMaps
{
    ParameterMap global;
    QVector<ParameterMap> channels;
    QVector<ParameterMap> groups;
};
// The common maps of a generation (ConfigurationFormat::kFirstGeneration or kSecondGeneration) as a
// load reads them from a configuration's COMMON1 or COMMON groups.
CommonMaps commonMapsOf(QSettings& configuration, int generation);

// The values a configuration keeps under a board's own groups, as a load reads them, in the order it
// writes them: prefix_GLOBAL_SETTINGS, prefix_CH<n>, and prefix_GROUP<n> but on a first-generation
// board without channel groups; each path rebuilt (/ch/<n>/..., /group/<n>/...).
VEXADevice::PathValues ownValuesOf(QSettings& configuration, const QString& prefix, const VEXADevice& board);

// The board's own spelling of a path: the path of its node, or an empty text where it has none.
using Spelling = std::function<QString(const QString& path)>;

// Of two or more spellings of one parameter in one group, the one a load uses: the board's own
// spelling (of the two forms, the time form), else the time form, else the last in sorted order.
QString usedSpelling(QStringList spellings, const Spelling& spelling);

// Takes out of every group of board or common values the spellings of a parameter that a load
// leaves out (usedSpelling), so that each group holds a parameter once; spellingFor gives the
// spelling of the board a group is given to, or none.
void keepUsedSpellings(QSettings& configuration, const std::function<Spelling(const QString& group)>& spellingFor);

// A spelling a group holds beside the one used.
struct LeftOut
{
    bool own = false;  // in the board's own groups, else in the common maps
    QString unused;
    QString used;
};

struct Given
{
    VEXADevice::ConfigValues values;  // the board's own values may fail, the common ones may not
    QVector<LeftOut> leftOut;
};

// What a load gives the board of the common maps and its own values (ownValuesOf). The spelling is
// asked only where one group holds a parameter twice.
Given givenTo(const VEXADevice& board, const ParameterMap& global, const QVector<ParameterMap>& channels,
              const QVector<ParameterMap>& groups, const VEXADevice::PathValues& own, const Spelling& spelling);
Given givenTo(const VEXADevice& board, const CommonMaps& common, const VEXADevice::PathValues& own,
              const Spelling& spelling);

// The log line of a spelling left out: "<owner>: the configuration file holds both <unused> and
// <used>; <used> is used".
QString leftOutNote(const QString& owner, const LeftOut& leftOut);

} // namespace LoadedValues
