// Pictures of the replay window for a person to look at: skipped unless OSTREL2_SHOTS_DIR names a
// folder. A file recorded from a simulated board is loaded as File > "Load Raw Data" loads it, then
// replayed (traces, statistics), replayed event by event, and a text file named .obin is refused.
#include "../acquisition/ReplayFixture.h"
#include "AppTestSupport.h"
#include "TestRunner.h"

#include "app/Ostrel2.h"
#include "display/plotPanel.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace replaytest;

// Takes screenshots of the replay window at fixed steps; it checks nothing on screen, only that
// each picture could be saved.
class ReplayScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    // Folder that receives the PNG files; when it is empty, initTestCase skips the whole test.
    QString shots;

    void shoot(QWidget* widget, const QString& name)
    {
        // Lets pending repaints run first, so the grab shows the window's latest state.
        QApplication::processEvents();
        QVERIFY(widget->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private slots:
    void initTestCase()
    {
        shots = qEnvironmentVariable("OSTREL2_SHOTS_DIR");
        if (shots.isEmpty())
            QSKIP("OSTREL2_SHOTS_DIR is not set");
        apptest::useTemporaryHome();
    }

    void replayWindow()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sim-g320.obin"));
        const Recording recording = record(Generation::Second, "G320", 320, 4, 0xF, 1024, 14, 3000, false, 100000);
        QVERIFY(writeFile(path, headerFor(320, 4, 14, 22123).toBytes() + recording.stream));
        Ostrel2 window;
        window.resize(1500, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.loadRawFiles({path});
        QCOMPARE(window.devices.size(), 1);
        shoot(&window, QStringLiteral("1-replay-window"));

        window.statsToggleAction->trigger();
        window.startOfflineAcq();
        // The two 700 ms waits catch the running replay at two different moments.
        QTest::qWait(700);
        shoot(&window, QStringLiteral("2-traces-a"));
        QTest::qWait(700);
        shoot(&window, QStringLiteral("3-traces-b"));
        // Waits up to 60 s until the builder thread is gone and the run has ended, so the
        // statistics are final.
        QTRY_VERIFY_WITH_TIMEOUT(!window.buildThread && !window.runInProgress(), 60000);
        // Refreshes the statistics and status before they are grabbed.
        window.UpdateStatsAndStatus();
        shoot(&window, QStringLiteral("4-statistics"));

        window.startOfflineManualAcq();
        QTest::qWait(1000);
        shoot(&window, QStringLiteral("5-event-0"));
        window.stopOfflineAcq();

        const QString text = folder.filePath(QStringLiteral("notes.obin"));
        QVERIFY(writeFile(text, "measurement notes, not raw data\n"));
        // Armed before loadRawFiles so that it fires while the modal error box is open. It then
        // shoots the box and accepts it, which lets loadRawFiles return.
        QTimer::singleShot(1500, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                shoot(box, QStringLiteral("6-file-error"));
                qobject_cast<QDialog*>(box)->accept();
            }
        });
        window.loadRawFiles({text});
    }
};

OSTREL2_TEST_CLASS(ReplayScreenshotsTest)
#include "ReplayScreenshotsTest.moc"
