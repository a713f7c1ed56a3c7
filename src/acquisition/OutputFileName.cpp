// Output file name parts: cleaned board name, time part and run suffix.
#include "OutputFileName.h"

#include <ctime>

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

QString OutputFileName::currentTimePart()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             local.tm_hour, local.tm_min, local.tm_sec);
}

QString OutputFileName::runSuffix(int runNumber)
{
    return runNumber < 10 ? QStringLiteral("-0%1").arg(runNumber) : QStringLiteral("-%1").arg(runNumber);
}
