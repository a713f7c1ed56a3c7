// Event builder against boards whose rings fill while it runs: one producer thread per board, two
// to four boards on one clock (event k of every board within a few ns of k µs), some boards
// missing events. Every event is taken exactly once, the missing ones are counted as lost, and
// the merged events come out as the matching rule says. The replay loops are used where counts
// must be exact: they wait for a silent board as long as its reader runs.
#include "BuilderFixture.h"
#include "TestRunner.h"

#include "acquisition/RunStatistics.h"

#include <QtTest>

#include <set>
#include <thread>

using namespace buildertest;

namespace {

constexpr int kEvents = 3000;

// The events board b misses: none for board 0, a different rhythm for each other board.
bool misses(int board, int k)
{
    switch (board) {
    case 1:
        return k % 97 == 50;
    case 2:
        return k % 89 == 30;
    case 3:
        return k % 101 == 7;
    default:
        return false;
    }
}

} // namespace

class BuilderThreadTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;

private slots:
    void initTestCase()
    {
        acqtest::useTemporaryHome();
        window = std::make_unique<Ostrel2>();
    }

    void cleanupTestCase() { window.reset(); }

    void boardsFillingWhileBuilding_data()
    {
        QTest::addColumn<QString>("startMode");
        QTest::addColumn<bool>("fullMatching");
        QTest::addColumn<int>("boardCount");
        QTest::newRow("window, 2 boards") << "SW_CHAIN_SIN-GPIO" << false << 2;
        QTest::newRow("window, 4 boards") << "SW_CHAIN_SIN-GPIO" << false << 4;
        QTest::newRow("full matching, 3 boards") << "SW_CHAIN_SIN-GPIO" << true << 3;
        QTest::newRow("async, 4 boards") << "SW_ASYNC" << false << 4;
    }

    void boardsFillingWhileBuilding()
    {
        QFETCH(QString, startMode);
        QFETCH(bool, fullMatching);
        QFETCH(int, boardCount);

        BuilderRig rig(*window);
        window->globalStartMode = startMode;
        window->fullMatchingOnly = fullMatching;
        window->offlineMode = true;
        rig.setOutput(QStringLiteral("BINARY"), QStringLiteral("YES"), QStringLiteral("NO"), 0);
        for (int b = 0; b < boardCount; ++b)
            rig.addBoard(2, 32, b % 2 == 0 ? 8 : 1);
        rig.makeBuilder();
        rig.start();

        std::vector<std::thread> producers;
        for (int b = 0; b < boardCount; ++b) {
            producers.emplace_back([&rig, b] {
                RingBoard& board = *rig.boards[static_cast<std::size_t>(b)];
                const int tick = board.board->clockTickNs;
                for (int k = 0; k < kEvents; ++k) {
                    if (misses(b, k))
                        continue;
                    const quint64 ns = 1000 + 1000 * quint64(k) + 8 * quint64(b);
                    board.publish({ns / quint64(tick), quint32(k + 1), {ramp(quint16(k), 32), {}}, 80});
                }
                board.finish();
            });
        }
        for (std::thread& producer : producers)
            producer.join();
        QVERIFY(rig.waitForBuilder(60000));

        std::set<int> incomplete;
        const RunStatistics& stats = window->runStatistics;
        for (int b = 0; b < boardCount; ++b) {
            int missed = 0;
            for (int k = 0; k < kEvents; ++k) {
                if (misses(b, k)) {
                    ++missed;
                    incomplete.insert(k);
                }
            }
            QCOMPARE(stats.readEvents(b), qint64(kEvents - missed));
            QCOMPARE(stats.processedEvents(b), qint64(kEvents - missed));
            QCOMPARE(stats.lostEvents(b), qint64(missed));
            QCOMPARE(stats.buildMissEvents(b), fullMatching ? qint64(missed) : qint64(0));
        }
        if (startMode == QLatin1String("SW_ASYNC")) {
            QVERIFY(stats.globalEvents() >= kEvents);
            QVERIFY(stats.globalEvents() <= qint64(boardCount) * kEvents);
        } else if (fullMatching) {
            QCOMPARE(stats.globalEvents(), qint64(kEvents) - qint64(incomplete.size()));
            QCOMPARE(stats.outOfSyncEvents(), qint64(incomplete.size()));
        } else {
            QCOMPARE(stats.globalEvents(), qint64(kEvents));
            QCOMPARE(stats.outOfSyncEvents(), qint64(0));
        }
        QCOMPARE(stats.totalBytes(), 80 * (stats.readEvents(0) + stats.readEvents(1) + stats.readEvents(2)
                                           + stats.readEvents(3)));
        for (auto& board : rig.boards)
            QVERIFY(board->board->eventPool.empty());
    }
};

OSTREL2_TEST_CLASS(BuilderThreadTest)
#include "BuilderThreadTest.moc"
