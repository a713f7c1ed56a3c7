// The statistics panel over fixed counter samples: rates and throughput from the counters' change
// between two refreshes, the columns hidden in raw-save mode and during event-by-event replay,
// replay rates on the replay clock, the acquisition time, the status colours, the totals and Clear,
// and the whole board name in the tool tip of a name cut short.
#include "DisplayFixture.h"
#include "Pictures.h"
#include "TestRunner.h"

#include "display/statisticsPanel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolTip>
#include <QtTest>

using namespace displaytest;

namespace {
enum Column { Device, AcqTime, ReadEvents, ProcessedEvents, LostEvents, BuildMissEvents, Rate, Throughput, Status };
const QDateTime kStart(QDate(2026, 3, 1), QTime(12, 0, 0));
} // namespace

class StatisticsPanelTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Ostrel2> window;
    std::vector<std::unique_ptr<VEXADevice>> boards;
    statisticsPanel* panel = nullptr;

    RunStatistics& counters() { return window->runStatistics; }

    QString lineText(const char* name) const { return panel->findChild<QLineEdit*>(QLatin1String(name))->text(); }

private slots:
    void initTestCase()
    {
        useTemporaryHome();
        window = std::make_unique<Ostrel2>();
    }

    void cleanupTestCase() { window.reset(); }

    // Two boards, zeroed counters, live (not replayed) and a fresh panel that lists them.
    void init()
    {
        for (const char* name : {"A", "B"}) {
            boards.push_back(offlineBoard(QLatin1String(name)));
            window->devices.append(boards.back().get());
        }
        counters().reset();
        window->offlineMode = false;
        window->fastRawSave = false;
        window->eventByEventReplay = false;
        panel = new statisticsPanel(window.get());
        panel->setDevices(window->devices);
    }

    void cleanup()
    {
        delete panel;
        window->devices.clear();
        boards.clear();
    }

    void rowsNameTheBoards()
    {
        const auto* table = panel->findChild<QTableWidget*>(QStringLiteral("tabWidget_stats"));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 9);
        QCOMPARE(panel->cellText(1, Device), QStringLiteral("B"));
        QCOMPARE(table->horizontalHeaderItem(Rate)->text(), QStringLiteral("Acq Count Rate [kcps]"));
        QCOMPARE(table->horizontalHeaderItem(Throughput)->text(), QStringLiteral("Throughput [MB/s]"));
    }

    // Long names that differ only after the first few characters are cut short in their cells;
    // hovering a name cell shows the board's whole name.
    void aNameCutShortShowsWholeInItsToolTip()
    {
        const QStringList names{QStringLiteral("BenchA-left-detector-channel-group-1"),
                                QStringLiteral("BenchB-left-detector-channel-group-1")};
        std::vector<std::unique_ptr<VEXADevice>> longNamed;
        QList<VEXADevice*> listed;
        for (const QString& name : names) {
            longNamed.push_back(offlineBoard(name));
            listed << longNamed.back().get();
        }
        panel->setDevices(listed);
        // Shown on its own, at its narrowest, as in a narrow main window.
        panel->setWindowFlag(Qt::Window);
        panel->resize(panel->minimumSizeHint());
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        auto* table = panel->findChild<QTableWidget*>(QStringLiteral("tabWidget_stats"));
        for (int row = 0; row < names.size(); ++row) {
            const QRect cell = table->visualItemRect(table->item(row, Device));
            QVERIFY2(table->fontMetrics().horizontalAdvance(names[row]) > cell.width(),
                     "the name fits its cell: nothing to show whole");
            QHelpEvent hover(QEvent::ToolTip, cell.center(), table->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(table->viewport(), &hover);
            QTRY_COMPARE(QToolTip::text(), names[row]);
            takePicture(panel, QStringLiteral("statistics-names"));
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                if (shown->inherits("QTipLabel") && shown->isVisible())
                    takePicture(shown, QStringLiteral("statistics-name-tip-%1").arg(row));
            }
            QToolTip::hideText();
        }
    }

    // Events per ms (kcps) and MiB per s from the change since the previous refresh; the first
    // refresh, and a second one within the same millisecond, show 0.000.
    void ratesFromCounterSamples_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("throughput");
        QTest::newRow("one second") << 5000 << 2097152 << 1000 << "5.000" << "2.000";
        QTest::newRow("quarter second") << 30 << 1048576 << 250 << "0.120" << "4.000";
        QTest::newRow("same millisecond") << 100 << 4096 << 0 << "0.000" << "0.000";
    }

    void ratesFromCounterSamples()
    {
        QFETCH(int, events);
        QFETCH(int, bytes);
        QFETCH(int, intervalMs);
        QFETCH(QString, rate);
        QFETCH(QString, throughput);

        counters().addReadEvents(0, 7);
        counters().addReadBytes(0, 700);
        panel->showStatsAt(kStart);
        QCOMPARE(panel->cellText(0, Rate), QStringLiteral("0.000"));
        QCOMPARE(panel->cellText(0, Throughput), QStringLiteral("0.000"));
        QCOMPARE(counters().prevReadEvents(0), 7);

        counters().addReadEvents(0, events);
        counters().addReadBytes(0, bytes);
        panel->showStatsAt(kStart.addMSecs(intervalMs));
        QCOMPARE(panel->cellText(0, Rate), rate);
        QCOMPARE(panel->cellText(0, Throughput), throughput);
        QCOMPARE(panel->cellText(0, ReadEvents), QString::number(7 + events));
        QCOMPARE(panel->cellText(1, Rate), QStringLiteral("0.000"));
        QCOMPARE(counters().prevReadEvents(0), 7 + events);
        QCOMPARE(counters().prevReadBytes(0), 700 + bytes);
    }

    // Clear zeroes every counter; the next rates come from the zeroed previous values.
    void clearStartsFromZero()
    {
        counters().addReadEvents(0, 900);
        counters().addGlobalEvents(12);
        panel->showStatsAt(kStart);
        panel->clear();
        QCOMPARE(counters().readEvents(0), 0);
        QCOMPARE(counters().globalEvents(), 0);
        QCOMPARE(lineText("lineEdit_global_evts"), QStringLiteral("0"));

        counters().addReadEvents(0, 2000);
        panel->showStatsAt(QDateTime::currentDateTime().addSecs(1));
        const double rate = panel->cellText(0, Rate).toDouble();
        QVERIFY2(rate > 1.9 && rate < 2.1, qPrintable(panel->cellText(0, Rate)));
    }

    // Fast raw-save builds no events, but counts the events the boards lost from the raw data.
    void fastRawSaveHidesBuildColumns()
    {
        window->fastRawSave = true;
        counters().addReadEvents(1, 3);
        counters().addProcessedEvents(1, 3);
        counters().addLostEvents(1, 2);
        panel->showStatsAt(kStart);
        QCOMPARE(panel->cellText(1, ReadEvents), QStringLiteral("3"));
        QCOMPARE(panel->cellText(1, LostEvents), QStringLiteral("2"));
        for (int column : {ProcessedEvents, BuildMissEvents})
            QCOMPARE(panel->cellText(1, column), QStringLiteral("-"));
        QCOMPARE(panel->cellText(1, Rate), QStringLiteral("0.000"));
    }

    // During event-by-event replay every computed column shows "-"; the acquisition time is
    // written only for an armed board, "-" then.
    void eventByEventReplayHidesCounts()
    {
        window->eventByEventReplay = true;
        boards[0]->armed = 1;
        panel->showStatsAt(kStart);
        for (int column : {AcqTime, ReadEvents, ProcessedEvents, LostEvents, BuildMissEvents, Rate, Throughput})
            QCOMPARE(panel->cellText(0, column), QStringLiteral("-"));
        QCOMPARE(panel->cellText(1, AcqTime), QString());
        QCOMPARE(panel->cellText(1, ReadEvents), QStringLiteral("-"));
    }

    // An armed board's acquisition time as hh:mm:ss; a board no longer armed keeps it.
    void acquisitionTime()
    {
        boards[1]->armed = 1;
        boards[1]->replayTimeMs = 3723000;
        panel->showStatsAt(kStart);
        QCOMPARE(panel->cellText(1, AcqTime), QStringLiteral("01:02:03"));
        boards[1]->armed = 0;
        boards[1]->replayTimeMs = 5000;
        panel->showStatsAt(kStart.addSecs(1));
        QCOMPARE(panel->cellText(1, AcqTime), QStringLiteral("01:02:03"));
    }

    // Replayed boards count their rate on their replay clock and show no throughput.
    void replayRatesOnTheReplayClock()
    {
        window->offlineMode = true;
        boards[0]->replayTimeMs = 1000;
        panel->showStatsAt(kStart);
        counters().addReadEvents(0, 400);
        counters().addReadBytes(0, 1 << 20);
        boards[0]->replayTimeMs = 3000;
        panel->showStatsAt(kStart.addMSecs(10));
        QCOMPARE(panel->cellText(0, Rate), QStringLiteral("0.200"));
        QCOMPARE(panel->cellText(0, Throughput), QStringLiteral("0.000"));
        // An unchanged replay time gives 0.
        counters().addReadEvents(0, 400);
        panel->showStatsAt(kStart.addMSecs(20));
        QCOMPARE(panel->cellText(0, Rate), QStringLiteral("0.000"));
    }

    void statusColours_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("Busy") << "Busy" << QColor(Qt::red);
        QTest::newRow("busy") << "Board busy" << QColor(Qt::red);
        QTest::newRow("Ready") << "Ready" << QColor(Qt::green);
    }

    void statusColours()
    {
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        panel->showDevStatus(1, status);
        const auto* table = panel->findChild<QTableWidget*>(QStringLiteral("tabWidget_stats"));
        QCOMPARE(table->item(1, Status)->text(), status);
        QCOMPARE(table->item(1, Status)->foreground().color(), colour);
    }

    void totals()
    {
        window->runNumber = 42;
        counters().addTotalBytes(3 << 20);
        counters().addTotalBytes(1 << 19);
        counters().addGlobalEvents(1234);
        counters().addOutOfSyncEvents(5);
        panel->showStatsAt(kStart);
        QCOMPARE(lineText("lineEdit_run"), QStringLiteral("42"));
        QCOMPARE(lineText("lineEdit_tot_bytes"), QStringLiteral("3.50"));
        QCOMPARE(lineText("lineEdit_global_evts"), QStringLiteral("1234"));
        QCOMPARE(lineText("lineEdit_out_of_sync"), QStringLiteral("5"));
    }
};

OSTREL2_TEST_CLASS(StatisticsPanelTest)
#include "StatisticsPanelTest.moc"
