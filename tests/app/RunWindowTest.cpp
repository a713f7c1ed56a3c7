// A run as a user makes it on the shown window: two simulated boards connected, Start pressed,
// a while of acquisition with the automatic software trigger, Stop pressed; the log, the status
// bar and the run buttons afterwards. The start's waits keep their real lengths here.
#include "RunFixture.h"
#include "TestRunner.h"
#include "app/logPanel.h"

#include <QLabel>
#include <QTextEdit>
#include <QtTest>

using runtest::RunFixture;

class RunWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void startAndStopPressedOnTheWindow()
    {
        RunFixture fixture;
        Ostrel2& window = *fixture.window;
        window.startSettleMs = 500;
        window.statusSettleMs = 300;
        for (const QString& name : QStringList{"A", "B"}) {
            VEXADevice* board = fixture.connectBoard(name, false);
            QVERIFY(board);
            board->triggerMode = 0;
        }
        fixture.selectTarget(QStringLiteral("ALL"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        fixture.clearRecords();

        QVERIFY(fixture.startButton()->isEnabled());
        QTest::mouseClick(fixture.startButton(), Qt::LeftButton);
        QCOMPARE(window.stateLabel->text(), QStringLiteral("Running"));
        QVERIFY(fixture.stopButton()->isEnabled());
        QVERIFY(!fixture.startButton()->isEnabled());
        // The automatic software trigger brings events while the status refresh runs.
        QTRY_VERIFY_WITH_TIMEOUT(window.runStatistics.readEvents(0) > 0 && window.runStatistics.readEvents(1) > 0, 5000);
        QTest::qWait(1100);
        QCOMPARE(window.stateLabel->text(), QStringLiteral("Running"));

        QTest::mouseClick(fixture.stopButton(), Qt::LeftButton);
        QVERIFY(fixture.waitForRunEnd());
        QCOMPARE(window.stateLabel->text(), QStringLiteral("Ready"));
        QVERIFY(fixture.runControlsStopped());
        QCOMPARE(fixture.loggedCommands(), (QStringList{"A SwStartAcquisition", "B SwStartAcquisition",
                                                        "A SwStopAcquisition", "B SwStopAcquisition"}));
        const QString log = fixture.logLines().join('\n');
        QVERIFY2(log.contains(QStringLiteral("Readout stopped for A")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Readout stopped for B")), qPrintable(log));
        const QString view = window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
        QVERIFY(view.contains(QStringLiteral("Sent Command: SwStartAcquisition [SUCCESS]")));
        QVERIFY(view.contains(QStringLiteral("Sent Command: SwStopAcquisition [SUCCESS]")));
        QVERIFY(view.contains(QStringLiteral("Readout stopped for B [SUCCESS]")));
    }
};

OSTREL2_TEST_CLASS(RunWindowTest)
#include "RunWindowTest.moc"
