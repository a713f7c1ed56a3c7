// RunFileNames: the record of one run's data file names. Run control makes one at every start (of
// a run or a replay) for the run's boards in list order, with their board parts (BoardFileParts)
// and the moment the run starts, the time part of the run's first files. The start's check of the
// names reserves every first file in it, in the order the run's writers are listed (the builder's
// merged file, then the boards'), and each writer then takes for its first files exactly the names
// the check reserved, whichever thread comes first. Every writer of the run claims its further
// names here (raw continuations, rotations) before it makes the files, so no two files of a run
// share a name even when their threads open at the same moment: a name taken gets the lowest free
// index ("_1", "_2", ... before its ending, as OutputFileName::withIndex puts it). Names that
// differ only in letter case are one name here, as they are on a file system that does not tell
// case apart. A writer made without a run's record keeps one of its own. Safe to use from any
// thread.
#pragma once

#include "BoardFileParts.h"
#include "OutputFile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

class RunFileNames
{
public:
    // What a regular file of the same name on disk does to a name: a raw file replaces a file of
    // an earlier run, a decoded or merged file keeps it and takes the next index. Anything else at
    // a name (a folder, a symbolic link, a named pipe) leaves the name as it is: the writer refuses
    // it when it makes the file (OutputFile::create).
    using OnDisk = OutputFile::OnDisk;

    struct Claim
    {
        int index = 0;      // 0: the names as asked for
        QStringList paths;  // the names claimed, in the order asked for
    };

    // A writer's own record: no boards, and every file carries the moment it is opened.
    RunFileNames() = default;
    // The record of a run of the boards named boardNames (in list order) that starts at
    // startTimePart ("yyyyMMddhhmmss").
    RunFileNames(const QStringList& boardNames, const QString& startTimePart);

    RunFileNames(const RunFileNames&) = delete;
    RunFileNames& operator=(const RunFileNames&) = delete;

    // The board part of board i's file names (i in the run's list order).
    const BoardFileParts& boardParts() const { return parts; }
    // The time part of the run's first files: the moment the run started, or now for a record
    // made without one.
    QString firstFilesTimePart() const;

    // Claims the paths with the lowest index n from firstIndex on (0: the paths as they are,
    // otherwise each with "_<n>" before its ending) at which no path is claimed already and, with
    // Keep, none names a regular file on disk. All paths take the same index.
    Claim claim(const QStringList& paths, OnDisk onDisk, int firstIndex = 0);
    QString claim(const QString& path, OnDisk onDisk);
    // Claims paths as claim() does and keeps what it claimed for the writer that asks for them
    // first with claimFirst().
    Claim reserve(const QStringList& paths, OnDisk onDisk);
    // The names reserved for paths, when every one of them has a reservation not yet handed out
    // (the index is that of the first; paths reserved more than once go out in the order
    // reserved); otherwise (a later file, a run whose names were not reserved) a claim as claim()
    // makes it.
    Claim claimFirst(const QStringList& paths, OnDisk onDisk);

private:
    struct Reserved
    {
        QString path;
        int index = 0;
    };

    Claim claimLocked(const QStringList& paths, OnDisk onDisk, int firstIndex);
    bool freeAt(const QStringList& paths, OnDisk onDisk) const;
    bool allReserved(const QStringList& paths) const;

    BoardFileParts parts;
    QString startTimePart;
    std::mutex mutex;
    QSet<QString> claimed;              // comparable names (BoardFileParts::comparable), under mutex
    QHash<QString, QList<Reserved>> reserved;  // by the comparable name asked for, under mutex
};
