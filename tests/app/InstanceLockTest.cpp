// The lock that keeps a second copy from erasing the live configuration and log of a running one:
// what each state of the lock's place leads to (the lock taken where the file is, a refusal that
// names the holder, or a start without the lock that says why), the file lock its holder keeps,
// the lock file's identity, mode and owner, another account's lock file (found by copies run as an
// account or as root in processes of their own), a folder whose file system shows every file with
// one owner, a crashed copy's lock, holders in a process-number space of their own, and four copies
// starting at one instant, each in its own process.
#include "AppTestSupport.h"
#include "NamedPipeGuard.h"
#include "OneOwnerFolder.h"
#include "OrdinaryFileAccess.h"
#include "TestRunner.h"
#include "app/InstanceLock.h"
#include "app/ProgramStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Outcome { Held, RunningCopy, OtherProgram, OtherAccountsFile, WithoutLock };

// Whom a copy started in a process of its own runs as: the ordinary account "nobody", or root.
enum class StartedAs { Account, Root };

constexpr uid_t kNobody = OrdinaryFileAccess::kNobody;
// An account without a name that owns nothing on this computer.
constexpr uid_t kUnusedAccount = 4242;
// No process has this number: above the kernel's largest.
constexpr qint64 kEndedProcess = 2147483646;
const QString kOtherComputer = QStringLiteral("another-computer.invalid");
// A computer's name that would move the cursor and ring the bell in a terminal, and how it is shown.
const QString kEscapingComputer = QStringLiteral("far\x1b[31maway\x07");
const QString kEscapingComputerShown = QStringLiteral("far<U+001B>[31maway<U+0007>");
// Names the lock file of the second process that contendForTheLock plays.
const char* const kContenderVariable = "OSTREL2_LOCK_CONTENDER";
const QByteArray kContenderPrefix = "contender: ";
// Placeholders in a row's text: the second process started, this process, and any process number.
const QString kChild = QStringLiteral("{child}");
const QString kSelf = QStringLiteral("{self}");
const QString kAnyProcess = QStringLiteral("{any}");
// The names a second process bears when it plays a program that is no copy of this one, and how
// the one with a terminal escape is shown.
const QString kOtherProgram = QStringLiteral("lock-keeper");
const QString kEscapingProgram = QStringLiteral("keep\x1b[31mer");
const QString kEscapingProgramShown = QStringLiteral("keep<U+001B>[31mer");

bool isRoot()
{
    return ::geteuid() == 0;
}

// Takes the lock with an ordinary account's file access where asked (see OrdinaryFileAccess).
bool acquireAs(InstanceLock& lock, bool ordinary)
{
    if (!ordinary)
        return lock.acquire();
    const OrdinaryFileAccess access;
    return lock.acquire();
}

QByteArray lockText(qint64 pid, const QString& host)
{
    return QByteArray::number(pid) + "\nOstrel2\n" + host.toUtf8() + '\n';
}

QString holderText(qint64 pid, const QString& host)
{
    return QStringLiteral("process %1 on %2").arg(pid).arg(host);
}

QString takenOverNotice(const QString& path, const QString& computer)
{
    return QStringLiteral("The lock file %1 was left by Ostrel2 on the computer %2, where no lock on it is seen "
                          "from here; this copy has taken it over. If Ostrel2 still runs on %2, close one of the "
                          "two copies: both would use the same live configuration and log.")
        .arg(QDir::toNativeSeparators(path), computer);
}

const char* refusalWord(InstanceLock::Refusal refusal)
{
    switch (refusal) {
    case InstanceLock::Refusal::None:
        return "none";
    case InstanceLock::Refusal::RunningCopy:
        return "running copy";
    case InstanceLock::Refusal::OtherProgram:
        return "other program";
    case InstanceLock::Refusal::UnseenHolder:
        return "unseen holder";
    case InstanceLock::Refusal::OtherAccountsFile:
        return "other account's file";
    }
    return "";
}

// The problem a start without the lock names, for the reason given.
QString withoutLockText(const QString& path, const QString& reason)
{
    return QStringLiteral("The lock file ") + QDir::toNativeSeparators(path) + QStringLiteral(" cannot be used: ")
           + reason
           + QStringLiteral(". A second copy of Ostrel2 started now would not be kept from deleting this copy's live "
                            "configuration and log.");
}

// What a start found: "held", "refused, <refusal>: <holder>" or "without: <problem>".
QByteArray outcomeOf(const InstanceLock& lock, bool acquired)
{
    if (!acquired)
        return QByteArray("refused, ") + refusalWord(lock.refusal()) + ": " + lock.holder().toUtf8();
    if (!lock.problem().isEmpty())
        return "without: " + lock.problem().toUtf8();
    return "held";
}

bool become(StartedAs who)
{
    switch (who) {
    case StartedAs::Account:
        return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    case StartedAs::Root:
        return true;
    }
    return false;
}

