// InstanceLock: a lock file beside the live configuration, held through a file lock (flock) on the
// open file for as long as the program runs. The file lock alone tells whether a copy holds the
// lock, on this computer and, on a shared home folder whose file locks reach every computer, on
// the others too; the file's text only names the holder.
//
// Only a copy that holds the file lock changes or removes the file, and only after making sure the
// file it locked is still the one at the lock's place; so no two copies ever both hold the lock.
// The one exception is another account's lock file that this account cannot open, and so cannot
// lock: it is removed when the kernel's list of file locks shows that nobody holds it.
//
// Each look at the lock's place, from what it finds there to what it makes of it, is done while
// holding the guard: a file lock on the lock's folder, which every copy takes for an instant. So
// no other copy makes, takes over or removes a lock file between a copy's judgement and its act,
// not even one that judges another account's file by the list of file locks. A copy that cannot
// lock the folder (a file system that does not allow it) removes no file it does not hold. Under
// the guard, every look and change finds the lock file by its name in the folder the guard holds,
// and a lock is kept only while that folder is still the one at the lock's path: a folder renamed
// and made anew meanwhile is never taken for the other.
//
// The guard serves the program's copies alone. A process that is no copy of the program and keeps
// the folder locked past the give-up time (told by its name as the kernel lists it) is passed by:
// the copy looks without the guard, as where the folder cannot be locked, and says which process
// kept it. The time a copy spends on its own change of the lock's place, however long it is held
// back in it, does not count against its own give-up.
#include "InstanceLock.h"

#include "config/ConfigurationEncoding.h"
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
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Between two looks at a lock file that another copy may be writing or taking over.
constexpr int kLookAgainMs = 50;
// Between two tries at a file lock that another copy holds for an instant: that of a file this
// copy has just made, which the other only looks at, or the guard of the lock's place.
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

// A computer's name as read from a lock file, which any program may have written: what cannot be
// seen (a control character such as a terminal escape) is shown as <U+XXXX>.
QString shownComputer(const QString& host)
{
    return ConfigurationEncoding::visibleExcerpt(host, host.size());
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

QString holderText(const Owner& owner)
{
    if (owner.host.isEmpty())
        return QStringLiteral("process %1 on this computer").arg(owner.pid);
    return QStringLiteral("process %1 on %2").arg(owner.pid).arg(shownComputer(owner.host));
}

// A holder found in the kernel's list of file locks, which lists those of this computer only. An
// open file description lock names no process.
QString lockingProcessText(qint64 pid)
{
    if (pid <= 0)
        return QStringLiteral("a program on this computer");
    return QStringLiteral("process %1 on this computer").arg(pid);
}

// Who left a lock file that nobody holds, worded to go before "and it cannot be removed".
QString leftBy(const Owner& owner)
{
    if (!owner.known)
        return QStringLiteral("it does not name the program that made it");
    return QStringLiteral("it was left by %1, which no longer holds it").arg(holderText(owner));
}

QString takenOverText(const QString& path, const QString& computer)
{
    return QStringLiteral("The lock file %1 was left by Ostrel2 on the computer %2, where no lock on it is seen "
                          "from here; this copy has taken it over. If Ostrel2 still runs on %2, close one of the "
                          "two copies: both would use the same live configuration and log.")
        .arg(QDir::toNativeSeparators(path), shownComputer(computer));
}

// The whole of a file of /proc, whose size reads as zero.
bool readKernelFile(const char* name, QByteArray& content)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got > 0)
            content.append(buffer, static_cast<int>(got));
        else if (errno != EINTR)
            break;
    }
    ::close(fd);
    return got == 0;
}

// The device of the file system that holds name in folder (the open file folder where name is
// empty) as the mount table and the list of file locks give it: a file system with subvolumes
// (btrfs) gives stat() another one. Zero when unknown.
dev_t fileSystemDevice(int folder, const char* name)
{
#ifdef STATX_MNT_ID
    const int flags = *name == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    struct statx about {};
    QByteArray mounts;
    if (::statx(folder, name, flags, STATX_MNT_ID, &about) != 0
        || (about.stx_mask & STATX_MNT_ID) == 0 || !readKernelFile("/proc/self/mountinfo", mounts))
        return 0;
    // "<mount id> <parent id> <major>:<minor> <root> <mount point> ...", in decimal.
    for (const QByteArray& line : mounts.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.at(0).toULongLong() != about.stx_mnt_id)
            continue;
        const QList<QByteArray> numbers = fields.at(2).split(':');
        if (numbers.size() == 2)
            return ::makedev(numbers.at(0).toUInt(), numbers.at(1).toUInt());
    }
