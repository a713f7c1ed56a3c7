// The check of a run's data file names before it starts.
#include "RunFileNameCheck.h"

#include "OutputFile.h"
#include "OutputFileName.h"
#include "RunFileNames.h"
#include "config/ConfigurationFormat.h"

#include <QDir>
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

using Bytes = OutputFileName::Bytes;
using Limit = OutputFileName::Limit;

// The bytes of the longest file name and of the longest path among paths, with indexBytes more.
Bytes longestBytes(const QStringList& paths, int indexBytes)
{
    Bytes most;
    for (const QString& path : paths)
        most = OutputFileName::larger(most, OutputFileName::bytesOf(path, indexBytes));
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

// A first file of the run as its writer makes it.
struct FirstFile
{
    QString path;
    RunFileNames::OnDisk onDisk;
    bool inChannelFolder;  // a channel's rotated file, whose folder its writer makes when missing
};

// The files of one writer of the run, as asked for: their names, and the channel of each (a
// board's or the merged file: -1).
struct Asked
{
    QStringList paths;
    QList<int> channels;
};

// The longest name and path among the files reserved for the names asked for, with the room a
// rotation within one second needs. The files reserved are added to firstFiles, when given: a
// board's channel files for the channels in fileChannels only, as its writer makes no other.
Bytes longestReserved(const PlannedRun& run, const Asked& asked, RunFileNames& names, RunFileNames::OnDisk onDisk,
                      quint64 fileChannels, QList<FirstFile>* firstFiles)
{
    const QStringList reserved = names.reserve(asked.paths, onDisk).paths;
    for (int i = 0; firstFiles && i < reserved.size(); ++i) {
        const int channel = asked.channels[i];
        if (channel < 0 || ((fileChannels >> channel) & 1u))
            *firstFiles << FirstFile{reserved[i], onDisk, channel >= 0 && run.settings.eventsPerFile != 0};
    }
    const Bytes bytes = longestBytes(reserved, 0);
    return run.rotates()
               ? OutputFileName::larger(bytes, longestBytes(asked.paths, RunFileNameCheck::kRotationIndexBytes))
               : bytes;
}

Asked oneFile(const QString& path)
{
    return Asked{{path}, {-1}};
}

// A board's decoded files: one, or one for each channel (of every channel the board has).
Asked decodedFiles(const PlannedRun& run, const QString& boardPart, int channelCount)
{
    if (run.settings.singleFile())
        return oneFile(OutputFileName::boardFilePath(run.settings, boardPart, run.timePart, run.runNumber,
                                                     OutputFileName::dataEnding(run.settings)));
    Asked asked;
    for (int c = 0; c < qMin(channelCount, kMaxChannels); ++c) {
        asked.paths << OutputFileName::channelFilePath(run.settings, boardPart, c, run.timePart, run.runNumber);
        asked.channels << c;
    }
    return asked;
}

// The longest name and path of a board's files, reserved in names; a raw file's continuations add
// the index of the last one.
Bytes longestBoardFile(const PlannedRun& run, const QString& boardPart, const RunFileNameCheck::Board& board,
                       RunFileNames& names, QList<FirstFile>* firstFiles)
{
    if (!run.raw)
        return longestReserved(run, decodedFiles(run, boardPart, board.channelCount), names,
                               RunFileNames::OnDisk::Keep, board.fileChannels, firstFiles);
    const QString first = OutputFileName::boardFilePath(run.settings, boardPart, run.timePart, run.runNumber,
                                                        OutputFileName::rawEnding());
    const Bytes bytes
        = longestReserved(run, oneFile(first), names, RunFileNames::OnDisk::Replace, board.fileChannels, firstFiles);
    const int index = indexBytes(run.continuations);
    return Bytes{bytes.name + index, bytes.path + index};
}

// What the counted bytes hold beyond a first file's own name.
QString countedRoom(const PlannedRun& run)
{
    if (run.rotates())
        return QStringLiteral(" with room for the file index");
    return run.raw && run.continuations > 0 ? QStringLiteral(" with the index of the last continuation file")
                                            : QString();
}

QString prefixTooLongText(const PlannedRun& run, int bytes)
{
    return QStringLiteral("The file prefix is too long: with its %1 bytes the data file names would have up to "
                          "%2 bytes%3, more than the %4 bytes a file name can hold. A shorter file prefix makes "
                          "them fit.")
        .arg(QString::number(run.settings.prefix.toUtf8().size()), QString::number(bytes), countedRoom(run),
             QString::number(OutputFileName::kMaxFileNameBytes));
}

QString boardsTooLongText(const PlannedRun& run, const QStringList& quotedNames, int bytes)
{
    // One substitution for all: a board name may hold "%1" itself.
    return QStringLiteral("The data file names of the %1 %2 would have up to %3 bytes%4, more than the %5 bytes a "
                          "file name can hold. A shorter file prefix or board name makes them fit.")
        .arg(quotedNames.size() == 1 ? QStringLiteral("board") : QStringLiteral("boards"),
             quotedNames.join(QStringLiteral(", ")), QString::number(bytes), countedRoom(run),
             QString::number(OutputFileName::kMaxFileNameBytes));
}

// Only the room kept for an index passes the path's limit: a first file's own path past it is
// refused by the file system, in its words.
QString pathsTooLongText(const PlannedRun& run, int bytes)
{
    return QStringLiteral("The paths of the data files would have up to %1 bytes%2, more than the %3 bytes a path "
                          "can hold. A shorter output folder, file prefix or board name makes them fit.")
        .arg(QString::number(bytes), countedRoom(run), QString::number(OutputFileName::kMaxPathBytes));
}

// Tries each first file in its folder, in order, as its writer makes it (the folder of a channel's
// rotated files made first when missing), and leaves nothing behind: the files and folders made
// are removed again. The failure of the first that cannot be made, or an empty text.
QString firstFileRefusal(const QList<FirstFile>& firstFiles)
{
    QString refusal;
    QStringList madeFolders;
    for (const FirstFile& file : firstFiles) {
        QString reason;
        if (file.inChannelFolder && OutputFile::makeFolderOf(file.path, reason))
            madeFolders.prepend(QFileInfo(file.path).path());
        if (reason.isEmpty())
            reason = OutputFile::tryCreating(file.path, file.onDisk);
        if (!reason.isEmpty()) {
            refusal = OutputFile::creationFailure(file.path, reason);
            break;
        }
    }
    for (const QString& folder : qAsConst(madeFolders))
        QDir().rmdir(folder);
    return refusal;
}

} // namespace

