// The lock that keeps a second copy from erasing the live configuration and log of a running one:
// what each state of the lock file leads to (refused, taken over, or a start without the lock that
// says why), the file lock its holder keeps, and two copies taking the lock at one instant, each in
// its own process.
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
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Outcome { Refused, TakenOver, WithoutLock };

constexpr int kNobody = 65534;
// No process has this number: above the kernel's largest.
constexpr qint64 kEndedProcess = 2147483646;
const QString kOtherComputer = QStringLiteral("another-computer.invalid");
// Names the lock file of the second process that contendForTheLock plays.
const char* const kContenderVariable = "OSTREL2_LOCK_CONTENDER";
const QByteArray kContenderPrefix = "contender: ";

const QFileDevice::Permissions kOpenToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
const QFileDevice::Permissions kReadOnlyForAll = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther;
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

// What holds a lock file while a test looks at it: a copy of the program, a process that only
// runs, or a copy elsewhere that keeps nothing but the file lock.
struct LockHolders
{
    std::unique_ptr<InstanceLock> copy;
    QProcess process;
    QFile fileLocked;

    ~LockHolders() { endProcess(); }
    void endProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished();
    }
};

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
            // Trusted, it would name this process, which runs.
            return place.write(lockText(self, here).chopped(1));
        if (state == QLatin1String("unreadable"))
            return place.write(lockText(kEndedProcess, here)) && place.giveToOrdinaryAccount()
                   && QFile::setPermissions(place.path(), {});
        if (state == QLatin1String("unreadable, of another account"))
            return place.write(lockText(kEndedProcess, here)) && QFile::setPermissions(place.path(), {});
        if (state == QLatin1String("dead process"))
            return place.write(lockText(kEndedProcess, here));
        if (state == QLatin1String("held by a copy")) {
            holders.copy = std::make_unique<InstanceLock>(place.path());
            return holders.copy->acquire();
        }
        if (state == QLatin1String("running process")) {
            holders.process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            return holders.process.waitForStarted() && place.write(lockText(holders.process.processId(), here));
        }
        // Process 1 always runs; an ordinary account may not signal it.
        if (state == QLatin1String("process of another account"))
            return place.write(lockText(1, here));
        if (state == QLatin1String("another computer, not held"))
            return place.write(lockText(kEndedProcess, kOtherComputer));
        if (state == QLatin1String("another computer, held")) {
            holders.fileLocked.setFileName(place.path());
            return place.write(lockText(kEndedProcess, kOtherComputer))
                   && holders.fileLocked.open(QIODevice::ReadOnly)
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

    // The next answer of the second process; its test output around the answers is passed over.
    static QByteArray answerOf(QProcess& contender)
    {
        QElapsedTimer waiting;
        waiting.start();
        while (!waiting.hasExpired(20000)) {
            while (contender.canReadLine()) {
                const QByteArray line = contender.readLine().trimmed();
                if (line.startsWith(kContenderPrefix))
                    return line.mid(kContenderPrefix.size());
            }
            contender.waitForReadyRead(1000);
        }
        return "no answer";
    }

    static void tell(QProcess& contender, const QByteArray& command)
    {
        contender.write(command + '\n');
        contender.waitForBytesWritten(1000);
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

private slots:
    void initTestCase() { apptest::useTemporaryHome(); }

    void lockStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("old");
        // Whether the folder is closed to ordinary accounts, and its file then only readable or
        // writable by every one of them.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<Outcome>("outcome");
        // The holder named by a refusal ("{child}": the process started), or the reason of a
        // start without the lock.
        QTest::addColumn<QString>("text");

        const QString here = QSysInfo::machineHostName();
        const QString deadHere = holderText(kEndedProcess, here);
        const QString deadElsewhere = holderText(kEndedProcess, kOtherComputer);
        const QString open = QStringLiteral("open");
        const QString closed = QStringLiteral("closed");
        const QString closedFileWritable = QStringLiteral("closed, file writable");
        const QString noRemoval = QStringLiteral(", and it cannot be removed: Permission denied");

        // Left unnamed by a crash or a full disk, or unreadable: taken over, a young one only once
        // a copy writing it would have finished.
        for (const QString& state : {QStringLiteral("empty"), QStringLiteral("garbage"), QStringLiteral("cut short"),
                                     QStringLiteral("unreadable")}) {
            QTest::addRow("%s, old", qPrintable(state)) << state << true << open << Outcome::TakenOver << QString();
            QTest::addRow("%s, fresh", qPrintable(state)) << state << false << open << Outcome::TakenOver << QString();
        }
        QTest::newRow("a dead process") << "dead process" << false << open << Outcome::TakenOver << QString();
        QTest::newRow("a dead process, in a folder that cannot be written, the file can")
            << "dead process" << true << closedFileWritable << Outcome::TakenOver << QString();
        QTest::newRow("another computer's, not held")
            << "another computer, not held" << false << open << Outcome::TakenOver << QString();

        QTest::newRow("held by a running copy")
            << "held by a copy" << false << open << Outcome::Refused
            << holderText(QCoreApplication::applicationPid(), here);
        // As a copy of an earlier build left it, which held no file lock.
        QTest::newRow("names a running process of this account")
            << "running process" << false << open << Outcome::Refused << QStringLiteral("process {child} on ") + here;
        QTest::newRow("names a running process of another account, not removable")
            << "process of another account" << true << closed << Outcome::Refused << holderText(1, here);
        QTest::newRow("another computer's, held")
            << "another computer, held" << true << open << Outcome::Refused << deadElsewhere;

        QTest::newRow("a folder in its place")
            << "folder" << false << open << Outcome::WithoutLock << "it is not a regular file but a folder";
        QTest::newRow("a named pipe in its place")
            << "pipe" << false << open << Outcome::WithoutLock << "it is not a regular file but a named pipe";
        QTest::newRow("a folder that cannot be written")
            << "nothing" << false << closed << Outcome::WithoutLock << "it cannot be created: Permission denied";
        QTest::newRow("a dead process, cannot be removed")
            << "dead process" << true << closed << Outcome::WithoutLock
            << QStringLiteral("it was left by %1, which no longer runs").arg(deadHere) + noRemoval;
        QTest::newRow("garbage, cannot be removed")
            << "garbage" << true << closed << Outcome::WithoutLock
            << QStringLiteral("it does not name the program that made it") + noRemoval;
        QTest::newRow("another computer's, not held, cannot be removed")
            << "another computer, not held" << true << closed << Outcome::WithoutLock
            << QStringLiteral("it was left by %1, which no longer holds it").arg(deadElsewhere) + noRemoval;
        // Neither this account may open it nor change that, so its file lock cannot be taken.
        QTest::newRow("unreadable, of another account")
            << "unreadable, of another account" << true << open << Outcome::WithoutLock
            << "it cannot be opened (Permission denied), and this account cannot change that";
    }

    void lockStates()
    {
        QFETCH(QString, state);
        QFETCH(bool, old);
        QFETCH(QString, folder);
        QFETCH(Outcome, outcome);
        QFETCH(QString, text);
        if (state == QLatin1String("unreadable, of another account") && !isRoot())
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
        text.replace(QStringLiteral("{child}"), QString::number(holders.process.processId()));
        const QFileInfo before(path);
        const QByteArray contentBefore = before.isFile() ? place.content() : QByteArray();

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
            // Counted as held as long as a copy writing it might still be at it.
            if (!old && mayBeBeingWritten(state))
                QVERIFY(QDateTime::currentMSecsSinceEpoch()
                        >= before.lastModified().toMSecsSinceEpoch() + InstanceLock::writingGraceMs);
            break;
        case Outcome::Refused:
            QVERIFY(!acquired);
            QCOMPARE(lock.holder(), text);
            QVERIFY(lock.problem().isEmpty());
            QCOMPARE(place.content(), contentBefore);
            break;
        case Outcome::WithoutLock:
            QVERIFY(acquired);
            QVERIFY(lock.holder().isEmpty());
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

    // A copy may be making the lock file that is found empty: once it has named itself, the start
    // is refused, whether the copy keeps the file lock or, as earlier builds, does not.
    void aLockFileNamedWhileFreshRefusesTheStart_data()
    {
        QTest::addColumn<bool>("withFileLock");
        QTest::newRow("the copy keeps the file lock") << true;
        QTest::newRow("the copy keeps no file lock") << false;
    }

    void aLockFileNamedWhileFreshRefusesTheStart()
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
        QVERIFY(!acquired);
        QCOMPARE(lock.holder(), holderText(QCoreApplication::applicationPid(), QSysInfo::machineHostName()));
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

    // Each round, this process and a second one wait for one instant and take the lock then, from
    // a lock's place with nothing, a lock of an ended process, garbage, or another computer's lock
    // that nobody holds: exactly one of them holds it.
    void twoCopiesTakingTheLockAtOneInstantNeverBothHoldIt()
    {
        LockPlace place;
        QProcess contender;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kContenderVariable), place.path());
        contender.setProcessEnvironment(environment);
        contender.setProcessChannelMode(QProcess::SeparateChannels);
        contender.setReadChannel(QProcess::StandardOutput);
        contender.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("-class"), QStringLiteral("InstanceLockTest"),
                         QStringLiteral("contendForTheLock")});
        QVERIFY(contender.waitForStarted());

        const QByteArray here = QSysInfo::machineHostName().toUtf8();
        const QList<QByteArray> startingStates{QByteArray(), lockText(kEndedProcess, QString::fromUtf8(here)),
                                               "not a lock\n", lockText(kEndedProcess, kOtherComputer)};
        int heldHere = 0;
        for (int round = 0; round < 200; ++round) {
            const QByteArray& start = startingStates.at(round % startingStates.size());
            if (!start.isNull())
                QVERIFY(place.write(start) && place.makeOld());
            const qint64 instant = monotonicNs() + 20000000;
            tell(contender, "take " + QByteArray::number(instant));
            sleepUntil(instant);
            auto mine = std::make_unique<InstanceLock>(place.path());
            const bool acquired = mine->acquire();
            const bool mineHeld = acquired && mine->problem().isEmpty();
            const QByteArray theirs = answerOf(contender);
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
            tell(contender, "let go");
            QCOMPARE(answerOf(contender), QByteArray("free"));
            QVERIFY(!QFileInfo::exists(place.path()));
        }
        contender.closeWriteChannel();
        QVERIFY(contender.waitForFinished());
        qInfo("this process held the lock in %d of 200 rounds", heldHere);
    }

    // The second process of the test above; skipped when not started by it.
    void contendForTheLock()
    {
        const QString path = QString::fromLocal8Bit(qgetenv(kContenderVariable));
        if (path.isEmpty())
            QSKIP("the second copy of twoCopiesTakingTheLockAtOneInstantNeverBothHoldIt");
        QFile commands;
        QVERIFY(commands.open(stdin, QIODevice::ReadOnly));
        std::unique_ptr<InstanceLock> lock;
        for (QByteArray line = commands.readLine(); !line.isEmpty(); line = commands.readLine()) {
            line = line.trimmed();
            if (line.startsWith("take ")) {
                sleepUntil(line.mid(5).toLongLong());
                lock = std::make_unique<InstanceLock>(path);
                const bool acquired = lock->acquire();
                answer(!acquired ? "refused" : lock->problem().isEmpty() ? "held" : "without the lock");
            } else if (line == "let go") {
                lock.reset();
                answer("free");
            }
        }
    }
};

OSTREL2_TEST_CLASS(InstanceLockTest)
#include "InstanceLockTest.moc"
