// The health check on simulated boards: error flags reported once and again only after they
// cleared or when a new flag appears, the status pill, over-temperature (also during a run),
// shut-down with and without reboot, lost communication (also during a run, in one box with the
// reader's failure: one box per board failure, whichever finds it first and however quickly the box
// is answered, and a box of its own for a loss after the board answered again), several conditions
// in one pass, and the reset of one board or of every board with one failing.
#include "BoxClicker.h"
#include "ControlFixture.h"
#include "InstantBoxAnswer.h"
#include "RunFixture.h"
#include "TestRunner.h"
#include "acquisition/deviceReadoutThread.h"
#include "app/infoPanel.h"

#include <VEXA_NodraSimData.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

using namespace controltest;

namespace {
constexpr quint32 kAdcOverTemperature = 0x800;
constexpr quint32 kClockMissing = 0x8000;
constexpr quint32 kAdcShutDown = 0x10000;
constexpr quint32 kPllUnlock = 0x4;
constexpr quint32 kFirstOverTemperature = 0x4;
constexpr quint32 kFirstShutDown = 0x1;

void setFlags(const QString& url, quint32 flags)
{
    QCOMPARE(nodraSimSetErrorFlags(url.toLocal8Bit().constData(), flags), NODRA_OK);
}

// Notes the message boxes that come up. The first is held open while whileUp runs in its event
// loop and is closed after it; every box that comes up meanwhile is closed at once.
class HeldBox : public QObject
{
public:
    explicit HeldBox(std::function<void()> whileUp) : whileUp(std::move(whileUp))
    {
        connect(&poll, &QTimer::timeout, this, &HeldBox::check);
        poll.start(10);
    }

    QStringList titles;  // in the order the boxes came up
    QStringList texts;   // as each box read when it was closed

private:
    void check()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == lastClosed)
            return;
        if (!firstSeen) {
            firstSeen = true;
            first = box;
            titles << box->windowTitle();
            QTimer::singleShot(0, box, [this] {
                whileUp();
                released = true;
            });
            return;
        }
        const bool isFirst = !firstClosed && box == first;
        if (isFirst && !released)
            return;
        if (isFirst)
            firstClosed = true;
        else
            titles << box->windowTitle();
        texts << box->text();
        lastClosed = box;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    std::function<void()> whileUp;
    QPointer<QMessageBox> first;
    QPointer<QMessageBox> lastClosed;
    bool firstSeen = false;
    bool firstClosed = false;
    bool released = false;
    QTimer poll;
};

// What finds a board's failure during a run first: its reader, the health check, or the health
// check passing while the run's stop (started by the reader's report) waits for the readers.
enum class Finder { Reader, HealthCheck, HealthCheckWhileStopping };

} // namespace

Q_DECLARE_METATYPE(Finder)

class HealthTest : public QObject, public QuickHealthTests
{
    Q_OBJECT

    using QuickHealthTests::connect;

    QString pill() { return window().errorsButton->text(); }

private slots:
    void init() { openFixture(); }

    void cleanup() { fixture.reset(); }

    void flagsAreReportedOnceAgainAfterClearingAndWhenANewFlagAppears()
    {
        connect(kEthernet, kG320, QStringLiteral("B1"));
        const QString url = urlOf(kEthernet, kG320);
        window().CheckConnections();
        QCOMPARE(pill(), QStringLiteral(" No Errors "));

        setFlags(url, kClockMissing);
        {
            BoxClicker boxes({"OK", "OK"});
            window().CheckConnections();
            QCOMPARE(boxes.titles, QStringList{"Error"});
            QVERIFY2(boxes.texts.first().contains(QLatin1String("Clock In Missing")), qPrintable(boxes.texts.first()));
            QCOMPARE(pill(), QStringLiteral(" Errors "));
            QVERIFY(window().errorsButton->styleSheet().contains(QLatin1String("background-color: red")));
            // The same flags are not reported twice.
            window().CheckConnections();
            QCOMPARE(boxes.titles.size(), 1);
        }

        setFlags(url, 0);
        window().CheckConnections();
        QCOMPARE(pill(), QStringLiteral(" No Errors "));
        setFlags(url, kClockMissing);
        {
            BoxClicker boxes({"OK"});
            window().CheckConnections();
            QCOMPARE(boxes.titles, QStringList{"Error"});
        }

        // A flag the last report did not hold is reported, with the old one.
        setFlags(url, kClockMissing | kPllUnlock);
        {
            BoxClicker boxes({"OK"});
            window().CheckConnections();
            QCOMPARE(boxes.titles, QStringList{"Error"});
            QVERIFY(boxes.texts.first().contains(QLatin1String("Clock In Missing")));
        }
        QCOMPARE(window().devices.size(), 1);
    }

