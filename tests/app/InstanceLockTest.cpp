// The lock that keeps a second copy from erasing the live configuration and log of a running one:
// what each state of the lock file leads to (refused, taken over, or a start without the lock that
// says why), the file lock its holder keeps and the file's mode, a crashed copy's lock, another
// account's copy, a copy in a sandbox, a copy starting while another is changing the lock's place,
// a copy held back in its own change, the lock's folder renamed meanwhile or kept locked by a
// program that is no copy, two copies taking the lock at one instant, each in its own process, and
// the age of a lock file's time stamp.
#include "AppTestSupport.h"
#include "NamedPipeGuard.h"
#include "TestRunner.h"
#include "app/InstanceLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Outcome { Refused, RefusedByOtherProgram, TakenOver, WithoutLock };

constexpr int kNobody = 65534;
// No process has this number: above the kernel's largest.
constexpr qint64 kEndedProcess = 2147483646;
const QString kOtherComputer = QStringLiteral("another-computer.invalid");
// A computer's name that would move the cursor and ring the bell in a terminal, and how it is shown.
const QString kEscapingComputer = QStringLiteral("far\x1b[31maway\x07");
const QString kEscapingComputerShown = QStringLiteral("far<U+001B>[31maway<U+0007>");
// Names the lock file of the second process that contendForTheLock plays.
const char* const kContenderVariable = "OSTREL2_LOCK_CONTENDER";
// Placeholders in a row's text: the second process started, and the lock file.
const QString kChild = QStringLiteral("{child}");
const QString kPath = QStringLiteral("{path}");
const QByteArray kContenderPrefix = "contender: ";
// The names a second process bears when it plays a program that is no copy of this one, and how
// the one with a terminal escape is shown.
const QString kOtherProgram = QStringLiteral("lock-keeper");
const QString kEscapingProgram = QStringLiteral("keep\x1b[31mer");
const QString kEscapingProgramShown = QStringLiteral("keep<U+001B>[31mer");

const QFileDevice::Permissions kOpenToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
const QFileDevice::Permissions kReadOnlyForAll = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther;
const QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kReadableByAll = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
const QFileDevice::Permissions kWritableByAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther;

bool isRoot()
{
    return ::geteuid() == 0;
}

// Runs fn with the file access of an ordinary account, for whom file modes count: the tests also
// run as root, whom none stops. On Linux the file-system user of one thread changes for that
// thread alone.
void withOrdinaryFileAccess(const std::function<void()>& fn)
{
    if (!isRoot()) {
        fn();
        return;
    }
    std::thread ordinary([&fn] {
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
        fn();
    });
    ordinary.join();
}

bool acquireAsOrdinaryAccount(InstanceLock& lock)
{
    bool acquired = false;
    withOrdinaryFileAccess([&lock, &acquired] { acquired = lock.acquire(); });
    return acquired;
}

QByteArray lockText(qint64 pid, const QString& host)
{
    return QByteArray::number(pid) + "\nOstrel2\n" + host.toUtf8() + '\n';
}

QString holderText(qint64 pid, const QString& host)
{
    return QStringLiteral("process %1 on %2").arg(pid).arg(host);
}

QString takenOverNotice(const QString& computer)
{
    return QStringLiteral("The lock file {path} was left by Ostrel2 on the computer %1, where no lock on it is seen "
                          "from here; this copy has taken it over. If Ostrel2 still runs on %1, close one of the "
                          "two copies: both would use the same live configuration and log.")
        .arg(computer);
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

qint64 monotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The monotonic clock is one for all processes of the computer: both copies wake at one instant.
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

// The inode at path, 0 when there is none.
quint64 inodeAt(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? static_cast<quint64>(status.st_ino) : 0;
}

// The test program run again as a second process (see contendForTheLock) for the lock file at
// lockPath, in this one's process-number space or in one of its own, as a sandbox starts programs:
// told to take the lock as a copy of the program does, or only to take a file lock of the lock file
// or its folder, or to let go, it answers each command. Given a program name, it is started through
// a link of that name, which the kernel lists as its name: a program that is no copy of this one.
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

    // The next answer given within ms, else an empty text; the test output around the answers is
    // passed over.
    QByteArray answerWithin(int ms)
    {
        QElapsedTimer waiting;
        waiting.start();
        while (!waiting.hasExpired(ms)) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith(kContenderPrefix))
                    return line.mid(kContenderPrefix.size());
            }
            process.waitForReadyRead(qBound(1, ms - static_cast<int>(waiting.elapsed()), 1000));
        }
        return QByteArray();
    }

    QByteArray answer()
    {
        const QByteArray given = answerWithin(20000);
        return given.isEmpty() ? QByteArrayLiteral("no answer") : given;
    }

    QByteArray ask(const QByteArray& command)
    {
        tell(command);
        return answer();
    }

    // Takes the lock as a copy of the program does, at once.
    bool takeTheLock() { return ask("take 0") == "held"; }
    // Takes only the file lock of the file in place, without a word written into it.
    bool lockTheFile() { return ask("lock") == "locked"; }
    bool lockTheFileShared() { return ask("lock shared") == "locked"; }
    // Takes the file lock of the lock's folder, as copies do for an instant, and keeps it.
    bool lockTheFolder() { return ask("lock folder") == "locked"; }

    qint64 pid() const { return process.processId(); }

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

    bool write(const QByteArray& content)
    {
        QFile file(path());
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    QByteArray content() const { return apptest::readFile(path()); }
    // A lock file left by a crashed copy of this computer under a private file mode mask.
    bool leavePrivateLock()
    {
        return write(lockText(kEndedProcess, QSysInfo::machineHostName())) && QFile::setPermissions(path(), kPrivate);
    }
    // Last written an hour ago.
    bool makeOld()
    {
        timespec times[2] {};
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - 3600;
        return ::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }
    // The tests' ordinary account owns the file (run as that account, it does already).
    bool giveToOrdinaryAccount()
    {
        return !isRoot() || ::chown(QFile::encodeName(path()).constData(), kNobody, kNobody) == 0;
    }
    // Nothing in the folder can be removed or added by an ordinary account any more.
    void closeFolder() { QFile::setPermissions(folder(), kReadOnlyForAll); }

private:
    QTemporaryDir top;
};

