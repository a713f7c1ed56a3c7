// The program's start: which argument counts and what it leads to (a configuration's boards
// connected and saving possible with them), the notice for a settings script, and the boxes of the
// lock that keeps a second copy from erasing the live configuration and log of a running one: the
// refusal naming the holder, a copy or a program that is no copy, or the owner of another account's
// lock file, the warning of a start without the lock, and the warning of another computer's lock
// taken over.
#include "AppTestSupport.h"
#include "BoxClicker.h"
#include "OrdinaryFileAccess.h"
#include "Pictures.h"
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
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>

#include <sys/file.h>
#include <sys/stat.h>

Q_DECLARE_METATYPE(ProgramStart::FileKind)

class ProgramStartTest : public QObject
{
    Q_OBJECT

private:
    // The flock tool keeping a shared file lock of a file or folder, as a user's own lock would,
    // until it is let go.
    class FlockTool
    {
    public:
        static bool isThere() { return !QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty(); }
        ~FlockTool()
        {
            tool.closeWriteChannel();
            tool.waitForFinished();
        }
        // The tool runs cat under the lock: the line it echoes comes back once the lock is taken.
        bool keepLocked(const QString& path)
        {
            tool.start(QStringLiteral("flock"), {QStringLiteral("-s"), path, QStringLiteral("cat")});
            tool.write("locked\n");
            while (!tool.canReadLine() && tool.waitForReadyRead(10000)) {
            }
            return tool.readLine() == "locked\n";
        }
        qint64 pid() const { return tool.processId(); }

    private:
        QProcess tool;
    };

    static QString logView(Ostrel2& window)
    {
        return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
    }

    // The boxes a report of the start shows, answered with OK; the last one's icon, and whether the
    // window was up when it came.
    struct StartBoxes
    {
        QStringList titles;
        QStringList texts;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool windowVisible = false;
    };

    static StartBoxes boxesOf(Ostrel2& window, const QString& picture, const std::function<void()>& report)
    {
        StartBoxes seen;
        {
            BoxClicker boxes({QStringLiteral("OK")}, [&seen, &window, &picture](QMessageBox* box) {
                seen.icon = box->icon();
                seen.windowVisible = window.isVisible();
                takePicture(box, picture);
            });
            report();
            QCoreApplication::processEvents();
            seen.titles = boxes.titles;
            seen.texts = boxes.texts;
        }
        return seen;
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

    // Another copy holds the lock: the box names it and where the lock file is, in words that read
    // whole also where the lock file names no computer.
    void theAlreadyRunningBoxNamesTheHolderAndTheLockFile_data()
    {
        QTest::addColumn<bool>("namesComputer");
        QTest::newRow("held by a running copy") << true;
        QTest::newRow("a lock file without a computer line") << false;
    }

    void theAlreadyRunningBoxNamesTheHolderAndTheLockFile()
    {
        QFETCH(bool, namesComputer);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Ostrel2.lock"));
        const qint64 self = QCoreApplication::applicationPid();
        InstanceLock running(path);
        QFile lockedWithoutComputer(path);
        if (namesComputer) {
            QVERIFY(running.acquire());
        } else {
            QVERIFY(lockedWithoutComputer.open(QIODevice::WriteOnly));
            QVERIFY(lockedWithoutComputer.write(QByteArray::number(self) + "\nOstrel2\n\n") > 0
                    && lockedWithoutComputer.flush());
            QCOMPARE(::flock(lockedWithoutComputer.handle(), LOCK_EX | LOCK_NB), 0);
        }
        InstanceLock second(path);
        QVERIFY(!second.acquire());
        const QString named = QStringLiteral("process %1 on %2")
                                  .arg(self)
                                  .arg(namesComputer ? QSysInfo::machineHostName() : QStringLiteral("this computer"));
        apptest::ModalAnswer answer;
        ProgramStart::showAlreadyRunning(second);
        QVERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("Ostrel2"));
        QCOMPARE(answer.text, QStringLiteral("Ostrel2 is already running (") + named
                                  + QStringLiteral(").\nOnly one copy can run at a time: close the other one first.\n"
                                                   "The lock file is ")
                                  + QDir::toNativeSeparators(path) + QStringLiteral("."));
    }