    void anOverTemperatureAfterAnEarlierReportStillTakesTheBoardOut()
    {
        connect(kEthernet, kG320, QStringLiteral("B1"));
        const QString url = urlOf(kEthernet, kG320);
        setFlags(url, kClockMissing);
        {
            BoxClicker boxes({"OK"});
            window().CheckConnections();
        }
        setFlags(url, kClockMissing | kAdcOverTemperature);
        BoxClicker boxes({"OK"});
        window().CheckConnections();
        QCOMPARE(boxes.titles, QStringList{"Error"});
        QVERIFY2(boxes.texts.first().startsWith(QLatin1String(" Overtemperature fail detected!")),
                 qPrintable(boxes.texts.first()));
        QVERIFY(window().devices.isEmpty());
        QCOMPARE(nodraSimOpenCount(url.toLocal8Bit().constData()), 0);
        QCOMPARE(pill(), QStringLiteral(" No Errors "));
        QVERIFY(window().connectionTimer->isActive());
    }

    void shutDownTakesTheBoardOutWithOrWithoutReboot_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("textStart");
        QTest::addColumn<bool>("rebooted");
        const QString first = QStringLiteral(" Device is in failure status due to a previous Overtemperature!\nThe");
        const QString second =
            QStringLiteral(" Device is in failure status due to a previous Overtemperature!\nBefore connecting it");
        QTest::newRow("first generation") << kKel1Usb << kXX310 << kFirstShutDown << "OK" << "Error" << first << false;
        QTest::newRow("second generation, disconnect")
            << kEthernet << kG320 << kAdcShutDown << "Disconnect" << "" << second << false;
        QTest::newRow("second generation, reboot")
            << kEthernet << kG320 << kAdcShutDown << "Reboot and disconnect" << "" << second << true;
    }

    void shutDownTakesTheBoardOutWithOrWithoutReboot()
    {
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(quint32, flags);
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, textStart);
        QFETCH(bool, rebooted);
        connect(code, argument, QStringLiteral("B1"));
        connect(kEthernet, kG310, QStringLiteral("B2"));
        const QString url = urlOf(code, argument);
        clearCallRecord(url);
        setFlags(url, flags);

        BoxClicker boxes({button});
        window().CheckConnections();
        QCOMPARE(boxes.titles, QStringList{title});
        QVERIFY2(boxes.texts.first().startsWith(textStart), qPrintable(boxes.texts.first()));
        QCOMPARE(window().devices.size(), 1);
        QCOMPARE(window().devices.first()->name, QStringLiteral("B2"));
        QCOMPARE(nodraSimOpenCount(url.toLocal8Bit().constData()), 0);

        const QStringList record = callRecord(url);
        const int reboot = record.indexOf(QStringLiteral("CMD /cmd/Reboot"));
        QCOMPARE(reboot >= 0, rebooted);
        if (rebooted) {
            // The common maps are written again after the reboot.
            QVERIFY(record.mid(reboot + 1).filter(QStringLiteral("SET /par/StartSource")).size() == 1);
        }
    }

    void lostCommunicationAndTwoConditionsInOnePass()
    {
        connect(kEthernet, kG320, QStringLiteral("B1"));
        connect(kEthernet, kG310, QStringLiteral("B2"));
        connect(kKel1Usb, kXX310, QStringLiteral("B3"));
        setFlags(urlOf(kEthernet, kG320), kClockMissing);
        setFlags(urlOf(kKel1Usb, kXX310), kFirstOverTemperature);
        nodraSimSetAnswering(urlOf(kEthernet, kG310).toLocal8Bit().constData(), 0);

        BoxClicker boxes({"OK", "OK", "OK"});
        window().CheckConnections();
        QCOMPARE(boxes.titles, (QStringList{"Error", "Error"}));
        QVERIFY(boxes.texts.at(0).contains(QLatin1String("Clock In Missing")));
        QCOMPARE(boxes.texts.at(1), QStringLiteral("Communication lost with device B2"));
        // The board that moved into the removed board's place is checked at the next pass.
        window().CheckConnections();
        QCOMPARE(boxes.titles.size(), 3);
        QVERIFY(boxes.texts.at(2).startsWith(QLatin1String(" Overtemperature fail detected!")));
        QCOMPARE(window().devices.size(), 1);
        QCOMPARE(window().devices.first()->name, QStringLiteral("B1"));
        QCOMPARE(pill(), QStringLiteral(" Errors "));
        // The library's reason is logged.
        QVERIFY(!logLines().filter(QLatin1String("does not answer")).isEmpty());
    }

    void resetOfOneBoardOrOfAllWithOneFailing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("failSecond");
        QTest::addColumn<QStringList>("resetBoards");
        QTest::addColumn<QString>("resultTitle");
        QTest::addColumn<QString>("resultText");
        QTest::newRow("one") << "B2" << false << QStringList{"B2"} << "Ostrel2" << "Reset executed successfully.";
        QTest::newRow("all") << "ALL" << false << QStringList{"B1", "B2"} << "Ostrel2" << "Reset executed successfully.";
        QTest::newRow("all, one failing") << "ALL" << true << QStringList{"B1"} << "Ostrel2"
                                          << "The reset failed for: B2.\nSee the log for the details.";
    }

    void resetOfOneBoardOrOfAllWithOneFailing()
    {
        QFETCH(QString, target);
        QFETCH(bool, failSecond);
        QFETCH(QStringList, resetBoards);
        QFETCH(QString, resultTitle);
        QFETCH(QString, resultText);
        const QMap<QString, QString> urls{{"B1", urlOf(kEthernet, kG320)}, {"B2", urlOf(kKel1Usb, kXX310)}};
        connect(kEthernet, kG320, QStringLiteral("B1"));
        connect(kKel1Usb, kXX310, QStringLiteral("B2"));
        fixture->panel().selectDevice(target);
        if (failSecond)
            nodraSimFailPath(urls["B2"].toLocal8Bit().constData(), "/cmd/Reset", NODRA_SIM_COMMAND, NODRA_GENERIC_ERROR);
        for (const QString& url : urls)
            clearCallRecord(url);

        BoxClicker boxes({"Yes", "OK"});
        window().resetButton->click();
        QCOMPARE(boxes.titles, (QStringList{"Ostrel2", resultTitle}));
        QCOMPARE(boxes.texts.first(),
                 QStringLiteral(" Do you want to reset ") + target
                     + QStringLiteral(" device now? \n All the registers will be set to the default value and  "
                                      "memories will be cleared."));
        QCOMPARE(boxes.texts.at(1), resultText);
        for (auto it = urls.cbegin(); it != urls.cend(); ++it) {
            const QStringList record = callRecord(it.value());
            const int reset = record.indexOf(QStringLiteral("CMD /cmd/Reset"));
            QCOMPARE(reset >= 0, resetBoards.contains(it.key()));
            // After the reset the common maps are written again.
            if (reset >= 0)
                QVERIFY(record.mid(reset + 1).filter(QLatin1String("SET ")).size() > 0);
        }
        QVERIFY(window().connectionTimer->isActive());
        QCOMPARE(window().devices.size(), 2);
    }

    void aResetAnsweredNoTouchesNoBoard()
    {
        connect(kEthernet, kG320, QStringLiteral("B1"));
        clearCallRecord(urlOf(kEthernet, kG320));
        BoxClicker boxes({"No"});
        window().Reset();
        QCOMPARE(boxes.titles.size(), 1);
        QVERIFY(callRecord(urlOf(kEthernet, kG320)).isEmpty());
    }
};

