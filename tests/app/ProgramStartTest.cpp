// The program's start: which argument counts and what it leads to (a configuration's boards
// connected and saving possible with them), the notice for a settings script, and the lock that
// keeps a second copy from erasing the live configuration and log of a running one: only a copy
// that runs refuses the start; a lock file that cannot be used otherwise lets it go on, said.
#include "AppTestSupport.h"
#include "NamedPipeGuard.h"
#include "TestRunner.h"
#include "app/InstanceLock.h"
#include "app/Ostrel2.h"
#include "app/ProgramStart.h"
#include "app/logPanel.h"

#include <VEXA_NodraSim.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

#include <sys/fsuid.h>
#include <unistd.h>

Q_DECLARE_METATYPE(ProgramStart::FileKind)

namespace {

constexpr int kNobody = 65534;
// No process has this number: above the kernel's largest.
constexpr qint64 kEndedProcess = 2147483646;
const QString kOtherComputer = QStringLiteral("another-computer.invalid");

const QFileDevice::Permissions kOpenToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
const QFileDevice::Permissions kReadOnlyForAll = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther;

// Runs fn with the file access of an ordinary account, for whom file modes count: the tests also
// run as root, whom none stops. On Linux the file-system user of one thread changes for that
// thread alone.
void withOrdinaryFileAccess(const std::function<void()>& fn)
{
    if (::geteuid() != 0) {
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

// The folder of a lock file, open to every account, and lock files written as a program writes
// them: its process number, its name and its computer's name, one a line.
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
    bool writeLock(qint64 pid, const QString& host, const QString& application = QStringLiteral("Ostrel2"))
    {
        return write(QByteArray::number(pid) + '\n' + application.toUtf8() + '\n' + host.toUtf8() + '\n');
    }
    // Nothing in the folder can be removed or added by an ordinary account any more.
    void closeFolder() { QFile::setPermissions(folder(), kReadOnlyForAll); }

private:
    QTemporaryDir top;
};

} // namespace

class ProgramStartTest : public QObject
{
    Q_OBJECT

private:
    static QString logView(Ostrel2& window)
    {
        return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
    }

private slots:
    void initTestCase() { apptest::useTemporaryHome(); }

    void argumentPathIsTheFirstArgument()
    {
        QCOMPARE(ProgramStart::argumentPath({QStringLiteral("ostrel2")}), QString());
        QCOMPARE(ProgramStart::argumentPath({QStringLiteral("ostrel2"), QStringLiteral("/data/ü run.oconf"),
                                             QStringLiteral("other.osets")}),
                 QStringLiteral("/data/ü run.oconf"));
    }

    void fileKinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ProgramStart::FileKind>("kind");
        QTest::newRow("none") << "" << ProgramStart::FileKind::None;
        QTest::newRow("configuration") << "/home/u/setup.oconf" << ProgramStart::FileKind::Configuration;
        QTest::newRow("script") << "/home/u/steps.osets" << ProgramStart::FileKind::Script;
        QTest::newRow("configuration in capitals") << "/home/u/SETUP.OCONF" << ProgramStart::FileKind::None;
        QTest::newRow("script in capitals") << "steps.OSETS" << ProgramStart::FileKind::None;
        QTest::newRow("other file") << "run.obin" << ProgramStart::FileKind::None;
        QTest::newRow("ending only inside") << "setup.oconf.bak" << ProgramStart::FileKind::None;
    }

    void fileKinds()
    {
        QFETCH(QString, path);
        QFETCH(ProgramStart::FileKind, kind);
        QCOMPARE(ProgramStart::fileKind(path), kind);
    }

    void aScriptGetsOnlyTheNoticeBeforeTheWindowShows()
    {
        Ostrel2 window;
        apptest::ModalAnswer answer;
        answer.watchedWindow = &window;
        ProgramStart::openArgumentFile(window, QStringLiteral("/home/u/steps.osets"));
        QVERIFY(answer.seen);
        QVERIFY(!answer.windowVisibleAtAnswer);
        QCOMPARE(answer.title, QStringLiteral("Ostrel2 Info"));
        QCOMPARE(answer.text,
                 QStringLiteral("<html><B>You are trying to open a script file (.osets) with Ostrel2.\n Please "
                                "connect at least one device before loading a .osets file. </html>"));
        QVERIFY(logView(window).isEmpty());
    }