#else
    static_cast<void>(folder);
    static_cast<void>(name);
#endif
    return 0;
}

// What makes a file the very one that was judged. A file removed and another made in its place may
// get the same inode number back, but not the same time of birth where the file system keeps one.
struct FileIdentity
{
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    bool born = false;
    qint64 birthSeconds = 0;
    quint32 birthNanoseconds = 0;
};

// The file at name in folder, as the flags of statx() say: the open file folder itself with
// AT_EMPTY_PATH and an empty name.
FileIdentity identityOf(int folder, const char* name, int flags)
{
    FileIdentity file;
    struct statx about {};
    if (::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, &about) == 0) {
        file.known = true;
        file.device = ::makedev(about.stx_dev_major, about.stx_dev_minor);
        file.inode = about.stx_ino;
        file.owner = about.stx_uid;
        file.born = (about.stx_mask & STATX_BTIME) != 0;
        file.birthSeconds = about.stx_btime.tv_sec;
        file.birthNanoseconds = about.stx_btime.tv_nsec;
        return file;
    }
    // A kernel without statx, or a sandbox whose system-call filter refuses it.
    struct stat status {};
    if (::fstatat(folder, name, &status, flags) != 0)
        return file;
    file.known = true;
    file.device = status.st_dev;
    file.inode = status.st_ino;
    file.owner = status.st_uid;
    return file;
}

FileIdentity identityOfOpen(int fd)
{
    return identityOf(fd, "", AT_EMPTY_PATH);
}

// The file at name in folder, not followed where it is a link.
FileIdentity identityOfEntry(int folder, const char* name)
{
    return identityOf(folder, name, AT_SYMLINK_NOFOLLOW);
}

bool isSameFile(const FileIdentity& one, const FileIdentity& other)
{
    const bool sameBirth = !one.born || !other.born
                           || (one.birthSeconds == other.birthSeconds
                               && one.birthNanoseconds == other.birthNanoseconds);
    return one.known && other.known && one.device == other.device && one.inode == other.inode
           && one.owner == other.owner && sameBirth;
}

// Whether the kernel lists a file lock on a file, and the process that took it.
struct FileLocking
{
    bool listed = false;
    bool held = false;
    qint64 pid = 0;
};

// Each line of /proc/locks is "<n>: <kind> <mode> <access> <pid> <major>:<minor>:<inode> <start>
// <end>", the device numbers in hex; one waiting for a lock has "->" before its kind and holds
// nothing. Only the locks of the processes seen from here are listed. The file system's device
// (see fileSystemDevice) may stand for the file's own.
FileLocking fileLockingOf(const FileIdentity& file, dev_t fileSystem)
{
    FileLocking locking;
    QByteArray locks;
    if (!readKernelFile("/proc/locks", locks))
        return locking;
    locking.listed = true;
    for (const QByteArray& line : locks.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6)
            continue;
        const QByteArray& kind = fields.at(1);
        if (kind != "FLOCK" && kind != "POSIX" && kind != "OFDLCK")
            continue;
        const QList<QByteArray> numbers = fields.at(5).split(':');
        if (numbers.size() != 3)
            continue;
        bool majorRead = false;
        bool minorRead = false;
        bool inodeRead = false;
        const dev_t device = ::makedev(numbers.at(0).toUInt(&majorRead, 16), numbers.at(1).toUInt(&minorRead, 16));
        const qulonglong inode = numbers.at(2).toULongLong(&inodeRead);
        if (majorRead && minorRead && inodeRead && inode == file.inode
            && (device == file.device || device == fileSystem)) {
            locking.held = true;
            locking.pid = fields.at(4).toLongLong();
            break;
        }
    }
    return locking;
}

// Younger than the grace by the file's own time; a time ahead of the clock counts as young.
bool isYoung(const struct stat& status)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return InstanceLock::ageMs(now, status.st_mtim) < InstanceLock::writingGraceMs;
}

// A process's name as the kernel lists it ("self" for this one): its program file's name, cut to
// 15 bytes. Empty for a process that cannot be seen from here.
QByteArray kernelName(const QByteArray& process)
{
    QByteArray name;
    if (!readKernelFile(QByteArray("/proc/" + process + "/comm").constData(), name))
        return QByteArray();
    if (name.endsWith('\n'))
        name.chop(1);
    return name;
}

