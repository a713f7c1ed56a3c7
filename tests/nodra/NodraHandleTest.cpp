// Handles and out buffers: zero, made-up, closed and stale handles fail cleanly in every
// operation; node handles stay the same while a board is open; no out buffer is written beyond
// its size; failed reads leave the buffer alone; error names; the last error is per thread.
#include "NodraSimSupport.h"

#include "TestRunner.h"

#include <QtTest>

#include <cstring>
#include <thread>

using namespace nodratest;

namespace {

const char* const g320 = "kel2://sim-g320";

// Every operation that takes a handle, on handle h; each must fail without touching memory.
void expectEveryOperationRefuses(uint64_t h)
{
    // Each out argument starts at a sentinel (the text, -5, 7), so the checks after the calls can
    // see whether any refusing call wrote to it.
    char text[NODRA_VALUE_SIZE] = "untouched";
    int kind = -5;
    uint64_t list[4] = { 7, 7, 7, 7 };
    uint64_t node = 7;
    uint64_t timestamp = 7;
    QCOMPARE(nodraGetValue(h, "/par/NumCh", text), NODRA_INVALID_HANDLE);
    QCOMPARE(nodraSetValue(h, "/par/IOLevel", "TTL"), NODRA_INVALID_HANDLE);
    QCOMPARE(nodraSendCommand(h, "/cmd/Reset"), NODRA_INVALID_HANDLE);
    QCOMPARE(nodraNodeHandle(h, "/par", &node), NODRA_INVALID_HANDLE);
    QCOMPARE(nodraListChildren(h, "/", list, 4), NODRA_INVALID_HANDLE);
    QCOMPARE(nodraNodePath(h, text), NODRA_INVALID_HANDLE);
    QCOMPARE(nodraNodeInfo(h, "", text, &kind), NODRA_INVALID_HANDLE);
    QCOMPARE(nodraSetReadFormat(h, "[{\"name\":\"TIMESTAMP\",\"type\":\"U64\"}]"), NODRA_INVALID_HANDLE);
    QCOMPARE(nodraReadData(h, 0, &timestamp), NODRA_INVALID_HANDLE);
    // Only failure is required of close here, since the exact code is not compared.
    QVERIFY(nodraClose(h) != NODRA_OK);
    QCOMPARE(QByteArray(text), QByteArray("untouched"));
    QCOMPARE(kind, -5);
    QCOMPARE(node, uint64_t(7));
    QCOMPARE(list[0], uint64_t(7));
    QCOMPARE(timestamp, uint64_t(7));
    // Each refusal also leaves a detail text that the calling thread can read.
    QVERIFY(!lastErrorText().isEmpty());
}

} // namespace

class NodraHandleTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QCOMPARE(nodraSimResetRegistry(), NODRA_OK); }

    void badHandles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("zero") << "zero";
        QTest::newRow("made up") << "made up";
        QTest::newRow("closed board") << "closed board";
        QTest::newRow("node of a closed board") << "closed node";
        QTest::newRow("after a registry reset") << "reset";
        QTest::newRow("node id past the tree") << "past the tree";
    }
    void badHandles()
    {
        QFETCH(QString, kind);
        uint64_t h = 0;
        if (kind == "made up") {
            h = 0xDEADBEEFCAFEull;
        } else if (kind != "zero") {
            OpenBoard board(g320);
            // The handle is taken while the board is open and used only after a close or a reset,
            // so it is stale rather than never valid.
            h = kind == "closed node" ? board.node("/par/NumCh") : board.handle();
            if (kind == "past the tree")
                h |= 0xFFFFFF;
            if (kind == "reset")
                QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
            // In the reset row the close comes after the registry reset, and its result is not
            // checked.
            if (kind != "past the tree")
                nodraClose(board.release());
        }
        expectEveryOperationRefuses(h);
    }

    void onlyBoardHandlesClose()
    {
        OpenBoard board(g320);
        const uint64_t node = board.node("/par/NumCh");
        // A node handle cannot close its board, and it keeps reading after the refused close; a
        // second close of the board handle fails, and the open count drops to 0.
        QCOMPARE(nodraClose(node), NODRA_INVALID_HANDLE);
        QCOMPARE(valueOf(node, ""), QStringLiteral("64"));
        QCOMPARE(nodraClose(board.handle()), NODRA_OK);
        QCOMPARE(nodraClose(board.release()), NODRA_INVALID_HANDLE);
        QCOMPARE(nodraSimOpenCount(g320), 0);
    }

    void nodeHandlesStayTheSame()
    {
        OpenBoard board(g320);
        const uint64_t node = board.node("/ch/3/par/DCOffset");
        QVERIFY(node != 0);
        // A lookup in other letter case, a lookup after a value change and the parent's listing
        // all give the identical handle.
        QCOMPARE(board.node("/CH/3/PAR/dcoffset"), node);
        QCOMPARE(nodraSetValue(board.handle(), "/ch/3/par/DCOffset", "30"), NODRA_OK);
        QCOMPARE(board.node("/ch/3/par/DCOffset"), node);
        const QVector<uint64_t> listed = childNodes(board.node("/ch/3/par"), "/");
        QVERIFY(listed.contains(node));
        OpenBoard second(g320); // a second connection to the same board has handles of its own
        QVERIFY(second.node("/ch/3/par/DCOffset") != node);
        // The value 30 set through the first connection reads back through the second, so both
        // connections share one board's values.
        QCOMPARE(valueOf(second.node("/ch/3/par/DCOffset"), ""), QStringLiteral("30"));
        QCOMPARE(nodraSimOpenCount(g320), 2);
    }

    void listChildrenKeepsToCapacity()
    {
        OpenBoard board(g320);
        uint64_t list[4] = { 1, 1, 1, 1 };
        // The return is the full child count, 4, even when capacity is 2: only the first two slots
        // are written and list[2] keeps its 1.
        QCOMPARE(nodraListChildren(board.handle(), "/", list, 2), 4); // par, ch, cmd, endpoint
        QVERIFY(list[0] != 1 && list[1] != 1);
        QCOMPARE(list[2], uint64_t(1));
        // A null list with capacity 0 only counts the children.
        QCOMPARE(nodraListChildren(board.handle(), "/", nullptr, 0), 4);
        QCOMPARE(nodraListChildren(board.handle(), "/", list, -1), NODRA_INVALID_PARAM);
        QCOMPARE(nodraListChildren(board.handle(), "/nothing/", list, 4), NODRA_INVALID_PARAM);
        // An attribute node such as accessMode has no children, so it returns 0 rather than an
        // error.
        QCOMPARE(nodraListChildren(board.node("/par/NumCh/accessMode"), "", list, 4), 0);
    }

    // Texts as long as a board can hold fill their buffer exactly; the byte after it stays.
    void outBuffersAreBounded()
    {
        const QByteArray longName(255, 'M');
        QCOMPARE(nodraSimDefineBoard("kel2://long", ("ModelName=" + longName).constData()), NODRA_OK);
        OpenBoard board("kel2://long");
        char value[NODRA_VALUE_SIZE + 4];
        std::memset(value, '#', sizeof value);
        QCOMPARE(nodraGetValue(board.handle(), "/par/ModelName", value), NODRA_OK);
        QCOMPARE(QByteArray(value), longName);
        // The 255-character name comes back whole, and the '#' at index NODRA_VALUE_SIZE shows
        // that nothing was written past the buffer.
        QCOMPARE(value[NODRA_VALUE_SIZE], '#');

        char detail[NODRA_ERROR_TEXT_SIZE + 4];
        std::memset(detail, '#', sizeof detail);
        const QByteArray longPath = "/par/" + QByteArray(3000, 'x');
        QCOMPARE(nodraGetValue(board.handle(), longPath.constData(), value), NODRA_INVALID_PARAM);
        QCOMPARE(nodraLastErrorText(detail), NODRA_OK);
        // The 3000-character path makes the detail longer than its buffer, so it is cut to
        // NODRA_ERROR_TEXT_SIZE - 1 characters plus the terminator.
        QCOMPARE(int(std::strlen(detail)), NODRA_ERROR_TEXT_SIZE - 1);
        QCOMPARE(detail[NODRA_ERROR_TEXT_SIZE], '#');

        char name[NODRA_NAME_SIZE + 4];
        std::memset(name, '#', sizeof name);
        int kind = -1;
        // PermanentClockOutDelay serves as the longest name here; it must fit NODRA_NAME_SIZE
        // together with its terminator.
        const uint64_t longest = board.node("/par/PermanentClockOutDelay");
        QCOMPARE(nodraNodeInfo(longest, "", name, &kind), NODRA_OK);
        QCOMPARE(QByteArray(name), QByteArray("PermanentClockOutDelay"));
        QCOMPARE(name[NODRA_NAME_SIZE], '#');
    }

    void failedReadLeavesTheBuffer()
    {
        OpenBoard board(g320);
        char value[NODRA_VALUE_SIZE] = "as the caller left it";
        QCOMPARE(nodraGetValue(board.handle(), "/par/Bogus", value), NODRA_INVALID_PARAM);
        QCOMPARE(QByteArray(value), QByteArray("as the caller left it"));
        // Reading a command node gives NODRA_NOT_SUPPORTED rather than NODRA_INVALID_PARAM, and it
        // too leaves the buffer as the caller left it.
        QCOMPARE(nodraGetValue(board.handle(), "/cmd/Reset", value), NODRA_NOT_SUPPORTED);
        QCOMPARE(QByteArray(value), QByteArray("as the caller left it"));
    }

    void nullPointersAreRefused()
    {
        OpenBoard board(g320);
        char text[NODRA_VALUE_SIZE] = {};
        int kind = 0;
        QCOMPARE(nodraOpen(g320, nullptr), NODRA_INVALID_PARAM);
        QCOMPARE(nodraGetValue(board.handle(), "/par/NumCh", nullptr), NODRA_INVALID_PARAM);
        QCOMPARE(nodraSetValue(board.handle(), "/par/IOLevel", nullptr), NODRA_INVALID_PARAM);
        QCOMPARE(nodraNodeHandle(board.handle(), "/par", nullptr), NODRA_INVALID_PARAM);
        QCOMPARE(nodraNodePath(board.handle(), nullptr), NODRA_INVALID_PARAM);
        QCOMPARE(nodraNodeInfo(board.handle(), "", nullptr, &kind), NODRA_INVALID_PARAM);
        QCOMPARE(nodraNodeInfo(board.handle(), "", text, nullptr), NODRA_INVALID_PARAM);
        QCOMPARE(nodraSetReadFormat(board.node("/endpoint/scope"), nullptr), NODRA_INVALID_PARAM);
        QCOMPARE(nodraErrorName(0, nullptr), NODRA_INVALID_PARAM);
        QCOMPARE(nodraGetValue(board.handle(), nullptr, text), NODRA_NOT_SUPPORTED); // the root itself
        // A null path in nodraNodeInfo describes the handle's own node, here the root, which is a
        // folder.
        QCOMPARE(nodraNodeInfo(board.handle(), nullptr, text, &kind), NODRA_OK);
        QCOMPARE(kind, NODRA_NODE_FOLDER);
    }

    void errorNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "Success";
        QTest::newRow("-10") << int(NODRA_MISSING_LIBRARY) << "MissingLibrary";
        QTest::newRow("-11") << int(NODRA_TIMEOUT) << "Timeout";
        QTest::newRow("-12") << int(NODRA_STOP) << "Stop";
        QTest::newRow("-14") << int(NODRA_OUTDATED_LIBRARY) << "OutdatedLibrary";
        QTest::newRow("-5") << int(NODRA_COMMUNICATION_ERROR) << "CommunicationError";
        // A code the library does not know still returns NODRA_OK and the name UnknownError.
        QTest::newRow("unknown") << -12345 << "UnknownError";
    }
    void errorNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        // The four spare '#' bytes past NODRA_ERROR_NAME_SIZE show that no name, however long, is
        // written beyond its buffer.
        char text[NODRA_ERROR_NAME_SIZE + 4];
        std::memset(text, '#', sizeof text);
        QCOMPARE(nodraErrorName(code, text), NODRA_OK);
        QCOMPARE(QString::fromLatin1(text), name);
        QCOMPARE(text[NODRA_ERROR_NAME_SIZE], '#');
    }

    void everyCodeHasItsOwnName()
    {
        QSet<QString> names;
        for (int code = 0; code >= -16; --code) {
            char text[NODRA_ERROR_NAME_SIZE] = {};
            nodraErrorName(code, text);
            names.insert(QString::fromLatin1(text));
        }
        // The range from 0 to -16 holds 17 codes, so 17 distinct names mean no two of them share a
        // name.
        QCOMPARE(names.size(), 17); // -8 is no library code: it reads "UnknownError"
    }

    // Two threads fail at once; each reads its own detail.
    void lastErrorIsPerThread()
    {
        OpenBoard board(g320);
        QString seenByOther;
        std::thread other([&] {
            char value[NODRA_VALUE_SIZE];
            nodraGetValue(board.handle(), "/par/OnlyInTheOtherThread", value);
            seenByOther = lastErrorText();
        });
        char value[NODRA_VALUE_SIZE];
        // The two failures may come in either order; each thread must still read back the path
        // from its own call.
        nodraGetValue(board.handle(), "/par/OnlyInThisThread", value);
        other.join();
        QVERIFY(lastErrorText().contains("OnlyInThisThread"));
        QVERIFY(seenByOther.contains("OnlyInTheOtherThread"));
    }

    void discoveryFindsNothing()
    {
        char list[NODRA_ERROR_TEXT_SIZE] = "stale";
        // The simulated library finds no boards: the list comes back empty, and the stale text is
        // overwritten.
        QCOMPARE(nodraDiscover(list, 1), NODRA_OK);
        QCOMPARE(QByteArray(list), QByteArray());
    }
};

OSTREL2_TEST_CLASS(NodraHandleTest)
#include "NodraHandleTest.moc"
