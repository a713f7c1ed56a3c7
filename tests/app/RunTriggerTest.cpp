// Software triggers and the script lines of a run: the automatic trigger reaches only the boards
// in automatic mode that are armed and deliver nothing; the single trigger reaches "ALL" or the
// active board; a recorded script gets the start, the trigger and the stop with the run's length.
#include "RunFixture.h"
#include "TestRunner.h"

#include <VEXA_NodraSim.h>

#include <QTemporaryDir>
#include <QtTest>

using runtest::RunFixture;

namespace {
// The command text the simulated boards record for a software trigger; triggersOf counts how often
// it appears among one board's commands.
const QString kTrigger = QStringLiteral("CMD /cmd/SendSWTrigger");
} // namespace

class RunTriggerTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test function and each data row by init and cleanup.
    std::unique_ptr<RunFixture> fixture;

    // Boards A and B of the first generation, target "ALL".
    void connectBoards()
    {
        for (const QString& name : QStringList{"A", "B"})
            QVERIFY(fixture->connectBoard(name));
        fixture->selectTarget(QStringLiteral("ALL"));
        // Counts start from zero after connecting.
        fixture->clearRecords();
    }

    int triggersOf(const QString& name) const { return fixture->boardCommands(name).count(kTrigger); }

private slots:
    void init() { fixture = std::make_unique<RunFixture>(); }
    void cleanup() { fixture.reset(); }

    void theAutomaticTriggerServesOnlyBoardsWaitingForIt_data()
    {
        QTest::addColumn<int>("triggerMode");  // 0 automatic, 1 normal
        QTest::addColumn<int>("armed");
        QTest::addColumn<bool>("dataFlowing");
        QTest::addColumn<bool>("triggered");
        // Only the first row, automatic mode, armed and delivering nothing, expects A to be
        // triggered.
        QTest::newRow("automatic, armed, waiting") << 0 << 1 << false << true;
        QTest::newRow("normal mode") << 1 << 1 << false << false;
        QTest::newRow("not armed") << 0 << 0 << false << false;
        QTest::newRow("delivering by itself") << 0 << 1 << true << false;
    }

    void theAutomaticTriggerServesOnlyBoardsWaitingForIt()
    {
        QFETCH(int, triggerMode);
        QFETCH(int, armed);
        QFETCH(bool, dataFlowing);
        QFETCH(bool, triggered);
        connectBoards();
        VEXADevice* a = fixture->board(QStringLiteral("A"));
        // The board state is set directly instead of through a run.
        a->triggerMode = triggerMode;
        a->armed = armed;
        a->dataFlowing = dataFlowing;
        // B always waits for the automatic trigger.
        VEXADevice* b = fixture->board(QStringLiteral("B"));
        b->triggerMode = 0;
        b->armed = 1;

        fixture->window->SWTrg();
        QCOMPARE(triggersOf(QStringLiteral("A")), triggered ? 1 : 0);
        // B is triggered in every row, so A being skipped does not end the pass.
        QCOMPARE(triggersOf(QStringLiteral("B")), 1);
        // The pending flag is set only when a trigger was actually sent to A.
        QCOMPARE(a->swTriggerPending.load(), triggered);
        // Disarmed again so the boards are not left armed when the fixture is torn down.
        a->armed = 0;
        b->armed = 0;
    }

    void aFailingTriggerEndsThePass()
    {
        connectBoards();
        for (VEXADevice* board : qAsConst(fixture->window->devices)) {
            board->triggerMode = 0;
            board->armed = 1;
        }
        // Only A's /cmd/SendSWTrigger command fails, with NODRA_COMMUNICATION_ERROR.
        QCOMPARE(nodraSimFailPath(fixture->url(QStringLiteral("A")).toLocal8Bit().constData(), "/cmd/SendSWTrigger",
                                  NODRA_SIM_COMMAND, NODRA_COMMUNICATION_ERROR),
                 NODRA_OK);
        fixture->window->SWTrg();
        // B, connected after A, gets no trigger: the failure on A ends the pass.
        QCOMPARE(triggersOf(QStringLiteral("B")), 0);
        QVERIFY(fixture->logLines().join('\n').contains(QStringLiteral("Error sending SW trigger to A")));
        for (VEXADevice* board : qAsConst(fixture->window->devices))
            board->armed = 0;
    }

    void theSingleTriggerReachesItsTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("triggersOfA");
        QTest::addColumn<int>("triggersOfB");
        QTest::newRow("ALL") << "ALL" << 1 << 1;
        QTest::newRow("one board") << "B" << 0 << 1;
    }

    void theSingleTriggerReachesItsTarget()
    {
        QFETCH(QString, target);
        QFETCH(int, triggersOfA);
        QFETCH(int, triggersOfB);
        connectBoards();
        fixture->selectTarget(target);
        // No board is armed or put in automatic mode here; the target alone decides which boards
        // are triggered.
        fixture->window->SingleSWTrg();
        QCOMPARE(triggersOf(QStringLiteral("A")), triggersOfA);
        QCOMPARE(triggersOf(QStringLiteral("B")), triggersOfB);
    }

    void aRecordedScriptHoldsTheRunsSteps()
    {
        connectBoards();
        QTemporaryDir folder;
        Ostrel2& window = *fixture->window;
        const QString script = folder.filePath(QStringLiteral("run.osets"));
        // The recorder and the recording flag are set directly.
        window.scriptRecorder = std::make_unique<SettingsJournal>(script);
        window.scriptRecording = true;

        window.startAcquisition();
        window.SingleSWTrg();
        // Keeps the run open for at least 30 ms, which the stop line's fourth field, the length in
        // ms, must then show.
        QTest::qWait(30);
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        window.scriptRecording = false;
        window.scriptRecorder.reset();

        const QList<QByteArray> lines = apptest::readFile(script).split('\n');
        // Each line still ends in \r because the file has CRLF line ends and is split on \n only.
        QCOMPARE(lines.value(0), QByteArray("SW_OPTION START_ACQ ALL\r"));
        QCOMPARE(lines.value(1), QByteArray("SW_OPTION SEND_SW_TRIGGER ALL\r"));
        // trimmed drops the \r before the stop line is split on spaces.
        const QList<QByteArray> stop = lines.value(2).trimmed().split(' ');
        QCOMPARE(stop.value(0) + ' ' + stop.value(1) + ' ' + stop.value(2), QByteArray("SW_OPTION STOP_ACQ ALL"));
        bool number = false;
        const int ms = stop.value(3).toInt(&number);
        QVERIFY(number);
        QVERIFY2(ms >= 30, stop.value(3).constData());
    }
};

OSTREL2_TEST_CLASS(RunTriggerTest)
#include "RunTriggerTest.moc"
