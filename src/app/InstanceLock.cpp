// InstanceLock: a lock file beside the live configuration, held through a file lock (flock) on the
// open file for as long as the program runs. That file lock alone decides whether a copy runs: a
// start tries it once, without waiting, and runs when it gets it. The file itself is never
// removed, renamed or replaced, by no copy and at no time, so a copy can only ever hold the one
// lock file there is, and nothing else (a lock on the folder, a time limit, a look at other
// processes) is needed to keep two copies apart. A file nobody holds, whatever it says, is taken
// where it is.
//
// The file is private to the account that runs the copy, so that no other account can open it,
// and so none can hold it: a copy, root's included, holds only a file of its own account; on a file
// system that shows every file with one owner, whoever made it (FAT mounted with uid=, say), the
// owner shown says nothing, and the file lock alone decides there. A file with a second name (a
// hard link) is never written, since the file under the other name would change with it. Its text (process,
// program, computer) only names the holder when a start is refused, and it names a copy only where
// the kernel's list of file locks shows that the process it names holds the file lock: whatever a
// file says, it cannot pass another program off as a copy.
#include "InstanceLock.h"

#include "AccountName.h"
#include "config/ConfigurationEncoding.h"
#include "config/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// How long a refused start awaits the name of a holder that has just taken the file lock, which a
// copy writes at once, even on a busy computer.
constexpr int kNameWritingMs = 300;

// The process, the program and the computer a lock file's text names.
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

// The text is the process number, the program's name and the computer's name, each ended by a
// line break; anything short of that (empty, cut short, garbage) names nobody.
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

Owner ownerOf(int fd)
{
    char buffer[4096];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    return ownerWritten(got > 0 ? QByteArray(buffer, static_cast<int>(got)) : QByteArray());
}

// Written over the old text before the rest is cut off: a file that held anything keeps its
// block, so that a full disk does not leave the lock unnamed. A failed write leaves the lock held
// all the same.
void writeOwnName(int fd)
{
    const QByteArray content = QByteArray::number(QCoreApplication::applicationPid()) + "\nOstrel2\n"
                               + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::pwrite(fd, content.constData(), static_cast<size_t>(content.size()), 0) == content.size())
        static_cast<void>(::ftruncate(fd, content.size()));
}

// A computer's name as read from a lock file, which any program of the account may have written:
// what cannot be seen (a control character such as a terminal escape) is shown as <U+XXXX>.
QString shownComputer(const QString& host)
{
    return ConfigurationEncoding::visibleExcerpt(host, host.size());
}

// A lock written without a host name is taken for one of this computer, as earlier builds did.
bool isOnThisComputer(const Owner& owner)
{
    return owner.host.isEmpty() || owner.host == QSysInfo::machineHostName();
}

bool namesAnotherComputer(const Owner& owner)
{
    return owner.known && !isOnThisComputer(owner);
}

QString holderText(qint64 pid, const QString& host)
{
    if (host.isEmpty())
        return QStringLiteral("process %1 on this computer").arg(pid);
    return QStringLiteral("process %1 on %2").arg(pid).arg(shownComputer(host));
}

QString takenOverText(const QString& path, const QString& computer)
{
    return QStringLiteral("The lock file %1 was left by Ostrel2 on the computer %2, where no lock on it is seen "
                          "from here; this copy has taken it over. If Ostrel2 still runs on %2, close one of the "
                          "two copies: both would use the same live configuration and log.")
        .arg(QDir::toNativeSeparators(path), shownComputer(computer));
}

// The whole of a file of /proc, whose size reads as zero; a null text where it cannot be read.
QByteArray kernelFile(const QByteArray& name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray content("");
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got > 0)
            content.append(buffer, static_cast<int>(got));
        else if (errno != EINTR)
            break;
    }
    ::close(fd);
    return got == 0 ? content : QByteArray();
}

QByteArray processFile(qint64 pid, const char* name)
{
    return kernelFile("/proc/" + QByteArray::number(pid) + '/' + name);
}

// The devices by which the kernel's list of file locks may name the open file's file system: its
// own, and the one the mount table gives, which differs on a file system with subvolumes (btrfs).
std::vector<dev_t> devicesOf(int fd)
{
    std::vector<dev_t> devices;
    struct stat status {};
    if (::fstat(fd, &status) == 0)
        devices.push_back(status.st_dev);
#ifdef STATX_MNT_ID
    struct statx about {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &about) != 0 || (about.stx_mask & STATX_MNT_ID) == 0)
        return devices;
    // "<mount id> <parent id> <major>:<minor> <root> <mount point> ...", in decimal.
    for (const QByteArray& line : kernelFile("/proc/self/mountinfo").split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.at(0).toULongLong() != about.stx_mnt_id)
            continue;
        const QList<QByteArray> numbers = fields.at(2).split(':');
        if (numbers.size() == 2)
            devices.push_back(::makedev(numbers.at(0).toUInt(), numbers.at(1).toUInt()));
    }