// A copy started in a child process of its own, as the given account, that takes the lock at path
// and runs until this object goes: then it lets go of the lock as it ends.
class CopyInChild
{
public:
    CopyInChild(const QString& path, StartedAs who)
    {
        int toParent[2];
        if (::pipe2(toParent, O_CLOEXEC) != 0 || ::pipe2(toChild, O_CLOEXEC) != 0) {
            what = "no pipe";
            return;
        }
        child = ::fork();
        if (child == 0)
            runAsCopy(path, who, toParent[1]);
        ::close(toParent[1]);
        ::close(toChild[0]);
        QFile fromChild;
        if (child < 0 || !fromChild.open(toParent[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            what = "no child process";
            return;
        }
        what = fromChild.readAll();
    }
    ~CopyInChild()
    {
        ::close(toChild[1]);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
    }
    CopyInChild(const CopyInChild&) = delete;
    CopyInChild& operator=(const CopyInChild&) = delete;

    // What the copy found (see outcomeOf).
    QByteArray found() const { return what; }
    qint64 pid() const { return child; }

private:
    // Tells the parent what the copy found, and keeps the lock until the parent lets the child end.
    [[noreturn]] void runAsCopy(const QString& path, StartedAs who, int toParent)
    {
        ::close(toChild[1]);
        QByteArray found = "cannot run as that account";
        std::unique_ptr<InstanceLock> lock;
        if (become(who)) {
            lock = std::make_unique<InstanceLock>(path);
            const bool acquired = lock->acquire();
            found = outcomeOf(*lock, acquired);
        }
        QFile parent;
        if (parent.open(toParent, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
            parent.write(found);
        parent.close();
        char ended = 0;
        while (::read(toChild[0], &ended, 1) < 0 && errno == EINTR) {
        }
        lock.reset();
        ::_exit(0);
    }

    int toChild[2] {-1, -1};
    pid_t child = -1;
    QByteArray what;
};

// A copy started as the given account that takes the lock at path and lets go of it again as it
// ends; what it found (see outcomeOf).
QByteArray startInChild(const QString& path, StartedAs who)
{
    const CopyInChild copy(path, who);
    return copy.found();
}

QString processName(qint64 pid)
{
    QByteArray name = apptest::readFile(QStringLiteral("/proc/%1/comm").arg(pid));
    return QString::fromUtf8(name.trimmed());
}

// While it lives, files are made with the given file mode mask.
class FileModeMask
{
public:
    explicit FileModeMask(mode_t mask)
        : previous(::umask(mask))
    {
    }
    ~FileModeMask() { ::umask(previous); }
    FileModeMask(const FileModeMask&) = delete;
    FileModeMask& operator=(const FileModeMask&) = delete;

private:
    mode_t previous;
};

// What makes a file the very one it was: its inode, and its time of birth where the file system
// keeps one (a file made anew may get a removed one's inode number back, not its birth).
struct FileIdentity
{
    bool exists = false;
    quint64 inode = 0;
    bool born = false;
    qint64 birthSeconds = 0;
    quint32 birthNanoseconds = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;

    bool isSameFileAs(const FileIdentity& other) const
    {
        return exists && other.exists && inode == other.inode && born == other.born
               && birthSeconds == other.birthSeconds && birthNanoseconds == other.birthNanoseconds;
    }
};

FileIdentity identityAt(const QString& path)
{
    FileIdentity file;
    struct statx about {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &about)
        != 0)
        return file;
    file.exists = true;
    file.inode = about.stx_ino;
    file.born = (about.stx_mask & STATX_BTIME) != 0;
    file.birthSeconds = file.born ? about.stx_btime.tv_sec : 0;
    file.birthNanoseconds = file.born ? about.stx_btime.tv_nsec : 0;
    file.mode = about.stx_mode;
    file.owner = about.stx_uid;
    file.group = about.stx_gid;
    return file;
}

qint64 monotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The monotonic clock is one for all processes of the computer: the copies wake at one instant.
void sleepUntil(qint64 instantNs)
{
    timespec at {};
    at.tv_sec = static_cast<time_t>(instantNs / 1000000000);
    at.tv_nsec = static_cast<long>(instantNs % 1000000000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// A child process that has ended and is not reaped yet: kill() still finds it. -1 when none can be
// made.
pid_t makeZombie()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    siginfo_t ended {};
    if (child < 0 || ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0)
        return -1;
    return child;
}

// The test program run again as a second process (see contendForTheLock) for the lock file at
// lockPath, in this one's process-number space or in one of its own, as a sandbox starts programs:
// told to take the lock as a copy of the program does, or only to take a lock of the lock file or
// its folder, or to let go, it answers each command. Given a program name, it is started through a
// link of that name, which the kernel lists as its name: a program that is no copy of this one.
class SecondProcess
{
public:
    enum class Space { Shared, OwnProcessSpace };

    explicit SecondProcess(const QString& lockPath, Space space = Space::Shared,
                           const QString& programName = QString())
        : space(space)
        , programName(programName)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kContenderVariable), lockPath);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardOutput);
    }
    ~SecondProcess() { crash(); }
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;

    bool start()
    {
        QString program = QCoreApplication::applicationFilePath();
        if (!programName.isEmpty()) {
            const QString link = linkFolder.filePath(programName);
            if (!QFile::link(program, link))
                return false;
            program = link;
        }
        const QStringList contender{program, QStringLiteral("-class"), QStringLiteral("InstanceLockTest"),
                                    QStringLiteral("contendForTheLock")};
        if (space == Space::OwnProcessSpace)
            process.start(QStringLiteral("unshare"), kOwnProcessSpace + contender);
        else
            process.start(contender.first(), contender.mid(1));
        return process.waitForStarted();
    }

    // Whether a process-number space of its own can be made here (it takes root).
    static bool canHaveOwnProcessSpace()
    {
        return isRoot() && QProcess::execute(QStringLiteral("unshare"), kOwnProcessSpace + QStringList{"true"}) == 0;
    }

    void tell(const QByteArray& command)
    {
        process.write(command + '\n');
        process.waitForBytesWritten(1000);
    }

    // The next answer; the test output around the answers is passed over.
    QByteArray answer()
    {
        QElapsedTimer waiting;
        waiting.start();
        while (!waiting.hasExpired(20000)) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith(kContenderPrefix))
                    return line.mid(kContenderPrefix.size());
            }
            process.waitForReadyRead(1000);
        }
        return QByteArrayLiteral("no answer");
    }

    QByteArray ask(const QByteArray& command)
    {
        tell(command);
        return answer();
    }

    // Takes the lock as a copy of the program does, at once.
    bool takeTheLock() { return ask("take 0") == "held"; }

    // The process as this one sees it: in a space of its own, the child that unshare made.
    qint64 pid() const
    {
        if (space == Space::Shared)
            return process.processId();
        const QString unshare = QString::number(process.processId());
        const QByteArray children =
            apptest::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(unshare)).trimmed();
        return children.split(' ').first().toLongLong();
    }

    // Ended as by a crash: killed, nothing let go by itself.
    void crash()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished();
    }

    bool finish()
    {
        process.closeWriteChannel();
        return process.waitForFinished();
    }

private:
    // The second process as the only process of its space, with a list of processes of its own;
    // it ends with the program that starts it.
    static const QStringList kOwnProcessSpace;

    QProcess process;
    Space space;
    QString programName;
    QTemporaryDir linkFolder;
};

const QStringList SecondProcess::kOwnProcessSpace{QStringLiteral("--pid"), QStringLiteral("--fork"),
                                                  QStringLiteral("--mount-proc"), QStringLiteral("--kill-child")};

// The folder of a lock file, open to every account, and lock files in it as a test needs them.
class LockPlace
{
public:
    LockPlace()
    {
        QFile::setPermissions(top.path(), kOpenToAll);
        QDir().mkpath(folder());
        QFile::setPermissions(folder(), kOpenToAll);
    }
    // An account other than root could not empty a closed folder.
    ~LockPlace() { QFile::setPermissions(folder(), kOpenToAll); }

