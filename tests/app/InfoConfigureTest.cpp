// The board information and error windows, the information window closed before any board it shows
// is taken out, and the main window's configure entries: the family dispatch, dialogs that fit the
// screen, the start mode derived from the boards, the "ALL" comparison and a selection the program
// makes itself.
#include "BoxClicker.h"
#include "ControlFixture.h"
#include "LayoutChecks.h"
#include "TestRunner.h"
#include "app/infoPanel.h"

#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>

using namespace controltest;

namespace {
// Converts to the local 8-bit encoding. The returned array owns the bytes, so a caller that needs
// them past one full expression keeps it in a variable, as the tests do with url, while a call
// written inline like local(...).constData() stays valid until that statement ends.
QByteArray local(const QString& text)
{
    return text.toLocal8Bit();
}

// Returns an empty string for a cell that has no item yet, so tests can compare unfilled cells
// with QString() instead of dereferencing a null item.
QString cell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// Appended to every temperature a cell is expected to show, e.g. "42" plus this gives the text of
// row 1, column 1 on the first-generation board.
const QString kDegrees = QStringLiteral("\u00b0C");
} // namespace

// The using declaration is needed because connect is found in both QObject and QuickHealthTests,
// which would make unqualified calls ambiguous; with it, connect(code, argument, name) reaches the
// fixture's board connection.
class InfoConfigureTest : public QObject, public QuickHealthTests
{
    Q_OBJECT

    using QuickHealthTests::connect;

    // Every table under the information window; the tests index them in board order, so with K1
    // and K2 connected, index 0 is K1's.
    QList<QTableWidget*> tables() { return window().infoWindow->findChildren<QTableWidget*>(); }
    // Only direct children of the information window are taken, so text edits nested deeper inside
    // it do not add entries; one entry per board is expected.
    QStringList texts()
    {
        QStringList all;
        for (QTextEdit* box : window().infoWindow->findChildren<QTextEdit*>(QString(), Qt::FindDirectChildrenOnly))
            all << box->toPlainText();
        return all;
    }

private slots:
    // Each test gets a new fixture and the fixture is dropped in cleanup, so boards, simulated
    // flags and failures never carry over between tests.
    void init() { openFixture(); }

    void cleanup() { fixture.reset(); }

