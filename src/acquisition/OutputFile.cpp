// Creating, trying and writing output files.
#include "OutputFile.h"

#include "config/RegularFile.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<OutputFile::OpenCall> openCallStandIn{nullptr};

// A new file only, never through a symbolic link, and never waiting for the other end of a named
// pipe.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
// A file of an earlier run is opened as it is, only to see what it is and that it may be written.
constexpr int kEarlierFileFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int kSetAsideAttempts = 100;
const QString kFileChanged = QStringLiteral("The file changed while it was opened");

int openFile(const QByteArray& path, int flags)
{
    const OutputFile::OpenCall call = openCallStandIn.load();
    return call ? call(path.constData(), flags, 0666) : ::open(path.constData(), flags, 0666);
}

RegularFile::Kind kindAt(const QByteArray& path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return RegularFile::Kind::Missing;
    return RegularFile::kindOfMode(status.st_mode);
}

// "Not a regular file but a folder", worded as the system words its reasons.
QString notRegular(RegularFile::Kind kind)
{
    QString text = RegularFile::problemOfKind(kind);
    text[0] = text[0].toUpper();
    return text;
}

// Why the file at path could not be opened: what is at the name when it is no regular file (the
// system says "File exists" or "Is a directory" of a folder, "Too many levels of symbolic links"
// of a link), else the system's own reason.
QString openFailure(const QByteArray& path, int error)
{
    const RegularFile::Kind kind = kindAt(path);
    if (kind != RegularFile::Kind::Missing && kind != RegularFile::Kind::Regular)
        return notRegular(kind);
    return QString::fromLocal8Bit(std::strerror(error));
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool sameFile(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool sameFile(int fd, int other)
{
    struct stat first {};
    struct stat second {};
    return ::fstat(fd, &first) == 0 && ::fstat(other, &second) == 0 && sameFile(first, second);
}

// Renames from to to only while nothing is at to; where the file system cannot promise that, after
// a look.
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (kindAt(to) != RegularFile::Kind::Missing) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

// Sets the regular file at path aside (in the folder it is in) when it is one this account may
// write, and checks that what moved is the file looked at. Empty with earlier set, or the reason.
QString setAside(const QString& path, OutputFile::EarlierFile& earlier)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = openFile(name, kEarlierFileFlags);
    if (fd < 0)
        return openFailure(name, errno);
    struct stat looked {};
    const bool regular = ::fstat(fd, &looked) == 0 && S_ISREG(looked.st_mode);
    ::close(fd);
    if (!regular)
        return notRegular(RegularFile::kindOfMode(looked.st_mode));
    for (int attempt = 0; attempt < kSetAsideAttempts; ++attempt) {
        const QByteArray keptAt = RegularFile::hiddenNameBeside(path, "earlier");
        if (renameWithoutReplacing(name, keptAt) != 0) {
            if (errno == EEXIST)
                continue;
            return systemError();
        }
        struct stat moved {};
        if (::lstat(keptAt.constData(), &moved) != 0 || !sameFile(looked, moved)) {
            // Something else took the name meanwhile: it goes back where it was.
            renameWithoutReplacing(keptAt, name);
            return kFileChanged;
        }
        earlier.keptAt = QFile::decodeName(keptAt);
        earlier.name = path;
        return QString();
    }
    return QString::fromLocal8Bit(std::strerror(EEXIST));
}

struct Opened
{
    int fd = -1;
    OutputFile::EarlierFile earlier;  // set aside from the name (Replace)
    QString failure;
};

// Makes a new file at path and opens it for writing; with Replace a regular file at the name is
// set aside first.
Opened openForWriting(const QString& path, OutputFile::OnDisk onDisk)
{
    const QByteArray name = QFile::encodeName(path);
    Opened opened;
    opened.fd = openFile(name, kOpenFlags);
    int error = errno;
    if (opened.fd < 0 && error == EEXIST && onDisk == OutputFile::OnDisk::Replace) {
        opened.failure = setAside(path, opened.earlier);
        if (!opened.failure.isEmpty())
            return opened;
        opened.fd = openFile(name, kOpenFlags);
        error = errno;
    }
    if (opened.fd < 0) {
        opened.failure = openFailure(name, error);
        OutputFile::putBack(opened.earlier);
        return opened;
    }
    // Reads and writes of a regular file wait as usual.
    const int flags = ::fcntl(opened.fd, F_GETFL);
    if (flags != -1)
        ::fcntl(opened.fd, F_SETFL, flags & ~O_NONBLOCK);
    return opened;
}

} // namespace

OutputFileFactory OutputFile::diskFactory()
{
    return [](const QString& path) { return std::make_unique<QFile>(path); };
}

std::unique_ptr<QFile> OutputFile::create(const OutputFileFactory& factory, const QString& path, OnDisk onDisk,
                                          QString& error, EarlierFile* earlier)
{
    std::unique_ptr<QFile> file = factory ? factory(path) : diskFactory()(path);
    if (!file) {
        error = QStringLiteral("Unknown error");
        return nullptr;
    }
    Opened opened = openForWriting(file->fileName(), onDisk);
    if (opened.fd < 0) {
        error = opened.failure;
        return nullptr;
    }
    // The file object opens the file by its name (a file object given a descriptor forgets its
    // name), without making or emptying anything, and is kept only when it has the very file
    // opened above.
    QString failure;
    const bool reopened
        = file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered);
    if (!reopened)
        failure = file->errorString();
    else if (!sameFile(opened.fd, file->handle()))
        failure = kFileChanged;
    ::close(opened.fd);
    if (failure.isEmpty()) {
        if (earlier)
            *earlier = opened.earlier;
        else
            letGo(opened.earlier);
        return file;
    }
    error = failure;
    file->close();
    if (!reopened)
        ::unlink(QFile::encodeName(file->fileName()).constData());
    putBack(opened.earlier);
    return nullptr;
}

void OutputFile::letGo(EarlierFile& earlier)
{
    if (!earlier.keptAt.isEmpty())
        ::unlink(QFile::encodeName(earlier.keptAt).constData());
    earlier = EarlierFile();
}

void OutputFile::putBack(EarlierFile& earlier)
{
    if (!earlier.keptAt.isEmpty())
        renameWithoutReplacing(QFile::encodeName(earlier.keptAt), QFile::encodeName(earlier.name));
    earlier = EarlierFile();
}

QString OutputFile::tryCreating(const QString& path, OnDisk onDisk)
{
    Opened opened = openForWriting(path, onDisk);
    if (opened.fd < 0)
        return opened.failure;
    ::close(opened.fd);
    ::unlink(QFile::encodeName(path).constData());
    putBack(opened.earlier);
    return QString();
}

QString OutputFile::creationFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Unable to create file: ") + reason + QStringLiteral(": \"") + path + QLatin1Char('"');
}

bool OutputFile::makeFolderOf(const QString& path, QString& failure)
{
    if (::mkdir(QFile::encodeName(QFileInfo(path).path()).constData(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        failure = systemError();
    return false;
}

bool OutputFile::holdsRegularFile(const QString& path)
{
    return kindAt(QFile::encodeName(path)) == RegularFile::Kind::Regular;
}

bool OutputFile::writeAll(QFile& file, const char* data, qint64 size, QString& error)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 written = file.write(data + done, size - done);
        if (written <= 0) {
            // A write that stops short without an error of its own is a full disk.
            error = file.error() != QFileDevice::NoError ? file.errorString()
                                                          : QStringLiteral("No space left on device");
            return false;
        }
        done += written;
    }
    return true;
}

void OutputFile::setOpenCall(OpenCall call)
{
    openCallStandIn.store(call);
}