    QString folder() const { return top.path() + QStringLiteral("/Ostrel2"); }
    QString path() const { return folder() + QStringLiteral("/Ostrel2.lock"); }
    QByteArray encodedPath() const { return QFile::encodeName(path()); }

    bool write(const QByteArray& content)
    {
        QFile file(path());
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
    }
    QByteArray content() const { return apptest::readFile(path()); }
    // Last written an hour ago.
    bool makeOld()
    {
        timespec times[2] {};
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - 3600;
        return ::utimensat(AT_FDCWD, encodedPath().constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }
    bool setMode(mode_t mode) { return ::chmod(encodedPath().constData(), mode) == 0; }
    // Another account's file (it takes root).
    bool giveTo(uid_t account) { return ::lchown(encodedPath().constData(), account, account) == 0; }
    bool giveFolderTo(uid_t account)
    {
        return ::chown(QFile::encodeName(folder()).constData(), account, account) == 0;
    }
    // Nothing in the folder can be removed or added by an ordinary account any more.
    bool closeFolder() { return QFile::setPermissions(folder(), kReadOnlyForAll); }

private:
    static constexpr QFileDevice::Permissions kOpenToAll =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    static constexpr QFileDevice::Permissions kReadOnlyForAll = QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                                | QFileDevice::ReadOther | QFileDevice::ExeOther;

    QTemporaryDir top;
};

// What holds a lock file, or is named in it, while a test looks at it: a copy of the program, a
// process that only runs, a second process that keeps a lock, this process keeping the file lock
// without a copy, a shell that keeps the file lock its flock tool took, or an ended process not yet
// reaped.
struct LockHolders
{
    std::unique_ptr<InstanceLock> copy;
    QProcess process;
    std::unique_ptr<SecondProcess> second;
    QFile fileLocked;
    QProcess shell;
    pid_t zombie = -1;

    ~LockHolders()
    {
        endProcesses();
        if (zombie > 0)
            ::waitpid(zombie, nullptr, 0);
    }
    void endProcesses()
    {
        for (QProcess* running : {&process, &shell}) {
            if (running->state() == QProcess::NotRunning)
                continue;
            running->kill();
            running->waitForFinished();
        }
    }
    // The process a row names as "{child}".
    qint64 childPid() const { return second ? second->pid() : process.processId(); }
    // A second process that takes a lock of the lock file or its folder as the command says (see
    // contendForTheLock), under a program name of its own where one is given.
    bool lockBySecondProcess(const QString& path, const QByteArray& command, const QString& name = QString())
    {
        second = std::make_unique<SecondProcess>(path, SecondProcess::Space::Shared, name);
        return second->start() && second->ask(command) == "locked";
    }
    // The shell form of the flock tool: the shell opens the file, the tool locks it and ends, and
    // the shell keeps the file lock.
    bool lockByShell(const QString& path)
    {
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                           QStringLiteral("exec 9<\"$0\"; flock -x 9 && echo locked; exec cat"), path});
        while (!shell.canReadLine() && shell.waitForReadyRead(10000)) {
        }
        return shell.readLine() == "locked\n";
    }
    // This process keeps the file lock, without a copy.
    bool lockHere(const QString& path)
    {
        fileLocked.setFileName(path);
        return fileLocked.open(QIODevice::ReadOnly) && ::flock(fileLocked.handle(), LOCK_EX | LOCK_NB) == 0;
    }
};

} // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(StartedAs)

class InstanceLockTest : public QObject
{
    Q_OBJECT

private:
    // Makes the state the row names at place; false when it cannot be made.
    static bool prepare(const QString& state, LockPlace& place, LockHolders& holders,
                        std::unique_ptr<NamedPipeGuard>& pipe)
    {
        const QString here = QSysInfo::machineHostName();
        const qint64 self = QCoreApplication::applicationPid();
        const QByteArray leftover = lockText(kEndedProcess, here);
        if (state == QLatin1String("nothing"))
            return true;
        if (state == QLatin1String("ended process"))
            return place.write(leftover);
        if (state == QLatin1String("zombie")) {
            holders.zombie = makeZombie();
            return holders.zombie > 0 && place.write(lockText(holders.zombie, here));
        }
        if (state == QLatin1String("this process"))
            return place.write(lockText(self, here));
        // Process 1 always runs; an ordinary account may not signal it.
        if (state == QLatin1String("process 1"))
            return place.write(lockText(1, here));
        if (state.startsWith(QLatin1String("running process"))) {
            holders.process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            const bool namesComputer = !state.endsWith(QLatin1String("no computer line"));
            return holders.process.waitForStarted()
                   && place.write(lockText(holders.process.processId(), namesComputer ? here : QString()));
        }
        // Longer than a lock's text: what is left of it after the name is written shows.
        if (state == QLatin1String("garbage"))
            return place.write(QByteArray("not a lock\n").repeated(20));
        if (state == QLatin1String("cut short"))
            return place.write(lockText(self, here).chopped(1));
        if (state == QLatin1String("empty"))
            return place.write(QByteArray());
        if (state == QLatin1String("empty, old"))
            return place.write(QByteArray()) && place.makeOld();
        if (state == QLatin1String("another computer"))
            return place.write(lockText(kEndedProcess, kOtherComputer));
        if (state == QLatin1String("another computer, escape"))
            return place.write(lockText(kEndedProcess, kEscapingComputer));
        if (state.startsWith(QLatin1String("ended process, ")) && state.contains(QLatin1String("lock"))) {
            const QByteArray command = state.mid(QStringLiteral("ended process, ").size()).toUtf8();
            return place.write(leftover) && holders.lockBySecondProcess(place.path(), command, kOtherProgram);
        }
        if (state == QLatin1String("readable by all, earlier version"))
            return place.write(leftover) && place.setMode(0644);
        if (state == QLatin1String("own, unreadable"))
            return place.write(leftover) && place.giveTo(kNobody) && place.setMode(0);
        if (state == QLatin1String("own, folder closed"))
            return place.write(leftover) && place.giveTo(kNobody) && place.closeFolder();
        if (state == QLatin1String("held by a copy")) {
            holders.copy = std::make_unique<InstanceLock>(place.path());
            return holders.copy->acquire();
        }
        if (state == QLatin1String("held here, no computer line"))
            return place.write(lockText(self, QString())) && holders.lockHere(place.path());
        if (state == QLatin1String("held by another program"))
            return place.write(leftover) && holders.lockBySecondProcess(place.path(), "lock", kOtherProgram);
        if (state == QLatin1String("held by another program, naming this process"))
            return place.write(lockText(self, here))
                   && holders.lockBySecondProcess(place.path(), "lock", kOtherProgram);
        if (state == QLatin1String("held by another program, shared"))
            return place.write(leftover)
                   && holders.lockBySecondProcess(place.path(), "lock shared", kOtherProgram);
        if (state == QLatin1String("held by another program, escape"))
            return place.write(leftover) && holders.lockBySecondProcess(place.path(), "lock", kEscapingProgram);
        if (state == QLatin1String("held by a process without a name"))
            return place.write(leftover) && holders.lockBySecondProcess(place.path(), "lock unnamed");
        if (state == QLatin1String("held by a shell"))
            return place.write(leftover) && holders.lockByShell(place.path());
        if (state == QLatin1String("another computer, held here"))
            return place.write(lockText(kEndedProcess, kOtherComputer)) && holders.lockHere(place.path());
        if (state == QLatin1String("another account's, private"))
            return place.write(leftover) && place.giveTo(kUnusedAccount) && place.setMode(0600);
        if (state == QLatin1String("another account's, readable"))
            return place.write(leftover) && place.giveTo(kUnusedAccount) && place.setMode(0644);
        if (state == QLatin1String("another account's, held by its copy")) {
            holders.second = std::make_unique<SecondProcess>(place.path());
            return holders.second->start() && holders.second->takeTheLock();
        }
        if (state == QLatin1String("folder"))
            return QDir().mkpath(place.path());
        if (state == QLatin1String("pipe")) {
            pipe = std::make_unique<NamedPipeGuard>(place.path());
            return pipe->isMade();
        }
        if (state == QLatin1String("link to nothing"))
            return QFile::link(place.folder() + QStringLiteral("/nowhere"), place.path());
        if (state == QLatin1String("link to a file")) {
            QFile target(place.folder() + QStringLiteral("/target"));
            return target.open(QIODevice::WriteOnly) && target.write(leftover) == leftover.size()
                   && QFile::link(target.fileName(), place.path());
        }
        // The file under the other name is an ordinary file, readable by all, or one of the account's
        // that it has made unreadable.
        if (state.endsWith(QLatin1String("hard link to a file"))) {
            QFile target(place.folder() + QStringLiteral("/target"));
            const bool linked =
                target.open(QIODevice::WriteOnly) && target.write(leftover) == leftover.size()
                && ::link(QFile::encodeName(target.fileName()).constData(), place.encodedPath().constData()) == 0;
            if (state.startsWith(QLatin1String("own, unreadable")))
                return linked && place.giveTo(kNobody) && place.setMode(0);
            return linked && place.setMode(0644);
        }
        if (state == QLatin1String("nothing, folder closed"))
            return place.closeFolder();
        if (state == QLatin1String("no folder"))
            return QDir(place.folder()).removeRecursively() && QFile(place.folder()).open(QIODevice::WriteOnly);
        return false;
    }