    // With "ALL" selected, one table and one text are shown per board, in connection order: K1
    // (first generation) has 8 rows, K2 (second generation) 6, and the periodic refresh is
    // running.
    void allShowsEveryBoardWithItsGenerationsTemperatures()
    {
        connect(kKel1Usb, kXX310, QStringLiteral("K1"));
        connect(kEthernet, kG320, QStringLiteral("K2"));
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        window().DeviceInfo();
        QVERIFY(window().infoWindow);
        QCOMPARE(window().infoWindow->windowTitle(), QStringLiteral("Device Info"));
        QVERIFY(window().infoWindow->refreshRunning());

        const QList<QTableWidget*> shown = tables();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0]->rowCount(), 8);
        QCOMPARE(cell(shown[0], 0, 0), QStringLiteral("Ch 0 ADC Temp"));
        QCOMPARE(cell(shown[0], 1, 1), QStringLiteral("42") + kDegrees);
        QCOMPARE(shown[1]->rowCount(), 6);
        QCOMPARE(cell(shown[1], 0, 0), QStringLiteral("Temp Sens Air In"));
        QCOMPARE(cell(shown[1], 5, 0), QStringLiteral("Temp Sens DC DC"));
        QCOMPARE(cell(shown[1], 2, 1), QStringLiteral("55.4") + kDegrees);

        const QStringList info = texts();
        QCOMPARE(info.size(), 2);
        QVERIFY2(info[0].startsWith(QLatin1String("Device name: K1\nModel: ")), qPrintable(info[0]));
        QVERIFY2(info[1].contains(QLatin1String("FW type: Scope  1GbE\n")), qPrintable(info[1]));
        QVERIFY(info[1].contains(QLatin1String("\nNumber of channels: 64")));

        // The refresh reads the temperatures again.
        nodraSimSetReading(local(urlOf(kEthernet, kG320)).constData(), "/par/TempSensCore", "70.25");
        nodraSimSetReading(local(urlOf(kKel1Usb, kXX310)).constData(), "/ch/1/par/Ch_ADC_Temperature", "63.5");
        // Called directly, so the new simulated readings are checked without waiting for the
        // periodic refresh.
        window().infoWindow->showTemperatures();
        QCOMPARE(cell(shown[1], 2, 1), QStringLiteral("70.25") + kDegrees);
        QCOMPARE(cell(shown[0], 1, 1), QStringLiteral("63.5") + kDegrees);
    }

    // This family gets a table of 64 rows that stays empty, both when the window opens and after a
    // refresh.
    void aFamilyWithoutTemperaturesKeepsAnEmptyTable()
    {
        connect(kKel1Usb, kXX320, QStringLiteral("K1"));
        window().DeviceInfo();
        QCOMPARE(tables().size(), 1);
        QCOMPARE(tables().first()->rowCount(), 64);
        QCOMPARE(cell(tables().first(), 0, 0), QString());
        window().infoWindow->showTemperatures();
        QCOMPARE(cell(tables().first(), 0, 1), QString());
    }

    // The panel is built straight from the board list with a name that matches no board; it has no
    // parent, so it is deleted by hand.
    void aNameOfNoBoardShowsNothingAndDoesNotRefresh()
    {
        connect(kEthernet, kG320, QStringLiteral("K1"));
        auto* panel = new infoPanel(nullptr, window().devices, QStringLiteral("nobody"));
        QVERIFY(panel->findChildren<QTableWidget*>().isEmpty());
        QVERIFY(!panel->refreshRunning());
        delete panel;
    }

    // A failed read shows an error note in the text and is logged once while it keeps failing.
    // Trace: the opening read logs 1; two failing refreshes keep it at 1; one refresh with the
    // failure cleared reads 55.4, and the next failure logs again, giving 2.
    void failedReadsAreShownAndLoggedOncePerStreak()
    {
        connect(kEthernet, kG320, QStringLiteral("K1"));
        const QByteArray url = local(urlOf(kEthernet, kG320));
        nodraSimFailPath(url.constData(), "/par/SFPLinkProtocol", NODRA_SIM_READ, NODRA_GENERIC_ERROR);
        nodraSimFailPath(url.constData(), "/par/TempSensCore", NODRA_SIM_READ, NODRA_GENERIC_ERROR);
        window().DeviceInfo();
        QVERIFY2(texts().first().contains(QLatin1String("FW type: Scope (error reading FW GbE) \n")),
                 qPrintable(texts().first()));
        const auto failedCoreReads = [] {
            return logLines().filter(QLatin1String("Temperature Core")).size();
        };
        QCOMPARE(failedCoreReads(), 1);
        window().infoWindow->showTemperatures();
        window().infoWindow->showTemperatures();
        QCOMPARE(failedCoreReads(), 1);
        // The cell keeps what it showed; the other readings go on.
        QCOMPARE(cell(tables().first(), 2, 1), QString());
        QCOMPARE(cell(tables().first(), 3, 1), QStringLiteral("50.3") + kDegrees);

        // Setting the failure code to NODRA_OK makes the core temperature readable again, which
        // ends the streak.
        nodraSimFailPath(url.constData(), "/par/TempSensCore", NODRA_SIM_READ, NODRA_OK);
        window().infoWindow->showTemperatures();
        nodraSimFailPath(url.constData(), "/par/TempSensCore", NODRA_SIM_READ, NODRA_GENERIC_ERROR);
        window().infoWindow->showTemperatures();
        QCOMPARE(failedCoreReads(), 2);
        // The failed read after the successful one leaves the last good value, 55.4, in the cell.
        QCOMPARE(cell(tables().first(), 2, 1), QStringLiteral("55.4") + kDegrees);
    }

    void theInformationWindowClosesBeforeItsBoardIsTakenOut_data()
    {
        QTest::addColumn<QString>("removal");
        QTest::newRow("user") << "user";
        QTest::newRow("over-temperature") << "over-temperature";
        QTest::newRow("lost communication") << "lost communication";
        QTest::newRow("shut-down, reboot offer") << "shut-down";
    }

    // Whatever takes the board out, the window's pointer is cleared at once, and the panel object
    // itself goes away afterwards; the QPointer detects that deletion.
    void theInformationWindowClosesBeforeItsBoardIsTakenOut()
    {
        QFETCH(QString, removal);
        connect(kEthernet, kG320, QStringLiteral("K1"));
        const QByteArray url = local(urlOf(kEthernet, kG320));
        window().DeviceInfo();
        QPointer<infoPanel> info = window().infoWindow;
        QVERIFY(info);

        if (removal == QLatin1String("user")) {
            window().disconnectDevice();
        } else {
            // Each condition picks what the simulated board reports; every branch except the
            // user's must produce exactly one message box from the health check.
            if (removal == QLatin1String("over-temperature"))
                nodraSimSetErrorFlags(url.constData(), 0x800);
            else if (removal == QLatin1String("shut-down"))
                nodraSimSetErrorFlags(url.constData(), 0x10000);
            else
                nodraSimSetAnswering(url.constData(), 0);
            // Only message boxes are answered: the information window is modal too.
            BoxClicker boxes({removal == QLatin1String("shut-down") ? "Disconnect" : "OK"});
            window().CheckConnections();
            QCOMPARE(boxes.titles.size(), 1);
        }
        // The board list must be empty and the information window gone together, so the window
        // never shows a board that was removed.
        QVERIFY(window().devices.isEmpty());
        QVERIFY(!window().infoWindow);
        QTRY_VERIFY(info.isNull());
    }

    // The error window is found among the visible top-level widgets by object name. It reports
    // K1's flag and that K2 has none, and closing it deletes it, which QTRY_VERIFY waits for.
    void theErrorWindowShowsTheFlagsAndGoesWhenClosed()
    {
        connect(kEthernet, kG320, QStringLiteral("K1"));
        connect(kEthernet, kG310, QStringLiteral("K2"));
        nodraSimSetErrorFlags(local(urlOf(kEthernet, kG320)).constData(), 0x8000);
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        window().DeviceErrors();
        QPointer<QWidget> errors;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("deviceErrorsWindow") && top->isVisible())
                errors = top;
        }
        QVERIFY(errors);
        const QString text = errors->findChild<QTextEdit*>()->toPlainText();
        QVERIFY2(text.contains(QLatin1String("Clock In Missing")), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("No errors reported by device K2")));
        errors->close();
        QTRY_VERIFY(errors.isNull());
    }

    // relativeThresholds says whether opening the dialog writes the relative threshold mode; "B9"
    // names no connected board, so only a message box titled "Configure B9" appears.
    void configureDispatchesOnTheFamily_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("relativeThresholds");
        QTest::addColumn<QString>("shown");  // the title of the modal window shown
        QTest::newRow("second generation") << kEthernet << kG320 << "B1" << true << "Device Configuration";
        QTest::newRow("first generation") << kKel1Usb << kXX310 << "B1" << false << "Device Configuration";
        QTest::newRow("no such board") << kEthernet << kG320 << "B9" << false << "Configure B9";
    }

    void configureDispatchesOnTheFamily()
    {
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(QString, entry);
        QFETCH(bool, relativeThresholds);
        QFETCH(QString, shown);
        connect(code, argument, QStringLiteral("B1"));
        clearCallRecord(urlOf(code, argument));
        // The check is stopped first so the final assertion proves that configureDevice itself
        // leaves the timer running again.
        window().connectionTimer->stop();

        // The first-generation dialog may show its wait box first.
        apptest::ModalAnswer answer({QMessageBox::Ok, QMessageBox::Ok});
        window().configureDevice(entry);
        QVERIFY2(answer.titles.contains(shown), qPrintable(answer.titles.join(QLatin1Char(','))));
        if (entry == QLatin1String("B9"))
            QVERIFY(answer.text.startsWith(
                QLatin1String("The configuration panel for this family board is not implemented in this version")));
        // Only the second-generation row expects "TriggerThrMode Relative" in the board's call
        // record; the other two expect none.
        QCOMPARE(!callRecord(urlOf(code, argument)).filter(QLatin1String("TriggerThrMode Relative")).isEmpty(),
                 relativeThresholds);
        QVERIFY(window().connectionTimer->isActive());
    }

    // A board's dialog and the setup dialog, taller than the screen with 64 channels, open within the
    // screen's work area (their content scrolls).
    void dialogsOpenWithinTheScreen_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::newRow("first-generation board") << "XX320";
        QTest::newRow("second-generation board") << "G325";
        QTest::newRow("setup") << "setup";
    }

    void dialogsOpenWithinTheScreen()
    {
        QFETCH(QString, opened);
        const layouttest::DesktopFont font;
        connect(kKel1Usb, kXX320, QStringLiteral("XX320"));
        connect(kEthernet, QStringLiteral("sim-g325"), QStringLiteral("G325"));
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QRect shown;
        QTimer poll;
        // Every 20 ms the active modal widget is looked at; message boxes are skipped, and the
        // first other dialog has its frame geometry recorded and is rejected, which ends
        // configureDevice or configureSetup.
        QObject::connect(&poll, &QTimer::timeout, [&shown] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || qobject_cast<QMessageBox*>(dialog))
                return;
            shown = dialog->frameGeometry();
            dialog->reject();
        });
        poll.start(20);
        if (opened == QLatin1String("setup"))
            window().configureSetup();
        else
            window().configureDevice(opened);
        // An invalid rectangle here means no dialog other than a message box was ever seen.
        QVERIFY(shown.isValid());
        const QRect work = window().screen()->availableGeometry();
        // The size and position go into the failure message so a dialog outside the work area can
        // be located.
        const QString place =
            QStringLiteral("%1x%2 at %3,%4").arg(shown.width()).arg(shown.height()).arg(shown.x()).arg(shown.y());
        QVERIFY2(work.contains(shown), qPrintable(place));
    }

    // In offline mode the setup dialog leaves the stopped check stopped; once offline mode is off,
    // the same dialog restarts it. The dialog is closed with Close both times.
    void theSetupDialogInReplayLeavesTheCheckStopped()
    {
        connect(kEthernet, kG320, QStringLiteral("B1"));
        window().connectionTimer->stop();
        apptest::ModalAnswer closeSetup({QMessageBox::Close, QMessageBox::Close});
        window().offlineMode = true;
        window().configureSetup();
        QVERIFY(!window().connectionTimer->isActive());
        window().offlineMode = false;
        window().configureSetup();
        QCOMPARE(closeSetup.titles, QStringList({"SystemSettings", "SystemSettings"}));
        QVERIFY(window().connectionTimer->isActive());
    }

    // Closing the setup dialog leaves the board selector as the user set it; in a chained start
    // mode, where the boards start together, it shows "ALL".
    void theSetupDialogLeavesTheSelectorAsTheUserSetIt_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("shown");
        QTest::newRow("asynchronous, all") << "SW_ASYNC" << "ALL" << "ALL";
        QTest::newRow("asynchronous, the first board") << "SW_ASYNC" << "B1" << "B1";
        QTest::newRow("asynchronous, the last board") << "SW_ASYNC" << "B2" << "B2";
        QTest::newRow("chained, all") << "SW_CHAIN_SIN-GPIO" << "ALL" << "ALL";
        QTest::newRow("chained, one board") << "SW_CHAIN_SIN-GPIO" << "B1" << "ALL";
    }

    // The start mode is set by hand and the setup dialog is closed without changes, so only the
    // selector can differ: in the chained row, B1 selected comes back as "ALL", and the mode
    // itself is kept.
    void theSetupDialogLeavesTheSelectorAsTheUserSetIt()
    {
        QFETCH(QString, mode);
        QFETCH(QString, selected);
        QFETCH(QString, shown);
        connect(kEthernet, kG320, QStringLiteral("B1"));
        connect(kEthernet, kG310, QStringLiteral("B2"));
        window().globalStartMode = mode;
        fixture->panel().selectDevice(selected);

        apptest::ModalAnswer closeSetup(QMessageBox::Close);
        window().configureSetup();
        QCOMPARE(closeSetup.titles, QStringList{"SystemSettings"});
        QCOMPARE(fixture->panel().currentDevice(), shown);
        QCOMPARE(window().globalStartMode, mode);
    }

    void startModeFollowsTheBoardsFirstMatchFirst_data()
    {
        QTest::addColumn<QStringList>("first");   // start source, GPIO mode, trigger-out mode
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QString>("mode");
        const QStringList plain{"SWcmd", "Disabled", "Disabled"};
        QTest::newRow("none") << plain << plain << "SW_ASYNC";
        // The clock-in start source on B2 wins over the GPIO mode already set on B1, so clock-in
        // is looked for across all boards before GPIO.
        QTest::newRow("clock-in beats an earlier GPIO")
            << QStringList{"SWcmd", "SIN", "Disabled"} << QStringList{"EncodedClkIn", "Disabled", "Disabled"}
            << "SW_CHAIN_SYNC-CLKIN";
        QTest::newRow("first trigger") << plain << QStringList{"FirstTrigger", "Disabled", "Disabled"}
                                       << "SW_CHAIN_1ST_TRIGGER";
        QTest::newRow("GPIO before a later trigger out")
            << QStringList{"SWcmd", "Disabled", "TrgIn"} << QStringList{"SWcmd", "SIN", "Disabled"}
            << "SW_CHAIN_1ST_TRIGGER";
        QTest::newRow("GPIO") << plain << QStringList{"SWcmd", "SIN", "Disabled"} << "SW_CHAIN_SIN-GPIO";
    }

    // globalStartMode is set to SW_ASYNC before each check, so the result comes only from
    // CheckStartModes. Trace of the fourth row: B1's trigger-out mode TrgIn gives
    // SW_CHAIN_1ST_TRIGGER even though B2 has GPIO mode SIN.
    void startModeFollowsTheBoardsFirstMatchFirst()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QString, mode);
        const QList<VEXADevice*> boards{connect(kEthernet, kG320, QStringLiteral("B1")),
                                        connect(kEthernet, kG310, QStringLiteral("B2"))};
        const QList<QStringList> settings{first, second};
        for (int i = 0; i < 2; ++i) {
            boards[i]->SetStartSource(settings[i][0]);
            boards[i]->SetGPIOMode(settings[i][1]);
            boards[i]->SetTrgOutMode(settings[i][2]);
        }
        window().globalStartMode = QStringLiteral("SW_ASYNC");
        window().CheckStartModes();
        QCOMPARE(window().globalStartMode, mode);
    }

    void allMarksTheTriggerSourceOnlyWhenTheFirstBoardSelfTriggers_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("marked");
        QTest::newRow("neither self-triggers") << "TrgIn" << "GPIO" << false;
        QTest::newRow("first self-triggers") << "ITLA" << "TrgIn" << true;
        QTest::newRow("only the second self-triggers") << "TrgIn" << "ITLA" << false;
    }

    // Selecting B1 and then "ALL" compares the boards with B1 as the reference; the trigger-source
    // box is left with no current item (index -1) only when B1 has ITLA, and the active board
    // stays B1.
    void allMarksTheTriggerSourceOnlyWhenTheFirstBoardSelfTriggers()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, marked);
        connect(kEthernet, kG320, QStringLiteral("B1"))->SetAcqTriggerSource(first);
        connect(kEthernet, kG310, QStringLiteral("B2"))->SetAcqTriggerSource(second);
        fixture->panel().selectDevice(QStringLiteral("B1"));
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        QCOMPARE(fixture->widget<QComboBox>("cBox_trigger_source")->currentIndex() == -1, marked);
        QCOMPARE(window().activeDevice->name, QStringLiteral("B1"));
    }

    // While updatingWidgets is set, a selection change does not move the active board.
    void aSelectionTheProgramMakesItselfIsIgnored()
    {
        connect(kEthernet, kG320, QStringLiteral("B1"));
        connect(kEthernet, kG310, QStringLiteral("B2"));
        fixture->panel().selectDevice(QStringLiteral("B1"));
        QCOMPARE(window().activeDevice->name, QStringLiteral("B1"));
        window().updatingWidgets = true;
        fixture->panel().selectDevice(QStringLiteral("B2"));
        window().updatingWidgets = false;
        QCOMPARE(window().activeDevice->name, QStringLiteral("B1"));
        // B1 is selected first so that B2 is selected anew, not repeated, once the flag is clear;
        // then the active board follows it.
        fixture->panel().selectDevice(QStringLiteral("B1"));
        fixture->panel().selectDevice(QStringLiteral("B2"));
        QCOMPARE(window().activeDevice->name, QStringLiteral("B2"));
    }
};

OSTREL2_TEST_CLASS(InfoConfigureTest)

#include "InfoConfigureTest.moc"
