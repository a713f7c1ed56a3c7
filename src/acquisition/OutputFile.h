// The files the output writers create: opened for writing without Qt's own buffering (every
// writer hands over whole events or blocks), written completely or reported as failed. Every data
// file of a run is made here, and the start's check tries the run's first files here too, with the
// same call and flags, so that the check and the writers never judge a name apart. The file
// system has the last word: whatever it refuses (a character it does not allow, a path past its
// limit, no right to write) is refused with its own reason. A symbolic link is never followed,
// and only a regular file is ever written: a folder, a link, a named pipe or a device at a name is
// refused. Every file is made anew: a writer that replaces a file of an earlier run sets that file
// aside and makes a file of its own in its place, so that what the earlier file's other names (hard
// links) hold is never written, and the earlier file can be put back while the run has not started.
// The factory that makes the file objects can be replaced, so a failing disk can be shown without
// one.
#pragma once

#include <QFile>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

// Makes the (not yet opened) file object for a path.
using OutputFileFactory = std::function<std::unique_ptr<QFile>(const QString& path)>;

class OutputFile
{
public:
    // What a regular file already at the name comes to: a raw file replaces a file of an earlier
    // run; a decoded or merged file keeps it (the run's record of names gives it the next index).
    enum class OnDisk { Replace, Keep };

    // A regular file that create set aside from its name to make a new file there.
    struct EarlierFile
    {
        QString keptAt;  // the name it is kept under meanwhile, in its own folder; empty: none
        QString name;    // its own name, which the new file took
    };

    // The call that makes and opens a file, as open(2) takes it.
    using OpenCall = int (*)(const char* path, int flags, mode_t mode);

    // Plain files on disk.
    static OutputFileFactory diskFactory();

    // Creates the file at path through factory (the disk when factory is empty) and opens it: a
    // new regular file where nothing is at the name; with Replace also where a regular file is
    // (one this account may write), which is set aside under a name of its own in the same folder
    // first and never written. The earlier file stays set aside in earlier until the caller lets
    // it go or puts it back; without earlier it is let go at once. On failure returns null, with
    // the earlier file back at its name, and sets error to the reason: the system's words for what
    // the file system refuses, or what is at the name when it is no regular file ("Not a regular
    // file but a folder").
    static std::unique_ptr<QFile> create(const OutputFileFactory& factory, const QString& path, OnDisk onDisk,
                                         QString& error, EarlierFile* earlier = nullptr);
    // The new file at the earlier file's name is kept: the earlier file loses the name it was set
    // aside under (its other names keep it, and with them what it holds).
    static void letGo(EarlierFile& earlier);
    // The new file at the earlier file's name has been removed: the earlier file takes its name
    // again, as it was.
    static void putBack(EarlierFile& earlier);
    // Whether create would make the file at path: it is made as create makes it and removed
    // again, and an earlier file set aside is put back. Empty when it can be made, else the
    // reason, as create gives it.
    static QString tryCreating(const QString& path, OnDisk onDisk);
    // The failure to create the file at path for reason: "Unable to create file: <reason>:
    // "<path>"".
    static QString creationFailure(const QString& path, const QString& reason);

    // Makes the folder of path (one level) when it is missing: true when it was made here. A
    // folder that is missing and cannot be made sets failure to the system's reason.
    static bool makeFolderOf(const QString& path, QString& failure);
    // A regular file is at path itself (a link to one is not).
    static bool holdsRegularFile(const QString& path);

    // Writes all size bytes. A short or failed write returns false and sets error to the file's
    // error text (or "No space left on device" when the system gave no reason).
    static bool writeAll(QFile& file, const char* data, qint64 size, QString& error);

    // Tests stand a file system of their own in for the system's call (null: the system's). Set
    // only while no file is being made.
    static void setOpenCall(OpenCall call);
};