// The name of a process of this computer that holds a file lock, where it is no copy of this
// program, whose copies all bear the name of its program file; empty for a copy and for a process
// that cannot be seen from here (one that has ended, one in another process-number space).
QByteArray otherProgramName(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return QByteArray();
    const QByteArray own = kernelName("self");
    const QByteArray name = kernelName(QByteArray::number(pid));
    return own.isEmpty() || name.isEmpty() || name == own ? QByteArray() : name;
}

// A process's name is outside text: what cannot be seen (a terminal escape) is shown as <U+XXXX>.
QString otherProgramText(qint64 pid, const QByteArray& name)
{
    return QStringLiteral("process %1 (%2)")
        .arg(pid)
        .arg(ConfigurationEncoding::visibleExcerpt(name, true, name.size()));
}

QString folderKeptText(const QString& folder, const QString& process)
{
    return QStringLiteral("The folder %1 of the lock file is kept locked by %2, which is not Ostrel2. This copy "
                          "stopped waiting for it and took the lock without it; the lock file still keeps a second "
                          "copy from starting. As long as that process keeps the folder locked, every start of "
                          "Ostrel2 waits %3 seconds for it.")
        .arg(QDir::toNativeSeparators(folder), process, QString::number(kGiveUpMs / 1000));
}

} // namespace

InstanceLock::InstanceLock(const QString& path)
    : path(path)
    , encodedPath(QFile::encodeName(path))
    , encodedFolder(QFile::encodeName(QFileInfo(path).absolutePath()))
    , encodedName(QFile::encodeName(QFileInfo(path).fileName()))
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

// Computed whole seconds first, so that no sum overflows for a time stamp at either end of its
// range (a file system may keep such a time).
qint64 InstanceLock::ageMs(const timespec& now, const timespec& stamp)
{
    constexpr qint64 kLongest = std::numeric_limits<qint64>::max();
    constexpr qint64 kMostSeconds = kLongest / 1000 - 1;
    qint64 seconds = 0;
    if (__builtin_sub_overflow(static_cast<qint64>(now.tv_sec), static_cast<qint64>(stamp.tv_sec), &seconds)
        || seconds > kMostSeconds || seconds < -kMostSeconds)
        return stamp.tv_sec < now.tv_sec ? kLongest : std::numeric_limits<qint64>::min();
    // The nanoseconds differ by less than a second either way; a whole second being whole
    // milliseconds, rounding their difference down rounds the whole age down.
    const qint64 nanoseconds = static_cast<qint64>(now.tv_nsec) - static_cast<qint64>(stamp.tv_nsec);
    const qint64 milliseconds = nanoseconds / 1000000 - (nanoseconds % 1000000 < 0 ? 1 : 0);
    return seconds * 1000 + milliseconds;
}

bool InstanceLock::acquire()
{
    lockHolder.clear();
    otherProgramHolds = false;
    lockProblem.clear();
    lockNotice.clear();
    folderKeptNotice.clear();
    computerTakenOver.clear();
    if (heldFile >= 0)
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    looking.start();
    ownChangesMs = 0;
    Step step = lookGuarded();
    while (step == Step::LookAgain) {
        if (hasGivenUp()) {
            step = refuse(QStringLiteral("another copy starting at the same time"));
            break;
        }
        pause(kLookAgainMs);
        step = lookGuarded();
    }
    if (step == Step::Refused)
        return false;
    if (!computerTakenOver.isEmpty())
        lockNotice = takenOverText(path, computerTakenOver);
    return true;
}

// One look, with the guard of the lock's place where the folder can be locked. A copy that keeps
// the guard past the give-up time (one held back in the middle of its look) is taken for one
// starting at the same time: never waited for beyond it, nor passed by. After a change of its own
// a copy looks again at once, still holding the guard: nobody else has changed the place since.
InstanceLock::Step InstanceLock::lookGuarded()
{
    if (takeGuard() == Guard::Busy)
        return refuse(QStringLiteral("another copy starting at the same time"));
    Step step = lookOnce();
    while (step == Step::LookAgainAtOnce)
        step = hasGivenUp() ? Step::LookAgain : lookOnce();
    if ((step == Step::Held || step == Step::WithoutLock) && isGuarded() && !isGuardInPlace())
        step = lookAtThePlaceAgain();
    letGoOfGuard();
    return step;
}