#endif
    return devices;
}

// The processes the kernel lists as holding a file lock (flock) of the open file: those of this
// computer that can be seen from here. Each line of /proc/locks is "<n>: <kind> <mode> <access>
// <pid> <major>:<minor>:<inode> <start> <end>", the device numbers in hex; one waiting for a lock
// has "->" before its kind and holds nothing.
std::vector<qint64> listedHolders(int fd)
{
    std::vector<qint64> holders;
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return holders;
    const std::vector<dev_t> devices = devicesOf(fd);
    for (const QByteArray& line : kernelFile("/proc/locks").split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK")
            continue;
        const QList<QByteArray> numbers = fields.at(5).split(':');
        if (numbers.size() != 3)
            continue;
        bool majorRead = false;
        bool minorRead = false;
        bool inodeRead = false;
        const dev_t device = ::makedev(numbers.at(0).toUInt(&majorRead, 16), numbers.at(1).toUInt(&minorRead, 16));
        const qulonglong inode = numbers.at(2).toULongLong(&inodeRead);
        const qint64 pid = fields.at(4).toLongLong();
        if (majorRead && minorRead && inodeRead && inode == status.st_ino && pid > 0
            && std::find(devices.begin(), devices.end(), device) != devices.end())
            holders.push_back(pid);
    }
    return holders;
}

// Whether a lock file's process number is the listed process: the same number, or its own number
// in the process-number space it runs in (a copy in a sandbox writes that one).
bool namesProcess(qint64 written, qint64 listed)
{
    if (written == listed)
        return true;
    // "NSpid:\t<number here>\t...\t<number in its own space>".
    for (const QByteArray& line : processFile(listed, "status").split('\n')) {
        if (line.startsWith("NSpid:"))
            return line.simplified().split(' ').last().toLongLong() == written;
    }
    return false;
}

// The listed holder that the text names as a process of this computer; 0 where it names none.
qint64 namedHolder(const Owner& named, const std::vector<qint64>& listed)
{
    if (!named.known || !isOnThisComputer(named))
        return 0;
    for (const qint64 pid : listed) {
        if (namesProcess(named.pid, pid))
            return pid;
    }
    return 0;
}

// A holder the kernel does not list: a copy on another computer where the text names one, whose
// holders cannot be seen from here; else one this copy cannot see (in a sandbox with process
// numbers of its own), with what the text says.
QString unlistedHolderText(const Owner& named)
{
    if (namesAnotherComputer(named))
        return holderText(named.pid, named.host);
    const QString unseen = QStringLiteral("a process that cannot be seen from here");
    if (!named.known)
        return unseen;
    return unseen + QStringLiteral(" (the lock file names %1)").arg(holderText(named.pid, named.host));
}

// An inotify watch of changes to the file's content, or -1 where it cannot be watched.
int changeWatch(const QByteArray& path)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && ::inotify_add_watch(watch, path.constData(), IN_MODIFY | IN_DONT_FOLLOW) < 0) {
        ::close(watch);
        return -1;
    }
    return watch;
}

// Waits at most ms for the watched file to change and takes the news; false when it did not (or
// cannot be watched).
bool awaitChange(int watch, qint64 ms)
{
    if (watch < 0)
        return false;
    struct pollfd watched {watch, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(ms)) <= 0)
        return false;
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
    return true;
}

// A process that has ended is gone; another account's, which kill() may not signal, is not.
bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A process the lock file does not name, as the kernel lists it: its name is outside text, where
// what cannot be seen (a terminal escape) is shown as <U+XXXX>. One that has ended since it took
// the file lock has left the open file to another process, which holds it now.
QString otherProcessText(qint64 pid)
{
    QByteArray name = processFile(pid, "comm");
    if (name.endsWith('\n'))
        name.chop(1);
    if (!name.isEmpty())
        return QStringLiteral("process %1 (%2)")
            .arg(pid)
            .arg(ConfigurationEncoding::visibleExcerpt(name, true, name.size()));
    if (processRuns(pid))
        return QStringLiteral("process %1").arg(pid);
    return QStringLiteral("a process that got the lock file from process %1 (ended)").arg(pid);
}

// The account whose rights the file system checks for this thread: the effective one, unless it was
// set apart for file access alone. Where a sandbox forbids the call, the effective one counts.
uid_t fileSystemAccount()
{
    const int account = ::setfsuid(static_cast<uid_t>(-1));
    return account == -1 ? ::geteuid() : static_cast<uid_t>(account);
}

