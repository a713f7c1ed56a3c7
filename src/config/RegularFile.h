// RegularFile: opens a file the user names, or a file of the program's own, only when it is a
// regular file, and says what it is instead. The file is opened without waiting and looked at
// through the opened descriptor, so that nothing can be put in its place between the look and the
// read: open() of a named pipe waits for the other end, which may never come, and a device may
// deliver without end; neither holds what the program reads. A file of the program's own that has
// another name (a hard link) is never written: what is written would change the file under its
// other names.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <sys/types.h>

class QFile;

class RegularFile
{
public:
    enum class Kind { Missing, Regular, Folder, NamedPipe, Device, Socket, SymbolicLink, Other };
    // What a reason given by openForReading, openForWriting or openOwnFileForWriting says.
    enum class Refusal { None, Missing, NotRegular, SecondNames, CannotOpen };

    // Opens path for reading into file (which then owns the descriptor) when it is a regular file;
    // mode is ReadOnly, with Unbuffered or Text as the reader wants. Empty on success; else the
    // reason, worded to follow "File X:" or "cannot be read because": "the file does not exist",
    // "it is not a regular file but a named pipe", "the file cannot be opened: Permission denied".
    static QString openForReading(const QString& path, QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly);
    // Opens path for writing (mode: WriteOnly with Truncate or Append) into file, creating a
    // regular file when there is none. A regular file or a device is taken; a named pipe, a folder
    // or a socket is refused with the reason, as openForReading words it. Nothing to create the
    // file in (a missing folder) is no missing file: it cannot be opened.
    static QString openForWriting(const QString& path, QFile& file, QIODevice::OpenMode mode);
    // The same for a file of the program's own at a place of its own, where only a regular file is
    // taken: a device or a symbolic link in its place is refused as well ("it is not a regular file
    // but a symbolic link"), and what a link names is left as it is. A regular file with more than
    // one name is never written: begun anew (Truncate), it is replaced by a new file of the program's
    // own (made beside it and renamed over the name) that has the earlier file's mode, so that its
    // other names keep what it holds; where none can be made, or when appending, it is left as it is
    // with the reason (secondNamesProblem, "; no new file can be made in its place: Permission
    // denied").
    static QString openOwnFileForWriting(const QString& path, QFile& file, QIODevice::OpenMode mode);
    // Replaces a whole file of the program's own by bytes once they are all written (a symbolic link
    // at path is followed); the file keeps its mode. Empty on success, else why not ("Permission
    // denied").
    static QString writeOwnFile(const QString& path, const QByteArray& bytes);
    // Why a file with names names is not written: "it has 2 names (hard links), and what is written
    // to it would change the file under its other names".
    static QString secondNamesProblem(nlink_t names);
    // A hidden name in the folder of path, ".Ostrel2-<what>-" and eight random letters or digits, for
    // a file that takes path's place or an earlier file set aside: short, so that it fits wherever
    // the file's own name fits.
    static QByteArray hiddenNameBeside(const QString& path, const char* what);
    static Refusal refusalOf(const QString& reason);
    // A reason worded to follow a file's name: "does not exist", "is not a regular file but a
    // named pipe", "cannot be opened: Permission denied".
    static QString asPredicate(const QString& reason);

    static Kind kindOfMode(mode_t mode);
    // The words for a kind other than Regular and Missing, worded to follow "is" or "it is": "not a
    // regular file but a named pipe" (a folder, a device, a socket, a symbolic link).
    static QString problemOfKind(Kind kind);
};
