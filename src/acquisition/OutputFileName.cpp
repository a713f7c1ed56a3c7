// Output file name parts: cleaned board name, time part and run suffix, and the prefix limit.
#include "OutputFileName.h"

#include "config/ConfigurationFormat.h"

#include <ctime>

namespace {
// The longest data file name is a text file of one channel:
// <prefix>_<board>_CH<channel>_<time>-<run>_<n>.txt, where "_<n>" keeps a name that is taken
// free and a raw file's continuations apart; a board has at most 64 channels. The budget takes the
// longest ending of all kinds.
constexpr int kLongestChannelPartBytes = sizeof("_CH63_") - 1;
constexpr int kTimePartBytes = sizeof("yyyyMMddhhmmss") - 1;
constexpr int kLongestRunSuffixBytes = sizeof("-2147483647") - 1;
constexpr int kLongestIndexBytes = sizeof("_2147483647") - 1;
constexpr int kLongestEndingBytes = sizeof(".obin") - 1;
constexpr int kLongestTailBytes = 1 + ConfigurationFormat::kMaxBoardNameLength + kLongestChannelPartBytes
                                  + kTimePartBytes + kLongestRunSuffixBytes + kLongestIndexBytes + kLongestEndingBytes;
static_assert(OutputFileName::kMaxPrefixBytes + kLongestTailBytes <= OutputFileName::kMaxFileNameBytes,
              "a prefix at its limit must leave room for the rest of every data file name");
} // namespace

QString OutputFileName::prefixLengthProblem(const QString& prefix)
{
    const int bytes = prefix.toUtf8().size();
    if (bytes <= kMaxPrefixBytes)
        return QString();
    return QStringLiteral("The file prefix can be at most %1 bytes long (in UTF-8), so that the data file names "
                          "stay within %2 bytes; this one has %3 bytes.")
        .arg(kMaxPrefixBytes)
        .arg(kMaxFileNameBytes)
        .arg(bytes);
}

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
