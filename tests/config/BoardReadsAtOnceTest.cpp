// Boards read back at once, each on a thread of its own, while the owner's thread runs its event
// loop: every board is reported as it is done, a quick board before a slow one listed ahead of it,
// and the results come back in the order of the requests (a board that does not answer and a path
// a board refuses among them), whatever order the boards ended in.
#include "BoardAccessFixture.h"
#include "TestRunner.h"
#include "config/BoardReadsAtOnce.h"
#include "device/VEXAKel2Device.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Each read of the slow board waits this long, as on a slow link.
constexpr int kSlowCallDelayUs = 30000;
const QString kQuickBoard = QStringLiteral("Family=G310;Channels=4");
const QStringList kPaths{"/par/VetoWidth", "/ch/0/par/DCOffset", "/ch/1/par/DCOffset", "/ch/2/par/DCOffset"};

} // namespace

class BoardReadsAtOnceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<boardaccess::OpenBoards> opened;
    std::vector<std::unique_ptr<VEXADevice>> boards;

    // A board at kel2://<name>, defined by settings. Its object is built on a quick board of its
    // own, so that building it does not wait on a slow link, and then reads through its handle.
    VEXADevice* openBoard(const QString& name, const QString& settings)
    {
        const QString url = QStringLiteral("kel2://") + name;
        const quint64 built = opened->open(url + QStringLiteral("-built"), kQuickBoard);
        auto board = std::make_unique<VEXAKel2Device>(name, QStringLiteral("ETHERNET"), url, built, false);
        board->handle = opened->open(url, settings);
        boards.push_back(std::move(board));
        return boards.back().get();
    }

private slots:
    void init() { opened = std::make_unique<boardaccess::OpenBoards>(); }

    void cleanup()
    {
        boards.clear();
        opened.reset();
    }

    void eachBoardIsReportedAsItIsDoneAndTheResultsKeepTheRequestOrder()
    {
        const QString slowLink = QStringLiteral(";CallDelayUs=%1").arg(kSlowCallDelayUs);
        VEXADevice* slow = openBoard(QStringLiteral("slow"), kQuickBoard + slowLink);
        VEXADevice* quick = openBoard(QStringLiteral("quick"), kQuickBoard);
        VEXADevice* silent = openBoard(QStringLiteral("silent"), kQuickBoard);
        VEXADevice* refusing = openBoard(QStringLiteral("refusing"), kQuickBoard);
        QVERIFY(slow->handle && quick->handle && silent->handle && refusing->handle);
        QCOMPARE(nodraSetValue(slow->handle, "/ch/0/par/DCOffset", "11"), NODRA_OK);
        QCOMPARE(nodraSetValue(quick->handle, "/ch/0/par/DCOffset", "12"), NODRA_OK);
        QCOMPARE(nodraSetValue(refusing->handle, "/ch/0/par/DCOffset", "13"), NODRA_OK);
        QCOMPARE(nodraSimSetAnswering("kel2://silent", 0), NODRA_OK);
        QCOMPARE(nodraSimFailPath("kel2://refusing", "/ch/2/par/DCOffset", NODRA_SIM_READ, NODRA_INVALID_VALUE),
                 NODRA_OK);

        BoardReadsAtOnce reads({{slow, kPaths, {}}, {quick, kPaths, {}}, {silent, kPaths, {}}, {refusing, kPaths, {}}});
        QEventLoop loop;
        QList<int> reported;
        QList<QVector<int>> leftAtReport;
        connect(&reads, &BoardReadsAtOnce::boardDone, &loop, [&](int index) {
            reported << index;
            leftAtReport << reads.notDone();
            if (reported.size() == 4)
                loop.quit();
        });
        // The owner's timers run meanwhile, and may look at the boards.
        int ticks = 0;
        QTimer ticking;
        connect(&ticking, &QTimer::timeout, [&] {
            ++ticks;
            QVERIFY(!slow->name.isEmpty());
        });
        ticking.start(5);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        reads.start();
        loop.exec();
        QCOMPARE(reported.size(), 4);
        QVERIFY(reads.allDone());
        QVERIFY(ticks > 0);

        std::sort(reported.begin(), reported.end() - 1);
        QCOMPARE(reported, QList<int>({1, 2, 3, 0}));
        for (int i = 0; i < leftAtReport.size() - 1; ++i)
            QVERIFY2(leftAtReport[i].contains(0), "the slow board was done before a quick one");

        const QVector<BoardReadBack::Result> results = reads.results();
        QCOMPARE(results.size(), 4);
        QCOMPARE(boardaccess::heldIn(results[0], QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("11"));
        QCOMPARE(boardaccess::heldIn(results[1], QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("12"));
        QVERIFY(results[2].held.isEmpty());
        QVERIFY(!results[2].notAnswering.isEmpty());
        QCOMPARE(boardaccess::heldIn(results[3], QStringLiteral("/ch/0/par/DCOffset")), QStringLiteral("13"));
        QCOMPARE(results[3].refused, QStringList({"/ch/2/par/DCOffset"}));
        for (int i : {0, 1, 3})
            QCOMPARE(results[i].held.size() + results[i].refused.size(), kPaths.size());
    }
};

OSTREL2_TEST_CLASS(BoardReadsAtOnceTest)

#include "BoardReadsAtOnceTest.moc"