// An over-temperature during a run ends the run and takes out only the board that reports it; a
// board that stops answering during a run is reported in one box, and its failure keeps to that box
// until the board answers again, while another board's failure, a loss after the board answered
// again, the next run and the board connected again have boxes of their own.
class HealthRunTest : public QObject
{
    Q_OBJECT

    // Boards that deliver events until told otherwise, each drawing its own triggers; the test runs
    // the health check itself.
    static void connectDeliveringBoards(runtest::RunFixture& fixture, const QStringList& names, bool firstGeneration)
    {
        for (const QString& name : names) {
            VEXADevice* board = fixture.connectBoard(
                name, firstGeneration, firstGeneration ? QStringLiteral("ExternalTriggerRate=1000") : QString());
            QVERIFY(board);
            board->SetAcqTriggerSource(firstGeneration ? QStringLiteral("TrgIn") : QStringLiteral("SwTrg|TestPulse"));
        }
        fixture.selectTarget(QStringLiteral("ALL"));
        fixture.window->connectionTimer->stop();
    }

    static void stopAnswering(runtest::RunFixture& fixture, const QString& name)
    {
        QCOMPARE(nodraSimSetAnswering(fixture.url(name).toLocal8Bit().constData(), 0), NODRA_OK);
    }

    // The board's reads fail once, a few events into the run; it answers everything else.
    static void failReadsOnce(runtest::RunFixture& fixture, const QString& name)
    {
        QCOMPARE(nodraSimFailReadsAfter(fixture.url(name).toLocal8Bit().constData(), 3, NODRA_COMMUNICATION_ERROR, 1),
                 NODRA_OK);
    }

