// Creating, trying and writing output files.
#include "OutputFile.h"

#include "config/RegularFile.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<OutputFile::OpenCall> openCallStandIn{nullptr};

// Never through a symbolic link, and never waiting for the other end of a named pipe.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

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

struct Opened
{
    int fd = -1;
    bool made = false;  // a new file: nothing was at the name
    QString failure;
};

// Opens path for writing: a file made anew where nothing is at the name, or with Replace a
// regular file already there (left as it is).
Opened openForWriting(const QString& path, OutputFile::OnDisk onDisk)
{
    const QByteArray name = QFile::encodeName(path);
    Opened opened;
    opened.fd = openFile(name, kOpenFlags | O_EXCL);
    int error = errno;
    opened.made = opened.fd >= 0;
    if (!opened.made && error == EEXIST && onDisk == OutputFile::OnDisk::Replace) {
        opened.fd = openFile(name, kOpenFlags);
        error = errno;
    }
    if (opened.fd < 0) {
        opened.failure = openFailure(name, error);
        return opened;
    }
    struct stat status {};
    if (::fstat(opened.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(opened.fd);
        opened.fd = -1;
        opened.failure = notRegular(RegularFile::kindOfMode(status.st_mode));
        return opened;
    }
    // Reads and writes of a regular file wait as usual.
    const int flags = ::fcntl(opened.fd, F_GETFL);
    if (flags != -1)
        ::fcntl(opened.fd, F_SETFL, flags & ~O_NONBLOCK);
    return opened;
}

bool sameFile(int fd, int other)
{
    struct stat first {};
    struct stat second {};
    return ::fstat(fd, &first) == 0 && ::fstat(other, &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

OutputFileFactory OutputFile::diskFactory()
{
    return [](const QString& path) { return std::make_unique<QFile>(path); };
}

std::unique_ptr<QFile> OutputFile::create(const OutputFileFactory& factory, const QString& path, OnDisk onDisk,
                                          QString& error)
{
    std::unique_ptr<QFile> file = factory ? factory(path) : diskFactory()(path);
    if (!file) {
        error = QStringLiteral("Unknown error");
        return nullptr;
    }
    const Opened opened = openForWriting(file->fileName(), onDisk);
    if (opened.fd < 0) {
        error = opened.failure;
        return nullptr;
    }
    // The file object opens the file by its name (a file object given a descriptor forgets its
    // name), without making or emptying anything, and is kept only when it has the very file
    // opened above; only then is a file being replaced emptied.
    QString failure;
    const bool reopened
        = file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered);
    if (!reopened)
        failure = file->errorString();
    else if (!sameFile(opened.fd, file->handle()))
        failure = QStringLiteral("The file changed while it was opened");
    else if (!opened.made && ::ftruncate(opened.fd, 0) != 0)
        failure = systemError();
    ::close(opened.fd);
    if (failure.isEmpty())
        return file;
    error = failure;
    file->close();
    if (opened.made && !reopened)
        ::unlink(QFile::encodeName(file->fileName()).constData());
    return nullptr;
}

QString OutputFile::tryCreating(const QString& path, OnDisk onDisk)
{
    const Opened opened = openForWriting(path, onDisk);
    if (opened.fd < 0)
        return opened.failure;
    ::close(opened.fd);
    if (opened.made)
        ::unlink(QFile::encodeName(path).constData());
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
