// The mode selectors of the second-generation COMMON tab on simulated boards: the values written
// and stored, the trigger logics set up with the self-trigger choices, a board that refuses a step,
// the channel-mask editors and the permanent clock delay.
#include "CommonFixture.h"
#include "TestRunner.h"

#include "setup/chmaskDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace commontest;

class CommonConfigHandlersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Ostrel2> window;

    // Builds the panel on the shared window with the boards' handles, then drops the calls
    // recorded so far. The reads and any writes made while the panel sets itself up therefore
    // never count in a test's write totals.
    std::unique_ptr<PanelProbe> openPanel(const Boards& boards)
    {
        auto panel = std::make_unique<PanelProbe>(window.get(), boards.handles);
        boards.clearCalls();
        return panel;
    }

private slots:
    void initTestCase()
    {
        // The temporary home is in place before the window is constructed, so the window is built
        // against it.
        testsupport::useTemporaryHome();
        window = std::make_unique<Ostrel2>();
    }
    // Resetting before each test function keeps map entries inserted by one test, such as those in
    // mapValuesSelectTheirItems, from reaching the next.
    void init() { resetWindow(*window); }
    void cleanupTestCase()
    {
        window.reset();
        nodraSimResetRegistry();
    }

    // Each row picks a selector item and names the path the boards must see, the value text
    // written and the map key it is stored under. The veto and TRGOUT rows differ between board
    // path and key only in letter case: a write to /par/VETOSource is kept as /par/VetoSource. The
    // EXTERNAL_GPIO row shows one choice writing a compound value, SWTrg|GPIO.
    void selectorsWriteAndStoreTheBoardsValue_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("boardPath");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("key");
        QTest::newRow("gpio self trigger") << "cBox_gpio1" << "SELF TRIGGER" << "/par/GPIOMode" << "ITLA"
                                           << "/par/GPIOMode";
        QTest::newRow("gpio busy") << "cBox_gpio1" << "BUSY" << "/par/GPIOMode" << "Busy" << "/par/GPIOMode";
        QTest::newRow("veto gpio") << "cBox_veto1" << "GPIO" << "/par/VETOSource" << "GPIO" << "/par/VetoSource";
        QTest::newRow("trgout refclk") << "cBox_trgout1" << "REFCLK" << "/par/TRGOUTMode" << "RefClk"
                                       << "/par/TrgOutMode";
        QTest::newRow("trgout trgin") << "cBox_trgout1" << "TRGIN" << "/par/TRGOUTMode" << "TrgIn"
                                      << "/par/TrgOutMode";
        QTest::newRow("external gpio") << "cBox_trg_mode" << "EXTERNAL_GPIO" << "/par/AcqTriggerSource"
                                       << "SWTrg|GPIO" << "/par/AcqTriggerSource";
    }

    void selectorsWriteAndStoreTheBoardsValue()
    {
        QFETCH(QString, combo);
        QFETCH(QString, item);
        QFETCH(QString, boardPath);
        QFETCH(QString, written);
        QFETCH(QString, key);
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        auto* selector = child<QComboBox>(*panel, combo.toLatin1().constData());
        selector->setCurrentText(item);
        for (int b = 0; b < 2; ++b) {
            const QStringList sent = boards.writes(b);
            QCOMPARE(sent.size(), 1);
            // A write reads "SET <path> <value>". Field 1 is the path, lowered on both sides
            // because the selector's spelling and the row's may differ in case. Field 2 onward is
            // the value, so a value holding '|' stays whole.
            QCOMPARE(sent[0].section(QLatin1Char(' '), 1, 1).toLower(), boardPath.toLower());
            QCOMPARE(sent[0].section(QLatin1Char(' '), 2), written);
        }
        // One record under the map's key; the map keeps one entry per parameter.
        const QStringList logged = records(*window);
        // Two boards got the write, but the log holds one record, and the map holds only its own
        // spelling of the key, never the board's.
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].startsWith(QStringLiteral("SET: ") + key + QStringLiteral(" to ") + written),
                 qPrintable(logged[0]));
        QCOMPARE(window->commonGlobal.value(key), written);
        QVERIFY(!window->commonGlobal.contains(QStringLiteral("/par/VETOSource")));
        QVERIFY(!window->commonGlobal.contains(QStringLiteral("/par/TRGOUTMode")));

        // The page refresh shows the choice again, unmarked, and writes nothing.
        selector->blockSignals(true);
        // Index -1 blanks the selector while its signals are blocked, so the blanking writes
        // nothing and the text seen later can only come from the refresh.
        selector->setCurrentIndex(-1);
        selector->blockSignals(false);
        auto* tabs = child<QTabWidget>(*panel, "tabWidget");
        tabs->setCurrentIndex(1);
        // Calls are cleared between the two page changes, so the write count below covers only
        // what returning to the main page causes.
        boards.clearCalls();
        tabs->setCurrentIndex(0);
        QCOMPARE(selector->currentText(), item);
        // Black is the unmarked style: a refreshed value that matches the map must not come back
        // red.
        QCOMPARE(selector->styleSheet(), QStringLiteral("font-weight: bold; color: black"));
        QCOMPARE(boards.allWrites(), 0);
    }

    void selfTriggerSetsUpTheTriggerLogicOnEveryBoard()
    {
        Boards boards({"G320", "G320", "G325"});
        auto panel = openPanel(boards);
        auto* edit = child<QPushButton>(*panel, "pB_trg_mask");
        // The trigger-mask button stays disabled until SELF_TRIGGER is chosen.
        QVERIFY(!edit->isEnabled());
        child<QComboBox>(*panel, "cBox_trg_mode")->setCurrentText(QStringLiteral("SELF_TRIGGER"));
        for (int b = 0; b < 3; ++b)
            QCOMPARE(boards.writes(b),
                     QStringList({"SET /par/AcqTriggerSource SWTrg|ITLA", "SET /par/ITLAMainLogic OR",
                                  "SET /par/ITLAPairLogic None", "SET /par/ITLAGateWidth 16"}));
        // Three boards with four writes each make 12, sent in the order above, source first and
        // gate width last. The log gets four records, one per parameter, not one per board.
        QCOMPARE(boards.allWrites(), 12);
        QCOMPARE(records(*window).size(), 4);
        QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/AcqTriggerSource")), QStringLiteral("SWTrg|ITLA"));
        QVERIFY(edit->isEnabled());

        child<QComboBox>(*panel, "cBox_trg_mode")->setCurrentText(QStringLiteral("EXTERNAL_TRGIN"));
        // Leaving the self trigger disables the mask button again.
        QVERIFY(!edit->isEnabled());
    }

    void aRefusedLogicStepEndsTheTrgoutChoice()
    {
        Boards boards({"G320", "G320", "G320"});
        auto panel = openPanel(boards);
        // Board 1 refuses the pair-logic step. The expected writes show the steps going one at a
        // time across all boards: boards 0 and 1 reach step three, board 1 fails there, and board
        // 2 has only the mode and main-logic writes. Unlike the self trigger, this choice sends no
        // gate width.
        boards.fail(1, QStringLiteral("/par/ITLBPairLogic"), NODRA_SIM_WRITE);
        child<QComboBox>(*panel, "cBox_trgout1")->setCurrentText(QStringLiteral("SELF TRIGGER"));
        QCOMPARE(boards.writes(0),
                 QStringList({"SET /par/TRGOUTMode ITLB", "SET /par/ITLBMainLogic OR", "SET /par/ITLBPairLogic None"}));
        QCOMPARE(boards.writes(1).size(), 3);
        QVERIFY(boards.writes(1)[2].contains(QLatin1String("failed")));
        QCOMPARE(boards.writes(2), QStringList({"SET /par/TRGOUTMode ITLB", "SET /par/ITLBMainLogic OR"}));
        // The log names the refused path together with the communication error code.
        QVERIFY(logText(*window).contains(QStringLiteral("Set /par/ITLBPairLogic error %1").arg(NODRA_COMMUNICATION_ERROR)));
        QVERIFY(child<QPushButton>(*panel, "pB_trgout_mask")->isEnabled());
        // The map's TRGOUT mode stays Disabled rather than ITLB, although the mask button is
        // enabled. Two records are left, matching the two steps every board took.
        QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/TrgOutMode")), QStringLiteral("Disabled"));
        QCOMPARE(records(*window).size(), 2);
    }

    // Each row stores a value before the panel opens and names the item the selector must show and
    // whether it is marked red. SWTrg|ITLA shows as SELF_TRIGGER, and an empty value leaves the
    // selector blank and red. GPIO, which the GPIO selector has no item for, leaves it on DISABLED
    // unmarked. BUSY, stored in the selector's own spelling, selects that item.
    void mapValuesSelectTheirItems_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cached");
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("marked");
        QTest::newRow("self trigger") << "/par/AcqTriggerSource" << "SWTrg|ITLA" << "cBox_trg_mode" << "SELF_TRIGGER"
                                      << false;
        QTest::newRow("software") << "/par/AcqTriggerSource" << "SWTrg" << "cBox_trg_mode" << "SW_TRIGGER_ONLY"
                                  << false;
        QTest::newRow("empty trigger") << "/par/AcqTriggerSource" << "" << "cBox_trg_mode" << "" << true;
        QTest::newRow("gpio keeps its item") << "/par/GPIOMode" << "GPIO" << "cBox_gpio1" << "DISABLED" << false;
        QTest::newRow("stored selector text") << "/par/GPIOMode" << "BUSY" << "cBox_gpio1" << "BUSY" << false;
        QTest::newRow("trgout") << "/par/TrgOutMode" << "RefClk" << "cBox_trgout1" << "REFCLK" << false;
        QTest::newRow("veto") << "/par/VetoSource" << "LVDS" << "cBox_veto1" << "LVDS" << false;
    }

    void mapValuesSelectTheirItems()
    {
        QFETCH(QString, key);
        QFETCH(QString, cached);
        QFETCH(QString, combo);
        QFETCH(bool, marked);
        // The selectors are filled from the map when the panel is built, which is why the value
        // goes in first. The zero-write check shows that filling them sends nothing.
        window->commonGlobal.insert(key, cached);
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        auto* selector = child<QComboBox>(*panel, combo.toLatin1().constData());
        QTEST(selector->currentText(), "item");
        QCOMPARE(selector->styleSheet(), marked ? QStringLiteral("font-weight: bold; color: red")
                                                : QStringLiteral("font-weight: bold; color: black"));
        QCOMPARE(boards.allWrites(), 0);
    }

    // Each row gives the stored ITLB mask, the number the dialog must open with, the channel to
    // click (-1 for none), the hex text shown and the value sent, empty when nothing is sent. Both
    // hex and decimal parse: "12" opens as 12, and channel 0 makes 13, shown as d and sent as 0xd.
    // Channel 63 on 0 gives bit 63, 0x8000000000000000, so all 64 bits survive.
    void maskEditorStartsFromTheMapAndWritesANewMask_data()
    {
        QTest::addColumn<QString>("cached");
        QTest::addColumn<quint64>("opened");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("written");
        QTest::newRow("unchanged hex") << "0x1f" << quint64(0x1f) << -1 << "1f" << "";
        QTest::newRow("channel added") << "0x1f" << quint64(0x1f) << 5 << "3f" << "0x3f";
        QTest::newRow("decimal") << "12" << quint64(12) << 0 << "d" << "0xd";
        QTest::newRow("default") << "0" << quint64(0) << 63 << "8000000000000000" << "0x8000000000000000";
    }

    void maskEditorStartsFromTheMapAndWritesANewMask()
    {
        QFETCH(QString, cached);
        QFETCH(int, added);
        window->commonGlobal.insert(QStringLiteral("/par/ITLBMask"), cached);
        // A TRGOUT mode of ITLB is what enables the TRGOUT mask button this test clicks.
        window->commonGlobal.insert(QStringLiteral("/par/TrgOutMode"), QStringLiteral("ITLB"));
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        auto* edit = child<QPushButton>(*panel, "pB_trgout_mask");
        QVERIFY(edit->isEnabled());
        quint64 opened = 0;
        // The dialog's answer is arranged before the click that opens it. The callback clicks the
        // row's channel, the dialog closes with Ok, and the mask it opened with is stored in
        // opened.
        answerMaskDialog(
            [added](QList<QPushButton*> channels) {
                if (added >= 0)
                    channels.value(added)->click();
            },
            QStringLiteral("Ok"), &opened);
        edit->click();
        QTEST(opened, "opened");
        QTEST(child<QLineEdit>(*panel, "lineEdit_trgout_mask")->text(), "shown");
        QFETCH(QString, written);
        // Ok with the mask unchanged sends nothing to any board.
        if (written.isEmpty()) {
            QCOMPARE(boards.allWrites(), 0);
        } else {
            for (int b = 0; b < 2; ++b)
                QCOMPARE(boards.writes(b), QStringList({"SET /par/ITLBMask " + written}));
            QCOMPARE(window->commonGlobal.value(QStringLiteral("/par/ITLBMask")), written);
        }
    }

    void aRejectedMaskDialogChangesNothing()
    {
        window->commonGlobal.insert(QStringLiteral("/par/AcqTriggerSource"), QStringLiteral("SWTrg|ITLA"));
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        // opened starts at 1, so reading 0 afterwards shows the dialog opened with an empty mask,
        // as no ITLA mask is stored. The self-trigger source in the map is what enables
        // pB_trg_mask. After a channel click and Cancel, the edit stays empty and no board is
        // written.
        quint64 opened = 1;
        answerMaskDialog([](QList<QPushButton*> channels) { channels.value(2)->click(); }, QStringLiteral("Cancel"),
                         &opened);
        child<QPushButton>(*panel, "pB_trg_mask")->click();
        QCOMPARE(opened, quint64(0));
        QCOMPARE(child<QLineEdit>(*panel, "lineEdit_trig_mask")->text(), QString());
        QCOMPARE(boards.allWrites(), 0);
    }

    void permanentClockDelayCopiesTheVolatileDelay()
    {
        Boards boards({"G320", "G320"});
        auto panel = openPanel(boards);
        auto* delay = child<QSpinBox>(*panel, "sBox_v_clk_delay");
        delay->setValue(-250);
        // Only board 0's volatile write is checked; the clear that follows keeps it out of the
        // permanent-delay check.
        QCOMPARE(boards.writes(0), QStringList({"SET /par/VolatileClockOutDelay -250"}));
        boards.clearCalls();
        // The permanent button copies the box's current -250 to every board, not a value read back
        // from them.
        child<QPushButton>(*panel, "pushButton_permanent_clock")->click();
        for (int b = 0; b < 2; ++b)
            QCOMPARE(boards.writes(b), QStringList({"SET /par/PermanentClockOutDelay -250"}));
        // A successful copy leaves no log line naming the parameter, while the refusal below does,
        // with the communication error code.
        QVERIFY(!logText(*window).contains(QLatin1String("PermanentClockOutDelay")));

        boards.fail(0, QStringLiteral("/par/PermanentClockOutDelay"), NODRA_SIM_WRITE);
        child<QPushButton>(*panel, "pushButton_permanent_clock")->click();
        QVERIFY(logText(*window).contains(
            QStringLiteral("Set /par/PermanentClockOutDelay error %1").arg(NODRA_COMMUNICATION_ERROR)));
    }
};

OSTREL2_TEST_CLASS(CommonConfigHandlersTest)
#include "CommonConfigHandlersTest.moc"