    void aConfigurationIsHandedToTheLoader()
    {
        Ostrel2 window;
        // The loader refuses a file that does not exist, in a box that names it.
        apptest::ModalAnswer answer;
        ProgramStart::openArgumentFile(window, QStringLiteral("/home/u/setup.oconf"));
        QTRY_VERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("Error loading config file"));
        QVERIFY2(answer.text.contains(QStringLiteral("/home/u/setup.oconf")), qPrintable(answer.text));
    }

    // Saving follows the boards, however they were connected: here by the file named on the command
    // line, or by none of its boards.
    void saveFollowsTheBoardsOfAConfigurationNamedOnTheCommandLine_data()
    {
        QTest::addColumn<bool>("boardOpens");
        QTest::newRow("its board connected") << true;
        QTest::newRow("its board cannot be connected") << false;
    }

    void saveFollowsTheBoardsOfAConfigurationNamedOnTheCommandLine()
    {
        QFETCH(bool, boardOpens);
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        if (!boardOpens)
            QCOMPARE(nodraSimSetOpenResult("kel2://10.0.0.3", NODRA_DEVICE_NOT_FOUND), NODRA_OK);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("setup.oconf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[DEVICES]\nDEV_0_NAME=B3\nDEV_0_TYPE=ETHERNET\nDEV_0_ARG=10.0.0.3\n");
        file.close();
        {
            Ostrel2 window;
            window.resetSettleMs = 0;
            window.healthSettleMs = 0;
            // A board that cannot be opened is refused, then reported by the loader.
            apptest::ModalAnswer answer({QMessageBox::Ok, QMessageBox::Ok});
            ProgramStart::openArgumentFile(window, path);
            QCOMPARE(window.devices.size(), boardOpens ? 1 : 0);
            QCOMPARE(answer.seen, !boardOpens);
            for (const QAction* save : {window.saveConfigAction, window.saveConfigAsAction, window.saveConfigMenuAction,
                                        window.saveConfigAsMenuAction})
                QCOMPARE(save->isEnabled(), boardOpens);
        }
        nodraSimResetRegistry();
    }

    void otherArgumentsAreIgnored()
    {
        Ostrel2 window;
        apptest::ModalAnswer answer;
        for (const QString& path : {QString(), QStringLiteral("SETUP.OCONF"), QStringLiteral("steps.Osets")})
            ProgramStart::openArgumentFile(window, path);
        QCoreApplication::processEvents();
        QVERIFY(!answer.seen);
        QVERIFY(logView(window).isEmpty());
    }

    void onlyOneCopyHoldsTheLock()
    {
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/Ostrel2/Ostrel2.lock");
        {
            InstanceLock running(path);
            QVERIFY(running.acquire());
            InstanceLock second(path);
            QVERIFY(!second.acquire());
            QVERIFY2(second.holder().contains(QString::number(QCoreApplication::applicationPid())),
                     qPrintable(second.holder()));
        }
        InstanceLock afterwards(path);
        QVERIFY(afterwards.acquire());
    }

    void aLockLeftByAnEndedProgramIsTakenOver()
    {
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/Ostrel2.lock");
        {
            // A lock file as a program writes it, naming a process that no longer exists.
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write(QByteArray("2147483646\n") + QCoreApplication::applicationName().toUtf8() + "\n"
                        + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        InstanceLock lock(path);
        QVERIFY(lock.acquire());
    }

    // What is in the lock's place cannot be used, and no copy that runs here is named in it: the
    // start goes on without the lock, with a warning that names the lock file and the reason, and
    // what was there is left as it was.
    void aLockNoRunningCopyHoldsLetsTheStartGoOn_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder in its place") << "folder" << "it is not a regular file but a folder";
        QTest::newRow("a named pipe in its place") << "pipe" << "it is not a regular file but a named pipe";
        QTest::newRow("a file that names no holder") << "garbage" << "it does not name the program that holds it";
        // It names this very process, which runs: not knowing that, the start goes on.
        QTest::newRow("an unreadable lock file") << "unreadable" << "it cannot be read (";
        // As left by a run under another account: readable, but not to be removed by this one.
        QTest::newRow("left by an ended process, not removable")
            << "ended" << QStringLiteral("it was left by process %1 on %2, which no longer runs, and it cannot be removed")
                              .arg(kEndedProcess)
                              .arg(QSysInfo::machineHostName());
        QTest::newRow("named by a process on another computer")
            << "elsewhere" << QStringLiteral("it names process %1 on %2, which cannot be checked from this computer")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(kOtherComputer);
    }

    void aLockNoRunningCopyHoldsLetsTheStartGoOn()
    {
        QFETCH(QString, place);
        QFETCH(QString, reason);
        LockPlace lockPlace;
        const QString path = lockPlace.path();
        std::unique_ptr<NamedPipeGuard> pipe;
        if (place == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (place == QLatin1String("pipe")) {
            pipe = std::make_unique<NamedPipeGuard>(path);
            QVERIFY(pipe->isMade());
        } else if (place == QLatin1String("garbage")) {
            QVERIFY(lockPlace.write("not a lock\n"));
        } else if (place == QLatin1String("unreadable")) {
            QVERIFY(lockPlace.writeLock(QCoreApplication::applicationPid(), QSysInfo::machineHostName()));
            QVERIFY(QFile::setPermissions(path, {}));
        } else if (place == QLatin1String("ended")) {
            QVERIFY(lockPlace.writeLock(kEndedProcess, QSysInfo::machineHostName()));
            lockPlace.closeFolder();
        } else {
            QVERIFY(lockPlace.writeLock(QCoreApplication::applicationPid(), kOtherComputer));
        }
        const QFileInfo before(path);

        InstanceLock lock(path);
        bool acquired = false;
        withOrdinaryFileAccess([&lock, &acquired] { acquired = lock.acquire(); });
        if (pipe)
            QVERIFY2(!pipe->end(), "the lock waited on the named pipe in its place");
        QVERIFY(acquired);
        QVERIFY(lock.holder().isEmpty());
        QVERIFY2(lock.problem().startsWith(QStringLiteral("The lock file ") + QDir::toNativeSeparators(path)
                                           + QStringLiteral(" cannot be used: ") + reason),
                 qPrintable(lock.problem()));
        const QFileInfo after(path);
        QVERIFY(after.exists());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.size(), before.size());
    }

    // A copy that runs on this computer holds the lock: the start is refused, and the box names the
    // holder and where the lock file is.
    void aLockOfARunningCopyRefusesTheStart_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("this process") << "this";
        QTest::newRow("another process of this account") << "child";
        // Process 1 always runs; an ordinary account may not signal it, nor remove this lock.
        QTest::newRow("a process of another account") << "init";
    }

    void aLockOfARunningCopyRefusesTheStart()
    {
        QFETCH(QString, holder);
        LockPlace lockPlace;
        const QString path = lockPlace.path();
        InstanceLock running(path);
        QProcess child;
        qint64 pid = QCoreApplication::applicationPid();
        if (holder == QLatin1String("this")) {
            QVERIFY(running.acquire());
        } else if (holder == QLatin1String("child")) {
            child.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            QVERIFY(child.waitForStarted());
            pid = child.processId();
            QVERIFY(lockPlace.writeLock(pid, QSysInfo::machineHostName(), QStringLiteral("sleep")));
        } else {
            pid = 1;
            QVERIFY(lockPlace.writeLock(pid, QSysInfo::machineHostName()));
            lockPlace.closeFolder();
        }

        InstanceLock second(path);
        bool acquired = true;
        withOrdinaryFileAccess([&second, &acquired] { acquired = second.acquire(); });
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY(!acquired);
        QVERIFY(second.problem().isEmpty());
        const QString named = QStringLiteral("process %1 on %2").arg(pid).arg(QSysInfo::machineHostName());
        QCOMPARE(second.holder(), named);
        apptest::ModalAnswer answer;
        ProgramStart::showAlreadyRunning(second);
        QVERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("Ostrel2"));
        QCOMPARE(answer.text, QStringLiteral("Ostrel2 is already running (") + named
                                  + QStringLiteral(").\nOnly one copy can run at a time: close the other one first.\n"
                                                   "The lock file is ")
                                  + QDir::toNativeSeparators(path) + QStringLiteral("."));
        QVERIFY(QFileInfo::exists(path));
    }

    void theDefaultLockLivesBesideTheLiveConfiguration()
    {
        QCOMPARE(InstanceLock::defaultPath(), apptest::useTemporaryHome() + QStringLiteral("/Ostrel2/Ostrel2.lock"));
    }
};

OSTREL2_TEST_CLASS(ProgramStartTest)
#include "ProgramStartTest.moc"
