// The health check on simulated boards: error flags reported once and again only after they
// cleared or when a new flag appears, the status pill, over-temperature (also during a run),
// shut-down with and without reboot, lost communication, several conditions in one pass, and
// the reset of one board or of every board with one failing.
#include "BoxClicker.h"
#include "ControlFixture.h"
#include "RunFixture.h"
#include "TestRunner.h"
#include "app/infoPanel.h"

#include <VEXA_NodraSimData.h>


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

} // namespace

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

// An over-temperature during a run ends the run and takes out only the board that reports it.
class HealthRunTest : public QObject
{
    Q_OBJECT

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
};

OSTREL2_TEST_CLASS(HealthTest)
OSTREL2_TEST_CLASS(HealthRunTest)

#include "HealthTest.moc"
