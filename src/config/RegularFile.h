// RegularFile: whether a file the user names is a regular file, and what it is instead. The program
// opens such files only when they are: open() of a named pipe waits for the other end, which may
// never come, a device may deliver without end, and neither holds what the program reads.
#pragma once

#include <QString>

class RegularFile
{
public:
    enum class Kind { Missing, Regular, Folder, NamedPipe, Device, Socket, Other };

    // What the path leads to, through links; Missing also when its status cannot be read.
    static Kind kindOf(const QString& path);
    // Empty when the path names a regular file or nothing (the caller reports a missing file its
    // own way); else what it names instead, worded to follow "is" or "it is": "not a regular file
    // but a named pipe" (a folder, a device, a socket).
    static QString problem(const QString& path);
};