    static bool logged(const runtest::RunFixture& fixture, const QString& report)
    {
        return !fixture.logLines().filter(report).isEmpty();
    }

private slots:
    void overTemperatureDuringARunStopsTheRunAndRemovesOnlyThatBoard()
    {
        runtest::RunFixture fixture;
        Ostrel2& window = *fixture.window;
        window.healthStepMs = 1;
        window.healthSettleMs = 1;
        QVERIFY(fixture.connectBoard(QStringLiteral("A"), false));
        QVERIFY(fixture.connectBoard(QStringLiteral("B"), false));
        fixture.selectTarget(QStringLiteral("ALL"));
        window.startAcquisition();
        QTRY_VERIFY(window.runInProgress());
        setFlags(fixture.url(QStringLiteral("A")), kAdcOverTemperature);

        BoxClicker boxes({"OK", "OK"});
        window.CheckConnections();
        QVERIFY(boxes.titles.contains(QStringLiteral("Error")));
        QVERIFY(boxes.texts.last().startsWith(QLatin1String(" Overtemperature fail detected!")));
        QVERIFY(fixture.waitForRunEnd());
        QCOMPARE(window.devices.size(), 1);
        QCOMPARE(window.devices.first()->name, QStringLiteral("B"));
        QCOMPARE(window.devices.first()->armed.load(), 0);
        QVERIFY(fixture.runControlsStopped());
    }

    // A board that stops answering during a run is one failure: one box names what its reader and
    // the health check found, whichever found it first, and the log keeps both.
    void aBoardThatStopsAnsweringDuringARunGetsOneBox_data()
    {
        QTest::addColumn<bool>("readerFirst");
        QTest::newRow("its reader finds it first") << true;
        QTest::newRow("the health check finds it first") << false;
    }

    void aBoardThatStopsAnsweringDuringARunGetsOneBox()
    {
        QFETCH(bool, readerFirst);
        runtest::RunFixture fixture;
        Ostrel2& window = *fixture.window;
        window.healthStepMs = 1;
        window.healthSettleMs = 1;
        for (const QString& name : QStringList{"A", "B"}) {
            QVERIFY(fixture.connectBoard(name, false));
            fixture.board(name)->SetAcqTriggerSource(QStringLiteral("SwTrg|TestPulse"));
        }
        fixture.selectTarget(QStringLiteral("ALL"));
        // The test runs the health check itself.
        window.connectionTimer->stop();
        const QByteArray url = fixture.url(QStringLiteral("A")).toLocal8Bit();
        // The health check during the box of the reader's failure, or the end of the run (the
        // reader's failure or end stops it) during the box of the health check's.
        HeldBox boxes([&] {
            if (readerFirst)
                window.CheckConnections();
            else
                QVERIFY(QTest::qWaitFor([&] { return !window.runInProgress(); }, 10000));
        });

        if (readerFirst)
            QCOMPARE(nodraSimStopAnsweringAfter(url.constData(), 5), NODRA_OK);
        window.startAcquisition();
        QVERIFY(window.runInProgress());
        if (!readerFirst) {
            QTRY_VERIFY_WITH_TIMEOUT(window.runStatistics.readEvents(0) > 0, 10000);
            QCOMPARE(nodraSimSetAnswering(url.constData(), 0), NODRA_OK);
            window.CheckConnections();
        }
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 15000);
        QVERIFY(fixture.waitForRunEnd(15000));

