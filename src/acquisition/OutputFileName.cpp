// Output file name parts: cleaned board name, time part and run suffix.
#include "OutputFileName.h"

QString OutputFileName::cleanBoardName(const QString& boardName)
{
    QString name = boardName;
    name.remove(QLatin1Char(':'));
    name.replace(QLatin1String("//"), QLatin1String("-"));
    return name;
}

QString OutputFileName::timePart(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString OutputFileName::runSuffix(int runNumber)
{
    return runNumber < 10 ? QStringLiteral("-0%1").arg(runNumber) : QStringLiteral("-%1").arg(runNumber);
}
