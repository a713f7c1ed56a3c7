// What a path or an opened file is, opening a file only when it is what the program reads, and
// beginning a file of the program's own anew without writing through another name of it.
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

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
const QString kItHas = kIt + QStringLiteral("has ");
const QString kCannotOpen = kTheFile + QStringLiteral("cannot be opened: ");
constexpr int kNewNameAttempts = 100;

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

// What the kernel says of the opened file: its kind and, where asked, the rest of what it knows
// (names, owner, mode).
RegularFile::Kind kindOfOpened(int fd, struct stat* about = nullptr)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return RegularFile::Kind::Other;
    if (about)
        *about = status;
    return RegularFile::kindOfMode(status.st_mode);
}

// Hands an opened descriptor to file; the descriptor is closed on every path that does not.
QString adopt(int fd, QFile& file, QIODevice::OpenMode mode)
{
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return QString();
    ::close(fd);
    return kCannotOpen + file.errorString();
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
    return kCannotOpen + systemError(error);
}

// Makes a new, empty regular file of this process's own in the folder of path, never through a
// link, private until it is given the mode it is to have; its descriptor, with madeAt its name, or
// -1 with errno set.
int makeNewFileBeside(const QString& path, QByteArray& madeAt)
{
    for (int attempt = 0; attempt < kNewNameAttempts; ++attempt) {
        madeAt = RegularFile::hiddenNameBeside(path, "new");
        const int fd = ::open(madeAt.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

QString cannotReplace(nlink_t names, int error)
{
    return RegularFile::secondNamesProblem(names) + QStringLiteral("; no new file can be made in its place: ")
           + systemError(error);
}

// The new file takes the earlier one's permissions: a log kept private stays private. A mode that
// cannot be given leaves the new file private; set-id bits are not carried over to what the program
// writes.
void takeMode(int fd, const struct stat& earlier)
{
    static_cast<void>(::fchmod(fd, earlier.st_mode & 0777));
}

// Puts a new file in the place of the earlier file at path, which has other names: the new file is
// made beside it and renamed over path, so that the earlier file only loses this name and keeps what
// it holds under its others. Only the new file is ever written: whatever holds the name when the
// rename comes loses it and is not written either.
QString replaceByNewFile(const QString& path, const struct stat& earlier, QFile& file, QIODevice::OpenMode mode)
{
    const nlink_t names = earlier.st_nlink;
    QByteArray madeAt;
    const int fd = makeNewFileBeside(path, madeAt);
    if (fd < 0)
        return cannotReplace(names, errno);
    takeMode(fd, earlier);
    if (::rename(madeAt.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(madeAt.constData());
        return cannotReplace(names, error);
    }
    return adopt(fd, file, mode & ~QIODevice::Truncate);
}

// Opens path for writing; ownFile takes a regular file only, not through a link, and never writes
// a file that has another name: begun anew, such a file is replaced by a new one, else refused.
QString openWriting(const QString& path, QFile& file, QIODevice::OpenMode mode, bool ownFile)
{
    if (path.isEmpty())
        return kCannotOpen + QStringLiteral("no file name");
    const int flags = O_WRONLY | O_CREAT | ((mode & QIODevice::Append) ? O_APPEND : 0) | (ownFile ? O_NOFOLLOW : 0);
    // Truncated only once it is known to be a regular file.
    const int fd = openWithoutWaiting(path, flags);
    if (fd < 0) {
        const int error = errno;
        // With O_CREAT, the folder is what is missing.
        if (error == ENOENT)
            return kCannotOpen + systemError(error);
        if (ownFile && error == ELOOP)
            return kItIs + RegularFile::problemOfKind(RegularFile::Kind::SymbolicLink);
        return openError(path, error);
    }
    struct stat opened {};
    opened.st_nlink = 1;
    const RegularFile::Kind kind = kindOfOpened(fd, &opened);
    const bool taken = kind == RegularFile::Kind::Regular || (!ownFile && kind == RegularFile::Kind::Device);
    if (!taken) {
        ::close(fd);
        return kItIs + RegularFile::problemOfKind(kind);
    }
    if (ownFile && opened.st_nlink > 1) {
        ::close(fd);
        if (mode & QIODevice::Truncate)
            return replaceByNewFile(path, opened, file, mode);
        return RegularFile::secondNamesProblem(opened.st_nlink);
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

QString RegularFile::writeOwnFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return QString();
    return file.errorString();
}

QByteArray RegularFile::hiddenNameBeside(const QString& path, const char* what)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = QFile::encodeName(QFileInfo(path).path()) + "/.Ostrel2-" + what + '-';
    for (int i = 0; i < 8; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return name;
}

QString RegularFile::secondNamesProblem(nlink_t names)
{
    return kItHas
           + QStringLiteral("%1 names (hard links), and what is written to it would change the file under its other "
                            "names")
                 .arg(names);
}

RegularFile::Refusal RegularFile::refusalOf(const QString& reason)
{
    if (reason.isEmpty())
        return Refusal::None;
    if (reason == kMissing)
        return Refusal::Missing;
    if (reason.startsWith(kItIs + kNotRegular))
        return Refusal::NotRegular;
    if (reason.startsWith(kItHas))
        return Refusal::SecondNames;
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
