// InstanceLock: a lock file beside the live configuration, held through a file lock (flock) on the
// open file for as long as the program runs. The file lock decides between copies that start at one
// instant and tells, on a shared home folder, whether a copy on another computer still holds the
// lock; the file's text only names the holder.
//
// Only a copy that holds the file lock changes or removes the file, and only after making sure the
// file it locked is still the one at the lock's place; so no two copies ever both hold the lock.
#include "InstanceLock.h"

#include "config/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Between two looks at a lock file that another copy may be writing or taking over.
constexpr int kLookAgainMs = 50;
// Between two tries at the file lock of a file this copy has just made: another copy that got it
// first only looks at the file, for an instant.
constexpr int kRetryFileLockMs = 5;
// A lock's place that keeps changing for this long belongs to copies starting at the same time.
constexpr int kGiveUpMs = 3 * InstanceLock::writingGraceMs;

struct Owner
{
    bool known = false;
    qint64 pid = 0;
    QString host;
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The lock file holds the process number, the program's name and the computer's name, each ended
// by a line break; anything short of that (empty, cut short, garbage) names nobody.
Owner ownerWritten(const QByteArray& content)
{
    Owner owner;
    const QList<QByteArray> lines = content.split('\n');
    if (lines.size() < 4)
        return owner;
    bool isNumber = false;
    owner.pid = lines.at(0).toLongLong(&isNumber);
    owner.host = QString::fromUtf8(lines.at(2));
    owner.known = isNumber && owner.pid > 0;
    return owner;
}

QByteArray contentOf(int fd)
{
    char buffer[4096];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    return got > 0 ? QByteArray(buffer, static_cast<int>(got)) : QByteArray();
}

// A failed write leaves the lock held and only unnamed: others refuse the start all the same.
void writeOwnName(int fd)
{
    const QByteArray content = QByteArray::number(QCoreApplication::applicationPid()) + "\nOstrel2\n"
                               + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0)
        static_cast<void>(::pwrite(fd, content.constData(), static_cast<size_t>(content.size()), 0));
}

// A lock written without a host name is taken for one of this computer, as earlier builds did.
bool isOnThisComputer(const Owner& owner)
{
    return owner.host.isEmpty() || owner.host == QSysInfo::machineHostName();
}

// A process of any account: kill() of another account's process fails with EPERM, not ESRCH.
bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool runsOnThisComputer(const Owner& owner)
{
    return owner.known && isOnThisComputer(owner) && processRuns(owner.pid);
}

QString holderText(const Owner& owner)
{
    return QStringLiteral("process %1 on %2").arg(owner.pid).arg(owner.host);
}

// Who left a lock file that nobody holds, worded to go before "and it cannot be removed".
QString leftBy(const Owner& owner)
{
    if (!owner.known)
        return QStringLiteral("it does not name the program that made it");
    if (isOnThisComputer(owner))
        return QStringLiteral("it was left by %1, which no longer runs").arg(holderText(owner));
    return QStringLiteral("it was left by %1, which no longer holds it").arg(holderText(owner));
}

// Younger than the grace by the file's own time; a time ahead of the clock counts as young.
bool isYoung(const struct stat& status)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageMs = (static_cast<qint64>(now.tv_sec) - status.st_mtim.tv_sec) * 1000
                         + (now.tv_nsec - status.st_mtim.tv_nsec) / 1000000;
    return ageMs < InstanceLock::writingGraceMs;
}

} // namespace

InstanceLock::InstanceLock(const QString& path)
    : path(path)
{
}

InstanceLock::~InstanceLock()
{
    release();
}

QString InstanceLock::defaultPath()
{
    return QDir::homePath() + QStringLiteral("/Ostrel2/Ostrel2.lock");
}

bool InstanceLock::acquire()
{
    lockHolder.clear();
    lockProblem.clear();
    if (heldFile >= 0)
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    looking.start();
    Step step = lookOnce();
    while (step == Step::LookAgain) {
        if (looking.hasExpired(kGiveUpMs)) {
            step = refuse(QStringLiteral("another copy starting at the same time"));
            break;
        }
        pause(kLookAgainMs);
        step = lookOnce();
    }
    return step != Step::Refused;
}

// The file is made only where there is none, so that two copies cannot both make it.
InstanceLock::Step InstanceLock::lookOnce()
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0)
        return holdCreated(fd);
    const int error = errno;
    if (error == EEXIST)
        return lookAtExisting();
    if (error == ENOENT || error == ENOTDIR)
        return goOnWithout(QStringLiteral("its folder %1 cannot be made")
                               .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    return goOnWithout(QStringLiteral("it cannot be created: ") + systemError(error));
}

// Another copy may get the file lock of the new, still empty file first: it only looks and lets
// go, unless the clock made the file look old to it and it took the file over; then this copy
// finds it held when it looks again.
InstanceLock::Step InstanceLock::holdCreated(int fd)
{
    QElapsedTimer trying;
    trying.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            const int error = errno;
            // Nobody can hold a file whose file lock cannot be taken: an empty one would only keep
            // the next copies waiting.
            if (isInPlace(fd))
                ::unlink(QFile::encodeName(path).constData());
            ::close(fd);
            return goOnWithout(QStringLiteral("its file lock cannot be taken: ") + systemError(error));
        }
        if (trying.hasExpired(writingGraceMs)) {
            ::close(fd);
            return Step::LookAgain;
        }
        pause(kRetryFileLockMs);
    }
    if (!isInPlace(fd)) {
        ::close(fd);
        return Step::LookAgain;
    }
    return hold(fd);
}

