// FileIdentity: which file a name stands for (its inode) and how many names that file has, so that
// a test can tell a file replaced under a name from one written in place, and see the other names
// (hard links) of a file kept.
#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

struct FileIdentity
{
    ino_t inode = 0;    // 0: nothing at the name
    nlink_t names = 0;

    // The file at path itself (a symbolic link is not followed).
    static FileIdentity of(const QString& path)
    {
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            return FileIdentity();
        return FileIdentity{status.st_ino, status.st_nlink};
    }

    // Gives the file at existing the further name path; false when it cannot.
    static bool link(const QString& existing, const QString& path)
    {
        return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(path).constData()) == 0;
    }
};