// Whether the file system of the folder shows every file as the given account's, whoever made it
// (FAT or exFAT mounted with uid=, say), as the kernel tells of a file this copy makes there under
// a hidden name of its own, removes at once, and sees shown as that account's, not its own. False
// where no file can be made there: owners are then taken as kept.
bool showsEveryFileAs(uid_t owner, const QByteArray& folder)
{
    QByteArray probe = folder + "/.Ostrel2-owner-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat made {};
    const bool seen = ::fstat(fd, &made) == 0;
    ::unlink(probe.constData());
    ::close(fd);
    return seen && made.st_uid == owner && made.st_uid != fileSystemAccount();
}

// Whether a copy may hold a lock file of this owner: one of its own account, or one on a file
// system that shows every file with that one owner, where the owner says nothing of whose the file
// is and the file lock alone decides.
bool isAccountsOwnFile(uid_t owner, const QByteArray& folder)
{
    return owner == fileSystemAccount() || showsEveryFileAs(owner, folder);
}

} // namespace

InstanceLock::InstanceLock(const QString& path)
    : path(path)
    , encodedPath(QFile::encodeName(path))
{
}

// Emptied while still held, so that a copy on another computer, which sees no file lock of this
// one, takes the file without a warning about a copy that may still run here.
InstanceLock::~InstanceLock()
{
    if (heldFile < 0)
        return;
    static_cast<void>(::ftruncate(heldFile, 0));
    ::close(heldFile);
}

QString InstanceLock::defaultPath()
{
    return QDir::homePath() + QStringLiteral("/Ostrel2/Ostrel2.lock");
}

bool InstanceLock::acquire()
{
    refused = Refusal::None;
    lockHolder.clear();
    lockProblem.clear();
    lockNotice.clear();
    if (heldFile >= 0)
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    int fd = -1;
    const Opened opened = open(fd);
    if (opened != Opened::File)
        return opened == Opened::WithoutLock;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        hold(fd);
        return true;
    }
    const int error = errno;
    if (error == EWOULDBLOCK) {
        refuseHeld(fd);
        ::close(fd);
        return false;
    }
    ::close(fd);
    goOnWithout(QStringLiteral("its file lock cannot be taken: ") + systemError(error));
    return true;
}

