// Situations a program may leave the library in when it ends: boards open, boards running on the
// shared bus with threads still blocked in reads or polling, boards only defined. Each function sets
// one up and returns without any clean-up; NodraExitTest runs it in a child process and checks that
// the process then ends cleanly. Outside such a child the class skips itself.
#include "DataTestSupport.h"
#include "NodraSimSupport.h"
#include "VEXA_NodraSimData.h"
#include "TestRunner.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace nodratest;

namespace {

// Every pointer of a decoded read; the waveform arrays stay null, so no samples are written.
struct DecodedTargets {
    uint64_t timestamp = 0;
    uint32_t triggerId = 0;
    std::vector<uint16_t*> waveforms = std::vector<uint16_t*>(64, nullptr);
    std::vector<uint32_t> counts = std::vector<uint32_t>(64, 0);
    uint32_t eventSize = 0;
    uint16_t flags = 0;

    VEXA_Nodra_ErrorCode read(uint64_t scope, int timeoutMs)
    {
        return nodraReadData(scope, timeoutMs, &timestamp, &triggerId, waveforms.data(), counts.data(), &eventSize,
                             &flags);
    }
};

uint64_t scopeOf(const OpenBoard& board)
{
    return board.node(QStringLiteral("/endpoint/scope"));
}

bool prepareDecodedReads(const OpenBoard& board)
{
    return board.set("/endpoint/par/ActiveEndpoint", "scope") == NODRA_OK
           && nodraSetReadFormat(scopeOf(board), datatest::kSecondGenerationFormat) == NODRA_OK
           && board.set("/par/RecordLengthS", "64") == NODRA_OK;
}

// Starts a thread the process never joins: it runs until the process ends.
template <typename Body>
void startAbandonedThread(Body body)
{
    std::thread(std::move(body)).detach();
}

// Waits (bounded) until `counter` reaches `target`.
bool reaches(const std::atomic<int>& counter, int target)
{
    for (int waited = 0; waited < 5000 && counter.load() < target; ++waited)
        QThread::msleep(1);
    return counter.load() >= target;
}

// Handles a program-wide owner closes as the process ends (plain data: nothing to destroy first).
uint64_t handlesClosedAtExit[3];

// What a program's own device list, made before the library's first use, does as the process
// ends: closes every board twice (the second close fails and leaves a detail text), reads through
// a closed handle and resets the registry.
void closeBoardsAtExit()
{
    for (int pass = 0; pass < 2; ++pass) {
        for (uint64_t handle : handlesClosedAtExit)
            nodraClose(handle);
    }
    char value[NODRA_VALUE_SIZE];
    nodraGetValue(handlesClosedAtExit[0], "/par/AcquisitionStatus", value);
    char detail[NODRA_ERROR_TEXT_SIZE];
    nodraLastErrorText(detail);
    nodraSimResetRegistry();
}

} // namespace

