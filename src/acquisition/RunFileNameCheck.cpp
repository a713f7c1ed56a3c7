// The check of a run's data file names before it starts.
#include "RunFileNameCheck.h"

#include "OutputFileName.h"
#include "RawFileWriter.h"
#include "RunFileNames.h"
#include "config/ConfigurationFormat.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>

#include <limits>

namespace {

constexpr int kMaxChannels = 64;  // a board has at most 64 channels, each with a file of its own

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The bytes of the longest file name among paths.
int longestNameBytes(const QStringList& paths)
{
    int most = 0;
    for (const QString& path : paths)
        most = qMax(most, OutputFileName::fileNameBytes(QFileInfo(path).fileName()));
    return most;
}

// The bytes "_<n>" adds for the highest index n a name can get; none without an index.
int indexBytes(int highestIndex)
{
    return highestIndex > 0 ? 1 + QString::number(highestIndex).size() : 0;
}

// What the check knows of the run to start.
struct PlannedRun
{
    const OutputSettings& settings;
    bool raw;
    int runNumber;
    QString timePart;
    int continuations;

    // Decoded and merged files are begun anew after a number of events; raw files never.
    bool rotates() const { return !raw && settings.eventsPerFile > 0; }
};

// The longest name among the files reserved for the names asked for, with the room a rotation
// within one second needs.
int longestReservedName(const PlannedRun& run, const QStringList& asked, RunFileNames& names,
                        RunFileNames::OnDisk onDisk)
{
    const int reserved = longestNameBytes(names.reserve(asked, onDisk).paths);
    return run.rotates() ? qMax(reserved, longestNameBytes(asked) + RunFileNameCheck::kRotationIndexBytes) : reserved;
}

// A board's decoded files: one, or one for each channel (of every channel the board has).
QStringList decodedPaths(const PlannedRun& run, const QString& boardPart, int channelCount)
{
    if (run.settings.singleFile())
        return {OutputFileName::boardFilePath(run.settings, boardPart, run.timePart, run.runNumber,
                                              OutputFileName::dataEnding(run.settings))};
    QStringList paths;
    for (int c = 0; c < qMin(channelCount, kMaxChannels); ++c)
        paths << OutputFileName::channelFilePath(run.settings, boardPart, c, run.timePart, run.runNumber);
    return paths;
}

// The longest name of a board's files, reserved in names; a raw file's continuations add the
// index of the last one.
int longestBoardFileName(const PlannedRun& run, const QString& boardPart, int channelCount, RunFileNames& names)
{
    if (!run.raw)
        return longestReservedName(run, decodedPaths(run, boardPart, channelCount), names, RunFileNames::OnDisk::Keep);
    const QString first = OutputFileName::boardFilePath(run.settings, boardPart, run.timePart, run.runNumber,
                                                        OutputFileName::rawEnding());
    return longestReservedName(run, {first}, names, RunFileNames::OnDisk::Replace) + indexBytes(run.continuations);
}

QString prefixTooLongText(const OutputSettings& settings, int bytes)
{
    return QStringLiteral("The file prefix is too long: with its %1 bytes the data file names would have up to "
                          "%2 bytes, more than the %3 bytes a file name can hold. A shorter file prefix makes "
                          "them fit.")
        .arg(settings.prefix.toUtf8().size())
        .arg(bytes)
        .arg(OutputFileName::kMaxFileNameBytes);
}

QString boardsTooLongText(const QStringList& quotedNames, int bytes)
{
    // One substitution for all: a board name may hold "%1" itself.
    return QStringLiteral("The data file names of the %1 %2 would have up to %3 bytes, more than the %4 bytes a file "
                          "name can hold. A shorter file prefix or board name makes them fit.")
        .arg(quotedNames.size() == 1 ? QStringLiteral("board") : QStringLiteral("boards"),
             quotedNames.join(QStringLiteral(", ")), QString::number(bytes),
             QString::number(OutputFileName::kMaxFileNameBytes));
}

} // namespace

int RunFileNameCheck::continuationsFolderHolds(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return 0;
    const qint64 files = storage.bytesAvailable() / RawFileWriter::kDefaultSplitBytes;
    return static_cast<int>(qBound<qint64>(0, files, std::numeric_limits<int>::max()));
}

QString RunFileNameCheck::problem(const OutputSettings& settings, bool raw, const QList<Board>& boards,
                                  int runNumber, int continuations, RunFileNames& names)
{
    const PlannedRun run{settings, raw, runNumber, names.firstFilesTimePart(), raw ? qMax(0, continuations) : 0};

    // The builder makes the merged file unless the settings say "NO"; the readers make decoded
    // files unless the settings choose the merged file.
    if (!raw && settings.sync != QLatin1String("NO")) {
        const QString merged = OutputFileName::mergedFilePath(settings, run.timePart, runNumber);
        const int bytes = longestReservedName(run, {merged}, names, RunFileNames::OnDisk::Keep);
        if (bytes > OutputFileName::kMaxFileNameBytes)
            return prefixTooLongText(settings, bytes);
    }
    if (!raw && settings.merged())
        return QString();

    QStringList tooLong;
    int mostBytes = 0;
    for (int i = 0; i < boards.size(); ++i) {
        const int bytes = longestBoardFileName(run, names.boardParts().part(i), boards[i].channelCount, names);
        if (bytes <= OutputFileName::kMaxFileNameBytes)
            continue;
        // Too long even for a board without a name, alone in the run: the prefix is the cause.
        RunFileNames alone;
        if (longestBoardFileName(run, QString(), boards[i].channelCount, alone) > OutputFileName::kMaxFileNameBytes)
            return prefixTooLongText(settings, bytes);
        tooLong << quoted(ConfigurationFormat::shownBoardName(boards[i].name));
        mostBytes = qMax(mostBytes, bytes);
    }
    return tooLong.isEmpty() ? QString() : boardsTooLongText(tooLong, mostBytes);
}