int RunFileNameCheck::continuationsFolderHolds(const QString& folder, qint64 splitBytes)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady() || splitBytes <= 0)
        return 0;
    const qint64 files = storage.bytesAvailable() / splitBytes;
    return static_cast<int>(qBound<qint64>(0, files, std::numeric_limits<int>::max()));
}

QString RunFileNameCheck::problem(const OutputSettings& settings, bool raw, const QList<Board>& boards,
                                  int runNumber, int continuations, RunFileNames& names)
{
    const PlannedRun run{settings, raw, runNumber, names.firstFilesTimePart(), raw ? qMax(0, continuations) : 0};
    QList<FirstFile> firstFiles;
    Bytes most;

    // The builder makes the merged file unless the settings say "NO"; the readers make decoded
    // files unless the settings choose the merged file.
    if (!raw && settings.sync != QLatin1String("NO")) {
        const QString merged = OutputFileName::mergedFilePath(settings, run.timePart, runNumber);
        most = longestReserved(run, oneFile(merged), names, RunFileNames::OnDisk::Keep, 0, &firstFiles);
        if (OutputFileName::limitPassed(most) == Limit::Name)
            return prefixTooLongText(run, most.name);
    }
    if (raw || !settings.merged()) {
        QStringList tooLong;
        int mostNameBytes = 0;
        for (int i = 0; i < boards.size(); ++i) {
            const Bytes bytes = longestBoardFile(run, names.boardParts().part(i), boards[i], names, &firstFiles);
            most = OutputFileName::larger(most, bytes);
            if (OutputFileName::limitPassed(bytes) != Limit::Name)
                continue;
            // Too long even for a board without a name, alone in the run: the prefix is the cause.
            RunFileNames alone;
            if (OutputFileName::limitPassed(longestBoardFile(run, QString(), boards[i], alone, nullptr)) == Limit::Name)
                return prefixTooLongText(run, bytes.name);
            tooLong << quoted(ConfigurationFormat::shownBoardName(boards[i].name));
            mostNameBytes = qMax(mostNameBytes, bytes.name);
        }
        if (!tooLong.isEmpty())
            return boardsTooLongText(run, tooLong, mostNameBytes);
    }
    const QString refusal = firstFileRefusal(firstFiles);
    if (!refusal.isEmpty() || OutputFileName::limitPassed(most) != Limit::Path)
        return refusal;
    return pathsTooLongText(run, most.path);
}