    // Whether a row needs a file of another account, which only root can leave.
    static bool needsRoot(const QString& state)
    {
        return state.startsWith(QLatin1String("another account's")) || state.startsWith(QLatin1String("own, "));
    }

    static void answer(const QByteArray& words)
    {
        std::printf("%s%s\n", kContenderPrefix.constData(), words.constData());
        std::fflush(stdout);
    }

    // The lock is this copy's: the file names it, is private, and a second copy of the same account
    // is refused, naming this one.
    static void checkHeld(const InstanceLock& lock, const QString& path, bool ordinary)
    {
        QVERIFY2(lock.problem().isEmpty(), qPrintable(lock.problem()));
        QCOMPARE(lock.refusal(), InstanceLock::Refusal::None);
        QVERIFY(lock.holder().isEmpty());
        const qint64 self = QCoreApplication::applicationPid();
        QCOMPARE(apptest::readFile(path), lockText(self, QSysInfo::machineHostName()));
        QCOMPARE(identityAt(path).mode & 07777, static_cast<mode_t>(0600));
        InstanceLock second(path);
        QVERIFY(!acquireAs(second, ordinary));
        QCOMPARE(second.refusal(), InstanceLock::Refusal::RunningCopy);
        QCOMPARE(second.holder(), holderText(self, QSysInfo::machineHostName()));
    }

    // A row's text with its placeholders filled in, as a pattern.
    static QRegularExpression expected(QString text, const LockHolders& holders)
    {
        text = QRegularExpression::escape(text);
        text.replace(QRegularExpression::escape(kChild), QString::number(holders.childPid()));
        text.replace(QRegularExpression::escape(kSelf), QString::number(QCoreApplication::applicationPid()));
        text.replace(QRegularExpression::escape(kAnyProcess), QStringLiteral("[0-9]+"));
        return QRegularExpression(QStringLiteral("\\A") + text + QStringLiteral("\\z"));
    }

private slots:
    void initTestCase() { apptest::useTemporaryHome(); }