// The file is made only where there is none, so that this copy knows it made it; else the file
// in place is opened, never through a link. Removed by hand between the two, it is looked for once
// more.
InstanceLock::Opened InstanceLock::open(int& fd)
{
    for (int look = 0; look < 2; ++look) {
        fd = ::open(encodedPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return keepHoldable(fd);
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return goOnWithout(QStringLiteral("its folder %1 cannot be made")
                                   .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
        if (error != EEXIST)
            return goOnWithout(QStringLiteral("it cannot be created: ") + systemError(error));
        const Opened opened = openExisting(fd);
        if (fd >= 0 || opened != Opened::File)
            return opened;
    }
    return goOnWithout(QStringLiteral("it cannot be opened: ") + systemError(ENOENT));
}

// Opened without waiting: a named pipe in the lock's place would hold the start for good. A file
// of this account's that it may not open (made unreadable by hand) is opened to it again, unless it
// has another name, whose file would change with it. Leaves
// fd at -1 with Opened::File where the file has gone meanwhile.
InstanceLock::Opened InstanceLock::openExisting(int& fd)
{
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd = ::open(encodedPath.constData(), kFlags);
    if (fd >= 0)
        return keepRegularFile(fd);
    const int error = errno;
    if (error == ENOENT)
        return Opened::File;
    if (error == ELOOP)
        return goOnWithout(QStringLiteral("it is ") + RegularFile::problemOfKind(RegularFile::Kind::SymbolicLink));
    struct stat status {};
    if (::lstat(encodedPath.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return goOnWithout(QStringLiteral("it is ")
                           + RegularFile::problemOfKind(RegularFile::kindOfMode(status.st_mode)));
    if (error != EACCES)
        return goOnWithout(QStringLiteral("it cannot be opened: ") + systemError(error));
    if (status.st_nlink > 1)
        return goOnWithout(RegularFile::secondNamesProblem(status.st_nlink));
    if (::fchmodat(AT_FDCWD, encodedPath.constData(), 0600, AT_SYMLINK_NOFOLLOW) == 0) {
        fd = ::open(encodedPath.constData(), kFlags);
        if (fd >= 0)
            return keepRegularFile(fd);
    } else if (errno == EPERM) {
        refuseOtherAccountsFile(status.st_uid);
        return Opened::Refused;
    }
    return goOnWithout(QStringLiteral("it cannot be opened: ") + systemError(error));
}

// What was opened is told by the open file itself, so that nothing can be put in its place between
// the look and the use: anything but a regular file is closed, and the start goes on without it.
// Another account's file, which any account that can open it could hold, is refused: it may be that
// account's lock, even where this one can open it (made by root under the file mode mask 000, say).
// Where the file system shows every file with one owner, that owner is no other account's.
InstanceLock::Opened InstanceLock::keepRegularFile(int& fd)
{
    struct stat status {};
    const RegularFile::Kind kind =
        ::fstat(fd, &status) == 0 ? RegularFile::kindOfMode(status.st_mode) : RegularFile::Kind::Other;
    if (kind == RegularFile::Kind::Regular
        && isAccountsOwnFile(status.st_uid, QFile::encodeName(QFileInfo(path).absolutePath())))
        return Opened::File;
    ::close(fd);
    fd = -1;
    if (kind != RegularFile::Kind::Regular)
        return goOnWithout(QStringLiteral("it is ") + RegularFile::problemOfKind(kind));
    refuseOtherAccountsFile(status.st_uid);
    return Opened::Refused;
}

// Keeps the open file as the lock only once it can be held: else it is closed, as it was, and the
// start goes on without it. A file this copy has just made is kept so at once.
InstanceLock::Opened InstanceLock::keepHoldable(int& fd)
{
    const QString unfit = whyNotHoldable(fd);
    if (unfit.isEmpty())
        return Opened::File;
    ::close(fd);
    fd = -1;
    return goOnWithout(unfit);
}

// Why the open file cannot be this copy's lock: a second name, through which another file would be
// written; empty when it can be, and has been made private (mode 0600), whatever the file mode mask.
// A copy holds only a file it has just made or has found its own (keepRegularFile), whatever owner
// its file system shows (one for all files, on FAT mounted with uid=, say). A file whose file system
// keeps no modes (FAT, say) stays its lock.
QString InstanceLock::whyNotHoldable(int fd) const
{
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return QStringLiteral("it cannot be looked at: ") + systemError(errno);
    if (file.st_nlink > 1)
        return RegularFile::secondNamesProblem(file.st_nlink);
    if ((file.st_mode & 07777) != 0600)
        static_cast<void>(::fchmod(fd, 0600));
    return QString();
}

// Whatever the file held (a crashed copy's name, garbage, nothing) is written over in place, once
// the file lock is this copy's and the file private. One that has another name is let go as it was,
// and the start goes on without the lock.
void InstanceLock::hold(int fd)
{
    if (keepHoldable(fd) != Opened::File)
        return;
    const Owner left = ownerOf(fd);
    if (namesAnotherComputer(left))
        lockNotice = takenOverText(path, left.host);
    writeOwnName(fd);
    heldFile = fd;
}

// Another process holds the file lock. The text names a copy only where the kernel lists the
// process it names as a holder; a copy that has just taken the file lock writes its name right
// after, so a change of the text is awaited for a moment before the holder is taken for another
// program.
void InstanceLock::refuseHeld(int fd)
{
    const int watch = changeWatch(encodedPath);
    nameHolder(fd, watch);
    if (watch >= 0)
        ::close(watch);
}

void InstanceLock::nameHolder(int fd, int watch)
{
    QElapsedTimer reading;
    reading.start();
    for (;;) {
        const Owner named = ownerOf(fd);
        const std::vector<qint64> listed = listedHolders(fd);
        if (listed.empty())
            return refuse(namesAnotherComputer(named) ? Refusal::RunningCopy : Refusal::UnseenHolder,
                          unlistedHolderText(named));
        const qint64 copy = namedHolder(named, listed);
        if (copy > 0)
            return refuse(Refusal::RunningCopy, holderText(copy, named.host));
        const qint64 left = kNameWritingMs - reading.elapsed();
        if (left <= 0 || !awaitChange(watch, left))
            return refuse(Refusal::OtherProgram, otherProcessText(listed.front()));
    }
}

void InstanceLock::refuse(Refusal refusal, const QString& holder)
{
    refused = refusal;
    lockHolder = holder;
}

// The file may be the lock of that account's running copy, or a leftover; either way it is left
// as it is, and the user is told whose it is.
void InstanceLock::refuseOtherAccountsFile(uid_t owner)
{
    refuse(Refusal::OtherAccountsFile, AccountName::ofUser(owner));
}

InstanceLock::Opened InstanceLock::goOnWithout(const QString& reason)
{
    lockProblem = QStringLiteral("The lock file %1 cannot be used: %2. A second copy of Ostrel2 started now "
                                 "would not be kept from deleting this copy's live configuration and log.")
                      .arg(QDir::toNativeSeparators(path), reason);
    return Opened::WithoutLock;
}
