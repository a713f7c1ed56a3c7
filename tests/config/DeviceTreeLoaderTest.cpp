// Reading the boards' parameter trees: the walk's items, names, paths and hidden attribute nodes,
// the 1024-children limit, a board whose tree cannot be read, abort, reloading and removing one
// board's tree, and the GUI thread staying alive while a slowed walk runs on the pool.
#include "BoardAccessFixture.h"
#include "TestRunner.h"
#include "config/DeviceTreeLoader.h"
#include "config/VEXATreeWidget.h"
#include "config/VEXATreeWidgetItem.h"
#include "config/deviceManagerPanel.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace {
// A second-generation simulated board, opened with no options.
const QString kG320 = QStringLiteral("kel2://sim-g320");
// A first-generation simulated board; the test opens it with Family=XX320.
const QString kXX320 = QStringLiteral("kel1://nodra/usb?link_num=0");

// Visits the item first, then each child in order, recursively. Every item in the tree is treated
// as a VEXATreeWidgetItem.
void forEachItem(QTreeWidgetItem* item, const std::function<void(VEXATreeWidgetItem*)>& visit)
{
    visit(static_cast<VEXATreeWidgetItem*>(item));
    for (int i = 0; i < item->childCount(); ++i)
        forEachItem(item->child(i), visit);
}

// Returns the first item in that visiting order whose qryString equals path, or null. The walk
// continues after a match, but the !found test keeps the first one.
VEXATreeWidgetItem* findItem(QTreeWidgetItem* root, const QString& path)
{
    VEXATreeWidgetItem* found = nullptr;
    forEachItem(root, [&](VEXATreeWidgetItem* item) {
        if (!found && item->qryString == path)
            found = item;
    });
    return found;
}

// Returns the result of listing "/" with no buffer; the tests compare it to the number of root
// children.
int rootChildCount(quint64 board)
{
    return nodraListChildren(board, "/", nullptr, 0);
}
} // namespace

class DeviceTreeLoaderTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<boardaccess::OpenBoards> boards;
    boardaccess::NotedServices noted;
    std::unique_ptr<deviceManagerPanel> panel;
    std::unique_ptr<QProgressBar> progress;
    // The loader receives this flag; a test that sets it before start expects the walk to fail.
    std::atomic<bool> abort{false};
    std::unique_ptr<DeviceTreeLoader> loader;
    // Filled by the boardLoaded connection made in init and cleared at the start of each load.
    QStringList loaded; // "name|ok" per board, in order

    // Loads the boards and waits, through the event loop, for the end.
    bool load(const QVector<DeviceTreeLoader::Board>& list)
    {
        loaded.clear();
        // The spy is created before start so that a finish during start is not missed. If the
        // loader is no longer running after start, load returns true without waiting; otherwise it
        // waits up to 60 s for finished.
        QSignalSpy finished(loader.get(), &DeviceTreeLoader::finished);
        loader->start(list);
        return !loader->isRunning() || finished.wait(60000);
    }

    QStringList topLevelNames() const
    {
        QStringList names;
        for (int i = 0; i < panel->tree()->topLevelItemCount(); ++i)
            names << panel->tree()->topLevelItem(i)->text(0);
        return names;
    }

