// Runs in raw-save mode: no event builder; each board's reader runs before the board is started,
// while the notice about the raw file headers is up; every board leaves a raw file; the status
// refresh ends when the last armed board's reader has ended; a failed start joins the readers it
// had started.
#include "RunFixture.h"
#include "TestRunner.h"
#include "acquisition/deviceReadoutThread.h"

#include <VEXA_NodraSim.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class RunRawSaveTest : public QObject, public runtest::RunWithOutputTests
{
    Q_OBJECT

private:
    // Two second-generation boards A and B, raw-save mode into a folder of the test's own.
    void prepareRawSave()
    {
        for (const QString& name : QStringList{"A", "B"})
            QVERIFY(fixture->connectBoard(name, false));
        fixture->selectTarget(QStringLiteral("ALL"));
        Ostrel2& window = *fixture->window;
        window.setOutputSettings(output->path(), QString(), QString(), QString(), QString(), QString(), 0, false);
        window.saveDataEnabled = 1;
        window.fastRawSave = true;
        fixture->clearRecords();
    }

    static QMessageBox* rawHeaderNotice()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->text().contains(QLatin1String("Creating raw data file header")))
                return box;
        }
        return nullptr;
    }

private slots:
    void init() { openFixture(); }

    void cleanup() { closeFixture(); }

    void theReadersRunBeforeTheBoardsStart()
    {
        prepareRawSave();
        Ostrel2& window = *fixture->window;
        window.rawHeaderNoticeMs = 300;
        bool looked = false;
        bool readersRunning = false;
        bool noticeShown = false;
        QStringList commandsMeanwhile;
        QTimer::singleShot(100, &window, [&] {
            looked = true;
            readersRunning = window.readoutThreads.size() == 2 && window.readoutThreads[0]
                             && window.readoutThreads[0]->isRunning() && window.readoutThreads[1]
                             && window.readoutThreads[1]->isRunning();
            noticeShown = rawHeaderNotice() != nullptr;
            commandsMeanwhile = fixture->boardCommands(QStringLiteral("A")) + fixture->boardCommands(QStringLiteral("B"));
        });

        window.startAcquisition();
        QVERIFY(looked);
        QVERIFY(readersRunning);
        QVERIFY(noticeShown);
        // Only the clear that prepares the raw readout; no arm, no start.
        QCOMPARE(commandsMeanwhile, (QStringList{"CMD /cmd/ClearData", "CMD /cmd/ClearData"}));
        QVERIFY(!rawHeaderNotice());
        QCOMPARE(fixture->loggedCommands(), (QStringList{"A SwStartAcquisition", "B SwStartAcquisition"}));
        QVERIFY(!window.buildThread);
        QVERIFY(window.readoutThreads[0]->isRawMode());
        QVERIFY(window.statusTimer->isActive());

        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
        QTRY_VERIFY(!window.statusTimer->isActive());
        QVERIFY(fixture->runControlsStopped());
        const QStringList files = QDir(output->path()).entryList({QStringLiteral("*.obin")}, QDir::Files);
        QCOMPARE(files.size(), 2);
    }

    void aFailedStartJoinsTheReadersItHadStarted()
    {
        prepareRawSave();
        Ostrel2& window = *fixture->window;
        QCOMPARE(nodraSimFailPath(fixture->url(QStringLiteral("B")).toLocal8Bit().constData(),
                                  "/cmd/SwStartAcquisition", NODRA_SIM_COMMAND, NODRA_COMMUNICATION_ERROR),
                 NODRA_OK);

        window.startAcquisition();
        QCOMPARE(fixture->loggedCommands(),
                 (QStringList{"A SwStartAcquisition", "A SwStopAcquisition", "B SwStopAcquisition"}));
        QVERIFY(!window.runInProgress());
        QVERIFY(fixture->runControlsStopped());
        QVERIFY(!window.statusTimer->isActive());
        for (const VEXADevice* board : qAsConst(window.devices))
            QCOMPARE(board->armed.load(), 0);
        QVERIFY(fixture->waitForRunEnd());
    }
};

OSTREL2_TEST_CLASS(RunRawSaveTest)
#include "RunRawSaveTest.moc"
