// The program's start: which argument counts and what it leads to (a configuration's boards
// connected and saving possible with them), the notice for a settings script, and the lock that
// keeps a second copy from erasing the live configuration and log of a running one.
#include "AppTestSupport.h"
#include "TestRunner.h"
#include "app/InstanceLock.h"
#include "app/Ostrel2.h"
#include "app/ProgramStart.h"
#include "app/logPanel.h"

#include <VEXA_NodraSim.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

Q_DECLARE_METATYPE(ProgramStart::FileKind)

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

    void theDefaultLockLivesBesideTheLiveConfiguration()
    {
        QCOMPARE(InstanceLock::defaultPath(), apptest::useTemporaryHome() + QStringLiteral("/Ostrel2/Ostrel2.lock"));
    }
};

OSTREL2_TEST_CLASS(ProgramStartTest)
#include "ProgramStartTest.moc"
