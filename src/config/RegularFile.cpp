// What a path or an opened file is, and opening a file only when it is what the program reads.
#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kTheFile = QStringLiteral("the file ");
const QString kIt = QStringLiteral("it ");
const QString kMissing = kTheFile + QStringLiteral("does not exist");
const QString kItIs = kIt + QStringLiteral("is ");
const QString kNotRegular = QStringLiteral("not a regular file");

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens without waiting on a named pipe, then clears the flag, so that reads and writes of a
// regular file or a device block as usual.
int openWithoutWaiting(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return fd;
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

RegularFile::Kind kindOfOpened(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return RegularFile::Kind::Other;
    return RegularFile::kindOfMode(status.st_mode);
}

// Hands an opened descriptor to file; the descriptor is closed on every path that does not.
QString adopt(int fd, QFile& file, QIODevice::OpenMode mode)
{
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return QString();
    ::close(fd);
    return QStringLiteral("the file cannot be opened: ") + file.errorString();
}

// A socket cannot be opened at all; a named pipe opened for writing without waiting cannot be
// either while nothing reads its other end. Both fail alike: the path tells which it is.
RegularFile::Kind kindRefusingOpen(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0
        && RegularFile::kindOfMode(status.st_mode) == RegularFile::Kind::Socket)
        return RegularFile::Kind::Socket;
    return RegularFile::Kind::NamedPipe;
}

QString openError(const QString& path, int error)
{
    if (error == ENOENT)
        return kMissing;
    if (error == EISDIR)
        return kItIs + RegularFile::problemOfKind(RegularFile::Kind::Folder);
    if (error == ENXIO)
        return kItIs + RegularFile::problemOfKind(kindRefusingOpen(path));
    return QStringLiteral("the file cannot be opened: ") + systemError(error);
}

// Opens path for writing; ownFile takes a regular file only, and not through a link.
QString openWriting(const QString& path, QFile& file, QIODevice::OpenMode mode, bool ownFile)
{
    if (path.isEmpty())
        return QStringLiteral("the file cannot be opened: no file name");
    const int flags = O_WRONLY | O_CREAT | ((mode & QIODevice::Append) ? O_APPEND : 0) | (ownFile ? O_NOFOLLOW : 0);
    // Truncated only once it is known to be a regular file.
    const int fd = openWithoutWaiting(path, flags);
    if (fd < 0) {
        const int error = errno;
        // With O_CREAT, the folder is what is missing.
        if (error == ENOENT)
            return QStringLiteral("the file cannot be opened: ") + systemError(error);
        if (ownFile && error == ELOOP)
            return kItIs + RegularFile::problemOfKind(RegularFile::Kind::SymbolicLink);
        return openError(path, error);
    }
    const RegularFile::Kind kind = kindOfOpened(fd);
    const bool taken = kind == RegularFile::Kind::Regular || (!ownFile && kind == RegularFile::Kind::Device);
    if (!taken) {
        ::close(fd);
        return kItIs + RegularFile::problemOfKind(kind);
    }
    if (kind == RegularFile::Kind::Regular && (mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return QStringLiteral("the file cannot be written: ") + systemError(error);
    }
    return adopt(fd, file, mode & ~QIODevice::Truncate);
}

} // namespace

RegularFile::Kind RegularFile::kindOfMode(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG:
        return Kind::Regular;
    case S_IFDIR:
        return Kind::Folder;
    case S_IFIFO:
        return Kind::NamedPipe;
    case S_IFCHR:
    case S_IFBLK:
        return Kind::Device;
    case S_IFSOCK:
        return Kind::Socket;
    case S_IFLNK:
        return Kind::SymbolicLink;
    default:
        return Kind::Other;
    }
}

QString RegularFile::problemOfKind(Kind kind)
{
    const QString notRegular = kNotRegular;
    switch (kind) {
    case Kind::Missing:
    case Kind::Regular:
        return QString();
    case Kind::Folder:
        return notRegular + QStringLiteral(" but a folder");
    case Kind::NamedPipe:
        return notRegular + QStringLiteral(" but a named pipe");
    case Kind::Device:
        return notRegular + QStringLiteral(" but a device");
    case Kind::Socket:
        return notRegular + QStringLiteral(" but a socket");
    case Kind::SymbolicLink:
        return notRegular + QStringLiteral(" but a symbolic link");
    case Kind::Other:
        break;
    }
    return notRegular;
}

QString RegularFile::openForReading(const QString& path, QFile& file, QIODevice::OpenMode mode)
{
    if (path.isEmpty())
        return kMissing;
    const int fd = openWithoutWaiting(path, O_RDONLY);
    if (fd < 0)
        return openError(path, errno);
    const Kind kind = kindOfOpened(fd);
    if (kind != Kind::Regular) {
        ::close(fd);
        return kItIs + problemOfKind(kind);
    }
    return adopt(fd, file, mode);
}

QString RegularFile::openForWriting(const QString& path, QFile& file, QIODevice::OpenMode mode)
{
    return openWriting(path, file, mode, false);
}

QString RegularFile::openOwnFileForWriting(const QString& path, QFile& file, QIODevice::OpenMode mode)
{
    return openWriting(path, file, mode, true);
}

RegularFile::Refusal RegularFile::refusalOf(const QString& reason)
{
    if (reason.isEmpty())
        return Refusal::None;
    if (reason == kMissing)
        return Refusal::Missing;
    if (reason.startsWith(kItIs + kNotRegular))
        return Refusal::NotRegular;
    return Refusal::CannotOpen;
}

QString RegularFile::asPredicate(const QString& reason)
{
    for (const QString& subject : {kTheFile, kIt}) {
        if (reason.startsWith(subject))
            return reason.mid(subject.size());
    }
    return reason;
}
