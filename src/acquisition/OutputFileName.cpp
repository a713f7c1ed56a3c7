// Output file names: their parts, the names and paths of every kind of data file and the prefix
// rule.
#include "OutputFileName.h"

#include "config/ConfigurationEncoding.h"
#include "config/ConfigurationFormat.h"

#include <QFile>
#include <QFileInfo>

#include <ctime>

namespace {
// The longest data file name is a text file of one channel:
// <prefix>_<board>_CH<channel>_<time>-<run>_<n>.txt, where "_<n>" keeps a name that is taken
// free and a raw file's continuations apart; a board has at most 64 channels, and a board whose
// name another board of the run gives too has an ending such as "-2" behind it. The budget takes
// the longest ending of all kinds.
constexpr int kLongestBoardPartEndingBytes = sizeof("-999") - 1;
// The channel part "_CH63_" takes the place of the "_" that a board file puts before the time
// part, so the tail counts it once and counts no separate "_" there.
constexpr int kLongestChannelPartBytes = sizeof("_CH63_") - 1;
constexpr int kTimePartBytes = sizeof("yyyyMMddhhmmss") - 1;
// runSuffix of the largest int: 11 bytes.
constexpr int kLongestRunSuffixBytes = sizeof("-2147483647") - 1;
// withIndex of the largest int: 11 bytes.
constexpr int kLongestIndexBytes = sizeof("_2147483647") - 1;
constexpr int kLongestEndingBytes = sizeof(".obin") - 1;
// With a board name of B bytes the tail is 1 + B + 4 + 6 + 14 + 11 + 11 + 5 = B + 52 bytes. The
// leading 1 is the "_" after the prefix.
constexpr int kLongestTailBytes = 1 + ConfigurationFormat::kMaxBoardNameLength + kLongestBoardPartEndingBytes
                                  + kLongestChannelPartBytes
                                  + kTimePartBytes + kLongestRunSuffixBytes + kLongestIndexBytes + kLongestEndingBytes;
// The build fails when kMaxPrefixBytes and the tail together pass kMaxFileNameBytes. With B = 64
// that is 128 + 116 = 244, which is within 255.
static_assert(OutputFileName::kMaxPrefixBytes + kLongestTailBytes <= OutputFileName::kMaxFileNameBytes,
              "a prefix at its limit must leave room for the rest of every data file name");
} // namespace

QString OutputFileName::prefixProblem(const QString& prefix)
{
    const QString shown = ConfigurationEncoding::visibleExcerpt(prefix, prefix.size());
    const QString named = QStringLiteral("The file prefix \"") + shown + QStringLiteral("\" ");
    // The checks run in order and the first that fails gives the reason. A prefix that holds both
    // separators is reported for "/".
    for (const QString& separator : {QStringLiteral("/"), QStringLiteral("\\")}) {
        if (prefix.contains(separator))
            return named + QStringLiteral("contains \"") + separator
                   + QStringLiteral("\", which would place files outside the chosen folder.");
    }
    // Tabs::Refused makes a tab count as a hidden character here.
    const int hidden = ConfigurationFormat::firstHiddenCharacter(prefix, ConfigurationFormat::Tabs::Refused);
    if (hidden != -1)
        return named + QStringLiteral("holds ")
               + ConfigurationFormat::controlCharacterName(ConfigurationFormat::characterAt(prefix, hidden))
               + QStringLiteral(", which has no place in a file name.");
    // This check runs only after the hidden-character check has passed. isValidUtf16 is false for
    // an unpaired surrogate.
    if (!prefix.isValidUtf16())
        return named + QStringLiteral("holds a broken character (an unpaired UTF-16 surrogate), which has no place "
                                      "in a file name.");
    // The length is counted in UTF-8 bytes, not in characters. For example, 43 characters of three
    // bytes each make 129 bytes, which is refused.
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
    // The time is written in the QDateTime's own time spec; no conversion is done here.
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
    // std::tm counts years from 1900 and months from 0, so 1900 and 1 are added back.
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             local.tm_hour, local.tm_min, local.tm_sec);
}

QString OutputFileName::runSuffix(int runNumber)
{
    // Runs below 10 get a leading zero (7 gives "-07"). Runs of 10 and up are written as they are
    // (100 gives "-100").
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
    // A dot counts only if it follows the last "/", so a dotted folder is left alone. "out.d/run"
    // gives "out.d/run_3", and "a/b.txt" gives "a/b_3.txt". When there is no dot, lastIndexOf
    // gives -1, which is not greater than -1, so the index goes at the end.
    const int at = dot > name.lastIndexOf(QLatin1Char('/')) ? dot : name.size();
    return name.left(at) + QStringLiteral("_%1").arg(n) + name.mid(at);
}

QString OutputFileName::boardFilePath(const OutputSettings& settings, const QString& boardName,
                                      const QString& timePart, int runNumber, const QString& ending)
{
    return settings.folder + QLatin1Char('/') + boardFileName(settings.prefix, boardName, timePart, runNumber, ending);
}

QString OutputFileName::channelFilePath(const OutputSettings& settings, const QString& boardName, int channel,
                                        const QString& timePart, int runNumber)
{
    // When files are begun anew after a number of events, each channel's files go into its own
    // subfolder: channel 3 writes under "<folder>/CH3/".
    const QString folder = settings.eventsPerFile == 0 ? settings.folder + QLatin1Char('/')
                                                       : settings.folder + QStringLiteral("/CH%1/").arg(channel);
    return folder + channelFileName(settings.prefix, boardName, channel, timePart, runNumber, dataEnding(settings));
}

QString OutputFileName::mergedFilePath(const OutputSettings& settings, const QString& timePart, int runNumber)
{
    return settings.folder + QLatin1Char('/')
        + mergedFileName(settings.prefix, timePart, runNumber, dataEnding(settings));
}

int OutputFileName::fileNameBytes(const QString& name)
{
    // QFile::encodeName gives the name in the file system's encoding, so this counts bytes on disk
    // and not UTF-16 units.
    return QFile::encodeName(name).size();
}

OutputFileName::Bytes OutputFileName::bytesOf(const QString& path, int indexBytes)
{
    // indexBytes is added to both the name and the path, since an index lengthens both alike.
    return Bytes{fileNameBytes(QFileInfo(path).fileName()) + indexBytes, fileNameBytes(path) + indexBytes};
}

OutputFileName::Bytes OutputFileName::larger(const Bytes& first, const Bytes& second)
{
    return Bytes{qMax(first.name, second.name), qMax(first.path, second.path)};
}

OutputFileName::Limit OutputFileName::limitPassed(const Bytes& bytes)
{
    // The name is checked first, so a file that passes both limits reports Name.
    if (bytes.name > kMaxFileNameBytes)
        return Limit::Name;
    return bytes.path > kMaxPathBytes ? Limit::Path : Limit::None;
}
