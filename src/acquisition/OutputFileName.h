// The parts every output file name of a run is built from: the board name made fit for a file
// name, the time of opening and the run number; and the longest prefix that leaves room for them
// in a file name.
#pragma once

#include <QDateTime>
#include <QString>

class OutputFileName
{
public:
    // A file name holds at most 255 bytes on the common file systems.
    static constexpr int kMaxFileNameBytes = 255;
    // The longest file prefix in UTF-8 bytes: with it, the longest data file name of a board with
    // a given name of up to 64 one-byte characters stays within kMaxFileNameBytes.
    static constexpr int kMaxPrefixBytes = 128;

    // Why a prefix is too long for the data file names, or an empty text.
    static QString prefixLengthProblem(const QString& prefix);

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
};