private slots:
    void init()
    {
        boards = std::make_unique<boardaccess::OpenBoards>();
        noted = {};
        loaded.clear();
        abort = false;
        panel = std::make_unique<deviceManagerPanel>(nullptr, noted.services());
        progress = std::make_unique<QProgressBar>();
        progress->setRange(0, 100);
        loader = std::make_unique<DeviceTreeLoader>(panel.get(), progress.get(), abort);
        // Each board's result is recorded as "name|ok" or "name|failed" in the order the signals
        // arrive.
        connect(loader.get(), &DeviceTreeLoader::boardLoaded, this,
                [this](const QString& name, quint64, bool ok) { loaded << name + (ok ? "|ok" : "|failed"); });
    }

    void cleanup()
    {
        // The loader is destroyed first, before the panel and progress bar it was built with.
        loader.reset();
        panel.reset();
        progress.reset();
        boards.reset();
    }

    void theWalkShowsTheBoardsNodes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("command");
        QTest::newRow("second generation") << kG320 << "/ch/5/par/DCOffset" << "/cmd/SendSWTrigger";
        QTest::newRow("first generation") << kXX320 << "/par/DT_Ext_Clock" << QString();
    }

    void theWalkShowsTheBoardsNodes()
    {
        QFETCH(QString, url);
        QFETCH(QString, parameter);
        QFETCH(QString, command);
        // Only the first-generation URL gets the XX320 family option; the second-generation board
        // opens with empty options.
        const quint64 board = boards->open(url, url.startsWith("kel1") ? QStringLiteral("Family=XX320") : QString());
        QVERIFY(board);
        QVERIFY(load({{QStringLiteral("B0"), board}}));
        QCOMPARE(loaded, QStringList{"B0|ok"});
        QCOMPARE(panel->tree()->topLevelItemCount(), 1);
        auto* root = static_cast<VEXATreeWidgetItem*>(panel->tree()->topLevelItem(0));
        QCOMPARE(panel->lastRootItem, root);
        QCOMPARE(panel->lastRootHandle, board);
        QCOMPARE(root->text(0), QStringLiteral("B0"));
        // Type 7 marks a folder, and the root is one, with the board's handle and the path "/".
        QCOMPARE(root->type(), 7);
        QCOMPARE(root->handle, board);
        QCOMPARE(root->qryString, QStringLiteral("/"));

        // Folders show their names in capitals; a first-level node's path starts with "//".
        VEXATreeWidgetItem* par = findItem(root, QStringLiteral("//par"));
        QVERIFY(par);
        QCOMPARE(par->text(0), QStringLiteral("PAR"));
        QCOMPARE(par->nodeType, 7);
        QCOMPARE(par->parent(), root);

        VEXATreeWidgetItem* node = findItem(root, parameter);
        QVERIFY(node);
        QCOMPARE(node->nodeType, 0);
        // A leaf shows the last section of its path: "/ch/5/par/DCOffset" shows "DCOffset".
        QCOMPARE(node->text(0), parameter.section(QLatin1Char('/'), -1));
        // The handle stored on the item must be the one boardaccess::nodeHandle gives for this
        // board and path.
        QCOMPARE(node->handle, boardaccess::nodeHandle(board, parameter));
        if (!command.isEmpty()) {
            VEXATreeWidgetItem* cmd = findItem(root, command);
            QVERIFY(cmd);
            QCOMPARE(cmd->nodeType, 1);
        }

        // Attribute nodes (type 3) and everything below them stay out of the tree.
        int items = 0;
        forEachItem(root, [&](VEXATreeWidgetItem* item) {
            ++items;
            QVERIFY(item->nodeType != 3);
            QCOMPARE(item->rootName, QStringLiteral("B0"));
            // Each item's Qt item type equals its nodeType, and every item carries the root name
            // "B0".
            QCOMPARE(item->type(), item->nodeType);
        });
        QVERIFY(!findItem(root, parameter + "/description"));
        // More than 100 items confirms that the walk went below the first level.
        QVERIFY(items > 100);
    }

    void rootChildrenUpToTheLimit_data()
    {
        QTest::addColumn<int>("children");
        QTest::addColumn<bool>("loads");
        QTest::newRow("1024 load") << 1024 << true;
        QTest::newRow("1025 fail") << 1025 << false;
    }

    void rootChildrenUpToTheLimit()
    {
        QFETCH(int, children);
        QFETCH(bool, loads);
        // Root children of a plain one-channel board. The extra folders are chosen so that the
        // total is exactly the row's count; if plain were 5, the 1024 row would add 1019.
        const int plain = rootChildCount(boards->open(QStringLiteral("kel2://10.0.0.9"), "Family=G310;Channels=1"));
        QVERIFY(plain > 0);
        const quint64 board = boards->open(QStringLiteral("kel2://10.0.0.10"),
                                           QStringLiteral("Family=G310;Channels=1;ExtraRootFolders=%1")
                                               .arg(children - plain));
        QCOMPARE(rootChildCount(board), children);
        QVERIFY(load({{QStringLiteral("wide"), board}}));
        QCOMPARE(loaded, QStringList{loads ? "wide|ok" : "wide|failed"});
        if (loads) {
            QCOMPARE(topLevelNames(), QStringList{"wide"});
            QCOMPARE(panel->tree()->topLevelItem(0)->childCount(), 1024);
        } else {
            QVERIFY(topLevelNames().isEmpty());
            QVERIFY(!panel->lastRootItem);
        }
    }

    void aBrowseFaultFailsOnlyThatBoard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("listing a folder") << "/ch/3/par";
        QTest::newRow("naming a parameter") << "/ch/3/par/DCOffset";
    }

    void aBrowseFaultFailsOnlyThatBoard()
    {
        QFETCH(QString, path);
        const quint64 a = boards->open(QStringLiteral("kel2://10.0.0.2"), "Family=G310");
        const quint64 b = boards->open(QStringLiteral("kel2://10.0.0.3"), "Family=G310");
        // The fault is set on board A's address only. Depending on the row, it hits listing a
        // folder or naming a parameter on A.
        QCOMPARE(nodraSimFailPath("kel2://10.0.0.2", path.toLocal8Bit().constData(), NODRA_SIM_BROWSE,
                                  NODRA_COMMUNICATION_ERROR),
                 NODRA_OK);
        QVERIFY(load({{QStringLiteral("A"), a}, {QStringLiteral("B"), b}}));
        // A fails and B loads, reported in list order, and only B gets a tree.
        QCOMPARE(loaded, (QStringList{"A|failed", "B|ok"}));
        QCOMPARE(topLevelNames(), QStringList{"B"});
        // Reads and writes of the node still work: only browsing it fails.
        char value[NODRA_VALUE_SIZE] = {};
        QCOMPARE(nodraGetValue(a, "/ch/3/par/DCOffset", value), NODRA_OK);
    }

    void anAbortFailsTheWalk()
    {
        const quint64 board = boards->open(kG320);
        // With the flag set before start, load still returns true, but the board is reported as
        // failed and nothing is added.
        abort = true;
        QVERIFY(load({{QStringLiteral("B0"), board}}));
        QCOMPARE(loaded, QStringList{"B0|failed"});
        QVERIFY(topLevelNames().isEmpty());
    }

    void reloadingReplacesABoardsTreeAndClearingRemovesOnlyItsOwn()
    {
        const quint64 a = boards->open(QStringLiteral("kel2://10.0.0.2"), "Family=G310");
        const quint64 b = boards->open(QStringLiteral("kel2://10.0.0.3"), "Family=G310");
        QVERIFY(load({{QStringLiteral("A"), a}}));
        // Loading A again, with B, gives two top-level items rather than three, so a reload
        // replaces A's tree.
        QVERIFY(load({{QStringLiteral("A"), a}, {QStringLiteral("B"), b}}));
        QCOMPARE(topLevelNames(), (QStringList{"A", "B"}));

        panel->clearDeviceTree(a);
        QCOMPARE(topLevelNames(), QStringList{"B"});
        // Once A's tree is cleared, B's root becomes the last root; clearing B as well resets the
        // handle to 0.
        QCOMPARE(panel->lastRootHandle, b);
        panel->clearDeviceTree(b);
        QVERIFY(topLevelNames().isEmpty());
        QVERIFY(!panel->lastRootItem);
        QCOMPARE(panel->lastRootHandle, quint64(0));
    }

    void theGuiStaysAliveDuringASlowedWalk()
    {
        const quint64 board
            = boards->open(QStringLiteral("kel2://10.0.0.2"), QStringLiteral("Family=G310;Channels=4;CallDelayUs=300"));
        QSignalSpy finished(loader.get(), &DeviceTreeLoader::finished);
        int ticks = 0;
        QTimer tick;
        // The 10 ms timer counts only while this thread's event loop runs, so more than 10 ticks
        // shows that the thread was not blocked.
        connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(10);
        progress->setValue(0);
        loader->start({{QStringLiteral("slow"), board}});
        // Still running right after start means that start did not perform the walk itself.
        QVERIFY(loader->isRunning());
        // The progress bar reaches at least 10 before the walk finishes, so progress is reported
        // during the walk.
        QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 10, 30000);
        QVERIFY(finished.wait(60000));
        QVERIFY(ticks > 10);
        QCOMPARE(loaded, QStringList{"slow|ok"});
        QCOMPARE(topLevelNames(), QStringList{"slow"});
    }
};

OSTREL2_TEST_CLASS(DeviceTreeLoaderTest)
#include "DeviceTreeLoaderTest.moc"