    void lockStates_data()
    {
        QTest::addColumn<QString>("state");
        // Whether the start has an ordinary account's file access, for whom file modes count.
        QTest::addColumn<bool>("ordinary");
        QTest::addColumn<Outcome>("outcome");
        // The notice of another computer's lock taken, the holder named by a refusal, or the reason
        // of a start without the lock.
        QTest::addColumn<QString>("text");

        const QString here = QSysInfo::machineHostName();
        const QString otherProgram = QStringLiteral("process {child} (%1)").arg(kOtherProgram);
        const QString linkReason = QStringLiteral("it is not a regular file but a symbolic link");

        // A file nobody holds is taken where it is, whatever it says, at once.
        QTest::newRow("no file") << "nothing" << false << Outcome::Held << QString();
        QTest::newRow("a crash leftover naming an ended process")
            << "ended process" << false << Outcome::Held << QString();
        QTest::newRow("a crash leftover naming an ended process not yet reaped")
            << "zombie" << false << Outcome::Held << QString();
        QTest::newRow("a crash leftover naming the starting process")
            << "this process" << false << Outcome::Held << QString();
        QTest::newRow("a crash leftover naming process 1") << "process 1" << false << Outcome::Held << QString();
        QTest::newRow("a crash leftover naming a running process")
            << "running process" << false << Outcome::Held << QString();
        QTest::newRow("a crash leftover naming a running process, without a computer line")
            << "running process, no computer line" << false << Outcome::Held << QString();
        QTest::newRow("garbage") << "garbage" << false << Outcome::Held << QString();
        QTest::newRow("cut short") << "cut short" << false << Outcome::Held << QString();
        QTest::newRow("empty, young") << "empty" << false << Outcome::Held << QString();
        QTest::newRow("empty, old") << "empty, old" << false << Outcome::Held << QString();
        QTest::newRow("another computer's")
            << "another computer" << false << Outcome::Held << takenOverNotice("{path}", kOtherComputer);
        // What the file names is shown as written: no terminal escape reaches the box or the log.
        QTest::newRow("another computer's, its name with an escape")
            << "another computer, escape" << false << Outcome::Held
            << takenOverNotice("{path}", kEscapingComputerShown);
        QTest::newRow("an earlier version's, readable by every account")
            << "readable by all, earlier version" << false << Outcome::Held << QString();
        QTest::newRow("this account's, made unreadable") << "own, unreadable" << true << Outcome::Held << QString();
        QTest::newRow("this account's, in a folder that cannot be written")
            << "own, folder closed" << true << Outcome::Held << QString();
        // Neither a POSIX nor an open file description lock meets a file lock (flock) on Linux, and
        // nothing on the folder counts: the copy runs.
        QTest::newRow("a POSIX lock on the file") << "ended process, lock posix" << false << Outcome::Held << QString();
        QTest::newRow("an OFD lock on the file") << "ended process, lock ofd" << false << Outcome::Held << QString();
        QTest::newRow("a file lock on the folder")
            << "ended process, lock folder" << false << Outcome::Held << QString();
        QTest::newRow("a POSIX lock on the folder")
            << "ended process, lock posix folder" << false << Outcome::Held << QString();
        QTest::newRow("an OFD lock on the folder")
            << "ended process, lock ofd folder" << false << Outcome::Held << QString();

        QTest::newRow("held by a copy") << "held by a copy" << false << Outcome::RunningCopy
                                        << holderText(QCoreApplication::applicationPid(), here);
        QTest::newRow("held by the process the file names without a computer line")
            << "held here, no computer line" << false << Outcome::RunningCopy
            << QStringLiteral("process {self} on this computer");
        // A holder the file does not name is no copy, whatever the file says, and is named as the
        // kernel lists it.
        QTest::newRow("held by another program")
            << "held by another program" << false << Outcome::OtherProgram << otherProgram;
        QTest::newRow("held by another program, the file naming the starting process")
            << "held by another program, naming this process" << false << Outcome::OtherProgram << otherProgram;
        QTest::newRow("held by another program with a shared lock")
            << "held by another program, shared" << false << Outcome::OtherProgram << otherProgram;
        QTest::newRow("held by a program with an escape in its name")
            << "held by another program, escape" << false << Outcome::OtherProgram
            << QStringLiteral("process {child} (%1)").arg(kEscapingProgramShown);
        QTest::newRow("held by a process without a name")
            << "held by a process without a name" << false << Outcome::OtherProgram
            << QStringLiteral("process {child}");
        QTest::newRow("held by a shell whose flock tool has ended")
            << "held by a shell" << false << Outcome::OtherProgram
            << QStringLiteral("a process that got the lock file from process {any} (ended)");
        QTest::newRow("another computer's, held by a process here")
            << "another computer, held here" << false << Outcome::OtherProgram
            << QStringLiteral("process {self} (%1)").arg(processName(QCoreApplication::applicationPid()));
        // Left as it is, whether it is that account's live lock or a leftover.
        QTest::newRow("another account's, private")
            << "another account's, private" << true << Outcome::OtherAccountsFile << "number 4242";
        QTest::newRow("another account's, readable")
            << "another account's, readable" << true << Outcome::OtherAccountsFile << "number 4242";
        QTest::newRow("another account's, held by its copy")
            << "another account's, held by its copy" << true << Outcome::OtherAccountsFile << "root";

        QTest::newRow("a folder in its place")
            << "folder" << false << Outcome::WithoutLock << "it is not a regular file but a folder";
        QTest::newRow("a named pipe in its place")
            << "pipe" << false << Outcome::WithoutLock << "it is not a regular file but a named pipe";
        QTest::newRow("a link to nothing in its place") << "link to nothing" << false << Outcome::WithoutLock
                                                        << linkReason;
        QTest::newRow("a link to a file in its place") << "link to a file" << false << Outcome::WithoutLock
                                                       << linkReason;
        QTest::newRow("a hard link to a file in its place")
            << "hard link to a file" << false << Outcome::WithoutLock
            << "it has 2 names (hard links), and what is written to it would change the file under its other names";
        QTest::newRow("this account's, made unreadable, with a hard link")
            << "own, unreadable, hard link to a file" << true << Outcome::WithoutLock
            << "it has 2 names (hard links), and what is written to it would change the file under its other names";
        QTest::newRow("a folder that cannot be written")
            << "nothing, folder closed" << true << Outcome::WithoutLock << "it cannot be created: Permission denied";
        QTest::newRow("a file in the folder's place")
            << "no folder" << false << Outcome::WithoutLock << "its folder {folder} cannot be made";
    }

    void lockStates()
    {
        QFETCH(QString, state);
        QFETCH(bool, ordinary);
        QFETCH(Outcome, outcome);
        QFETCH(QString, text);
        if ((ordinary || needsRoot(state)) && !isRoot())
            QSKIP("only root can leave files of other accounts here");
        if (state == QLatin1String("held by a shell")
            && QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
            QSKIP("the flock tool is not installed");
        LockPlace place;
        const QString path = place.path();
        LockHolders holders;
        std::unique_ptr<NamedPipeGuard> pipe;
        QVERIFY(prepare(state, place, holders, pipe));
        text.replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path));
        text.replace(QStringLiteral("{folder}"), QDir::toNativeSeparators(place.folder()));
        const FileIdentity before = identityAt(path);
        // Read only from a regular file: a named pipe would keep the reader waiting.
        const QByteArray contentBefore = S_ISREG(before.mode) ? place.content() : QByteArray();

        auto lock = std::make_unique<InstanceLock>(path);
        const bool acquired = acquireAs(*lock, ordinary);
        if (pipe)
            QVERIFY2(!pipe->end(), "the lock waited on the named pipe in its place");