// What holds a lock file, or is named in it, while a test looks at it: a copy of the program, a
// process that only runs, a second process that keeps the file lock, a copy elsewhere that keeps
// nothing but the file lock, or an ended process not yet reaped.
struct LockHolders
{
    std::unique_ptr<InstanceLock> copy;
    QProcess process;
    std::unique_ptr<SecondProcess> second;
    QFile fileLocked;
    pid_t zombie = -1;

    ~LockHolders()
    {
        endProcess();
        if (zombie > 0)
            ::waitpid(zombie, nullptr, 0);
    }
    void endProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished();
    }
    // The process a row names as "{child}".
    qint64 childPid() const { return second ? second->pid() : process.processId(); }
    // A second process that keeps the file lock of the file at path.
    bool lockByAnotherProcess(const QString& path)
    {
        second = std::make_unique<SecondProcess>(path);
        return second->start() && second->lockTheFile();
    }
    // A second process under another program's name that keeps a shared file lock of the file at
    // path, as the flock tool does with -s.
    bool lockByOtherProgram(const QString& path, const QString& name)
    {
        second = std::make_unique<SecondProcess>(path, SecondProcess::Space::Shared, name);
        return second->start() && second->lockTheFileShared();
    }
};

// Holds a copy back the first time it has judged the lock's place and is about to change it, until
// let go: another copy's doings are put into that moment.
class HeldBack
{
public:
    std::function<void()> hook()
    {
        return [this] {
            if (pausedOnce.exchange(true))
                return;
            paused.release();
            goOn.acquire();
        };
    }
    bool reached() { return paused.tryAcquire(1, 20000); }
    void letGo() { goOn.release(); }

private:
    QSemaphore paused;
    QSemaphore goOn;
    std::atomic<bool> pausedOnce {false};
};

// What became of a copy held back at its first change of the lock's place.
struct HeldBackOutcome
{
    bool reachedThePause = false;
    bool acquired = false;
};

