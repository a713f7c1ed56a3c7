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
    // "-07" for run 7, "-12" for run 12.
    static QString runSuffix(int runNumber);
};
