// Faults provoked through the registry: open results, failing paths, error flags of both
// generations and a board that stops answering.
#include "NodraSimSupport.h"

#include "TestRunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace nodratest;

namespace {
const char* const g320 = "kel2://sim-g320";
const char* const xx310 = "kel1://sim/usb?link_num=1";
const char* const xx331 = "kel1://sim/usb?link_num=2";
} // namespace

class NodraFaultTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each data row, so every case and row starts
    // from a freshly reset registry, and a failed reset stops the case before its body runs.
    void init() { QCOMPARE(nodraSimResetRegistry(), NODRA_OK); }

    void aReadingReturnsWhatTheTestSetsUntilTheReset()
    {
        OpenBoard second(g320);
        OpenBoard first(xx310);
        // Readings are kept per board, so setting the core temperature on the kel2 board leaves
        // the kel1 board's own reading alone, and each get returns exactly the text that was set.
        QCOMPARE(nodraSimSetReading(g320, "/par/TempSensCore", "71.5"), NODRA_OK);
        QCOMPARE(nodraSimSetReading(xx310, "/ch/3/par/Ch_ADC_Temperature", "60"), NODRA_OK);
        QCOMPARE(second.get("/par/TempSensCore"), QStringLiteral("71.5"));
        QCOMPARE(first.get("/ch/3/par/Ch_ADC_Temperature"), QStringLiteral("60"));
        // Settings and live values are no readings.
        QCOMPARE(nodraSimSetReading(g320, "/par/RecordLengthS", "10"), NODRA_INVALID_PARAM);
        // ErrorFlags is a live value that nodraSimSetErrorFlags sets; it cannot be set as a
        // reading, and an unknown name is refused the same way.
        QCOMPARE(nodraSimSetReading(g320, "/par/ErrorFlags", "1"), NODRA_INVALID_PARAM);
        QCOMPARE(nodraSimSetReading(g320, "/par/NoSuchReading", "1"), NODRA_INVALID_PARAM);
        // The reset command drops the set reading, so the board falls back to the value it reports
        // on its own, 55.4 here.
        QCOMPARE(second.command("/cmd/Reset"), NODRA_OK);
        QCOMPARE(second.get("/par/TempSensCore"), QStringLiteral("55.4"));
    }

    void faultsTimedFromTheOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("timed.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Both faults are delayed by 400 ms counted from each board's open, not from loading the
        // file, so the reads right after the opens still see a healthy board.
        file.write("[flags]\nUrl = kel2://timed-flags\nRaiseFlagsAfterMs = 400\nRaiseFlags = 0x8000\n"
                   "[silent]\nUrl = kel2://timed-silent\nStopAnsweringAfterMs = 400\n");
        file.close();
        QCOMPARE(nodraSimLoadConfig(path.toLocal8Bit().constData()), NODRA_OK);
        OpenBoard flagged(QStringLiteral("kel2://timed-flags"));
        OpenBoard silent(QStringLiteral("kel2://timed-silent"));
        QCOMPARE(flagged.get("/par/ErrorFlags"), QStringLiteral("0"));
        QVERIFY(!silent.get("/par/FamilyCode").isNull());
        // QTRY_COMPARE polls until the delay has passed (five seconds at most by default); 0x8000
        // reads back in decimal as 32768.
        QTRY_COMPARE(flagged.get("/par/ErrorFlags"), QStringLiteral("32768"));
        VEXA_Nodra_ErrorCode result = NODRA_OK;
        // Once the board stops answering, the read gives a null string and the out code is
        // NODRA_COMMUNICATION_ERROR.
        QTRY_VERIFY(silent.get("/par/FamilyCode", &result).isNull());
        QCOMPARE(result, NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
    }

    void openResults_data()
    {
        // Each row makes nodraOpen return code; opens says whether a usable handle comes back
        // anyway, which is only so for the outdated-library row.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("opens");
        QTest::newRow("outdated library") << int(NODRA_OUTDATED_LIBRARY) << true;
        QTest::newRow("missing kel1 library") << int(NODRA_MISSING_LIBRARY) << false;
        QTest::newRow("plain failure") << int(NODRA_GENERIC_ERROR) << false;
        QTest::newRow("communication") << int(NODRA_COMMUNICATION_ERROR) << false;
    }
    void openResults()
    {
        QFETCH(int, code);
        QFETCH(bool, opens);
        QCOMPARE(nodraSimSetOpenResult(xx310, code), NODRA_OK);
        // 99 is a sentinel: a failed open must overwrite it with 0, otherwise the handle != 0
        // check fails.
        uint64_t handle = 99;
        // The URL says host instead of sim, yet it returns the result set on xx310, so the
        // override reaches any kel1 USB URL with link 1.
        QCOMPARE(int(nodraOpen("kel1://host/usb?link_num=1", &handle)), code);
        QVERIFY(!lastErrorText().isEmpty());
        QCOMPARE(handle != 0, opens);
        if (opens) {
            QCOMPARE(valueOf(handle, "/par/FamilyCode"), QStringLiteral("XX310"));
            QCOMPARE(nodraClose(handle), NODRA_OK);
        } else {
            QVERIFY(nodraClose(handle) != NODRA_OK); // the program closes the handle variable anyway
        }
        // Clearing the override with NODRA_OK shows that a normal open works again within the same
        // case.
        QCOMPARE(nodraSimSetOpenResult(xx310, NODRA_OK), NODRA_OK);
        OpenBoard board(xx310);
        QCOMPARE(board.result(), NODRA_OK);
    }

    void failingPaths_data()
    {
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<int>("operations");
        QTest::addColumn<QString>("readPath");
        QTest::addColumn<QString>("writePath");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<bool>("writeFails");
        // Rows where readPath or writePath differ from faultPath in letter case still fail, so
        // faults match paths without regard to case; a read fault on an attribute leaves writes to
        // its parameter working, and a write fault on channel 3 makes a range write over channels
        // 0..7 fail while channel 2 still reads.
        QTest::newRow("read") << "/par/RecordLengthT" << int(NODRA_SIM_READ) << "/PAR/recordlengtht"
                              << "/par/RecordLengthT" << "2000" << true << false;
        QTest::newRow("write") << "/ch/3/par/DCOffset" << int(NODRA_SIM_WRITE) << "/ch/3/par/DCOffset"
                               << "/ch/3/par/dcoffset" << "20" << false << true;
        QTest::newRow("both") << "/par/IOLevel" << int(NODRA_SIM_READ | NODRA_SIM_WRITE) << "/par/IOLevel"
                              << "/par/IOLevel" << "TTL" << true << true;
        QTest::newRow("attribute") << "/par/RecordLengthT/increment" << int(NODRA_SIM_READ)
                                   << "/par/RecordLengthT/increment"
                                   << "/par/RecordLengthT" << "2000" << true << false;
        QTest::newRow("range meets a failing channel") << "/ch/3/par/DCOffset" << int(NODRA_SIM_WRITE)
                                                       << "/ch/2/par/DCOffset"
                                                       << "/ch/0..7/par/DCOffset" << "20" << false << true;
    }
    void failingPaths()
    {
        QFETCH(QString, faultPath);
        QFETCH(int, operations);
        QFETCH(QString, readPath);
        QFETCH(QString, writePath);
        QFETCH(QString, value);
        QFETCH(bool, readFails);
        QFETCH(bool, writeFails);
        OpenBoard board(g320);
        // -77 is not one of the library's codes, so seeing -77 come back proves the result is the
        // injected fault and not an ordinary error.
        QCOMPARE(nodraSimFailPath(g320, faultPath.toLatin1().constData(), operations, -77), NODRA_OK);
        VEXA_Nodra_ErrorCode read = NODRA_OK;
        board.get(readPath, &read);
        QCOMPARE(read, readFails ? -77 : NODRA_OK);
        QCOMPARE(board.set(writePath, value), writeFails ? -77 : NODRA_OK);
        // Paths that no fault covers keep working while the fault is armed.
        QVERIFY(board.get("/par/NumCh") == "64");
        // Arming the same path and operations with NODRA_OK lifts the fault; the same read and
        // write then succeed.
        QCOMPARE(nodraSimFailPath(g320, faultPath.toLatin1().constData(), operations, NODRA_OK), NODRA_OK);
        board.get(readPath, &read);
        QCOMPARE(read, NODRA_OK);
        QCOMPARE(board.set(writePath, value), NODRA_OK);
    }

    void failingCommand()
    {
        OpenBoard board(g320);
        QCOMPARE(nodraSimFailPath(g320, "/cmd/Reboot", NODRA_SIM_COMMAND, NODRA_GENERIC_ERROR), NODRA_OK);
        QCOMPARE(board.command("/cmd/Reboot"), NODRA_GENERIC_ERROR);
        QCOMPARE(board.command("/cmd/Reset"), NODRA_OK);
        // The record lists calls oldest first, so the failed reboot comes before the reset and
        // carries its code, -1 for NODRA_GENERIC_ERROR.
        QCOMPARE(callRecord(g320).first(), QStringLiteral("CMD /cmd/Reboot [failed -1]"));
    }

    void browsingFaultFailsListingAndNamingOnly()
    {
        OpenBoard board(g320);
        QCOMPARE(nodraSimFailPath(g320, "/ch/2/par", NODRA_SIM_BROWSE, NODRA_COMMUNICATION_ERROR), NODRA_OK);
        uint64_t children[8] = {};
        QCOMPARE(nodraListChildren(board.handle(), "/ch/2/par", children, 8), NODRA_COMMUNICATION_ERROR);
        char name[NODRA_NAME_SIZE] = {};
        int kind = 0;
        QCOMPARE(nodraNodeInfo(board.node("/ch/2/par"), "", name, &kind), NODRA_COMMUNICATION_ERROR);
        // Its neighbours, the nodes below it and their values are untouched.
        QVERIFY(nodraListChildren(board.handle(), "/ch/3/par", children, 8) > 0);
        QCOMPARE(nodeName(board.node("/ch/2/par/DCOffset")), QStringLiteral("DCOffset"));
        VEXA_Nodra_ErrorCode read = NODRA_GENERIC_ERROR;
        board.get("/ch/2/par/DCOffset", &read);
        QCOMPARE(read, NODRA_OK);
        QCOMPARE(nodraSimFailPath(g320, "/ch/2/par", NODRA_SIM_BROWSE, NODRA_OK), NODRA_OK);
        QVERIFY(nodraListChildren(board.handle(), "/ch/2/par", children, 8) > 0);
    }

    void callDelayHoldsEveryCall()
    {
        const char* url = "kel2://10.0.0.40";
        // CallDelayUs=20000 holds each call 20 ms, so two reads take at least 40 ms; the check is
        // a lower bound only, since scheduling can add time.
        QCOMPARE(nodraSimDefineBoard(url, "Family=G310;Channels=1;CallDelayUs=20000"), NODRA_OK);
        OpenBoard board(QString::fromLatin1(url));
        QElapsedTimer clock;
        clock.start();
        board.get("/par/ModelName");
        board.get("/par/ModelName");
        QVERIFY(clock.elapsed() >= 40);
    }

    // A lookup fault hides the node and everything below it from handle lookups and listings;
    // values still read through handles taken before, and lifting the fault brings the nodes back.
    void failingLookups()
    {
        const char* const g325 = "kel2://sim-g325";
        OpenBoard board(g325);
        const uint64_t before = board.node(QStringLiteral("/vga/1/par/VgaGain"));
        // The fault is armed on /VGA, hides the /vga paths and is lifted with /vga, so lookup
        // faults match paths without regard to case.
        QCOMPARE(nodraSimFailPath(g325, "/VGA", NODRA_SIM_LOOKUP, NODRA_INVALID_PARAM), NODRA_OK);
        uint64_t node = 0;
        QCOMPARE(nodraNodeHandle(board.handle(), "/vga/1/par/VgaGain", &node), NODRA_INVALID_PARAM);
        QCOMPARE(nodraNodeHandle(board.handle(), "/vga", &node), NODRA_INVALID_PARAM);
        int count = 0;
        // childNodes reports a failure through count rather than a list, so the lookup fault
        // arrives there as NODRA_INVALID_PARAM.
        childNodes(board.handle(), QStringLiteral("/vga/"), 1024, &count);
        QCOMPARE(count, int(NODRA_INVALID_PARAM));
        // Nodes outside /vga are still found while the fault is armed.
        QVERIFY(board.node(QStringLiteral("/ch/0/par/DCOffset")) != 0);
        VEXA_Nodra_ErrorCode read = NODRA_GENERIC_ERROR;
        valueOf(before, QString(), &read);
        QCOMPARE(read, NODRA_OK);
        QCOMPARE(nodraSimFailPath(g325, "/vga", NODRA_SIM_LOOKUP, NODRA_OK), NODRA_OK);
        QVERIFY(board.node(QStringLiteral("/vga/1/par/VgaGain")) != 0);
    }

    // Faults set in the INI file are there from the first open.
    void faultsFromTheIniFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("faults.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // FailCode=-5 sets the code for every fault in the section, and the checks below see it as
        // NODRA_COMMUNICATION_ERROR; FailRead takes a comma-separated list of paths.
        file.write("[hot]\nUrl=kel2://hot\nErrorFlags=0x800\nFailRead=/par/CupVer, /ch/1/par/GainFactor\n"
                   "FailWrite=/par/IOLevel\nFailLookup=/ch/2\nFailCode=-5\n");
        file.close();
        QCOMPARE(nodraSimLoadConfig(file.fileName().toLocal8Bit().constData()), NODRA_OK);
        OpenBoard board("kel2://hot");
        // 0x800 from the file reads back in decimal as 2048.
        QCOMPARE(board.get("/par/ErrorFlags"), QStringLiteral("2048"));
        VEXA_Nodra_ErrorCode read = NODRA_OK;
        board.get("/par/CupVer", &read);
        QCOMPARE(read, NODRA_COMMUNICATION_ERROR);
        board.get("/ch/1/par/GainFactor", &read);
        QCOMPARE(read, NODRA_COMMUNICATION_ERROR);
        QCOMPARE(board.set("/par/IOLevel", "TTL"), NODRA_COMMUNICATION_ERROR);
        uint64_t node = 0;
        QCOMPARE(nodraNodeHandle(board.handle(), "/ch/2/par/DCOffset", &node), NODRA_COMMUNICATION_ERROR);
        // The lookup fault on /ch/2 leaves the sibling channel /ch/1 visible.
        QVERIFY(board.node(QStringLiteral("/ch/1/par/DCOffset")) != 0);
        nodraSimLoadConfig(nullptr);
    }

    // First generation: the flag bits show in the health parameters the program reads.
    void firstGenerationFlags_data()
    {
        // flags is a bit mask traced by the rows: bit 0 sets ChShutDown, bit 1 clears PLLLocked
        // and bit 2 sets ChOverTemp, so 7 gives FALSE, TRUE, TRUE.
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QString>("pll");
        QTest::addColumn<QString>("shutDown");
        QTest::addColumn<QString>("overTemp");
        QTest::newRow("healthy") << 0u << "TRUE" << "FALSE" << "FALSE";
        QTest::newRow("shut down") << 1u << "TRUE" << "TRUE" << "FALSE";
        QTest::newRow("PLL unlocked") << 2u << "FALSE" << "FALSE" << "FALSE";
        QTest::newRow("over temperature") << 4u << "TRUE" << "FALSE" << "TRUE";
        QTest::newRow("all") << 7u << "FALSE" << "TRUE" << "TRUE";
    }
    void firstGenerationFlags()
    {
        QFETCH(uint, flags);
        QFETCH(QString, pll);
        QFETCH(QString, shutDown);
        QFETCH(QString, overTemp);
        OpenBoard board(xx310);
        QCOMPARE(nodraSimSetErrorFlags(xx310, flags), NODRA_OK);
        QCOMPARE(board.get("/par/PLLLocked"), pll);
        QCOMPARE(board.get("/par/ChShutDown"), shutDown);
        QCOMPARE(board.get("/par/ChOverTemp"), overTemp);
        OpenBoard other(xx331); // families without the shut-down flags still report the PLL
        QCOMPARE(nodraSimSetErrorFlags(xx331, flags), NODRA_OK);
        QCOMPARE(other.get("/par/PLLLocked"), pll);
    }

    void secondGenerationFlags()
    {
        OpenBoard board(g320);
        QCOMPARE(board.get("/par/ErrorFlags"), QStringLiteral("0"));
        // The second generation shows the flags as one number: 0x1800 | 0x8000 is 0x9800, which
        // reads back as 38912.
        QCOMPARE(nodraSimSetErrorFlags(g320, 0x1800 | 0x8000), NODRA_OK);
        QCOMPARE(board.get("/par/ErrorFlags"), QString::number(0x1800 | 0x8000));
        // Setting 0 clears every bit, and ErrorFlags reads 0 again.
        QCOMPARE(nodraSimSetErrorFlags(g320, 0), NODRA_OK);
        QCOMPARE(board.get("/par/ErrorFlags"), QStringLiteral("0"));
    }

    // Every call on a board that stopped answering fails; closing still works; it cannot be
    // opened again until it answers.
    void boardStopsAnswering()
    {
        OpenBoard board(g320);
        // Both node handles are taken while the board still answers, so the failures below come
        // from the silent board and not from bad handles.
        const uint64_t node = board.node("/par/RecordLengthS");
        const uint64_t scope = board.node("/endpoint/scope");
        QCOMPARE(nodraSimSetAnswering(g320, 0), NODRA_OK);
        char text[NODRA_VALUE_SIZE] = {};
        int kind = 0;
        uint64_t list[4] = {};
        uint64_t found = 0;
        QCOMPARE(nodraGetValue(board.handle(), "/par/NumCh", text), NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraGetValue(node, "", text), NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraSetValue(node, "", "100"), NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraSendCommand(board.handle(), "/cmd/ClearData"), NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraNodeHandle(board.handle(), "/par", &found), NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraListChildren(board.handle(), "/", list, 4), NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraNodeInfo(node, "", text, &kind), NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraNodePath(node, text), NODRA_COMMUNICATION_ERROR);
        QCOMPARE(nodraSetReadFormat(scope, "[{\"name\":\"TIMESTAMP\",\"type\":\"U64\"}]"), NODRA_COMMUNICATION_ERROR);
        uint64_t timestamp = 0;
        QCOMPARE(nodraReadData(scope, 10, &timestamp), NODRA_COMMUNICATION_ERROR);
        QVERIFY(!lastErrorText().isEmpty());
        // release hands over the board handle for this explicit close, which succeeds even though
        // the board is silent.
        QCOMPARE(nodraClose(board.release()), NODRA_OK);
        uint64_t handle = 0;
        // To nodraOpen a silent board is absent, so it returns NODRA_DEVICE_NOT_FOUND until
        // answering is switched back on.
        QCOMPARE(nodraOpen(g320, &handle), NODRA_DEVICE_NOT_FOUND);
        QCOMPARE(nodraSimSetAnswering(g320, 1), NODRA_OK);
        OpenBoard back(g320);
        QCOMPARE(back.result(), NODRA_OK);
    }
};

OSTREL2_TEST_CLASS(NodraFaultTest)
#include "NodraFaultTest.moc"
