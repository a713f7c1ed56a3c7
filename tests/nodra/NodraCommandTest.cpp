// Commands of the simulated boards: reset to power-on values, the run states and the status
// parameters that report them, reboot, command errors and the call record.
#include "NodraSimSupport.h"

#include "TestRunner.h"

#include <QThread>
#include <QtTest>

using namespace nodratest;

namespace {
const QString g320 = QStringLiteral("kel2://sim-g320");
const QString xx310 = QStringLiteral("kel1://sim/usb?link_num=1");
} // namespace

// Each test opens a simulated board through OpenBoard, writes parameters and sends /cmd/ commands.
// It then compares the values it reads back as the exact text the board reports.
class NodraCommandTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before every test function. Resetting the simulator registry here means
    // each test starts without the state left by the one before.
    void init() { QCOMPARE(nodraSimResetRegistry(), NODRA_OK); }

    // Each value must differ from the board's power-on text. Otherwise the check after writing
    // fails.
    void resetRestoresPowerOnValues_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("kel2") << g320
                              << QStringList { "/par/RecordLengthS", "/par/StartSource", "/ch/5/par/DCOffset",
                                               "/par/ITLAMask", "/par/TRGOUTMode" }
                              << QStringList { "2000", "SINLevel", "10", "0xF", "Run" };
        QTest::newRow("kel1") << xx310
                              << QStringList { "/par/RecLen", "/par/StartMode", "/ch/2/par/Ch_Threshold",
                                               "/par/Trg_Ext_Enable", "/ch/0/par/Ch_InDyn" }
                              << QStringList { "16000", "START_MODE_S_IN", "77", "TRUE", "INDYN_0_5_VPP" };
    }
    void resetRestoresPowerOnValues()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, values);
        OpenBoard board(url);
        QStringList powerOn;
        for (const QString& path : paths)
            powerOn << board.get(path);
        // RecordLengthT is never written. Even so, it must return to its power-on text after the
        // reset, although RecordLengthS was changed.
        const QString powerOnNs = board.get("/par/RecordLengthT");
        for (int i = 0; i < paths.size(); ++i) {
            QCOMPARE(board.set(paths[i], values[i]), NODRA_OK);
            // Each write must show as a changed read-back; otherwise the check after the reset
            // would prove nothing.
            QVERIFY(board.get(paths[i]) != powerOn[i]);
        }
        QCOMPARE(board.command("/cmd/Reset"), NODRA_OK);
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(board.get(paths[i]), powerOn[i]);
        QCOMPARE(board.get("/par/RecordLengthT"), powerOnNs);
    }

    // Second generation: "/par/AcquisitionStatus" after each command of a sequence.
    void secondGenerationStatus_data()
    {
        // statuses[i] is the text of /par/AcquisitionStatus right after commands[i]. In these
        // rows, arming gives 1, starting gives 3, and the idle state gives 0.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("software run") << QStringList()
                                      << QStringList { "ArmAcquisition", "SwStartAcquisition", "SwStopAcquisition" }
                                      << QStringList { "1", "3", "0" };
        QTest::newRow("stop keeps armed without auto-disarm")
            << QStringList { "/par/EnAutoDisarmAcq=False" }
            << QStringList { "ArmAcquisition", "SwStartAcquisition", "SwStopAcquisition", "DisarmAcquisition" }
            << QStringList { "1", "3", "1", "0" };
        // A start without arming is still accepted (NODRA_OK), but the status stays at 0.
        QTest::newRow("start needs arming") << QStringList() << QStringList { "SwStartAcquisition" } << QStringList { "0" };
        QTest::newRow("first trigger starts") << QStringList { "/par/StartSource=FirstTrigger" }
                                              << QStringList { "ArmAcquisition", "SendSWTrigger", "DisarmAcquisition" }
                                              << QStringList { "1", "3", "0" };
        QTest::newRow("reset ends a run") << QStringList()
                                          << QStringList { "ArmAcquisition", "SwStartAcquisition", "Reset" }
                                          << QStringList { "1", "3", "0" };
        // ClearData during a run leaves the status at 3.
        QTest::newRow("clear keeps the run") << QStringList()
                                             << QStringList { "ArmAcquisition", "SwStartAcquisition", "ClearData" }
                                             << QStringList { "1", "3", "3" };
    }
    void secondGenerationStatus()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, statuses);
        OpenBoard board(g320);
        for (const QString& entry : setup)
            QCOMPARE(board.set(entry.section('=', 0, 0), entry.section('=', 1)), NODRA_OK);
        // Every sequence starts from status 0, including after the setup writes.
        QCOMPARE(board.get("/par/AcquisitionStatus"), QStringLiteral("0"));
        for (int i = 0; i < commands.size(); ++i) {
            QCOMPARE(board.command("/cmd/" + commands[i]), NODRA_OK);
            QCOMPARE(board.get("/par/AcquisitionStatus"), statuses[i]);
        }
    }

    // First generation: "/par/AcqRunning" is "TRUE" from arming (the run, or the wait for its
    // start) to disarming.
    void firstGenerationRunning_data()
    {
        QTest::addColumn<QString>("startMode");
        QTest::newRow("software") << "START_MODE_SW";
        QTest::newRow("S-IN level") << "START_MODE_S_IN";
        QTest::newRow("first trigger") << "START_MODE_FIRST_TRG";
    }
    void firstGenerationRunning()
    {
        QFETCH(QString, startMode);
        OpenBoard board(xx310);
        QCOMPARE(board.set("/par/StartMode", startMode), NODRA_OK);
        QCOMPARE(board.get("/par/AcqRunning"), QStringLiteral("FALSE"));
        // ClearData is accepted while the board is idle.
        QCOMPARE(board.command("/cmd/ClearData"), NODRA_OK);
        QCOMPARE(board.command("/cmd/ArmAcquisition"), NODRA_OK);
        // For each start mode, the status reads TRUE right after arming, including the modes that
        // still wait for S-IN or a first trigger.
        QCOMPARE(board.get("/par/AcqRunning"), QStringLiteral("TRUE"));
        QCOMPARE(board.command("/cmd/DisarmAcquisition"), NODRA_OK);
        QCOMPARE(board.get("/par/AcqRunning"), QStringLiteral("FALSE"));
    }

    void commandErrors_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        // result is the expected code as an int. Command paths match in any case. Sending to a
        // parameter or a folder gives NODRA_NOT_SUPPORTED, and an unknown command gives
        // NODRA_INVALID_PARAM.
        QTest::newRow("calibration") << xx310 << "/cmd/CalibrateADC" << int(NODRA_OK);
        QTest::newRow("any case") << g320 << "/CMD/armacquisition" << int(NODRA_OK);
        QTest::newRow("a parameter") << g320 << "/par/RecordLengthS" << int(NODRA_NOT_SUPPORTED);
        QTest::newRow("a folder") << g320 << "/cmd" << int(NODRA_NOT_SUPPORTED);
        QTest::newRow("unknown") << g320 << "/cmd/SelfDestruct" << int(NODRA_INVALID_PARAM);
        // The first-generation board has no Reboot command.
        QTest::newRow("no kel1 reboot") << xx310 << "/cmd/Reboot" << int(NODRA_INVALID_PARAM);
    }
    void commandErrors()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QFETCH(int, result);
        OpenBoard board(url);
        QCOMPARE(int(board.command(path)), result);
        // Every failure must leave a non-empty detail text.
        if (result != NODRA_OK)
            QVERIFY(!lastErrorText().isEmpty());
    }

    void commandThroughItsNodeHandle()
    {
        OpenBoard board(g320);
        // With an empty path, nodraSendCommand acts on the node that the handle names.
        const uint64_t arm = board.node("/cmd/ArmAcquisition");
        QCOMPARE(nodeKind(arm), NODRA_NODE_COMMAND);
        QCOMPARE(nodraSendCommand(arm, ""), NODRA_OK);
        QCOMPARE(board.get("/par/AcquisitionStatus"), QStringLiteral("1"));
    }

    void rebootClearsErrorFlags()
    {
        OpenBoard board(g320);
        // The error flags are set through the simulator, and 0x10000 reads back as the decimal
        // text 65536.
        QCOMPARE(nodraSimSetErrorFlags("kel2://sim-g320", 0x10000), NODRA_OK);
        QCOMPARE(board.get("/par/ErrorFlags"), QStringLiteral("65536"));
        // Reset leaves the error flags as they were; only Reboot brings them back to 0.
        QCOMPARE(board.command("/cmd/Reset"), NODRA_OK);
        QCOMPARE(board.get("/par/ErrorFlags"), QStringLiteral("65536"));
        QCOMPARE(board.command("/cmd/Reboot"), NODRA_OK);
        QCOMPARE(board.get("/par/ErrorFlags"), QStringLiteral("0"));
    }

    // A board whose reboot takes time does not answer until it is back.
    void rebootTakesTheBoardAwayForAWhile()
    {
        // This board's reboot lasts 150 ms, so the 200 ms sleep below outlasts it.
        QCOMPARE(nodraSimDefineBoard("kel2://slow", "RebootMs=150"), NODRA_OK);
        OpenBoard board("kel2://slow");
        QCOMPARE(board.command("/cmd/Reboot"), NODRA_OK);
        VEXA_Nodra_ErrorCode read = NODRA_OK;
        // While the reboot is running, reads report NODRA_COMMUNICATION_ERROR through the optional
        // result pointer.
        board.get("/par/NumCh", &read);
        QCOMPARE(read, NODRA_COMMUNICATION_ERROR);
        QThread::msleep(200);
        board.get("/par/NumCh", &read);
        QCOMPARE(read, NODRA_OK);
    }

    // The record keeps writes and commands in order, with full canonical paths, the values as
    // written, refusals marked, ranges kept; reads are not recorded.
    void callRecordKeepsTheSequence()
    {
        OpenBoard board(g320);
        nodraSimClearCallRecord("kel2://sim-g320");
        // Writes are recorded under the canonical spelling: startsource becomes StartSource and
        // EnAutodisarmAcq becomes EnAutoDisarmAcq. The value keeps the case in which it was
        // written.
        QCOMPARE(board.set("/par/startsource", "SWcmd"), NODRA_OK);
        QCOMPARE(board.set("/par/EnAutodisarmAcq", "True"), NODRA_OK);
        QCOMPARE(board.set("/ch/0..63/par/TriggerThrMode", "Relative"), NODRA_OK);
        // A write through a node handle is recorded with that node's full path,
        // /ch/3/par/DCOffset.
        QCOMPARE(nodraSetValue(board.node("/ch/3/par/DCOffset"), "", "25"), NODRA_OK);
        // The refused write is still recorded, marked with its code, -15.
        QCOMPARE(board.set("/par/IOLevel", "ECL"), NODRA_INVALID_VALUE);
        board.get("/par/NumCh");
        QCOMPARE(board.command("/cmd/ArmAcquisition"), NODRA_OK);
        QCOMPARE(board.command("/cmd/SwStartAcquisition"), NODRA_OK);
        // The record is looked up with the URL in upper case and still matches, and the range
        // 0..63 stays unexpanded.
        QCOMPARE(callRecord("KEL2://SIM-G320"),
                 QStringList({ "SET /par/StartSource SWcmd", "SET /par/EnAutoDisarmAcq True",
                               "SET /ch/0..63/par/TriggerThrMode Relative", "SET /ch/3/par/DCOffset 25",
                               "SET /par/IOLevel ECL [failed -15]", "CMD /cmd/ArmAcquisition",
                               "CMD /cmd/SwStartAcquisition" }));
        // A board that received no calls has an empty record.
        QVERIFY(callRecord("kel2://sim-g310").isEmpty());
        QCOMPARE(nodraSimClearCallRecord("kel2://sim-g320"), NODRA_OK);
        QVERIFY(callRecord("kel2://sim-g320").isEmpty());
    }

    void callRecordCopyIsBounded()
    {
        OpenBoard board(g320);
        QCOMPARE(board.set("/par/IOLevel", "TTL"), NODRA_OK);
        const QByteArray expected("SET /par/IOLevel TTL\n");
        char text[8];
        std::fill(std::begin(text), std::end(text), '#');
        // The text is "SET /par/IOLevel TTL\n", 21 bytes. With a limit of 5, the call returns the
        // full length 21 but writes only 4 characters and a terminator.
        QCOMPARE(nodraSimCallRecord("kel2://sim-g320", text, 5), expected.size());
        QCOMPARE(QByteArray(text), expected.left(4));
        // Bytes from index 5 onward keep their '#' fill, so the copy stayed within its limit.
        QCOMPARE(text[5], '#');
    }
};

OSTREL2_TEST_CLASS(NodraCommandTest)
#include "NodraCommandTest.moc"
