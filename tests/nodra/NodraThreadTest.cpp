// The library called from several threads at once on one board, as the program does: the GUI
// thread's writes and commands, a reader blocked in reads, status polls and a tree walk on a pool
// thread; a board closed while others still call it; a blocked read that holds no lock.
#include "NodraSimSupport.h"

#include "TestRunner.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace nodratest;

namespace {

// Runs library calls on one simulated board from several std::threads at once and uses a Tally per
// role to count each result outside the codes that call may return. concurrentCallsOnOneBoard
// mixes reads, status polls, a tree walk, range writes and the test thread's writes and commands,
// then checks final values. closeWhileOthersCall closes the board under four callers.
// blockedReadHoldsNoLock checks that other calls get through while a read waits, and that closing
// ends the wait. init resets the registry before each test; g325 is the built-in board all three
// tests open.
const char* const g325 = "kel2://sim-g325";

// The read format set on the scope endpoint has six fields. WAVEFORM is two-dimensional, one array
// per channel, and WAVEFORM_SIZE is one-dimensional, one count per channel. That is why a read
// passes a pointer table and a count array, in the same order as these fields.
const char* const scopeFormat
    = "[{\"name\":\"TIMESTAMP\",\"type\":\"U64\"},{\"name\":\"TRIGGER_ID\",\"type\":\"U32\"},"
      "{\"name\":\"WAVEFORM\",\"type\":\"U16\",\"dim\":2},{\"name\":\"WAVEFORM_SIZE\",\"type\":\"U32\",\"dim\":1},"
      "{\"name\":\"EVENT_SIZE\",\"type\":\"U32\"},{\"name\":\"FLAGS\",\"type\":\"U16\"}]";

// Buffers of one decoded read of a 64-channel board, large enough for any record length.
struct EventBuffers {
    // Builds 64 channel buffers of 65536 + 64 samples each and points each entry of pointers at
    // its buffer. The pointer table stays valid only as long as samples is not resized.
    EventBuffers()
        : samples(64, std::vector<uint16_t>(65536 + 64))
        , pointers(64)
        , counts(64)
    {
        for (int c = 0; c < 64; ++c)
            pointers[c] = samples[c].data();
    }
    // Passes the fields to nodraReadData in scopeFormat's order and returns the code unchanged, so
    // each caller chooses which codes count as expected.
    VEXA_Nodra_ErrorCode read(uint64_t scope, int timeoutMs)
    {
        return nodraReadData(scope, timeoutMs, &timestamp, &triggerId, pointers.data(), counts.data(), &eventSize,
                             &flags);
    }
    std::vector<std::vector<uint16_t>> samples;
    std::vector<uint16_t*> pointers;
    std::vector<uint32_t> counts;
    uint64_t timestamp = 0;
    uint32_t triggerId = 0;
    uint32_t eventSize = 0;
    uint16_t flags = 0;
};

// Counts results outside the expected set, per thread.
struct Tally {
    std::atomic<int> unexpected { 0 };
    std::atomic<int> calls { 0 };
    // Counts every call, but counts it as unexpected only when result equals none of allowed; with
    // the default list only NODRA_OK passes. The counters are atomic because closeWhileOthersCall
    // shares one Tally among four threads.
    void check(VEXA_Nodra_ErrorCode result, std::initializer_list<VEXA_Nodra_ErrorCode> allowed = { NODRA_OK })
    {
        ++calls;
        for (VEXA_Nodra_ErrorCode a : allowed) {
            if (result == a)
                return;
        }
        ++unexpected;
    }
};

// Lists the children of node and reads each one's name and kind. For parameters it also reads the
// value and the accessMode attribute. A negative count from nodraListChildren is an error code: it
// is tallied as such and the loop does not run.
void walkTree(uint64_t node, Tally& tally)
{
    uint64_t list[1024];
    const int count = nodraListChildren(node, "/", list, 1024);
    tally.check(count >= 0 ? NODRA_OK : count);
    for (int i = 0; i < count; ++i) {
        char name[NODRA_NAME_SIZE];
        int kind = -1;
        tally.check(nodraNodeInfo(list[i], "", name, &kind));
        if (kind == NODRA_NODE_PARAMETER) {
            char value[NODRA_VALUE_SIZE];
            tally.check(nodraGetValue(list[i], "", value));
            tally.check(nodraGetValue(list[i], "/accessMode", value));
        }
        // Only endpoints and attributes are leaves of the walk; parameters are descended too, so
        // their children are listed and read as well.
        if (kind != NODRA_NODE_ENDPOINT && kind != NODRA_NODE_ATTRIBUTE)
            walkTree(list[i], tally);
    }
}

} // namespace