// Lets lock take the lock (as acquire does it) on a thread of its own, holds it back once it has
// judged the lock's place and is about to change it, does meanwhile there, then lets it go on and
// waits for it.
HeldBackOutcome acquireHeldBack(InstanceLock& lock, const std::function<bool(InstanceLock&)>& acquire,
                                const std::function<void()>& meanwhile)
{
    HeldBack heldBack;
    lock.setBeforeChange(heldBack.hook());
    HeldBackOutcome outcome;
    std::thread first([&] { outcome.acquired = acquire(lock); });
    outcome.reachedThePause = heldBack.reached();
    if (outcome.reachedThePause)
        meanwhile();
    heldBack.letGo();
    first.join();
    return outcome;
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class InstanceLockTest : public QObject
{
    Q_OBJECT

private:
    // Makes the state the row names at place; false when it cannot be made.
    static bool prepare(const QString& state, LockPlace& place, LockHolders& holders)
    {
        const QString here = QSysInfo::machineHostName();
        const qint64 self = QCoreApplication::applicationPid();
        if (state == QLatin1String("empty"))
            return place.write(QByteArray());
        if (state == QLatin1String("garbage"))
            return place.write("not a lock\n");
        if (state == QLatin1String("cut short"))
            return place.write(lockText(self, here).chopped(1));
        if (state == QLatin1String("unreadable"))
            return place.write(lockText(kEndedProcess, here)) && place.giveToOrdinaryAccount()
                   && QFile::setPermissions(place.path(), {});
        if (state == QLatin1String("unreadable, of another account"))
            return place.write(lockText(kEndedProcess, here)) && QFile::setPermissions(place.path(), {});
        if (state == QLatin1String("unreadable, of another account, held"))
            return place.write(lockText(kEndedProcess, here)) && QFile::setPermissions(place.path(), {})
                   && holders.lockByAnotherProcess(place.path());
        if (state == QLatin1String("unreadable, of another account, held by another program"))
            return place.write(lockText(kEndedProcess, here)) && QFile::setPermissions(place.path(), {})
                   && holders.lockByOtherProgram(place.path(), kOtherProgram);
        if (state == QLatin1String("dead process, held by another program"))
            return place.write(lockText(kEndedProcess, here))
                   && holders.lockByOtherProgram(place.path(), kOtherProgram);
        if (state == QLatin1String("this process, held by another program"))
            return place.write(lockText(self, here)) && holders.lockByOtherProgram(place.path(), kOtherProgram);
        if (state == QLatin1String("held by a program with an escape in its name"))
            return place.write(lockText(kEndedProcess, here))
                   && holders.lockByOtherProgram(place.path(), kEscapingProgram);
        if (state == QLatin1String("dead process"))
            return place.write(lockText(kEndedProcess, here));
        if (state == QLatin1String("dead process, held by another process"))
            return place.write(lockText(kEndedProcess, here)) && holders.lockByAnotherProcess(place.path());
        if (state == QLatin1String("no computer line, held by another process")) {
            holders.second = std::make_unique<SecondProcess>(place.path());
            return holders.second->start() && place.write(lockText(holders.second->pid(), QString()))
                   && holders.second->lockTheFile();
        }
        if (state == QLatin1String("held by a copy")) {
            holders.copy = std::make_unique<InstanceLock>(place.path());
            return holders.copy->acquire();
        }
        if (state.startsWith(QLatin1String("running process"))) {
            holders.process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            const bool namesComputer = !state.endsWith(QLatin1String("no computer line"));
            return holders.process.waitForStarted()
                   && place.write(lockText(holders.process.processId(), namesComputer ? here : QString()));
        }
        // Process 1 always runs; an ordinary account may not signal it.
        if (state == QLatin1String("process 1"))
            return place.write(lockText(1, here));
        if (state == QLatin1String("this process"))
            return place.write(lockText(self, here));
        if (state == QLatin1String("zombie")) {
            holders.zombie = makeZombie();
            return holders.zombie > 0 && ::kill(holders.zombie, 0) == 0
                   && place.write(lockText(holders.zombie, here));
        }
        if (state.startsWith(QLatin1String("another computer"))) {
            const QString computer = state.contains(QLatin1String("escape")) ? kEscapingComputer : kOtherComputer;
            if (!place.write(lockText(kEndedProcess, computer)))
                return false;
            if (state.endsWith(QLatin1String("not held")))
                return true;
            holders.fileLocked.setFileName(place.path());
            return holders.fileLocked.open(QIODevice::ReadOnly)
                   && ::flock(holders.fileLocked.handle(), LOCK_EX | LOCK_NB) == 0;
        }
        if (state == QLatin1String("folder"))
            return QDir().mkpath(place.path());
        return state == QLatin1String("nothing");
    }

    // A lock file that names nobody, or cannot be read, may be one a starting copy is writing.
    static bool mayBeBeingWritten(const QString& state)
    {
        return state == QLatin1String("empty") || state == QLatin1String("garbage")
               || state == QLatin1String("cut short") || state.startsWith(QLatin1String("unreadable"));
    }

    static void answer(const char* word)
    {
        std::printf("%s%s\n", kContenderPrefix.constData(), word);
        std::fflush(stdout);
    }

    // The lock is this copy's: the file names it, and a second copy is refused.
    static void checkTakenOver(const InstanceLock& lock, const QString& path)
    {
        QVERIFY2(lock.problem().isEmpty(), qPrintable(lock.problem()));
        QVERIFY(lock.holder().isEmpty());
        QCOMPARE(apptest::readFile(path), lockText(QCoreApplication::applicationPid(), QSysInfo::machineHostName()));
        InstanceLock second(path);
        QVERIFY(!acquireAsOrdinaryAccount(second));
        QCOMPARE(second.holder(), holderText(QCoreApplication::applicationPid(), QSysInfo::machineHostName()));
    }

    // A lock file that nobody holds, left as a copy that judges it changes it: a crashed copy's,
    // written over; a read-only one, removed; another computer's, made anew; another account's
    // unreadable one, judged by the kernel's list of file locks and removed (it takes root).
    static bool leaveToBeChanged(const QString& left, LockPlace& place)
    {
        const QString here = QSysInfo::machineHostName();
        if (left == QLatin1String("another account"))
            return place.leavePrivateLock() && place.makeOld();
        const QString computer = left == QLatin1String("another computer") ? kOtherComputer : here;
        if (!place.write(lockText(kEndedProcess, computer)) || !place.makeOld())
            return false;
        return left != QLatin1String("read-only") || QFile::setPermissions(place.path(), kReadableByAll);
    }

    static void addLeftToBeChanged(bool withWriteOver)
    {
        QTest::addColumn<QString>("left");
        if (withWriteOver)
            QTest::newRow("a crashed copy's lock file written over") << "crashed copy";
        QTest::newRow("a read-only lock file removed") << "read-only";
        QTest::newRow("another computer's lock file made anew") << "another computer";
        QTest::newRow("another account's unreadable lock file removed") << "another account";
    }

private slots:
    void initTestCase() { apptest::useTemporaryHome(); }

    void lockStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("old");
        // Whether the folder is closed to ordinary accounts, and its file then only readable,
        // writable by every one of them, or kept as it is.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<Outcome>("outcome");
        // The holder named by a refusal ("{child}": the second process started), the reason of a
        // start without the lock, or the notice of a takeover ("{path}": the lock file).
        QTest::addColumn<QString>("text");

        const QString here = QSysInfo::machineHostName();
        const QString deadHere = holderText(kEndedProcess, here);
        const QString deadElsewhere = holderText(kEndedProcess, kOtherComputer);
        const QString childHere = QStringLiteral("process {child} on this computer");
        const QString open = QStringLiteral("open");
        const QString closed = QStringLiteral("closed");
        const QString closedFileWritable = QStringLiteral("closed, file writable");
        const QString closedFileKept = QStringLiteral("closed, file kept");
        const QString noRemoval = QStringLiteral(", and it cannot be removed: Permission denied");
        const QString cannotOpen =
            QStringLiteral("it cannot be opened (Permission denied), and this account cannot change that");

        // Left unnamed by a crash or a full disk, or unreadable: taken over, a young one only once
        // a copy writing it would have finished.
        for (const QString& state : {QStringLiteral("empty"), QStringLiteral("garbage"), QStringLiteral("cut short"),
                                     QStringLiteral("unreadable")}) {
            QTest::addRow("%s, old", qPrintable(state)) << state << true << open << Outcome::TakenOver << QString();
            QTest::addRow("%s, fresh", qPrintable(state)) << state << false << open << Outcome::TakenOver << QString();
        }
        // Nobody holds the file lock: whatever process the file names, it is no running copy.
        QTest::newRow("a dead process") << "dead process" << false << open << Outcome::TakenOver << QString();
        QTest::newRow("a dead process, in a folder that cannot be written, the file can")
            << "dead process" << true << closedFileWritable << Outcome::TakenOver << QString();
        QTest::newRow("names process 1") << "process 1" << false << open << Outcome::TakenOver << QString();
        QTest::newRow("names a running process")
            << "running process" << false << open << Outcome::TakenOver << QString();
        QTest::newRow("names the starting process itself")
            << "this process" << false << open << Outcome::TakenOver << QString();
        QTest::newRow("names an ended process not yet reaped")
            << "zombie" << false << open << Outcome::TakenOver << QString();
        QTest::newRow("names a running process, without a computer line")
            << "running process, no computer line" << false << open << Outcome::TakenOver << QString();
        // Made anew, and the user told.
        QTest::newRow("another computer's, not held")
            << "another computer, not held" << false << open << Outcome::TakenOver << takenOverNotice(kOtherComputer);
        // What the file names is shown as written: no terminal escape reaches the box or the log.
        QTest::newRow("another computer's, not held, its name with an escape")
            << "another computer with an escape in its name, not held" << false << open << Outcome::TakenOver
            << takenOverNotice(kEscapingComputerShown);
        // Judged by the kernel's list of file locks, and replaced by a file of this account.
        QTest::newRow("unreadable, of another account, not held")
            << "unreadable, of another account" << true << open << Outcome::TakenOver << QString();

        QTest::newRow("held by a running copy")
            << "held by a copy" << false << open << Outcome::Refused
            << holderText(QCoreApplication::applicationPid(), here);
        QTest::newRow("held by another process, naming an ended process")
            << "dead process, held by another process" << true << open << Outcome::Refused << childHere;
        QTest::newRow("held by another process, without a computer line")
            << "no computer line, held by another process" << true << open << Outcome::Refused << childHere;
        QTest::newRow("another computer's, held")
            << "another computer, held" << true << open << Outcome::Refused << deadElsewhere;
        QTest::newRow("another computer's, held, its name with an escape")
            << "another computer with an escape in its name, held" << true << open << Outcome::Refused
            << holderText(kEndedProcess, kEscapingComputerShown);
        QTest::newRow("unreadable, of another account, held")
            << "unreadable, of another account, held" << true << open << Outcome::Refused << childHere;
        // A process that is no copy is named as the kernel lists it, whatever the file names.
        const QString otherProgram = QStringLiteral("process {child} (%1)").arg(kOtherProgram);
        QTest::newRow("held by another program, naming an ended process")
            << "dead process, held by another program" << true << open << Outcome::RefusedByOtherProgram
            << otherProgram;
        QTest::newRow("held by another program, naming the starting process")
            << "this process, held by another program" << false << open << Outcome::RefusedByOtherProgram
            << otherProgram;
        QTest::newRow("held by a program with an escape in its name")
            << "held by a program with an escape in its name" << true << open << Outcome::RefusedByOtherProgram
            << QStringLiteral("process {child} (%1)").arg(kEscapingProgramShown);
        QTest::newRow("unreadable, of another account, held by another program")
            << "unreadable, of another account, held by another program" << true << open
            << Outcome::RefusedByOtherProgram << otherProgram;

        QTest::newRow("a folder in its place")
            << "folder" << false << open << Outcome::WithoutLock << "it is not a regular file but a folder";
        QTest::newRow("a named pipe in its place")
            << "pipe" << false << open << Outcome::WithoutLock << "it is not a regular file but a named pipe";
        QTest::newRow("a folder that cannot be written")
            << "nothing" << false << closed << Outcome::WithoutLock << "it cannot be created: Permission denied";
        QTest::newRow("a dead process, cannot be removed")
            << "dead process" << true << closed << Outcome::WithoutLock
            << QStringLiteral("it was left by %1, which no longer holds it").arg(deadHere) + noRemoval;
        QTest::newRow("garbage, cannot be removed")
            << "garbage" << true << closed << Outcome::WithoutLock
            << QStringLiteral("it does not name the program that made it") + noRemoval;
        QTest::newRow("another computer's, not held, cannot be removed")
            << "another computer, not held" << true << closed << Outcome::WithoutLock
            << QStringLiteral("it was left by %1, which no longer holds it").arg(deadElsewhere) + noRemoval;
        // Never written over in place, though this account may write it.
        QTest::newRow("another computer's, not held, writable, cannot be removed")
            << "another computer, not held" << true << closedFileWritable << Outcome::WithoutLock
            << QStringLiteral("it was left by %1, which no longer holds it").arg(deadElsewhere) + noRemoval;
        // Neither may this account open it, nor remove it, so its file lock cannot be taken.
        QTest::newRow("unreadable, of another account, cannot be removed")
            << "unreadable, of another account" << true << closedFileKept << Outcome::WithoutLock << cannotOpen;
    }

    void lockStates()
    {
        QFETCH(QString, state);
        QFETCH(bool, old);
        QFETCH(QString, folder);
        QFETCH(Outcome, outcome);
        QFETCH(QString, text);
        if (state.startsWith(QLatin1String("unreadable, of another account")) && !isRoot())
            QSKIP("only root can leave a file of another account here");
        LockPlace place;
        const QString path = place.path();
        LockHolders holders;
        std::unique_ptr<NamedPipeGuard> pipe;
        if (state == QLatin1String("pipe")) {
            pipe = std::make_unique<NamedPipeGuard>(path);
            QVERIFY(pipe->isMade());
        } else {
            QVERIFY(prepare(state, place, holders));
        }
        if (old)
            QVERIFY(place.makeOld());
        if (folder == QLatin1String("closed, file writable"))
            QVERIFY(QFile::setPermissions(path, kWritableByAll));
        else if (folder == QLatin1String("closed") && QFileInfo(path).isFile())
            QVERIFY(QFile::setPermissions(path, kReadableByAll));
        if (folder != QLatin1String("open"))
            place.closeFolder();
        text.replace(kChild, QString::number(holders.childPid()));
        text.replace(kPath, QDir::toNativeSeparators(path));
        const QFileInfo before(path);
        const QByteArray contentBefore = before.isFile() ? place.content() : QByteArray();
        const quint64 inodeBefore = inodeAt(path);

        InstanceLock lock(path);
        const bool acquired = acquireAsOrdinaryAccount(lock);
        if (pipe)
            QVERIFY2(!pipe->end(), "the lock waited on the named pipe in its place");
        holders.endProcess();

        switch (outcome) {
        case Outcome::TakenOver:
            QVERIFY(acquired);
            checkTakenOver(lock, path);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(lock.takeOverNotice(), text);
            // A lock that may still be held elsewhere is made anew, never written over.
            if (!text.isEmpty())
                QVERIFY(inodeAt(path) != inodeBefore);
            // Counted as held as long as a copy writing it might still be at it.
            if (!old && mayBeBeingWritten(state))
                QVERIFY(QDateTime::currentMSecsSinceEpoch()
                        >= before.lastModified().toMSecsSinceEpoch() + InstanceLock::writingGraceMs);
            break;
        case Outcome::Refused:
        case Outcome::RefusedByOtherProgram:
            QVERIFY(!acquired);
            QCOMPARE(lock.holder(), text);
            QCOMPARE(lock.isHeldByOtherProgram(), outcome == Outcome::RefusedByOtherProgram);
            QVERIFY(lock.problem().isEmpty());
            QVERIFY(lock.takeOverNotice().isEmpty());
            QCOMPARE(place.content(), contentBefore);
            QCOMPARE(inodeAt(path), inodeBefore);
            break;
        case Outcome::WithoutLock:
            QVERIFY(acquired);
            QVERIFY(lock.holder().isEmpty());
            QVERIFY(lock.takeOverNotice().isEmpty());
            QCOMPARE(lock.problem(), QStringLiteral("The lock file ") + QDir::toNativeSeparators(path)
                                         + QStringLiteral(" cannot be used: ") + text
                                         + QStringLiteral(". A second copy of Ostrel2 started now would not be kept "
                                                          "from deleting this copy's live configuration and log."));
            const QFileInfo after(path);
            QCOMPARE(after.exists(), before.exists());
            QCOMPARE(after.isDir(), before.isDir());
            if (before.isFile())
                QCOMPARE(place.content(), contentBefore);
            break;
        }
    }

    // A copy may be making the lock file that is found empty. Once named, the file is judged by its
    // file lock: named by a copy that keeps it, the start is refused; a name written without it
    // holds nothing, and the file is taken over.
    void aLockFileNamedWhileFreshIsJudgedByItsFileLock_data()
    {
        QTest::addColumn<bool>("withFileLock");
        QTest::newRow("the copy keeps the file lock: refused") << true;
        QTest::newRow("the copy keeps no file lock: taken over") << false;
    }

    void aLockFileNamedWhileFreshIsJudgedByItsFileLock()
    {
        QFETCH(bool, withFileLock);
        LockPlace place;
        QVERIFY(place.write(QByteArray()));
        QFile writing(place.path());
        QVERIFY(writing.open(QIODevice::ReadWrite));
        // Well within the grace, however busy the computer.
        std::thread copy([&writing, withFileLock] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (withFileLock)
                ::flock(writing.handle(), LOCK_EX);
            const QByteArray text = lockText(QCoreApplication::applicationPid(), QSysInfo::machineHostName());
            ::pwrite(writing.handle(), text.constData(), static_cast<size_t>(text.size()), 0);
        });
        InstanceLock lock(place.path());
        const bool acquired = acquireAsOrdinaryAccount(lock);
        copy.join();
        if (withFileLock) {
            QVERIFY(!acquired);
            QCOMPARE(lock.holder(), holderText(QCoreApplication::applicationPid(), QSysInfo::machineHostName()));
        } else {
            QVERIFY(acquired);
            checkTakenOver(lock, place.path());
        }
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

    void theLockIsFreeOnceItsHolderHasGone()
    {
        LockPlace place;
        {
            InstanceLock running(place.path());
            QVERIFY(running.acquire());
        }
        QVERIFY(!QFileInfo::exists(place.path()));
        InstanceLock afterwards(place.path());
        QVERIFY(afterwards.acquire());
        QVERIFY(afterwards.problem().isEmpty());
    }

    // Readable by every account whatever the file mode mask, so that a copy of any account can try
    // the file lock itself; also a private lock file left by a crashed copy, once taken over.
    void theLockFileIsReadableByEveryAccount_data()
    {
        QTest::addColumn<bool>("privateFileLeft");
        QTest::newRow("made") << false;
        QTest::newRow("taken over from a private file") << true;
    }

    void theLockFileIsReadableByEveryAccount()
    {
        QFETCH(bool, privateFileLeft);
        LockPlace place;
        if (privateFileLeft)
            QVERIFY(place.leavePrivateLock());
        const FileModeMask privateFiles(077);
        InstanceLock lock(place.path());
        QVERIFY(lock.acquire());
        QVERIFY2(lock.problem().isEmpty(), qPrintable(lock.problem()));
        struct stat status {};
        QCOMPARE(::lstat(QFile::encodeName(place.path()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, static_cast<mode_t>(0644));
    }

    // A copy killed while it holds the lock leaves its lock file, naming it; its file lock ends
    // with it, and the next start takes the lock over.
    void aCrashedCopysLockIsTakenOverByTheNextStart()
    {
        LockPlace place;
        SecondProcess copy(place.path());
        QVERIFY(copy.start());
        QVERIFY(copy.takeTheLock());
        const QByteArray left = lockText(copy.pid(), QSysInfo::machineHostName());
        QCOMPARE(place.content(), left);
        copy.crash();
        QCOMPARE(place.content(), left);
        InstanceLock next(place.path());
        QVERIFY(next.acquire());
        checkTakenOver(next, place.path());
    }

    // A copy of another account holding the lock refuses the start, whether this account may
    // open its lock file or not (left private by that account's file mode mask). Unopened, the
    // file is judged by the kernel's list of file locks.
    void anotherAccountsCopyRefusesTheStart_data()
    {
        QTest::addColumn<bool>("privateFile");
        QTest::newRow("its lock file readable") << false;
        QTest::newRow("its lock file private") << true;
    }

    void anotherAccountsCopyRefusesTheStart()
    {
        QFETCH(bool, privateFile);
        if (!isRoot())
            QSKIP("only root can run a copy of another account here");
        LockPlace place;
        SecondProcess copy(place.path());
        QVERIFY(copy.start());
        QVERIFY(copy.takeTheLock());
        if (privateFile)
            QVERIFY(QFile::setPermissions(place.path(), kPrivate) && place.makeOld());
        const QByteArray content = place.content();
        InstanceLock lock(place.path());
        QVERIFY(!acquireAsOrdinaryAccount(lock));
        QCOMPARE(lock.holder(), privateFile ? QStringLiteral("process %1 on this computer").arg(copy.pid())
                                            : holderText(copy.pid(), QSysInfo::machineHostName()));
        QVERIFY(lock.problem().isEmpty());
        QCOMPARE(place.content(), content);
    }

    // A copy in a process-number space of its own (as a sandbox starts programs) sees neither the
    // processes nor the file locks of those outside it. A running copy's lock file, readable
    // whatever that copy's file mode mask, is judged by its own try at the file lock: the start is
    // refused, naming the holder the file names, and the file is left as it is.
    void aCopyInAProcessSpaceOfItsOwnTriesTheFileLockItself()
    {
        if (!SecondProcess::canHaveOwnProcessSpace())
            QSKIP("a process-number space of its own cannot be made here");
        LockPlace place;
        std::unique_ptr<InstanceLock> running;
        {
            const FileModeMask privateFiles(077);
            running = std::make_unique<InstanceLock>(place.path());
            QVERIFY(running->acquire());
        }
        const QByteArray content = place.content();
        const quint64 inode = inodeAt(place.path());

        SecondProcess sandboxed(place.path(), SecondProcess::Space::OwnProcessSpace);
        QVERIFY(sandboxed.start());
        QCOMPARE(sandboxed.ask("take 0 ordinary"), QByteArray("refused"));
        QCOMPARE(sandboxed.ask("holder"),
                 holderText(QCoreApplication::applicationPid(), QSysInfo::machineHostName()).toUtf8());
        QCOMPARE(place.content(), content);
        QCOMPARE(inodeAt(place.path()), inode);
    }

    // Another copy that starts while a copy has judged the lock's place and is about to change it
    // waits for that copy's look to end: never do both hold the lock, nor does one hold a file no
    // longer in place, and a copy started afterwards is refused. The lock file, root's, private and
    // left by a crashed copy, is another account's to the ordinary account, which judges it by the
    // kernel's list of file locks, and root's own to take over.
    void aCopyStartingWhileAnotherChangesTheLocksPlaceWaitsForIt_data()
    {
        QTest::addColumn<bool>("judgedByOrdinary");
        QTest::addColumn<bool>("otherOrdinary");
        QTest::newRow("another account's unreadable file; a copy of its account takes it over meanwhile")
            << true << false;
        QTest::newRow("another account's unreadable file; a copy of the same account makes a new lock meanwhile")
            << true << true;
        QTest::newRow("an own file taken over; another copy of the account takes it over meanwhile") << false << false;
        QTest::newRow("an own file taken over; a copy that cannot read it judges it meanwhile") << false << true;
    }

    void aCopyStartingWhileAnotherChangesTheLocksPlaceWaitsForIt()
    {
        QFETCH(bool, judgedByOrdinary);
        QFETCH(bool, otherOrdinary);
        if (!isRoot())
            QSKIP("only root can leave a file of another account here");
        LockPlace place;
        const QString here = QSysInfo::machineHostName();
        QVERIFY(place.leavePrivateLock() && place.makeOld());
        SecondProcess other(place.path());
        QVERIFY(other.start());

        // The first copy stops once it has judged the file; the other copy is started then and has
        // a second to finish, which only a copy that does not wait for the first one's look does.
        InstanceLock lock(place.path());
        QByteArray theirs;
        const HeldBackOutcome mine = acquireHeldBack(
            lock, [&](InstanceLock& l) { return judgedByOrdinary ? acquireAsOrdinaryAccount(l) : l.acquire(); },
            [&] {
                other.tell(otherOrdinary ? "take 0 ordinary" : "take 0");
                theirs = other.answerWithin(1000);
            });
        QVERIFY(mine.reachedThePause);
        if (theirs.isEmpty())
            theirs = other.answer();

        const bool mineHeld = mine.acquired && lock.problem().isEmpty();
        QVERIFY2(theirs == "held" || theirs == "refused", theirs.constData());
        QVERIFY2(mineHeld != (theirs == "held"), mineHeld ? "both hold the lock" : "neither holds the lock");
        const qint64 holder = mineHeld ? QCoreApplication::applicationPid() : other.pid();
        QCOMPARE(place.content(), lockText(holder, here));
        InstanceLock later(place.path());
        QVERIFY(!acquireAsOrdinaryAccount(later));
        QCOMPARE(later.holder(), holderText(holder, here));
    }

    // A copy held back in its own change of the lock's place past the give-up time (a debugger, a
    // busy computer) still takes the lock once it goes on: the time of its own change does not
    // count against it, and after a removal it looks again at once. A copy started meanwhile
    // waited for its turn until the give-up and was refused as one starting at the same time.
    void aCopyHeldBackInItsOwnChangeStillTakesTheLock_data() { addLeftToBeChanged(false); }

    void aCopyHeldBackInItsOwnChangeStillTakesTheLock()
    {
        QFETCH(QString, left);
        if (left == QLatin1String("another account") && !isRoot())
            QSKIP("only root can leave a file of another account here");
        LockPlace place;
        QVERIFY(leaveToBeChanged(left, place));
        SecondProcess other(place.path());
        QVERIFY(other.start());

        InstanceLock lock(place.path());
        QByteArray theirs;
        QByteArray theirHolder;
        const HeldBackOutcome mine = acquireHeldBack(lock, acquireAsOrdinaryAccount, [&] {
            theirs = other.ask("take 0");
            theirHolder = other.ask("holder");
        });
        QVERIFY(mine.reachedThePause);

        QCOMPARE(theirs, QByteArray("refused"));
        QCOMPARE(theirHolder, QByteArray("another copy starting at the same time"));
        QVERIFY(mine.acquired);
        checkTakenOver(lock, place.path());
    }

    // The lock's folder renamed, and another made at its path, while a copy has judged the lock's
    // place and is about to change it; a copy started then takes the lock in the new folder. The
    // first copy's change is made in the renamed folder, which its guard holds, and never touches
    // the new one's lock file; finding its folder gone from the lock's path, it lets go of what it
    // took there and is refused by the copy that holds the lock at its place.
    void aFolderRenamedMeanwhileNeverLeavesTwoHolders_data() { addLeftToBeChanged(true); }

    void aFolderRenamedMeanwhileNeverLeavesTwoHolders()
    {
        QFETCH(QString, left);
        if (left == QLatin1String("another account") && !isRoot())
            QSKIP("only root can leave a file of another account here");
        LockPlace place;
        const QString here = QSysInfo::machineHostName();
        const QString movedFolder = place.folder() + QStringLiteral(".moved");
        QVERIFY(leaveToBeChanged(left, place));
        SecondProcess other(place.path());
        QVERIFY(other.start());

        InstanceLock lock(place.path());
        bool madeAnew = false;
        QByteArray theirs;
        quint64 theirInode = 0;
        const HeldBackOutcome mine = acquireHeldBack(lock, acquireAsOrdinaryAccount, [&] {
            madeAnew = QDir().rename(place.folder(), movedFolder) && QDir().mkpath(place.folder())
                       && QFile::setPermissions(place.folder(), kOpenToAll);
            theirs = other.ask("take 0");
            theirInode = inodeAt(place.path());
        });
        QVERIFY(mine.reachedThePause);
        QVERIFY(madeAnew);

        QCOMPARE(theirs, QByteArray("held"));
        QVERIFY2(!mine.acquired, qPrintable(QStringLiteral("both hold the lock; problem: \"%1\"").arg(lock.problem())));
        QCOMPARE(lock.holder(), holderText(other.pid(), here));
        QCOMPARE(inodeAt(place.path()), theirInode);
        QCOMPARE(place.content(), lockText(other.pid(), here));
        QVERIFY(!QFileInfo::exists(movedFolder + QStringLiteral("/Ostrel2.lock")));
        InstanceLock later(place.path());
        QVERIFY(!acquireAsOrdinaryAccount(later));
        QCOMPARE(later.holder(), holderText(other.pid(), here));
    }

    // A program that is no copy and keeps the lock's folder locked (a backup tool, a user's own
    // lock) holds no copy's turn: past the give-up time the start goes on without the folder's
    // lock, and the notice names that process. The lock file's own file lock still keeps a second
    // copy from starting.
    void aFolderKeptLockedByAnotherProgramOnlyDelaysTheStart()
    {
        LockPlace place;
        const QString here = QSysInfo::machineHostName();
        const qint64 self = QCoreApplication::applicationPid();
        SecondProcess keeper(place.path(), SecondProcess::Space::Shared, kOtherProgram);
        QVERIFY(keeper.start());
        QVERIFY(keeper.lockTheFolder());

        InstanceLock lock(place.path());
        QVERIFY(lock.acquire());
        QVERIFY2(lock.problem().isEmpty(), qPrintable(lock.problem()));
        QCOMPARE(lock.folderNotice(),
                 QStringLiteral("The folder %1 of the lock file is kept locked by process %2 (lock-keeper), which is "
                                "not Ostrel2. This copy stopped waiting for it and took the lock without it; the lock "
                                "file still keeps a second copy from starting. As long as that process keeps the "
                                "folder locked, every start of Ostrel2 waits 9 seconds for it.")
                     .arg(QDir::toNativeSeparators(place.folder()))
                     .arg(keeper.pid()));
        QCOMPARE(place.content(), lockText(self, here));

        SecondProcess copy(place.path());
        QVERIFY(copy.start());
        QCOMPARE(copy.ask("take 0"), QByteArray("refused"));
        QCOMPARE(copy.ask("holder"), holderText(self, here).toUtf8());
    }

    // The age counted without overflow for a time stamp anywhere in its range, as a file system
    // may keep one; a time ahead of the clock is young. Rounded down, so that an age a nanosecond
    // short of the grace is still within it.
    void theAgeOfATimeStampNeverOverflows_data()
    {
        QTest::addColumn<qint64>("nowSeconds");
        QTest::addColumn<qint64>("nowNanoseconds");
        QTest::addColumn<qint64>("stampSeconds");
        QTest::addColumn<qint64>("stampNanoseconds");
        QTest::addColumn<qint64>("ageMs");
        constexpr qint64 kMost = std::numeric_limits<qint64>::max();
        constexpr qint64 kLeast = std::numeric_limits<qint64>::min();
        constexpr qint64 kNow = 1700000000;
        constexpr qint64 kGraceSeconds = InstanceLock::writingGraceMs / 1000;
        QTest::newRow("the earliest time stamp") << kNow << qint64(0) << kLeast << qint64(0) << kMost;
        QTest::newRow("the latest time stamp") << kNow << qint64(0) << kMost << qint64(999999999) << kLeast;
        QTest::newRow("the clock at the latest, the stamp at the earliest")
            << kMost << qint64(999999999) << kLeast << qint64(0) << kMost;
        QTest::newRow("the clock at the earliest, the stamp at the latest")
            << kLeast << qint64(0) << kMost << qint64(0) << kLeast;
        QTest::newRow("the oldest age counted exactly")
            << qint64(0) << qint64(0) << -(kMost / 1000 - 1) << qint64(0) << (kMost / 1000 - 1) * 1000;
        QTest::newRow("too old to count in milliseconds")
            << qint64(0) << qint64(0) << -(kMost / 1000 + 1) << qint64(0) << kMost;
        QTest::newRow("exactly at the grace")
            << kNow << qint64(0) << kNow - kGraceSeconds << qint64(0) << qint64(InstanceLock::writingGraceMs);
        QTest::newRow("a nanosecond short of the grace")
            << kNow << qint64(0) << kNow - kGraceSeconds << qint64(1) << qint64(InstanceLock::writingGraceMs - 1);
        QTest::newRow("a nanosecond past the grace") << kNow << qint64(0) << kNow - kGraceSeconds - 1
                                                     << qint64(999999999) << qint64(InstanceLock::writingGraceMs);
        QTest::newRow("a nanosecond ahead of the clock") << kNow << qint64(0) << kNow << qint64(1) << qint64(-1);
        QTest::newRow("nanoseconds borrowed from the seconds")
            << kNow << qint64(500000000) << kNow - 1 << qint64(600000000) << qint64(900);
    }

    void theAgeOfATimeStampNeverOverflows()
    {
        QFETCH(qint64, nowSeconds);
        QFETCH(qint64, nowNanoseconds);
        QFETCH(qint64, stampSeconds);
        QFETCH(qint64, stampNanoseconds);
        QFETCH(qint64, ageMs);
        timespec now {};
        now.tv_sec = static_cast<time_t>(nowSeconds);
        now.tv_nsec = static_cast<long>(nowNanoseconds);
        timespec stamp {};
        stamp.tv_sec = static_cast<time_t>(stampSeconds);
        stamp.tv_nsec = static_cast<long>(stampNanoseconds);
        QCOMPARE(InstanceLock::ageMs(now, stamp), ageMs);
    }

    // Each round, this process and a second one wait for one instant and take the lock then, from
    // a lock's place with nothing, a lock of an ended process, garbage, or another computer's lock
    // that nobody holds: exactly one of them holds it.
    void twoCopiesTakingTheLockAtOneInstantNeverBothHoldIt()
    {
        LockPlace place;
        SecondProcess contender(place.path());
        QVERIFY(contender.start());

        const QByteArray here = QSysInfo::machineHostName().toUtf8();
        const QList<QByteArray> startingStates{QByteArray(), lockText(kEndedProcess, QString::fromUtf8(here)),
                                               "not a lock\n", lockText(kEndedProcess, kOtherComputer)};
        int heldHere = 0;
        for (int round = 0; round < 200; ++round) {
            const QByteArray& start = startingStates.at(round % startingStates.size());
            if (!start.isNull())
                QVERIFY(place.write(start) && place.makeOld());
            const qint64 instant = monotonicNs() + 20000000;
            contender.tell("take " + QByteArray::number(instant));
            sleepUntil(instant);
            auto mine = std::make_unique<InstanceLock>(place.path());
            const bool acquired = mine->acquire();
            const bool mineHeld = acquired && mine->problem().isEmpty();
            const QByteArray theirs = contender.answer();
            QVERIFY2(theirs == "held" || theirs == "refused",
                     qPrintable(QStringLiteral("round %1: the other copy answered \"%2\"")
                                    .arg(round)
                                    .arg(QString::fromUtf8(theirs))));
            QVERIFY2(mineHeld != (theirs == "held"),
                     qPrintable(QStringLiteral("round %1: %2 hold the lock")
                                    .arg(round)
                                    .arg(mineHeld ? QStringLiteral("both") : QStringLiteral("neither"))));
            heldHere += mineHeld ? 1 : 0;
            mine.reset();
            QCOMPARE(contender.ask("let go"), QByteArray("free"));
            QVERIFY(!QFileInfo::exists(place.path()));
        }
        QVERIFY(contender.finish());
        qInfo("this process held the lock in %d of 200 rounds", heldHere);
    }

    // The second process of the tests above (SecondProcess); skipped when not started by one.
    // "take <instant>" takes the lock as a copy does, at that instant of the monotonic clock, and
    // "take <instant> ordinary" does so with an ordinary account's file access; "holder" tells
    // the holder named by the last refusal; "lock" takes only the file lock of the file in place,
    // "lock shared" a shared one, "lock folder" that of the lock's folder; "let go" lets go of all.
    void contendForTheLock()
    {
        const QString path = QString::fromLocal8Bit(qgetenv(kContenderVariable));
        if (path.isEmpty())
            QSKIP("the second process of the lock tests");
        QFile commands;
        QVERIFY(commands.open(stdin, QIODevice::ReadOnly));
        std::unique_ptr<InstanceLock> lock;
        int locked = -1;
        for (QByteArray line = commands.readLine(); !line.isEmpty(); line = commands.readLine()) {
            line = line.trimmed();
            const QList<QByteArray> words = line.split(' ');
            if (words.first() == "take" && words.size() >= 2) {
                sleepUntil(words.at(1).toLongLong());
                lock = std::make_unique<InstanceLock>(path);
                const bool acquired = words.last() == "ordinary" ? acquireAsOrdinaryAccount(*lock) : lock->acquire();
                answer(!acquired ? "refused" : lock->problem().isEmpty() ? "held" : "without the lock");
            } else if (line == "holder") {
                answer(lock ? lock->holder().toUtf8().constData() : "");
            } else if (words.first() == "lock" && locked < 0) {
                const bool folder = words.contains("folder");
                const QString lockedPath = folder ? QFileInfo(path).absolutePath() : path;
                locked = ::open(QFile::encodeName(lockedPath).constData(),
                                O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
                const int kind = words.contains("shared") ? LOCK_SH : LOCK_EX;
                answer(locked >= 0 && ::flock(locked, kind | LOCK_NB) == 0 ? "locked" : "not locked");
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
};

OSTREL2_TEST_CLASS(InstanceLockTest)
#include "InstanceLockTest.moc"