class NodraExitScenario : public QObject
{
    Q_OBJECT

private:
    // A master whose self triggers and run level reach a follower: both armed and running, so
    // every read and status poll goes through the shared bus.
    static void startChain(OpenBoard& master, OpenBoard& follower)
    {
        QVERIFY(master.result() == NODRA_OK && follower.result() == NODRA_OK);
        QVERIFY(prepareDecodedReads(master) && prepareDecodedReads(follower));
        QCOMPARE(master.set("/par/AcqTriggerSource", "SwTrg|ITLA"), NODRA_OK);
        QCOMPARE(master.set("/par/ITLAMask", "1"), NODRA_OK);
        QCOMPARE(master.set("/par/ITLBMask", "1"), NODRA_OK);
        QCOMPARE(master.set("/par/TRGOUTMode", "ITLB"), NODRA_OK);
        QCOMPARE(master.set("/ch/0/par/TriggerThr", "100"), NODRA_OK);
        QCOMPARE(master.set("/par/SyncOutMode", "Run"), NODRA_OK);
        QCOMPARE(master.set("/par/StartSource", "SWcmd"), NODRA_OK);
        QCOMPARE(follower.set("/par/AcqTriggerSource", "TrgIn"), NODRA_OK);
        QCOMPARE(follower.set("/par/StartSource", "EncodedClkIn"), NODRA_OK);
        QCOMPARE(follower.command("/cmd/ArmAcquisition"), NODRA_OK);
        QCOMPARE(master.command("/cmd/ArmAcquisition"), NODRA_OK);
        QCOMPARE(master.command("/cmd/SwStartAcquisition"), NODRA_OK);
        QCOMPARE(follower.get("/par/AcquisitionStatus"), QStringLiteral("3"));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("NODRA_EXIT_CHILD"))
            QSKIP("runs only in the child processes of NodraExitTest");
    }

    void leaveBoardsOpen()
    {
        for (const Family& family : families()) {
            OpenBoard board(family.url);
            QCOMPARE(board.result(), NODRA_OK);
            QVERIFY(board.node("/par/FamilyCode") != 0);
            board.release();
        }
        OpenBoard twice("kel2://sim-g325");
        QCOMPARE(twice.set("/par/RecordLengthS", "1024"), NODRA_OK);
        twice.release();
    }

    void leaveBoardsDefined()
    {
        QCOMPARE(nodraSimDefineBoard("kel2://defined-a", "Family=G325;Channels=16;Vgas=4"), NODRA_OK);
        QCOMPARE(nodraSimDefineBoard("kel1://defined/usb?link_num=9", "Family=XX310"), NODRA_OK);
        // A control creates the board without any open reaching it.
        QCOMPARE(nodraSimDefineBoard("kel2://defined-b", "Family=G320;SelfTriggerRate=5000"), NODRA_OK);
        QCOMPARE(nodraSimSetErrorFlags("kel2://defined-b", 0x800), NODRA_OK);
        QCOMPARE(nodraSimEndRunAfter("kel2://defined-b", 10), NODRA_OK);
    }

    void leaveChainRunning()
    {
        QCOMPARE(nodraSimDefineBoard("kel2://master", "Family=G320;SelfTriggerRate=20000"), NODRA_OK);
        OpenBoard master("kel2://master");
        OpenBoard follower("kel2://sim-g320");
        startChain(master, follower);
        if (QTest::currentTestFailed())
            return;
        master.release();
        follower.release();
    }

    void leaveClosingToExit()
    {
        // Registered before the library is first used, so it runs after anything the library
        // itself would tear down at exit.
        QCOMPARE(std::atexit(closeBoardsAtExit), 0);
        QCOMPARE(nodraSimDefineBoard("kel2://master", "Family=G320;SelfTriggerRate=20000"), NODRA_OK);
        OpenBoard master("kel2://master");
        OpenBoard follower("kel2://sim-g320");
        OpenBoard firstGeneration("kel1://sim/usb?link_num=1");
        QCOMPARE(firstGeneration.result(), NODRA_OK);
        startChain(master, follower);
        if (QTest::currentTestFailed())
            return;
        // The main thread ends with a failure's detail text of its own.
        QVERIFY(master.get("/par/NoSuchParameterOnThisBoard").isNull());
        handlesClosedAtExit[0] = master.release();
        handlesClosedAtExit[1] = follower.release();
        handlesClosedAtExit[2] = firstGeneration.release();
    }

    void leaveThreadsInside()
    {
        QCOMPARE(nodraSimDefineBoard("kel2://master", "Family=G320;SelfTriggerRate=20000"), NODRA_OK);
        OpenBoard master("kel2://master");
        OpenBoard follower("kel2://sim-g320");
        OpenBoard quiet("kel2://sim-g310");
        startChain(master, follower);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(prepareDecodedReads(quiet));
        QCOMPARE(quiet.set("/par/AcqTriggerSource", "SwTrg"), NODRA_OK);
        QCOMPARE(quiet.command("/cmd/ArmAcquisition"), NODRA_OK);
        QCOMPARE(quiet.command("/cmd/SwStartAcquisition"), NODRA_OK);

        // One reader waits in a read no trigger will end before the process does.
        auto blockedEntered = std::make_shared<std::atomic<int>>(0);
        startAbandonedThread([scope = scopeOf(quiet), blockedEntered] {
            DecodedTargets targets;
            blockedEntered->store(1);
            targets.read(scope, 600000);
        });
        // Others go on calling the library while the process ends: decoded reads, software
        // triggers of the master, status polls of the follower.
        auto calls = std::make_shared<std::atomic<int>>(0);
        startAbandonedThread([scope = scopeOf(master), calls] {
            DecodedTargets targets;
            for (;;) {
                targets.read(scope, 5);
                ++*calls;
            }
        });
        startAbandonedThread([handle = follower.handle(), calls] {
            char value[NODRA_VALUE_SIZE];
            for (;;) {
                nodraGetValue(handle, "/par/AcquisitionStatus", value);
                ++*calls;
            }
        });
        startAbandonedThread([handle = master.handle(), calls] {
            for (;;) {
                nodraSendCommand(handle, "/cmd/SendSWTrigger");
                ++*calls;
            }
        });
        QVERIFY(reaches(*blockedEntered, 1));
        QVERIFY(reaches(*calls, 300));
        master.release();
        follower.release();
        quiet.release();
    }
};

OSTREL2_TEST_CLASS(NodraExitScenario)
#include "NodraExitScenario.moc"
