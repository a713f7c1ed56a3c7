// The parts every output file name of a run is built from: the board name made fit for a file
// name, the time of opening and the run number.
#pragma once

#include <QDateTime>
#include <QString>

class OutputFileName
{
public:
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
