// RunFileNames: the data file names the writers of one run have claimed. Every writer of a run
// (each board's raw or decoded files, their continuations and rotations, the merged file) claims
// its names here before it makes the files, so no two files of a run share a name even when two
// boards' names give the same file name and their threads open at the same moment: a name taken
// gets the lowest free index ("_1", "_2", ... before its ending, as OutputFileName::withIndex puts
// it). Run control makes one record at every start and hands it to the run's writers; a writer
// made without one keeps a record of its own. Safe to use from any thread.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

class RunFileNames
{
public:
    // What a file of the same name on disk does to a name: a raw file replaces a file of an
    // earlier run, a decoded or merged file keeps it and takes the next index.
    enum class OnDisk { Replace, Keep };

    struct Claim
    {
        int index = 0;      // 0: the names as asked for
        QStringList paths;  // the names claimed, in the order asked for
    };

    // Claims the paths with the lowest index n from firstIndex on (0: the paths as they are,
    // otherwise each with "_<n>" before its ending) at which no path is claimed already and, with
    // Keep, none names an existing file. All paths take the same index.
    Claim claim(const QStringList& paths, OnDisk onDisk, int firstIndex = 0);
    QString claim(const QString& path, OnDisk onDisk);

private:
    bool freeAt(const QStringList& paths, OnDisk onDisk) const;

    mutable std::mutex mutex;
    QSet<QString> claimed;  // under mutex
};