    // A program that is no copy holds the lock file's file lock: the box names it as that program,
    // never as a running copy of Ostrel2.
    void theRefusalBoxNamesAProgramThatIsNoCopyAsSuch()
    {
        if (!FlockTool::isThere())
            QSKIP("the flock tool is not installed");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Ostrel2.lock"));
        FlockTool holder;
        QVERIFY(holder.keepLocked(path));
        InstanceLock lock(path);
        QVERIFY(!lock.acquire());
        QCOMPARE(lock.refusal(), InstanceLock::Refusal::OtherProgram);
        apptest::ModalAnswer answer;
        ProgramStart::showAlreadyRunning(lock);
        QVERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("Ostrel2"));
        QCOMPARE(answer.text, QStringLiteral("Ostrel2 cannot start: the lock file %1 is held by process %2 (flock), "
                                             "which is not Ostrel2.\nEnd that program, or have it let go of the lock "
                                             "file, then start Ostrel2 again.")
                                  .arg(QDir::toNativeSeparators(path))
                                  .arg(holder.pid()));
    }

    // A start without the lock says so in the log and, since a start without boards shows no log,
    // in a warning box before the window comes up. A held lock says nothing.
    void aStartWithoutTheLockIsReported_data()
    {
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::newRow("the lock held") << false;
        QTest::newRow("a folder in the lock's place") << true;
    }

    void aStartWithoutTheLockIsReported()
    {
        QFETCH(bool, folderInItsPlace);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Ostrel2.lock"));
        if (folderInItsPlace)
            QVERIFY(QDir().mkpath(path));
        InstanceLock lock(path);
        QVERIFY(lock.acquire());
        QCOMPARE(lock.problem().isEmpty(), !folderInItsPlace);
        Ostrel2 window;
        const StartBoxes boxes = boxesOf(window, QStringLiteral("start-without-lock"),
                                         [&] { ProgramStart::reportLockProblem(window, lock); });
        if (!folderInItsPlace) {
            QVERIFY(boxes.texts.isEmpty());
            QVERIFY(logView(window).isEmpty());
            return;
        }
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Ostrel2")});
        QCOMPARE(boxes.texts, QStringList{lock.problem()});
        QVERIFY2(lock.problem().contains(QDir::toNativeSeparators(path)), qPrintable(lock.problem()));
        QCOMPARE(boxes.icon, QMessageBox::Warning);
        QVERIFY(!boxes.windowVisible);
        QVERIFY2(logView(window).contains(lock.problem()), qPrintable(logView(window)));
    }

    // Another computer's lock file that nobody holds as seen from here is taken over: its copy may
    // still run, with file locks that do not reach this computer. A warning box, before the window
    // comes up, and the log name that computer; a lock taken without a takeover says nothing.
    void anotherComputersLockTakenOverIsToldBeforeTheWindowShows_data()
    {
        QTest::addColumn<bool>("anotherComputers");
        QTest::newRow("no lock file before") << false;
        QTest::newRow("another computer's lock file") << true;
    }

    void anotherComputersLockTakenOverIsToldBeforeTheWindowShows()
    {
        QFETCH(bool, anotherComputers);
        const QString computer = QStringLiteral("bench-7.invalid");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Ostrel2.lock"));
        if (anotherComputers) {
            QFile left(path);
            QVERIFY(left.open(QIODevice::WriteOnly));
            QVERIFY(left.write("4242\nOstrel2\n" + computer.toUtf8() + '\n') > 0);
        }
        InstanceLock lock(path);
        QVERIFY(lock.acquire());
        QVERIFY(lock.problem().isEmpty());
        Ostrel2 window;
        const StartBoxes boxes = boxesOf(window, QStringLiteral("lock-taken-over"),
                                         [&] { ProgramStart::reportLockTakenOver(window, lock); });
        if (!anotherComputers) {
            QVERIFY(lock.takeOverNotice().isEmpty());
            QVERIFY(boxes.texts.isEmpty());
            QVERIFY(logView(window).isEmpty());
            return;
        }
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Ostrel2")});
        QCOMPARE(boxes.texts, QStringList{lock.takeOverNotice()});
        QCOMPARE(lock.takeOverNotice(),
                 QStringLiteral("The lock file ") + QDir::toNativeSeparators(path)
                     + QStringLiteral(" was left by Ostrel2 on the computer bench-7.invalid, where no lock on it is "
                                      "seen from here; this copy has taken it over. If Ostrel2 still runs on "
                                      "bench-7.invalid, close one of the two copies: both would use the same live "
                                      "configuration and log."));
        QCOMPARE(boxes.icon, QMessageBox::Warning);
        QVERIFY(!boxes.windowVisible);
        QVERIFY2(logView(window).contains(lock.takeOverNotice()), qPrintable(logView(window)));
    }

    // Another account's lock file, whether this account can open it or not: the box names its owner
    // and how to remove it, and never calls it a running copy.
    void theRefusalBoxNamesTheOwnerOfAnotherAccountsLockFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("private to root") << 0600;
        QTest::newRow("open to every account") << 0666;
    }

    void theRefusalBoxNamesTheOwnerOfAnotherAccountsLockFile()
    {
        QFETCH(int, mode);
        if (::geteuid() != 0)
            QSKIP("only root can leave a file of another account here");
        QTemporaryDir folder;
        QVERIFY(QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFileDevice::ExeOther));
        const QString path = folder.filePath(QStringLiteral("Ostrel2.lock"));
        QFile left(path);
        QVERIFY(left.open(QIODevice::WriteOnly) && left.write("4242\nOstrel2\nbench-7.invalid\n") > 0);
        left.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
        InstanceLock lock(path);
        {
            const OrdinaryFileAccess ordinary;
            QVERIFY(!lock.acquire());
        }
        QCOMPARE(lock.refusal(), InstanceLock::Refusal::OtherAccountsFile);
        apptest::ModalAnswer answer;
        ProgramStart::showAlreadyRunning(lock);
        QVERIFY(answer.seen);
        QCOMPARE(answer.title, QStringLiteral("Ostrel2"));
        QCOMPARE(answer.text, QStringLiteral("Ostrel2 cannot start: the lock file %1 belongs to the account root, not "
                                             "to this one.\nIt may be the lock of a copy of Ostrel2 that account "
                                             "runs. If none runs, delete the file as that account or as root, then "
                                             "start Ostrel2 again.")
                                  .arg(QDir::toNativeSeparators(path)));
    }

    void theDefaultLockLivesBesideTheLiveConfiguration()
    {
        QCOMPARE(InstanceLock::defaultPath(), apptest::useTemporaryHome() + QStringLiteral("/Ostrel2/Ostrel2.lock"));
    }
};

OSTREL2_TEST_CLASS(ProgramStartTest)
#include "ProgramStartTest.moc"
