// The end of a run as the user meets it: a board that stops answering ends its part of the run as
// failed (its row, the status bar, the errors indicator and the log say so, its stop command is
// still sent, and Start and Disconnect treat it as stopped); quitting during a run stops the run
// and its threads before the save question; a second connection to a connected board is refused,
// naming the connected entry.
#include "RunFixture.h"
#include "TestRunner.h"

#include "app/controlPanel.h"
#include "app/logPanel.h"
#include "display/statisticsPanel.h"

#include <VEXA_NodraSim.h>
#include <VEXA_NodraSimData.h>

#include <QApplication>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

using runtest::RunFixture;

namespace {
// Column of the statistics table that holds a board's run status; the tests expect board A's
// status in row 0 and board B's in row 1.
constexpr int kStatusColumn = 8;

// Reads the text the log panel actually shows, found by its object name teLog, so the checks cover
// what the user sees rather than the fixture's recorded lines.
QString logView(Ostrel2& window)
{
    return window.logPane->findChild<QTextEdit*>(QStringLiteral("teLog"))->toPlainText();
}

// With OSTREL2_SHOTS_DIR set (under Xvfb), the tests leave pictures of what the user sees there.
QString shotsFolder()
{
    return qEnvironmentVariable("OSTREL2_SHOTS_DIR");
}

// Grabs the whole primary screen (window id 0) into <folder>/<name>.png, creating the folder
// first; with the variable unset it returns at once, so ordinary runs take no pictures.
void saveScreen(const QString& name)
{
    if (shotsFolder().isEmpty())
        return;
    QDir().mkpath(shotsFolder());
    QGuiApplication::primaryScreen()->grabWindow(0).save(shotsFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Shows the window with its log and statistics, as a user at the bench has it.
void showForShots(Ostrel2& window)
{
    // Without a shots folder the window stays hidden and keeps its size.
    if (shotsFolder().isEmpty())
        return;
    window.resize(1500, 950);
    window.show();
    // Triggering toggles the action, so it is triggered only when unchecked; triggering a checked
    // action would hide the statistics again.
    if (!window.statsToggleAction->isChecked())
        window.statsToggleAction->trigger();
    // Gives the window time to lay out and paint before any picture is taken.
    QTest::qWait(200);
}

// Takes a picture of the screen while the next box is up, before the test answers it.
class BoxShot : public QObject
{
public:
    // Polls every 1 ms while the event loop runs, including the nested loop of a modal box, and
    // saves a picture of the first visible modal QMessageBox, then stops; the timer is a member,
    // so polling ends when the BoxShot leaves scope.
    explicit BoxShot(const QString& name) : name(name)
    {
        if (shotsFolder().isEmpty())
            return;
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer.stop();
            QDir().mkpath(shotsFolder());
            box->grab().save(shotsFolder() + QLatin1Char('/') + this->name + QStringLiteral(".png"));
        });
        timer.start();
    }

private:
    QString name;
    QTimer timer;
};

// Looks through the top-level widgets for a visible message box whose text matches exactly,
// trailing newline included, and returns the first match or nullptr.
QMessageBox* openBoxWithText(const QString& text)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->text() == text)
            return box;
    }
    return nullptr;
}
} // namespace

class RunStopTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init and dropped by cleanup, so each test function and each data row starts with
    // a new window and simulator.
    std::unique_ptr<RunFixture> fixture;

    // Sets the trigger source SwTrg|TestPulse on every connected board; it is called after the
    // target is chosen and before the run starts.
    void pulseEveryBoard()
    {
        for (VEXADevice* board : qAsConst(fixture->window->devices))
            board->SetAcqTriggerSource(QStringLiteral("SwTrg|TestPulse"));
    }