class NodraThreadTest : public QObject
{
    Q_OBJECT

private slots:
    // Resetting before each test keeps board settings written by one test from reaching the next.
    void init() { QCOMPARE(nodraSimResetRegistry(), NODRA_OK); }

    void concurrentCallsOnOneBoard()
    {
        OpenBoard board(g325);
        const uint64_t h = board.handle();
        const uint64_t scope = board.node("/endpoint/scope");
        // The format is set before the reader thread starts, since every read of that thread
        // decodes with it.
        QCOMPARE(nodraSetReadFormat(scope, scopeFormat), NODRA_OK);
        std::atomic<bool> stop { false };
        Tally gui, reader, status, tree, ranges;

        // The 5 ms time-out makes the reader recheck stop often. NODRA_TIMEOUT and NODRA_STOP are
        // accepted besides NODRA_OK.
        std::thread readerThread([&] {
            EventBuffers buffers;
            while (!stop)
                reader.check(buffers.read(scope, 5), { NODRA_OK, NODRA_TIMEOUT, NODRA_STOP });
        });
        std::thread statusThread([&] {
            char value[NODRA_VALUE_SIZE];
            while (!stop) {
                status.check(nodraGetValue(h, "/par/AcquisitionStatus", value));
                status.check(nodraGetValue(h, "/par/ErrorFlags", value));
                status.check(nodraGetValue(h, "/ch/17/par/ADCToVolts", value));
            }
        });
        // The tree walk and the range writer run a fixed amount of work and end by themselves; the
        // reader and the status poller loop until stop.
        std::thread treeThread([&] { walkTree(h, tree); });
        std::thread rangeThread([&] {
            for (int i = 0; i < 200; ++i) {
                // Each call writes 64 channel nodes or 4 amplifier nodes at once. The last round,
                // i = 199, is odd, which leaves gain 6 that the final check on /vga/1 expects.
                ranges.check(nodraSetValue(h, "/ch/0..63/par/TriggerThrMode", i % 2 ? "Absolute" : "Relative"));
                ranges.check(nodraSetValue(h, "/vga/0..3/par/VgaGain", i % 2 ? "6" : "12"));
            }
        });
        // The last RecordLengthS written is 1000 + 299 = 1299, which the board aligns up to a
        // multiple of 4, giving the 1300 checked at the end.
        for (int i = 0; i < 300; ++i) {
            gui.check(nodraSetValue(h, QString("/ch/%1/par/DCOffset").arg(i % 64).toLatin1().constData(), "40"));
            gui.check(nodraSetValue(h, "/par/AcqTriggerSource", i % 2 ? "SwTrg|ITLA" : "SwTrg"));
            gui.check(nodraSetValue(h, "/par/RecordLengthS", QByteArray::number(1000 + i).constData()));
            gui.check(nodraSendCommand(h, "/cmd/SendSWTrigger"));
            gui.check(nodraSendCommand(h, "/cmd/ClearData"));
        }
        // The finite threads are joined before stop is set, so the looping reader and poller
        // overlap the writers for their whole run.
        rangeThread.join();
        treeThread.join();
        stop = true;
        readerThread.join();
        statusThread.join();

        for (const Tally* t : { &gui, &reader, &status, &tree, &ranges }) {
            QCOMPARE(t->unexpected.load(), 0);
            QVERIFY(t->calls.load() > 0);
        }
        // More than 1000 tallied calls shows the walk went through the tree rather than stopping
        // at its first level.
        QVERIFY(tree.calls.load() > 1000);
        QCOMPARE(board.get("/par/RecordLengthS"), QStringLiteral("1300"));
        QCOMPARE(board.get("/vga/1/par/VgaGain"), QStringLiteral("6"));
        // 10^(6/20) ≈ 1.995 is the 6 dB gain of amplifier 1 as a linear factor. In
        // NodraValueTest's gain rows amplifier 1 covers channel 16, and channel 17 follows it
        // here.
        QVERIFY(qAbs(board.get("/ch/17/par/GainFactor").toDouble() - std::pow(10.0, 6 / 20.0)) < 1e-9);
    }

