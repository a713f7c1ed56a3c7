// Output file names: their parts, the names of every kind of data file, the prefix rule and the
// check of a run's names.
#include "OutputFileName.h"

#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationFormat.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <ctime>
#include <limits>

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

// The writers count the index of a taken name and a raw file's continuations in an int.
constexpr int kWidestIndex = std::numeric_limits<int>::max();

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A board name as a message names it: one longer than a given name may be (a board named by a long
// URL) keeps its start and end, so that the message box can still show it on one line.
QString shownBoardName(const QString& name)
{
    constexpr int kKeptAtEachEnd = ConfigurationFormat::kMaxBoardNameLength / 2;
    if (name.size() <= ConfigurationFormat::kMaxBoardNameLength)
        return name;
    return name.left(kKeptAtEachEnd) + QChar(0x2026) + name.right(kKeptAtEachEnd);
}
} // namespace

QString OutputFileName::prefixProblem(const QString& prefix)
{
    const QString named = QStringLiteral("The file prefix \"") + ConfigurationEncoding::visibleExcerpt(prefix, prefix.size())
                          + QStringLiteral("\" ");
    for (const QString& part : {QStringLiteral("/"), QStringLiteral("\\"), QStringLiteral("..")}) {
        if (prefix.contains(part))
            return named + QStringLiteral("contains \"") + part
                   + QStringLiteral("\", which would place files outside the chosen folder.");
    }
    const auto control = std::find_if(prefix.cbegin(), prefix.cend(),
                                      [](QChar c) { return c.category() == QChar::Other_Control; });
    if (control != prefix.cend())
        return named + QStringLiteral("holds the control character ") + ConfigurationEncoding::visibleExcerpt(*control, 1)
               + QStringLiteral(", which has no place in a file name.");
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

QString OutputFileName::dataEnding(const OutputSettings& settings)
{
    return settings.text() ? QStringLiteral(".txt") : QStringLiteral(".bin");
}

QString OutputFileName::boardFileName(const QString& prefix, const QString& boardName, const QString& timePart,
                                      int runNumber, const QString& ending)
{
    return prefix + QLatin1Char('_') + cleanBoardName(boardName) + QLatin1Char('_') + timePart + runSuffix(runNumber)
        + ending;
}

QString OutputFileName::channelFileName(const QString& prefix, const QString& boardName, int channel,
                                        const QString& timePart, int runNumber, const QString& ending)
{
    return prefix + QLatin1Char('_') + cleanBoardName(boardName) + QStringLiteral("_CH%1_").arg(channel) + timePart
        + runSuffix(runNumber) + ending;
}

QString OutputFileName::mergedFileName(const QString& prefix, const QString& timePart, int runNumber,
                                       const QString& ending)
{
    return prefix + QStringLiteral("_SYNC_") + timePart + runSuffix(runNumber) + ending;
}

QString OutputFileName::withIndex(const QString& name, int n)
{
    // The ending is the last dot's part of the last path element; a name without one gets the
    // index at its end.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int at = dot > name.lastIndexOf(QLatin1Char('/')) ? dot : name.size();
    return name.left(at) + QStringLiteral("_%1").arg(n) + name.mid(at);
}

QString OutputFileName::longestRawFileName(const OutputSettings& settings, const Board& board, int runNumber)
{
    return withIndex(boardFileName(settings.prefix, board.name, currentTimePart(), runNumber, rawEnding()),
                     kWidestIndex);
}

QString OutputFileName::longestDecodedFileName(const OutputSettings& settings, const Board& board, int runNumber)
{
    if (settings.singleFile())
        return withIndex(boardFileName(settings.prefix, board.name, currentTimePart(), runNumber, dataEnding(settings)),
                         kWidestIndex);
    const int lastChannel = qMax(0, qMin(board.channelCount, 64) - 1);
    return withIndex(channelFileName(settings.prefix, board.name, lastChannel, currentTimePart(), runNumber,
                                     dataEnding(settings)),
                     kWidestIndex);
}

QString OutputFileName::longestMergedFileName(const OutputSettings& settings, int runNumber)
{
    return withIndex(mergedFileName(settings.prefix, currentTimePart(), runNumber, dataEnding(settings)),
                     kWidestIndex);
}

int OutputFileName::fileNameBytes(const QString& name)
{
    return QFile::encodeName(name).size();
}

QString OutputFileName::runFileNamesProblem(const OutputSettings& settings, bool raw, const QList<Board>& boards,
                                            int runNumber)
{
    const auto longest = [&](const Board& board) {
        return raw ? longestRawFileName(settings, board, runNumber)
                   : longestDecodedFileName(settings, board, runNumber);
    };
    const auto prefixTooLong = [&](int bytes) {
        return QStringLiteral("The file prefix is too long: with its %1 bytes the data file names would have up to "
                              "%2 bytes, more than the %3 bytes a file name can hold. A shorter file prefix makes "
                              "them fit.")
            .arg(settings.prefix.toUtf8().size())
            .arg(bytes)
            .arg(kMaxFileNameBytes);
    };

    // The builder makes the merged file unless the settings say "NO"; the readers make decoded
    // files unless the settings choose the merged file.
    if (!raw && settings.sync != QLatin1String("NO")) {
        const int bytes = fileNameBytes(longestMergedFileName(settings, runNumber));
        if (bytes > kMaxFileNameBytes)
            return prefixTooLong(bytes);
    }
    if (!raw && settings.merged())
        return QString();

    QStringList tooLong;
    int mostBytes = 0;
    for (const Board& board : boards) {
        const int bytes = fileNameBytes(longest(board));
        if (bytes <= kMaxFileNameBytes)
            continue;
        // Too long even for a board without a name: the prefix is the cause.
        if (fileNameBytes(longest(Board{QString(), board.channelCount})) > kMaxFileNameBytes)
            return prefixTooLong(bytes);
        tooLong << quoted(shownBoardName(board.name));
        mostBytes = qMax(mostBytes, bytes);
    }
    if (tooLong.isEmpty())
        return QString();
    // One substitution for all: a board name may hold "%1" itself.
    return QStringLiteral("The data file names of the %1 %2 would have up to %3 bytes, more than the %4 bytes a file "
                          "name can hold. A shorter file prefix or board name makes them fit.")
        .arg(tooLong.size() == 1 ? QStringLiteral("board") : QStringLiteral("boards"),
             tooLong.join(QStringLiteral(", ")), QString::number(mostBytes), QString::number(kMaxFileNameBytes));
}