        QCOMPARE(boxes.titles, QStringList{readerFirst ? "Readout error" : "Error"});
        // The reader meets either a failed read or, once the health check has closed the board,
        // the end of its data while the board is still armed.
        const QString text = boxes.texts.first();
        QVERIFY2(text.contains(QStringLiteral("Communication lost with device A"))
                     && (text.contains(QStringLiteral("ReadData error from device A :error "))
                         || text.contains(QStringLiteral("Unexpected acquisition stop for device A"))),
                 qPrintable(text));
        const QStringList log = fixture.logLines();
        QVERIFY(!log.filter(QStringLiteral("does not answer")).isEmpty());
        QVERIFY(!log.filter(QStringLiteral("Readout stopped for A")).isEmpty());
        QCOMPARE(window.devices.size(), 1);
        QCOMPARE(window.devices.first()->name, QStringLiteral("B"));
        QVERIFY(fixture.runControlsStopped());
    }

    // The other finder's report comes when no box of the failure is up: after its box was answered,
    // or (the health check passing while the run's stop waits for the readers) before it is shown.
    // It is logged, and the board still leaves the program when the health check finds it.
    void aBoardFailureHasOneBoxInTheRunWhateverFindsItLater_data()
    {
        QTest::addColumn<bool>("firstGeneration");
        QTest::addColumn<Finder>("finder");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("laterReport");
        const QString lost = QStringLiteral("Communication lost with device A");
        for (const bool first : {false, true}) {
            const char* generation = first ? "kel1 pair" : "kel2 pair";
            QTest::addRow("%s, its reader first", generation) << first << Finder::Reader << "Readout error" << lost;
            QTest::addRow("%s, the health check first", generation)
                << first << Finder::HealthCheck << "Error" << "ReadData error from device A :error -5";
            QTest::addRow("%s, the health check while the run stops", generation)
                << first << Finder::HealthCheckWhileStopping << "Readout error" << lost;
        }
    }

    void aBoardFailureHasOneBoxInTheRunWhateverFindsItLater()
    {
        QFETCH(bool, firstGeneration);
        QFETCH(Finder, finder);
        QFETCH(QString, title);
        QFETCH(QString, laterReport);
        runtest::RunFixture fixture;
        Ostrel2& window = *fixture.window;
        connectDeliveringBoards(fixture, {"A", "B"}, firstGeneration);
        window.setActiveDevice(fixture.board(QStringLiteral("A")));
        fixture.clearRecords();
        InstantBoxAnswer boxes;
        window.startAcquisition();
        QVERIFY(window.runInProgress());
        QTRY_VERIFY_WITH_TIMEOUT(window.runStatistics.readEvents(0) > 0, 10000);

        switch (finder) {
        case Finder::Reader:
            stopAnswering(fixture, QStringLiteral("A"));
            QVERIFY(fixture.waitForRunEnd(15000));
            QCOMPARE(boxes.titles, QStringList{title});
            window.CheckConnections();
            break;
        case Finder::HealthCheck: {
            // The reader's report is sent, but the window handles it only after the health check.
            std::promise<void> reportSent;
            std::atomic<bool> sent{false};
            connect(window.readoutThreads.value(0), &deviceReadoutThread::ReadoutError, this,
                    [&] {
                        if (!sent.exchange(true))
                            reportSent.set_value();
                    },
                    Qt::DirectConnection);
            stopAnswering(fixture, QStringLiteral("A"));
            QVERIFY(reportSent.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready);
            window.CheckConnections();
            QVERIFY(fixture.waitForRunEnd(15000));
            break;
        }
        case Finder::HealthCheckWhileStopping: {
            QTimer whileStopping;
            connect(&whileStopping, &QTimer::timeout, &window, [&] {
                if (window.stateLabel->text() == QLatin1String("Failed") && window.runInProgress()) {
                    whileStopping.stop();
                    window.CheckConnections();
                }
            });
            whileStopping.start(5);
            stopAnswering(fixture, QStringLiteral("A"));
            QVERIFY(fixture.waitForRunEnd(15000));
            QVERIFY(!whileStopping.isActive());
            break;
        }
        }

        QCOMPARE(boxes.titles, QStringList{title});
        QVERIFY2(logged(fixture, laterReport), qPrintable(fixture.logLines().join('\n')));
        QCOMPARE(window.devices.size(), 1);
        QCOMPARE(window.devices.first()->name, QStringLiteral("B"));
        QVERIFY(fixture.runControlsStopped());
    }

    void anotherBoardsFailureALaterLossTheNextRunAndTheBoardConnectedAgainHaveBoxesOfTheirOwn()
    {
        runtest::RunFixture fixture;
        Ostrel2& window = *fixture.window;
        connectDeliveringBoards(fixture, {"A", "B"}, false);
        InstantBoxAnswer boxes;

        failReadsOnce(fixture, QStringLiteral("A"));
        window.startAcquisition();
        QVERIFY(fixture.waitForRunEnd(15000));
        QCOMPARE(boxes.texts, QStringList{"ReadData error from device A :error -5"});
        // The next run: A's failure has its box again.
        failReadsOnce(fixture, QStringLiteral("A"));
        window.startAcquisition();
        QVERIFY(fixture.waitForRunEnd(15000));
        QCOMPARE(boxes.texts.size(), 2);
        QCOMPARE(boxes.texts.at(1), QStringLiteral("ReadData error from device A :error -5"));

        // With no run started since, A answers the health check: its failed read is over. Later A
        // and B stop answering: each loss has its box.
        window.CheckConnections();
        QCOMPARE(boxes.texts.size(), 2);
        stopAnswering(fixture, QStringLiteral("A"));
        stopAnswering(fixture, QStringLiteral("B"));
        // B moves into A's place when A leaves, and is checked at the next pass.
        window.CheckConnections();
        window.CheckConnections();
        QCOMPARE(boxes.titles, (QStringList{"Readout error", "Readout error", "Error", "Error"}));
        QCOMPARE(boxes.texts.at(2), QStringLiteral("Communication lost with device A"));
        QCOMPARE(boxes.texts.at(3), QStringLiteral("Communication lost with device B"));
        QVERIFY(window.devices.isEmpty());

        // A board connected again under the name A starts afresh, without a run or an answer in
        // between.
        QVERIFY(fixture.connectBoard(QStringLiteral("A"), false));
        window.connectionTimer->stop();
        stopAnswering(fixture, QStringLiteral("A"));
        window.CheckConnections();
        QCOMPARE(boxes.texts.size(), 5);
        QCOMPARE(boxes.texts.at(4), QStringLiteral("Communication lost with device A"));
        QVERIFY(window.devices.isEmpty());
    }

    // A failed read has its box and the board still answers otherwise. When the health check later
    // finds it no longer answering, that is the same failure, unless the board answered a health
    // check in between: then it is a loss of its own, with a box of its own, also while the box of
    // the failed read is still up.
    void aLossAfterTheBoardAnsweredAgainHasABoxOfItsOwn_data()
    {
        QTest::addColumn<bool>("whileBoxUp");
        QTest::addColumn<bool>("answeredBetween");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("texts");
        const QString readError = QStringLiteral("ReadData error from device A :error -5");
        const QString lost = QStringLiteral("Communication lost with device A");
        // HeldBox notes the texts as the boxes are closed: a box that came up over the held one first.
        QTest::newRow("no answer between, after the box") << false << false << QStringList{"Readout error"}
                                                          << QStringList{readError};
        QTest::newRow("no answer between, while the box is up")
            << true << false << QStringList{"Readout error"} << QStringList{readError + QLatin1Char('\n') + lost};
        QTest::newRow("answered between, after the box")
            << false << true << QStringList{"Readout error", "Error"} << QStringList{readError, lost};
        QTest::newRow("answered between, while the box is up")
            << true << true << QStringList{"Readout error", "Error"} << QStringList{lost, readError};
    }

    void aLossAfterTheBoardAnsweredAgainHasABoxOfItsOwn()
    {
        QFETCH(bool, whileBoxUp);
        QFETCH(bool, answeredBetween);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, texts);
        runtest::RunFixture fixture;
        Ostrel2& window = *fixture.window;
        connectDeliveringBoards(fixture, {"A"}, false);
        const auto answerThenLose = [&] {
            if (answeredBetween)
                window.CheckConnections();
            stopAnswering(fixture, QStringLiteral("A"));
            window.CheckConnections();
        };
        HeldBox boxes([&] {
            if (whileBoxUp)
                answerThenLose();
        });

        failReadsOnce(fixture, QStringLiteral("A"));
        window.startAcquisition();
        QVERIFY(fixture.waitForRunEnd(15000));
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty() && !QApplication::activeModalWidget(), 10000);
        if (!whileBoxUp)
            answerThenLose();
        QTRY_COMPARE(boxes.texts, texts);
        QCOMPARE(boxes.titles, titles);
        QVERIFY(logged(fixture, QStringLiteral("Communication lost with device A")));
        QVERIFY(window.devices.isEmpty());
    }
};

OSTREL2_TEST_CLASS(HealthTest)
OSTREL2_TEST_CLASS(HealthRunTest)

#include "HealthTest.moc"