    // Closing a board while other threads call it: they see success, then only "invalid handle".
    void closeWhileOthersCall()
    {
        OpenBoard board(g325);
        const uint64_t h = board.handle();
        const uint64_t node = board.node("/ch/3/par/DCOffset");
        // The main thread waits until all four threads run and 400 calls are made, so the close
        // lands while calls are in flight.
        std::atomic<int> running { 0 };
        Tally tally;
        std::atomic<int> revived { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                bool closed = false;
                char value[NODRA_VALUE_SIZE];
                ++running;
                for (int i = 0; i < 100000 && !closed; ++i) {
                    // Odd threads read through a parameter's node handle, and even ones write
                    // through the board handle. The close must show through both kinds of handle.
                    const VEXA_Nodra_ErrorCode r = t % 2 ? nodraGetValue(node, "", value) : nodraSetValue(h, "/par/IOLevel", "TTL");
                    tally.check(r, { NODRA_OK, NODRA_INVALID_HANDLE });
                    closed = r == NODRA_INVALID_HANDLE;
                }
                // After seeing the close, each thread makes 100 more reads through the node
                // handle. A single NODRA_OK among them is counted in revived, which must stay 0.
                for (int i = 0; i < 100 && closed; ++i)
                    revived += nodraGetValue(node, "", value) == NODRA_OK ? 1 : 0;
            });
        }
        while (running < 4 || tally.calls < 400)
            std::this_thread::yield();
        // release leaves the wrapper holding 0, so this explicit call is the only close of the
        // real handle.
        QCOMPARE(nodraClose(board.release()), NODRA_OK);
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(tally.unexpected.load(), 0);
        QCOMPARE(revived.load(), 0);
        // An open count of 0 shows that the close left no connection to the board behind.
        QCOMPARE(nodraSimOpenCount(g325), 0);
    }

    // While a reader waits in a read, writes, commands and status reads go through; closing the
    // board ends the wait long before its time-out.
    void blockedReadHoldsNoLock()
    {
        OpenBoard board(g325);
        const uint64_t scope = board.node("/endpoint/scope");
        QCOMPARE(nodraSetReadFormat(scope, scopeFormat), NODRA_OK);
        std::atomic<bool> reading { false };
        std::atomic<bool> returned { false };
        QElapsedTimer clock;
        clock.start();
        // reading is set before the 10 s read is called, not once the reader waits. The 20 ms
        // sleep after the flag is what gives the reader time to enter the wait.
        std::thread reader([&] {
            EventBuffers buffers;
            reading = true;
            buffers.read(scope, 10000);
            returned = true;
        });
        while (!reading)
            std::this_thread::yield();
        QThread::msleep(20); // let the reader enter its wait
        // Fifty rounds of a write, a command and a status read must all succeed while the read is
        // still pending.
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(board.set("/ch/0/par/DCOffset", QString::number(i)), NODRA_OK);
            QCOMPARE(board.command("/cmd/ClearData"), NODRA_OK);
            QVERIFY(!board.get("/par/AcquisitionStatus").isNull());
        }
        // returned still being false shows the read was waiting through all those calls and had
        // not come back early.
        QVERIFY(!returned);
        // The read's own time-out is 10000 ms, so an elapsed time under 5000 ms means the close,
        // not the time-out, ended it.
        QCOMPARE(nodraClose(board.release()), NODRA_OK);
        reader.join();
        QVERIFY2(clock.elapsed() < 5000, "closing the board did not end the blocked read");
    }
};

OSTREL2_TEST_CLASS(NodraThreadTest)
#include "NodraThreadTest.moc"
