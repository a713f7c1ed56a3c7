// A process that ends without releasing the library — boards open, running, read by threads that
// are still inside library calls, or only defined — ends cleanly: no hang, no crash, exit code 0.
// Each case runs this test program again as a child with one NodraExitScenario function.
#include "TestRunner.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

class NodraExitTest : public QObject
{
    Q_OBJECT

private:
    // A hang, not a speed bound: a clean child ends in well under a second, sanitizer builds included.
    static constexpr int kHangMs = 60000;

private slots:
    void processEndsCleanly_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("boards open") << QStringLiteral("leaveBoardsOpen");
        QTest::newRow("boards defined, never opened") << QStringLiteral("leaveBoardsDefined");
        QTest::newRow("chained boards running") << QStringLiteral("leaveChainRunning");
        QTest::newRow("boards closed by an exit handler") << QStringLiteral("leaveClosingToExit");
        QTest::newRow("threads inside library calls") << QStringLiteral("leaveThreadsInside");
    }

    void processEndsCleanly()
    {
        QFETCH(QString, scenario);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NODRA_EXIT_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("-class"), QStringLiteral("NodraExitScenario"), scenario });
        QVERIFY(child.waitForStarted());
        const bool ended = child.waitForFinished(kHangMs);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAll();
        QVERIFY2(ended, qPrintable("the child hung at exit:\n" + output.right(4000)));
        QVERIFY2(output.contains("PASS   : NodraExitScenario::" + scenario.toLatin1() + "()"),
                 qPrintable("the scenario did not run:\n" + output.right(4000)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QString("exit code %1:\n").arg(child.exitCode()) + output.right(4000)));
    }
};

OSTREL2_TEST_CLASS(NodraExitTest)
#include "NodraExitTest.moc"
