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

QString openError(int error)
{
    if (error == ENOENT)
        return kMissing;
    if (error == EISDIR)
        return kItIs + RegularFile::problemOfKind(RegularFile::Kind::Folder);
    // A named pipe opened for writing without waiting, with no reader at its other end.
    if (error == ENXIO)
        return kItIs + RegularFile::problemOfKind(RegularFile::Kind::NamedPipe);
    return QStringLiteral("the file cannot be opened: ") + systemError(error);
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
        return openError(errno);
    const Kind kind = kindOfOpened(fd);
    if (kind != Kind::Regular) {
        ::close(fd);
        return kItIs + problemOfKind(kind);
    }
    return adopt(fd, file, mode);
}

QString RegularFile::openForWriting(const QString& path, QFile& file, QIODevice::OpenMode mode)
{
    if (path.isEmpty())
        return QStringLiteral("the file cannot be opened: no file name");
    // Truncated only once it is known to be a regular file.
    const int fd = openWithoutWaiting(path, O_WRONLY | O_CREAT | ((mode & QIODevice::Append) ? O_APPEND : 0));
    if (fd < 0) {
        const int error = errno;
        // With O_CREAT, the folder is what is missing.
        if (error == ENOENT)
            return QStringLiteral("the file cannot be opened: ") + systemError(error);
        return openError(error);
    }
    const Kind kind = kindOfOpened(fd);
    if (kind != Kind::Regular && kind != Kind::Device) {
        ::close(fd);
        return kItIs + problemOfKind(kind);
    }
    if (kind == Kind::Regular && (mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return QStringLiteral("the file cannot be written: ") + systemError(error);
    }
    return adopt(fd, file, mode & ~QIODevice::Truncate);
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
