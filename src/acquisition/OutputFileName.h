// The names of a run's data files, built here for every writer: a board's raw or decoded file, a
// channel's decoded file and the merged file, from the prefix, the board name made fit for a file
// name, the time of opening and the run number, and their paths in the output folder; the index a
// writer adds to a name that is taken or to a raw file's continuation; and the rule for a prefix,
// which keeps the files in their folder and leaves room for the rest of a name.
#pragma once

#include "OutputSettings.h"

#include <QDateTime>
#include <QString>

class OutputFileName
{
public:
    // A file name holds at most 255 bytes on the common file systems.
    static constexpr int kMaxFileNameBytes = 255;
    // A path the system takes holds at most 4095 bytes: its limit of 4096 counts the closing zero.
    static constexpr int kMaxPathBytes = 4095;
    // The longest file prefix in UTF-8 bytes: with it, the longest data file name of a board with
    // a given name of up to 64 one-byte characters stays within kMaxFileNameBytes.
    static constexpr int kMaxPrefixBytes = 128;

    // Why a file prefix cannot be used, or an empty text: it holds "/" or "\", which would place
    // files outside the chosen folder, or a character that cannot be seen (the tab included, see
    // ConfigurationFormat::isHiddenCharacter) or a broken one, or it is too long for the data file
    // names. Without a separator a prefix names a file in the chosen folder whatever dots it holds
    // ("run..2"). The one rule for every way a prefix is set: the output settings dialog, a loaded
    // configuration and a settings script step.
    static QString prefixProblem(const QString& prefix);

    // The board name with every ":" removed and then every "//" replaced by "-"
    // ("kel2://10.0.0.1" gives "kel2-10.0.0.1").
    static QString cleanBoardName(const QString& boardName);
    // Local date and time as "yyyyMMddhhmmss" (24-hour clock).
    static QString timePart(const QDateTime& time);
    // The same for now. Safe on any thread: it reads the time zone as the C library last loaded it,
    // instead of making it load the zone again (a change of the global zone that other threads
    // may be reading).
    static QString currentTimePart();
    // "-07" for run 7, "-12" for run 12.
    static QString runSuffix(int runNumber);

    // ".txt" for text, ".bin" for binary decoded and merged files.
    static QString dataEnding(const OutputSettings& settings);
    static QString rawEnding() { return QStringLiteral(".obin"); }

    // A board's file: <prefix>_<board>_<time><run><ending>. boardName is cleaned: a board's name,
    // or its part of the run's file names (BoardFileParts), which cleaning leaves as it is.
    static QString boardFileName(const QString& prefix, const QString& boardName, const QString& timePart,
                                 int runNumber, const QString& ending);
    // One channel's file: <prefix>_<board>_CH<channel>_<time><run><ending>.
    static QString channelFileName(const QString& prefix, const QString& boardName, int channel,
                                   const QString& timePart, int runNumber, const QString& ending);
    // The merged file of all boards: <prefix>_SYNC_<time><run><ending>.
    static QString mergedFileName(const QString& prefix, const QString& timePart, int runNumber,
                                  const QString& ending);
    // Their paths: in the output folder, a channel's file in the folder's "CH<channel>" when the
    // files are begun anew after a number of events.
    static QString boardFilePath(const OutputSettings& settings, const QString& boardName, const QString& timePart,
                                 int runNumber, const QString& ending);
    static QString channelFilePath(const OutputSettings& settings, const QString& boardName, int channel,
                                   const QString& timePart, int runNumber);
    static QString mergedFilePath(const OutputSettings& settings, const QString& timePart, int runNumber);
    // A name (or path) with "_<n>" before its ending: a taken name made free, or a raw file's
    // continuation n.
    static QString withIndex(const QString& name, int n);

    // The length of a name on disk.
    static int fileNameBytes(const QString& name);

    // The bytes of a file's name and of its whole path on disk.
    struct Bytes
    {
        int name = 0;
        int path = 0;
    };
    // Those of a file at path, with indexBytes more for the index ("_<n>") it can get, which
    // lengthens its name and its path alike.
    static Bytes bytesOf(const QString& path, int indexBytes = 0);
    // The larger name and the larger path of the two.
    static Bytes larger(const Bytes& first, const Bytes& second);
    // The limit a file of these bytes passes, the name's before the path's: the one rule for both.
    enum class Limit { None, Name, Path };
    static Limit limitPassed(const Bytes& bytes);
};