        switch (outcome) {
        case Outcome::Held: {
            QVERIFY(acquired);
            checkHeld(*lock, path, ordinary);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(lock->takeOverNotice(), text);
            if (before.exists)
                QVERIFY(identityAt(path).isSameFileAs(before));
            // The file stays where it is when the copy ends, emptied, and the next start takes it.
            const FileIdentity held = identityAt(path);
            lock.reset();
            QVERIFY(identityAt(path).isSameFileAs(held));
            QCOMPARE(place.content(), QByteArray());
            InstanceLock next(path);
            QVERIFY(acquireAs(next, ordinary));
            QVERIFY2(next.problem().isEmpty(), qPrintable(next.problem()));
            QVERIFY(next.takeOverNotice().isEmpty());
            break;
        }
        case Outcome::RunningCopy:
        case Outcome::OtherProgram:
        case Outcome::OtherAccountsFile: {
            QVERIFY(!acquired);
            const InstanceLock::Refusal refusal = outcome == Outcome::RunningCopy ? InstanceLock::Refusal::RunningCopy
                                                  : outcome == Outcome::OtherProgram
                                                      ? InstanceLock::Refusal::OtherProgram
                                                      : InstanceLock::Refusal::OtherAccountsFile;
            QCOMPARE(lock->refusal(), refusal);
            QVERIFY2(expected(text, holders).match(lock->holder()).hasMatch(), qPrintable(lock->holder()));
            QVERIFY(lock->problem().isEmpty());
            QVERIFY(lock->takeOverNotice().isEmpty());
            QCOMPARE(place.content(), contentBefore);
            const FileIdentity after = identityAt(path);
            QVERIFY(after.isSameFileAs(before));
            QCOMPARE(after.mode, before.mode);
            QCOMPARE(after.owner, before.owner);
            break;
        }
        case Outcome::WithoutLock: {
            QVERIFY(acquired);
            QCOMPARE(lock->refusal(), InstanceLock::Refusal::None);
            QVERIFY(lock->takeOverNotice().isEmpty());
            QCOMPARE(lock->problem(), withoutLockText(path, text));
            // What stands at the lock's place, and a file it leads to, stay as they were while the
            // copy runs and after it ends.
            lock.reset();
            const FileIdentity after = identityAt(path);
            QCOMPARE(after.exists, before.exists);
            if (before.exists) {
                QVERIFY(after.isSameFileAs(before));
                QCOMPARE(after.mode, before.mode);
            }
            if (state.contains(QLatin1String("link to a file")))
                QCOMPARE(apptest::readFile(place.folder() + QStringLiteral("/target")),
                         lockText(kEndedProcess, QSysInfo::machineHostName()));
            break;
        }
        }
    }

    // The lock file is private to the account that runs the copy whatever the file mode mask, while
    // the copy runs and after it ends, and the account's next start takes it.
    void theLockFileIsPrivateToItsAccount_data()
    {
        QTest::addColumn<int>("mask");
        // "nothing" or "readable by all" (left by an earlier version).
        QTest::addColumn<QString>("left");
        QTest::newRow("made under the mask 022") << 022 << "nothing";
        QTest::newRow("made under the mask 000") << 000 << "nothing";
        QTest::newRow("made under the mask 277") << 0277 << "nothing";
        QTest::newRow("an earlier version's, readable by all") << 022 << "readable by all";
    }

    void theLockFileIsPrivateToItsAccount()
    {
        QFETCH(int, mask);
        QFETCH(QString, left);
        LockPlace place;
        if (left != QLatin1String("nothing"))
            QVERIFY(place.write(lockText(kEndedProcess, QSysInfo::machineHostName())) && place.setMode(0644));
        {
            const FileModeMask fileModeMask(static_cast<mode_t>(mask));
            InstanceLock lock(place.path());
            QVERIFY(lock.acquire());
            QVERIFY2(lock.problem().isEmpty(), qPrintable(lock.problem()));
            const FileIdentity held = identityAt(place.path());
            QCOMPARE(held.mode & 07777, static_cast<mode_t>(0600));
            QCOMPARE(held.owner, ::geteuid());
            QCOMPARE(held.group, ::getegid());
        }
        const FileIdentity after = identityAt(place.path());
        QCOMPARE(after.mode & 07777, static_cast<mode_t>(0600));
        QCOMPARE(after.owner, ::geteuid());
        InstanceLock accountsCopy(place.path());
        QVERIFY(accountsCopy.acquire());
        QVERIFY2(accountsCopy.problem().isEmpty(), qPrintable(accountsCopy.problem()));
    }

    // Another account's lock file is never held, even where this copy can open it (left open to all
    // by root under the file mode mask 000), by a copy run as an account or as root: the start is
    // refused, naming the owner, and the file stays as it was, for any account could hold it and so
    // keep its owner's copies from starting.
    void anotherAccountsLockFileIsNeverHeldAsItIs_data()
    {
        QTest::addColumn<uint>("owner");
        QTest::addColumn<StartedAs>("startedAs");
        // What the start found (see outcomeOf).
        QTest::addColumn<QString>("found");
        QTest::newRow("root's, found by the account")
            << 0U << StartedAs::Account << "refused, other account's file: root";
        QTest::newRow("another account's, found by the account")
            << uint(kUnusedAccount) << StartedAs::Account << "refused, other account's file: number 4242";
        QTest::newRow("another account's, found by root")
            << uint(kUnusedAccount) << StartedAs::Root << "refused, other account's file: number 4242";
        QTest::newRow("the account nobody's, found by root")
            << uint(kNobody) << StartedAs::Root << "refused, other account's file: nobody";
    }

    void anotherAccountsLockFileIsNeverHeldAsItIs()
    {
        QFETCH(uint, owner);
        QFETCH(StartedAs, startedAs);
        QFETCH(QString, found);
        if (!isRoot())
            QSKIP("only root can leave files of other accounts and start copies as other accounts");
        LockPlace place;
        // The folder is the starting account's own.
        QVERIFY(place.giveFolderTo(startedAs == StartedAs::Account ? kNobody : 0));
        QVERIFY(place.write(lockText(kEndedProcess, QSysInfo::machineHostName())));
        QVERIFY(place.giveTo(owner) && place.setMode(0666));
        const FileIdentity before = identityAt(place.path());
        const QByteArray content = place.content();

        QCOMPARE(QString::fromUtf8(startInChild(place.path(), startedAs)), found);
        const FileIdentity after = identityAt(place.path());
        QVERIFY(after.isSameFileAs(before));
        QCOMPARE(after.mode, before.mode);
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.group, before.group);
        QCOMPARE(place.content(), content);
    }

    // On a file system that shows every file with one owner, whoever made it (FAT or exFAT mounted
    // with uid=), the owner a lock file shows says nothing of whose it is, and the file lock alone
    // decides: the account's first start holds the lock file it makes, without a warning; a start
    // after it ended holds it too, and one while it is held is refused, naming the running copy. No
    // other file is left in the folder.
    void aFolderShowingEveryFileWithOneOwnerKeepsItsLock_data()
    {
        QTest::addColumn<uint>("shownOwner");
        QTest::newRow("every file shown as root's") << 0U;
        QTest::newRow("every file shown as another account's") << uint(kUnusedAccount);
    }

    void aFolderShowingEveryFileWithOneOwnerKeepsItsLock()
    {
        QFETCH(uint, shownOwner);
        const OneOwnerFolder home(shownOwner);
        if (!home.isMounted())
            QSKIP(qPrintable(home.whyNotMounted()));
        const QString folder = home.path() + QStringLiteral("/Ostrel2");
        const QString path = folder + QStringLiteral("/Ostrel2.lock");

        QCOMPARE(QString::fromUtf8(startInChild(path, StartedAs::Account)), QStringLiteral("held"));
        const FileIdentity made = identityAt(path);
        QVERIFY(made.exists);
        QCOMPARE(made.owner, static_cast<uid_t>(shownOwner));
        QCOMPARE(QString::fromUtf8(startInChild(path, StartedAs::Account)), QStringLiteral("held"));
        {
            const CopyInChild running(path, StartedAs::Account);
            QCOMPARE(QString::fromUtf8(running.found()), QStringLiteral("held"));
            const QString runningCopy = holderText(running.pid(), QSysInfo::machineHostName());
            QCOMPARE(QString::fromUtf8(startInChild(path, StartedAs::Account)),
                     QStringLiteral("refused, running copy: ") + runningCopy);
        }
        QCOMPARE(QString::fromUtf8(startInChild(path, StartedAs::Account)), QStringLiteral("held"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Ostrel2.lock")});
    }

    // A copy on another computer sharing the home folder sees the lock held through its file lock.
    void theHolderKeepsTheFileLocked()
    {
        LockPlace place;
        InstanceLock lock(place.path());
        QVERIFY(lock.acquire());
        QFile file(place.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(file.handle(), LOCK_EX | LOCK_NB), -1);
        QCOMPARE(errno, EWOULDBLOCK);
    }

    // A copy that ends lets go of the lock: the file stays, the same file, emptied, and the next
    // start takes it.
    void theLockIsFreeOnceItsHolderHasGone()
    {
        LockPlace place;
        FileIdentity held;
        {
            InstanceLock running(place.path());
            QVERIFY(running.acquire());
            held = identityAt(place.path());
        }
        QVERIFY(identityAt(place.path()).isSameFileAs(held));
        QCOMPARE(place.content(), QByteArray());
        InstanceLock afterwards(place.path());
        QVERIFY(afterwards.acquire());
        QVERIFY(afterwards.problem().isEmpty());
    }

    // A copy killed while it holds the lock leaves its lock file, naming it; its file lock ends
    // with it, and the next start takes the same file.
    void aCrashedCopysLockIsTakenOverByTheNextStart()
    {
        LockPlace place;
        SecondProcess copy(place.path());
        QVERIFY(copy.start());
        QVERIFY(copy.takeTheLock());
        const QByteArray left = lockText(copy.pid(), QSysInfo::machineHostName());
        QCOMPARE(place.content(), left);
        const FileIdentity file = identityAt(place.path());
        copy.crash();
        QCOMPARE(place.content(), left);
        InstanceLock next(place.path());
        QVERIFY(next.acquire());
        checkHeld(next, place.path(), false);
        QVERIFY(identityAt(place.path()).isSameFileAs(file));
    }

    // A holder in another process-number space (a sandbox) is named truthfully from both sides. From
    // inside, a copy outside cannot be seen: the start is refused as held by a process that cannot
    // be seen, with what the file names; another computer's copy is named by the file, the only
    // way there is. From outside, a copy inside, which wrote its number in its own space, is known
    // as a copy by the number the kernel lists for it here.
    void aHolderInAnotherProcessSpaceIsNamedTruthfully_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("a copy outside, seen from inside") << "copy outside";
        QTest::newRow("another computer's copy, seen from inside") << "another computer's copy";
        QTest::newRow("a copy inside, seen from outside") << "copy inside";
    }

    void aHolderInAnotherProcessSpaceIsNamedTruthfully()
    {
        QFETCH(QString, holder);
        if (!SecondProcess::canHaveOwnProcessSpace())
            QSKIP("a process-number space of its own cannot be made here");
        LockPlace place;
        const QString here = QSysInfo::machineHostName();
        const qint64 self = QCoreApplication::applicationPid();
        SecondProcess sandboxed(place.path(), SecondProcess::Space::OwnProcessSpace);
        QVERIFY(sandboxed.start());

        if (holder == QLatin1String("copy inside")) {
            QVERIFY(sandboxed.takeTheLock());
            InstanceLock lock(place.path());
            QVERIFY(!lock.acquire());
            QCOMPARE(lock.refusal(), InstanceLock::Refusal::RunningCopy);
            QCOMPARE(lock.holder(), holderText(sandboxed.pid(), here));
            return;
        }
        InstanceLock running(place.path());
        QFile heldFile(place.path());
        if (holder == QLatin1String("copy outside")) {
            QVERIFY(running.acquire());
        } else {
            QVERIFY(place.write(lockText(kEndedProcess, kOtherComputer)));
            QVERIFY(heldFile.open(QIODevice::ReadOnly) && ::flock(heldFile.handle(), LOCK_EX | LOCK_NB) == 0);
        }
        const QByteArray content = place.content();
        const FileIdentity file = identityAt(place.path());
        QCOMPARE(sandboxed.ask("take 0"), QByteArray("refused"));
        if (holder == QLatin1String("copy outside")) {
            const QString unseen = QStringLiteral("a process that cannot be seen from here (the lock file names %1)")
                                       .arg(holderText(self, here));
            QCOMPARE(sandboxed.ask("refusal"), QByteArray("unseen holder"));
            QCOMPARE(sandboxed.ask("holder"), unseen.toUtf8());
            QCOMPARE(sandboxed.ask("box"),
                     QStringLiteral("Ostrel2 cannot start: the lock file %1 is held by %2.|If Ostrel2 runs in a "
                                    "sandbox of its own with this home folder, close it; else end the program that "
                                    "holds the lock file. Then start Ostrel2 again.")
                         .arg(QDir::toNativeSeparators(place.path()), unseen)
                         .toUtf8());
        } else {
            QCOMPARE(sandboxed.ask("refusal"), QByteArray("running copy"));
            QCOMPARE(sandboxed.ask("holder"), holderText(kEndedProcess, kOtherComputer).toUtf8());
        }
        QCOMPARE(place.content(), content);
        QVERIFY(identityAt(place.path()).isSameFileAs(file));
    }

    // Each round, four copies, each in its own process, wait for one instant and start then, from
    // a lock's place with no file, a crashed copy's file, garbage, or another computer's file: one
    // runs, and the others are refused at once, each naming the one that runs. A file that was
    // there is the same file after the round.
    void fourCopiesStartingAtOneInstantLeaveExactlyOneRunning()
    {
        constexpr int kRounds = 150;
        // Far below the nine seconds copies once waited for each other's turn.
        constexpr qint64 kMomentMs = 3000;
        LockPlace place;
        const QString here = QSysInfo::machineHostName();
        std::vector<std::unique_ptr<SecondProcess>> copies;
        for (int i = 0; i < 4; ++i) {
            copies.push_back(std::make_unique<SecondProcess>(place.path()));
            QVERIFY(copies.back()->start());
        }
        const QList<QByteArray> startingStates{QByteArray(), lockText(kEndedProcess, here), "not a lock\n",
                                               lockText(kEndedProcess, kOtherComputer)};
        for (int round = 0; round < kRounds; ++round) {
            const QByteArray& start = startingStates.at(round % startingStates.size());
            if (start.isNull())
                QVERIFY(!QFileInfo::exists(place.path()) || QFile::remove(place.path()));
            else
                QVERIFY(place.write(start));
            const FileIdentity before = identityAt(place.path());
            const QByteArray instant = QByteArray::number(monotonicNs() + 30000000);
            for (const auto& copy : copies)
                copy->tell("take " + instant);
            std::vector<QByteArray> answers;
            for (const auto& copy : copies)
                answers.push_back(copy->answer());
            const auto held = std::count(answers.begin(), answers.end(), QByteArray("held"));
            const auto refused = std::count(answers.begin(), answers.end(), QByteArray("refused"));
            QVERIFY2(held == 1 && refused == 3,
                     qPrintable(QStringLiteral("round %1: %2 held, %3 refused").arg(round).arg(held).arg(refused)));
            const auto& holder = copies.at(static_cast<size_t>(
                std::find(answers.begin(), answers.end(), QByteArray("held")) - answers.begin()));
            for (const auto& copy : copies) {
                if (copy == holder)
                    continue;
                QCOMPARE(copy->ask("refusal"), QByteArray("running copy"));
                QCOMPARE(copy->ask("holder"), holderText(holder->pid(), here).toUtf8());
                const qint64 tookMs = copy->ask("took").toLongLong();
                QVERIFY2(tookMs < kMomentMs, qPrintable(QStringLiteral("round %1: refused after %2 ms")
                                                            .arg(round)
                                                            .arg(tookMs)));
            }
            QCOMPARE(place.content(), lockText(holder->pid(), here));
            if (before.exists)
                QVERIFY(identityAt(place.path()).isSameFileAs(before));
            for (const auto& copy : copies)
                QCOMPARE(copy->ask("let go"), QByteArray("free"));
        }
        for (const auto& copy : copies)
            QVERIFY(copy->finish());
    }

    // The second process of the tests above (SecondProcess); skipped when not started by one.
    // "take <instant>" takes the lock as a copy does, at that instant of the monotonic clock;
    // "took" tells how many milliseconds that took, "refusal" and "holder" what refused it, and
    // "box" the text of the box a refused start shows, its line breaks as '|'. "lock" takes a file
    // lock (flock) of the lock file, "lock shared" a shared one, "lock unnamed" one after the
    // process's name is taken away; "lock posix" and "lock ofd" a POSIX or open file description
    // lock; with "folder", the lock is one of the lock's folder. "let go" lets go of all.
    void contendForTheLock()
    {
        const QString path = QString::fromLocal8Bit(qgetenv(kContenderVariable));
        if (path.isEmpty())
            QSKIP("the second process of the lock tests");
        QFile commands;
        QVERIFY(commands.open(stdin, QIODevice::ReadOnly));
        std::unique_ptr<InstanceLock> lock;
        qint64 tookMs = 0;
        int locked = -1;
        for (QByteArray line = commands.readLine(); !line.isEmpty(); line = commands.readLine()) {
            line = line.trimmed();
            const QList<QByteArray> words = line.split(' ');
            if (words.first() == "take" && words.size() >= 2) {
                sleepUntil(words.at(1).toLongLong());
                QElapsedTimer taking;
                taking.start();
                lock = std::make_unique<InstanceLock>(path);
                const bool acquired = lock->acquire();
                tookMs = taking.elapsed();
                answer(!acquired ? "refused" : lock->problem().isEmpty() ? "held" : "without the lock");
            } else if (line == "took") {
                answer(QByteArray::number(tookMs));
            } else if (line == "refusal") {
                answer(lock ? refusalWord(lock->refusal()) : "");
            } else if (line == "holder") {
                answer(lock ? lock->holder().toUtf8() : QByteArray());
            } else if (line == "box" && lock) {
                apptest::ModalAnswer box;
                ProgramStart::showAlreadyRunning(*lock);
                answer(box.text.toUtf8().replace('\n', '|'));
            } else if (words.first() == "lock" && locked < 0) {
                answer(takeLock(path, words, locked) ? "locked" : "not locked");
            } else if (line == "let go") {
                lock.reset();
                if (locked >= 0)
                    ::close(locked);
                locked = -1;
                answer("free");
            }
        }
        if (locked >= 0)
            ::close(locked);
    }

private:
    static bool takeLock(const QString& path, const QList<QByteArray>& words, int& locked)
    {
        const bool folder = words.contains("folder");
        const QString lockedPath = folder ? QFileInfo(path).absolutePath() : path;
        const int access = folder ? O_RDONLY | O_DIRECTORY : O_RDWR;
        locked = ::open(QFile::encodeName(lockedPath).constData(), access | O_CLOEXEC);
        if (locked < 0)
            return false;
        if (words.contains("unnamed"))
            ::prctl(PR_SET_NAME, "", 0, 0, 0);
        if (words.contains("posix") || words.contains("ofd")) {
            struct flock range {};
            // A folder opens for reading only, which allows a read lock only.
            range.l_type = folder ? F_RDLCK : F_WRLCK;
            range.l_whence = SEEK_SET;
            return ::fcntl(locked, words.contains("ofd") ? F_OFD_SETLK : F_SETLK, &range) == 0;
        }
        return ::flock(locked, (words.contains("shared") ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
    }
};

OSTREL2_TEST_CLASS(InstanceLockTest)
#include "InstanceLockTest.moc"