private slots:
    void init() { fixture = std::make_unique<RunFixture>(); }
    void cleanup() { fixture.reset(); }

    void aBoardThatStopsAnsweringIsShownAsFailed()
    {
        QVERIFY(fixture->connectBoard(QStringLiteral("A"), false));
        QVERIFY(fixture->connectBoard(QStringLiteral("B"), false));
        Ostrel2& window = *fixture->window;
        fixture->selectTarget(QStringLiteral("ALL"));
        pulseEveryBoard();
        // Simulated board A is told to stop answering after the given count while B keeps
        // answering, so A dies during the run; the setup call itself must succeed.
        QCOMPARE(nodraSimStopAnsweringAfter(fixture->url(QStringLiteral("A")).toLocal8Bit().constData(), 5), NODRA_OK);
        VEXADevice* dead = fixture->board(QStringLiteral("A"));
        // Making the dying board active means the disconnectDevice at the end acts on A.
        window.setActiveDevice(dead);
        // Clears what was recorded during connection, so loggedCommands below holds only the run's
        // commands.
        fixture->clearRecords();
        showForShots(window);

        // Both helpers are created before the run starts so the readout error box, whenever it
        // comes up, is photographed, answered and its title kept.
        BoxShot shot(QStringLiteral("failed-board-box"));
        apptest::ModalAnswer answer;
        window.startAcquisition();
        QTRY_VERIFY_WITH_TIMEOUT(answer.seen, 15000);
        QCOMPARE(answer.title, QStringLiteral("Readout error"));
        // The run's end is awaited only after the box is answered.
        QVERIFY(fixture->waitForRunEnd(15000));

        QCOMPARE(window.statisticsPane->cellText(0, kStatusColumn), QStringLiteral("Failed"));
        QVERIFY(window.statisticsPane->cellText(1, kStatusColumn) != QStringLiteral("Failed"));
        QCOMPARE(window.stateLabel->text(), QStringLiteral("Failed"));
        // The padded " Errors " text and the red background together are the errors indicator the
        // user sees.
        QCOMPARE(window.errorsButton->text(), QStringLiteral(" Errors "));
        QVERIFY(window.errorsButton->styleSheet().contains(QLatin1String("background-color: red")));
        const QString log = logView(window);
        // Either one or two spaces before [FAILED] is accepted, and the whole log is printed if
        // neither is found.
        QVERIFY2(log.contains(QStringLiteral("Readout stopped for A  [FAILED]"))
                     || log.contains(QStringLiteral("Readout stopped for A [FAILED]")),
                 qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("Readout stopped for B [FAILED]")));
        // The stop command went to the dead board too; it failed, and the board is no longer armed.
        QCOMPARE(dead->armed.load(), 0);
        // B's stop command is still sent even though A failed.
        QVERIFY(fixture->loggedCommands().contains(QStringLiteral("B SwStopAcquisition")));
        // Start and the other run controls are back in their stopped state.
        QVERIFY(fixture->runControlsStopped());
        saveScreen(QStringLiteral("failed-board"));
        if (!shotsFolder().isEmpty()) {
            // Widened so every column of the table shows in the picture.
            window.statisticsPane->resize(1400, 200);
            window.statisticsPane->grab().save(shotsFolder() + QStringLiteral("/failed-board-statistics.png"));
        }

        // Disconnect treats the failed board as stopped: no question about a running acquisition.
        apptest::ModalAnswer none;
        window.disconnectDevice();
        QCoreApplication::processEvents();
        QVERIFY(!none.texts.contains(
            QStringLiteral("Active device is acquiring, disconnect it and stop data acquisition?\n")));
        // A is gone from the device list, so the disconnect went through without asking.
        QVERIFY(!window.findDevice(QStringLiteral("A")));
    }

    void aFailedBoardIsShownAsRunningAgainAtItsNextRun()
    {
        QVERIFY(fixture->connectBoard(QStringLiteral("A"), false));
        Ostrel2& window = *fixture->window;
        fixture->selectTarget(QStringLiteral("ALL"));
        pulseEveryBoard();
        // Makes A's simulated reads fail with NODRA_GENERIC_ERROR during the first run, so that
        // run ends with A marked Failed.
        QCOMPARE(nodraSimFailReadsAfter(fixture->url(QStringLiteral("A")).toLocal8Bit().constData(), 3,
                                        NODRA_GENERIC_ERROR, 1),
                 NODRA_OK);
        {
            apptest::ModalAnswer answer;
            window.startAcquisition();
            QTRY_VERIFY_WITH_TIMEOUT(answer.seen, 15000);
            QVERIFY(fixture->waitForRunEnd());
        }
        QCOMPARE(window.statisticsPane->cellText(0, kStatusColumn), QStringLiteral("Failed"));

        window.startAcquisition();
        QVERIFY(window.runInProgress());
        // Called directly so the table shows the new run at once instead of waiting for the
        // periodic refresh.
        window.updateStatistics();
        QVERIFY(window.statisticsPane->cellText(0, kStatusColumn) != QStringLiteral("Failed"));
        QVERIFY(window.stateLabel->text() != QStringLiteral("Failed"));
        window.stopAcquisition();
        QVERIFY(fixture->waitForRunEnd());
    }

    void quittingDuringARunStopsItBeforeTheSaveQuestion()
    {
        QVERIFY(fixture->connectBoard(QStringLiteral("A"), false));
        QVERIFY(fixture->connectBoard(QStringLiteral("B"), false));
        Ostrel2& window = *fixture->window;
        fixture->selectTarget(QStringLiteral("ALL"));
        pulseEveryBoard();
        window.startAcquisition();
        QVERIFY(window.runInProgress());

        bool asked = false;
        bool runOverWhenAsked = false;
        // window.close() shows both questions as modal boxes in nested event loops; this timer,
        // with the window as context, fires inside those loops and answers them.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, &window, [&] {
            // Yes to quitting; the function returns so the save question is looked for on a later
            // tick.
            if (QMessageBox* quit = openBoxWithText(QStringLiteral("Are you sure you want to quit the application?\n"))) {
                quit->button(QMessageBox::Yes)->click();
                return;
            }
            if (QMessageBox* save = openBoxWithText(QStringLiteral("Do you want to save current configuration?\n"))) {
                asked = true;
                // The run counts as over only if no run is in progress, no build thread remains
                // and no board is armed at the moment the save question is up.
                runOverWhenAsked = !window.runInProgress() && !window.buildThread
                                   && std::all_of(window.devices.cbegin(), window.devices.cend(),
                                                  [](const VEXADevice* b) { return b->armed == 0; });
                // No, so no configuration is written.
                save->button(QMessageBox::No)->click();
            }
        });
        poll.start();
        window.close();
        poll.stop();
        QVERIFY(asked);
        QVERIFY(runOverWhenAsked);
        // Quitting closed every board.
        QCOMPARE(window.openDeviceCount, 0);
    }

    void aSecondConnectionToAConnectedBoardIsRefused_data()
    {
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QString>("connectedEntry");
        // An empty name means connecting by address; the refused message names the address when
        // the first connection had no name, otherwise the first name.
        QTest::newRow("by its address, then under a name") << "" << "Det" << "kel2://dup-host";
        QTest::newRow("under a name, then by its address") << "Det" << "" << "Det";
        QTest::newRow("under two names") << "Det" << "Other" << "Det";
    }

    void aSecondConnectionToAConnectedBoardIsRefused()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, secondName);
        QFETCH(QString, connectedEntry);
        Ostrel2& window = *fixture->window;
        QCOMPARE(nodraSimDefineBoard("kel2://dup-host", "Family=G310;Channels=4;Serial=4711"), NODRA_OK);
        QVERIFY(window.openDevice(0, QStringLiteral("dup-host"), firstName, true) != -1);
        showForShots(window);

        // Data tag "by its address…" starts with 'b' and gives duplicate-1; both tags starting
        // with 'u' give duplicate-2, so the later row's picture replaces the earlier one.
        BoxShot shot(QStringLiteral("duplicate-") + QString::number(QTest::currentDataTag()[0] == 'b' ? 1 : 2));
        apptest::ModalAnswer answer;
        // -1 is openDevice's refusal.
        QCOMPARE(window.openDevice(0, QStringLiteral("dup-host"), secondName, true), qint64(-1));
        QCOMPARE(answer.title, QStringLiteral("Open Device"));
        QCOMPARE(answer.text, QStringLiteral("The device at kel2://dup-host is already connected as ") + connectedEntry
                                  + QStringLiteral("\n"));
        QCOMPARE(window.devices.size(), 1);
        QCOMPARE(window.openDeviceCount, 1);
        // The simulator was opened only once, so the refusal comes before a second open is tried.
        QCOMPARE(nodraSimOpenCount("kel2://dup-host"), 1);
        QVERIFY(logView(window).contains(QStringLiteral("is already connected as ") + connectedEntry));
    }

    void anotherBoardWithTheSameSerialNumberOfAnotherModelConnects()
    {
        Ostrel2& window = *fixture->window;
        // Both boards share serial 99 but differ in ModelName, so the duplicate check is not keyed
        // on the serial number alone and both connect.
        QCOMPARE(nodraSimDefineBoard("kel2://board-one", "Family=G310;Channels=4;Serial=99;ModelName=V1"), NODRA_OK);
        QCOMPARE(nodraSimDefineBoard("kel2://board-two", "Family=G310;Channels=4;Serial=99;ModelName=V2"), NODRA_OK);
        QVERIFY(window.openDevice(0, QStringLiteral("board-one"), QString(), true) != -1);
        QVERIFY(window.openDevice(0, QStringLiteral("board-two"), QString(), true) != -1);
        QCOMPARE(window.devices.size(), 2);
    }
};

OSTREL2_TEST_CLASS(RunStopTest)
#include "RunStopTest.moc"