// The guard is taken by every copy only around a look, never while waiting between looks.
InstanceLock::Guard InstanceLock::takeGuard()
{
    guardFile = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (guardFile < 0)
        return Guard::Unavailable;
    while (::flock(guardFile, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK || errno == EINTR;
        // A process that is no copy, passed by once, is not waited for again.
        if (!busy || !folderKeptNotice.isEmpty()) {
            letGoOfGuard();
            return Guard::Unavailable;
        }
        if (hasGivenUp()) {
            const Guard guard = passesOtherProgramsGuard() ? Guard::Unavailable : Guard::Busy;
            letGoOfGuard();
            return guard;
        }
        pause(kRetryFileLockMs);
    }
    return Guard::Held;
}

// The guard kept past the give-up time by a process that the kernel lists and that is no copy of
// the program (a backup tool, a user's own lock on the folder) is nobody's turn at the lock's
// place: this copy looks without it, as where the folder cannot be locked, and the notice names
// that process. The time spent waiting for it does not count against the give-up.
bool InstanceLock::passesOtherProgramsGuard()
{
    const FileIdentity folder = identityOfOpen(guardFile);
    const FileLocking locking =
        folder.known ? fileLockingOf(folder, fileSystemDevice(guardFile, "")) : FileLocking();
    const QByteArray name = locking.held ? otherProgramName(locking.pid) : QByteArray();
    if (name.isEmpty())
        return false;
    folderKeptNotice = folderKeptText(QFileInfo(path).absolutePath(), otherProgramText(locking.pid, name));
    looking.start();
    ownChangesMs = 0;
    return true;
}

void InstanceLock::letGoOfGuard()
{
    if (guardFile < 0)
        return;
    ::close(guardFile);
    guardFile = -1;
}

int InstanceLock::placeFolder() const
{
    return isGuarded() ? guardFile : AT_FDCWD;
}

const char* InstanceLock::placeName() const
{
    return isGuarded() ? encodedName.constData() : encodedPath.constData();
}

// Whether the folder the guard holds is still the one at the lock's path, where the live
// configuration is kept: not renamed, nor removed, meanwhile.
bool InstanceLock::isGuardInPlace() const
{
    return isSameFile(identityOfOpen(guardFile), identityOf(AT_FDCWD, encodedFolder.constData(), 0));
}

// The folder the guard holds has left the lock's path: a lock taken there keeps no copy from
// starting, nor does a reason to go on without one count. This copy's own lock file there is
// removed, and the lock's place looked at again.
InstanceLock::Step InstanceLock::lookAtThePlaceAgain()
{
    if (heldFile >= 0) {
        if (isInPlace(heldFile))
            ::unlinkat(guardFile, encodedName.constData(), 0);
        ::close(heldFile);
        heldFile = -1;
    }
    lockProblem.clear();
    computerTakenOver.clear();
    return Step::LookAgain;
}

// The file is made only where there is none, so that two copies cannot both make it.
InstanceLock::Step InstanceLock::lookOnce()
{
    const int fd =
        ::openat(placeFolder(), placeName(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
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
            // the next copies waiting. Without the guard, another copy may have put its own in its
            // place by the time it is removed.
            if (isGuarded() && isInPlace(fd))
                ::unlinkat(guardFile, encodedName.constData(), 0);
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
    // Opened without waiting: a named pipe in the lock's place would hold the start for good.
    int fd = ::openat(placeFolder(), placeName(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT && errno != ELOOP)
        // A lock file this account may read but not write; a folder, too, opens only for reading.
        fd = ::openat(placeFolder(), placeName(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // Removed by its holder since it was found.
        if (error == ENOENT)
            return Step::LookAgain;
        if (error == ELOOP)
            return goOnWithout(QStringLiteral("it is ") + RegularFile::problemOfKind(RegularFile::Kind::SymbolicLink));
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

// Nobody holds the file lock, and only this copy may change the file now: whatever process the
// file names, none holds it. A running one with that number is no copy of the program (numbers
// are given out again after a reboot), or a copy that is ending; earlier builds held the file lock
// as well.
InstanceLock::Step InstanceLock::judgeUnheld(int fd)
{
    const Owner owner = ownerWritten(contentOf(fd));
    struct stat status {};
    if (!owner.known && ::fstat(fd, &status) == 0 && isYoung(status) && withinGrace()) {
        ::close(fd);
        return Step::LookAgain;
    }
    return change([&] {
        if (owner.known && !isOnThisComputer(owner))
            return makeAnew(fd, owner.host, leftBy(owner));
        return takeOver(fd, leftBy(owner));
    });
}

// Another copy holds the file lock. A process of this computer that the kernel lists as holding
// it and that is no copy of the program is named as such, whatever the file says. A name that
// cannot be that copy's (none yet, or an ended process of this computer) is one it is still
// writing or writing over: looked at again while the grace lasts, then the holder is looked up in
// the kernel's list of file locks. A holder that is not listed there runs where this copy cannot
// see its processes (this copy runs in a sandbox): the file names it as well as it can be named.
InstanceLock::Step InstanceLock::heldByAnother(int fd)
{
    const Owner owner = ownerWritten(contentOf(fd));
    const FileIdentity file = identityOfOpen(fd);
    const FileLocking locking = file.known ? fileLockingOf(file, fileSystemDevice(fd, "")) : FileLocking();
    ::close(fd);
    const QByteArray otherProgram = locking.held ? otherProgramName(locking.pid) : QByteArray();
    if (!otherProgram.isEmpty())
        return refuseForOtherProgram(locking.pid, otherProgram);
    if (owner.known && (!isOnThisComputer(owner) || processRuns(owner.pid)))
        return refuse(holderText(owner));
    if (withinGrace())
        return Step::LookAgain;
    if (locking.held)
        return refuse(lockingProcessText(locking.pid));
    if (owner.known)
        return refuse(holderText(owner));
    return refuse(QStringLiteral("a program that has not written its name into the lock file"));
}

// A lock file this account cannot open cannot be file-locked either. While young it may be one
// being made; after that, one this account made unreadable is opened to it and looked at again,
// and another account's is judged by the kernel's list of file locks. What is no regular file is
// never the lock, whoever may open it.
InstanceLock::Step InstanceLock::unreadable(int openError)
{
    struct stat status {};
    if (::fstatat(placeFolder(), placeName(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Step::LookAgain
                               : goOnWithout(QStringLiteral("it cannot be opened: ") + systemError(openError));
    const RegularFile::Kind kind = RegularFile::kindOfMode(status.st_mode);
    if (kind != RegularFile::Kind::Regular)
        return goOnWithout(QStringLiteral("it is ") + RegularFile::problemOfKind(kind));
    if (isYoung(status) && withinGrace())
        return Step::LookAgain;
    if ((status.st_mode & S_IRUSR) == 0 && ::fchmodat(placeFolder(), placeName(), 0644, 0) == 0)
        return Step::LookAgain;
    return judgeUnopened(QStringLiteral("it cannot be opened (%1), and this account cannot change that")
                             .arg(systemError(openError)));
}

// Another account's lock file (left, say, by a start with another account's rights in this home
// folder, or by an earlier build under a private file mode mask). One that a process holds refuses
// the start; one that nobody holds is removed, and this copy makes its own. The guard keeps the
// copies that take it from taking the file over or replacing it between the look and the removal;
// one that takes no guard (an earlier build) and locks the file in between is seen by a second
// look: it holds a file no longer in place, but it holds it. The start goes on without the lock
// where nobody holding it cannot be told (without the guard or without the list of file locks) or
// where the file cannot be removed. The list names the holders of this copy's process-number space
// only: a copy in a sandbox with a process list of its own cannot see the others.
InstanceLock::Step InstanceLock::judgeUnopened(const QString& cannotOpen)
{
    const FileIdentity judged = identityOfEntry(placeFolder(), placeName());
    if (!judged.known)
        return Step::LookAgain;
    const dev_t fileSystem = fileSystemDevice(placeFolder(), placeName());
    const FileLocking locking = fileLockingOf(judged, fileSystem);
    if (locking.held)
        return refuseListedHolder(locking.pid);
    if (!locking.listed || !isGuarded())
        return goOnWithout(cannotOpen);
    return change([&] {
        if (!isSameFile(identityOfEntry(guardFile, encodedName.constData()), judged))
            return Step::LookAgain;
        if (::unlinkat(guardFile, encodedName.constData(), 0) != 0)
            return errno == ENOENT ? Step::LookAgain : goOnWithout(cannotOpen);
        const FileLocking lockedMeanwhile = fileLockingOf(judged, fileSystem);
        if (lockedMeanwhile.held)
            return refuseListedHolder(lockedMeanwhile.pid);
        return Step::LookAgainAtOnce;
    });
}

// A change of the lock's place by this copy, from the moment it has judged the place: the time it
// takes, however long this copy is held back in it, is its own and does not count against its
// give-up, so that it never refuses itself over a change it was making.
InstanceLock::Step InstanceLock::change(const std::function<Step()>& act)
{
    // A look made within the change (making a file anew) is part of it.
    const bool outermost = !changing.isValid();
    if (outermost)
        changing.start();
    if (beforeChange)
        beforeChange();
    const Step step = act();
    if (outermost) {
        ownChangesMs += changing.elapsed();
        changing.invalidate();
    }
    return step;
}

// Only this copy holds the file lock: the file is written over where this account may write it,
// else removed and made anew.
InstanceLock::Step InstanceLock::takeOver(int fd, const QString& whoLeftIt)
{
    if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR && ::ftruncate(fd, 0) == 0)
        return hold(fd);
    const int removed = ::unlinkat(placeFolder(), placeName(), 0);
    const int error = errno;
    ::close(fd);
    if (removed == 0)
        return Step::LookAgainAtOnce;
    return goOnWithout(whoLeftIt + QStringLiteral(", and it cannot be removed: ") + systemError(error));
}

// Another computer's lock file that nobody holds as seen from here: its file lock may not reach
// this computer, and its copy may still run. Never written over: that copy, at its end, removes
// the lock file only while its own file is in place, so this copy makes a new one. The new file is
// made while the old one is still open, so that it cannot get the old one's inode number back.
InstanceLock::Step InstanceLock::makeAnew(int fd, const QString& computer, const QString& whoLeftIt)
{
    if (::unlinkat(placeFolder(), placeName(), 0) != 0) {
        const int error = errno;
        ::close(fd);
        return goOnWithout(whoLeftIt + QStringLiteral(", and it cannot be removed: ") + systemError(error));
    }
    computerTakenOver = computer;
    const Step step = lookOnce();
    ::close(fd);
    return step;
}

// Readable by every account whatever the file mode mask, so that a copy of any account tries the
// file lock itself rather than judging by the list of file locks, which a copy in a sandbox sees
// only in part. Another account's file that this account may write keeps its mode.
InstanceLock::Step InstanceLock::hold(int fd)
{
    static_cast<void>(::fchmod(fd, 0644));
    writeOwnName(fd);
    heldFile = fd;
    return Step::Held;
}

InstanceLock::Step InstanceLock::refuse(const QString& who)
{
    lockHolder = who;
    otherProgramHolds = false;
    return Step::Refused;
}

// A holder of this computer found in the kernel's list of file locks, named by its name there
// where it is no copy of the program.
InstanceLock::Step InstanceLock::refuseListedHolder(qint64 pid)
{
    const QByteArray otherProgram = otherProgramName(pid);
    if (!otherProgram.isEmpty())
        return refuseForOtherProgram(pid, otherProgram);
    return refuse(lockingProcessText(pid));
}

InstanceLock::Step InstanceLock::refuseForOtherProgram(qint64 pid, const QByteArray& name)
{
    lockHolder = otherProgramText(pid, name);
    otherProgramHolds = true;
    return Step::Refused;
}

InstanceLock::Step InstanceLock::goOnWithout(const QString& reason)
{
    lockProblem = QStringLiteral("The lock file %1 cannot be used: %2. A second copy of Ostrel2 started now "
                                 "would not be kept from deleting this copy's live configuration and log.")
                      .arg(QDir::toNativeSeparators(path), reason);
    return Step::WithoutLock;
}

// How long this copy has looked at the lock's place, less the time of its own changes of it.
qint64 InstanceLock::lookingMs() const
{
    return looking.elapsed() - ownChangesMs;
}

bool InstanceLock::hasGivenUp() const
{
    return lookingMs() > kGiveUpMs;
}

bool InstanceLock::withinGrace() const
{
    return lookingMs() <= writingGraceMs;
}

bool InstanceLock::isInPlace(int fd) const
{
    return isSameFile(identityOfOpen(fd), identityOfEntry(placeFolder(), placeName()));
}

// Removed while still locked, so that a copy waiting for the file lock finds the file gone. One
// that cannot be removed is emptied, so that a copy on another computer, which sees no file lock
// of this one, takes it over without a warning about a copy that may still run here. Needs no
// guard: while this copy holds the file lock, no other copy of this computer removes or replaces
// the file, so the file in place is still this copy's own when it is removed.
void InstanceLock::release()
{
    if (heldFile < 0)
        return;
    if (isInPlace(heldFile) && ::unlink(encodedPath.constData()) != 0)
        static_cast<void>(::ftruncate(heldFile, 0));
    ::close(heldFile);
    heldFile = -1;
}