InstanceLock::Step InstanceLock::lookAtExisting()
{
    const QByteArray name = QFile::encodeName(path);
    // Opened without waiting: a named pipe in the lock's place would hold the start for good.
    int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT && errno != ELOOP)
        // A lock file this account may read but not write; a folder, too, opens only for reading.
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Removed by its holder since it was found.
        if (error == ENOENT)
            return Step::LookAgain;
        if (error == ELOOP)
            return goOnWithout(QStringLiteral("it is not a regular file but a symbolic link"));
        if (error == EACCES)
            return unreadable(error);
        return goOnWithout(QStringLiteral("it cannot be opened: ") + systemError(error));
    }
    struct stat status {};
    const RegularFile::Kind kind =
        ::fstat(fd, &status) == 0 ? RegularFile::kindOfMode(status.st_mode) : RegularFile::Kind::Other;
    if (kind != RegularFile::Kind::Regular) {
        ::close(fd);
        return goOnWithout(QStringLiteral("it is ") + RegularFile::problemOfKind(kind));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return heldByAnother(fd);
        const int error = errno;
        ::close(fd);
        return goOnWithout(QStringLiteral("its file lock cannot be taken: ") + systemError(error));
    }
    if (!isInPlace(fd)) {
        ::close(fd);
        return Step::LookAgain;
    }
    return judgeUnheld(fd);
}

// Nobody holds the file lock, and only this copy may change the file now. A copy of an earlier
// build held no file lock: a file naming a process that runs here still refuses the start.
InstanceLock::Step InstanceLock::judgeUnheld(int fd)
{
    const Owner owner = ownerWritten(contentOf(fd));
    if (runsOnThisComputer(owner)) {
        ::close(fd);
        return refuse(holderText(owner));
    }
    struct stat status {};
    if (!owner.known && ::fstat(fd, &status) == 0 && isYoung(status) && withinGrace()) {
        ::close(fd);
        return Step::LookAgain;
    }
    return takeOver(fd, leftBy(owner));
}

// Another copy holds the file lock. A name that cannot be that copy's (none yet, or an ended
// process of this computer) is one it is still writing or writing over: looked at again while the
// grace lasts.
InstanceLock::Step InstanceLock::heldByAnother(int fd)
{
    const Owner owner = ownerWritten(contentOf(fd));
    ::close(fd);
    const bool namesHolder = owner.known && (!isOnThisComputer(owner) || processRuns(owner.pid));
    if (!namesHolder && withinGrace())
        return Step::LookAgain;
    return refuse(owner.known ? holderText(owner)
                              : QStringLiteral("a program that has not written its name into the lock file"));
}

// A lock file this account cannot open cannot be file-locked either. While young it may be one
// being made; after that, one this account made unreadable is opened to it and looked at again.
// What is no regular file is never the lock, whoever may open it.
InstanceLock::Step InstanceLock::unreadable(int openError)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0)
        return errno == ENOENT ? Step::LookAgain
                               : goOnWithout(QStringLiteral("it cannot be opened: ") + systemError(openError));
    const RegularFile::Kind kind = RegularFile::kindOfMode(status.st_mode);
    if (kind != RegularFile::Kind::Regular)
        return goOnWithout(QStringLiteral("it is ") + RegularFile::problemOfKind(kind));
    if (isYoung(status) && withinGrace())
        return Step::LookAgain;
    if ((status.st_mode & S_IRUSR) == 0 && ::chmod(name.constData(), 0644) == 0)
        return Step::LookAgain;
    return goOnWithout(
        QStringLiteral("it cannot be opened (%1), and this account cannot change that").arg(systemError(openError)));
}

// Only this copy holds the file lock: the file is written over where this account may write it,
// else removed and made anew.
InstanceLock::Step InstanceLock::takeOver(int fd, const QString& whoLeftIt)
{
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR && ::ftruncate(fd, 0) == 0)
        return hold(fd);
    const int removed = ::unlink(QFile::encodeName(path).constData());
    const int error = errno;
    ::close(fd);
    if (removed == 0)
        return Step::LookAgain;
    return goOnWithout(whoLeftIt + QStringLiteral(", and it cannot be removed: ") + systemError(error));
}

InstanceLock::Step InstanceLock::hold(int fd)
{
    writeOwnName(fd);
    heldFile = fd;
    return Step::Held;
}

InstanceLock::Step InstanceLock::refuse(const QString& who)
{
    lockHolder = who;
    return Step::Refused;
}

InstanceLock::Step InstanceLock::goOnWithout(const QString& reason)
{
    lockProblem = QStringLiteral("The lock file %1 cannot be used: %2. A second copy of Ostrel2 started now "
                                 "would not be kept from deleting this copy's live configuration and log.")
                      .arg(QDir::toNativeSeparators(path), reason);
    return Step::WithoutLock;
}

bool InstanceLock::withinGrace() const
{
    return !looking.hasExpired(writingGraceMs);
}

bool InstanceLock::isInPlace(int fd) const
{
    struct stat opened {};
    struct stat inPlace {};
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &inPlace) == 0
           && opened.st_dev == inPlace.st_dev && opened.st_ino == inPlace.st_ino;
}

// Removed while still locked, so that a copy waiting for the file lock finds the file gone. One
// that cannot be removed is emptied: the number of this ended process, given to another one later,
// would refuse every start.
void InstanceLock::release()
{
    if (heldFile < 0)
        return;
    if (isInPlace(heldFile) && ::unlink(QFile::encodeName(path).constData()) != 0)
        static_cast<void>(::ftruncate(heldFile, 0));
    ::close(heldFile);
    heldFile = -1;
}
