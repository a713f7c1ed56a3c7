// The setup dialog: tabs, COMMON and the mode list of each kind of setup, the start mode with its
// chain order, run delays, records and clocks, the fall-back to the asynchronous mode, the I/O
// level, the matching window and full multiplicity, and the dialog's form.
#include "SetupFixture.h"
#include "TestRunner.h"

#include <QtTest>

using namespace setuptest;

namespace {
const QStringList kFormModes{"ASYNC", "CHAIN_SYNC-CLKIN", "CHAIN_SIN-GPIO", "CHAIN_SIN-TRGOUT", "CHAIN_1ST_TRIGGER"};
const QStringList kFirstGenerationModes{"ASYNC", "CHAIN_TRGIN-TRGOUT", "CHAIN_ONE2ALL_EXTOR", "CHAIN_SIN-TRGOUT",
                                        "CHAIN_1ST_TRIGGER"};

QStringList items(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QStringList tabs(QTabWidget* tabWidget)
{
    QStringList names;
    for (int i = 0; i < tabWidget->count(); ++i)
        names << tabWidget->tabText(i);
    return names;
}

QStringList chainIndexes(const QList<VEXADevice*>& boards)
{
    QStringList indexes;
    for (const VEXADevice* board : boards)
        indexes << QString::number(board->chainIndex);
    return indexes;
}
} // namespace

class SystemSettingsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SetupWindow> setup;

    Ostrel2& window() { return *setup->window; }
    std::unique_ptr<SystemSettings> open() { return std::make_unique<SystemSettings>(&window(), &window().devices); }

private slots:
    void init() { setup = std::make_unique<SetupWindow>(); }
    void cleanup() { setup.reset(); }

    void eachSetupGetsItsTabsModesAndControls_data()
    {
        QTest::addColumn<QStringList>("boards");     // family, or family:settings
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QStringList>("tabNames");
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<bool>("modeEnabled");
        QTest::addColumn<bool>("windowEnabled");     // the window spin box at a chained global mode
        QTest::addColumn<bool>("handlers");          // the mode, window and multiplicity handlers run

        QTest::newRow("one board") << QStringList{"G320"} << false << QStringList{"B0"} << kFormModes << false
                                   << false << false;
        QTest::newRow("two second generation")
            << QStringList{"G320", "G325"} << false << QStringList{"B0", "B1", "COMMON"} << kFormModes << true << true
            << true;
        QTest::newRow("two first generation")
            << QStringList{"XX320", "XX320"} << false << QStringList{"B0", "B1", "COMMON"} << kFirstGenerationModes
            << true << true << true;
        QTest::newRow("G320 with XX310") << QStringList{"G320", "XX310"} << false << QStringList{"B0", "B1"}
                                         << QStringList{"ASYNC"} << true << false << true;
        QTest::newRow("model of no family")
            << QStringList{"G320", "G320:ModelName=ZZ9999"} << false << QStringList{"B0", "COMMON"} << kFormModes
            << true << true << true;
        QTest::newRow("offline, equal serials") << QStringList{"G320:Serial=777", "G320:Serial=777"} << true
                                                << QStringList{} << kFormModes << false << false << false;
        QTest::newRow("offline, distinct serials") << QStringList{"G320", "G320"} << true << QStringList{}
                                                   << QStringList{"ASYNC"} << true << false << true;
    }

    void eachSetupGetsItsTabsModesAndControls()
    {
        QFETCH(QStringList, boards);
        QFETCH(bool, offline);
        QFETCH(QStringList, tabNames);
        QFETCH(QStringList, modes);
        QFETCH(bool, modeEnabled);
        QFETCH(bool, windowEnabled);
        QFETCH(bool, handlers);
        for (const QString& board : boards)
            setup->add(board.section(QLatin1Char(':'), 0, 0), board.section(QLatin1Char(':'), 1));
        window().offlineMode = offline;
        window().globalStartMode = QStringLiteral("SW_CHAIN_SIN-TRGOUT");
        window().matchingWindowNs = 500;
        setup->clear();

        auto dialog = open();
        SettingsForm ui(*dialog);
        QCOMPARE(tabs(ui.tabWidget_Boards), tabNames);
        QCOMPARE(items(ui.cBox_SMode), modes);
        QCOMPARE(ui.cBox_SMode->currentText(), modes.contains("CHAIN_SIN-TRGOUT") ? "CHAIN_SIN-TRGOUT" : "");
        QCOMPARE(ui.cBox_SMode->isEnabled(), modeEnabled);
        QCOMPARE(ui.cBox_sw_hw->isEnabled(), modeEnabled);
        QCOMPARE(ui.label_coinc_win->isEnabled(), modeEnabled);
        QCOMPARE(ui.doubleSpinBox_coinc_win->isEnabled(), windowEnabled);
        QCOMPARE(ui.checkBox_matching->isEnabled(), windowEnabled);
        QCOMPARE(ui.cBox_IOlevel->isHidden(), offline);
        QCOMPARE(ui.doubleSpinBox_coinc_win->value(), 0.5);
        QCOMPARE(setup->writeCount(), 0);
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_CHAIN_SIN-TRGOUT"));

        // The window handler, and the start-mode handler reached through the software/hardware one
        // (the selector shows a chained mode: the order dialog is cancelled, the setup goes async).
        OrderAnswer cancel;
        ui.doubleSpinBox_coinc_win->setValue(0.25);
        ui.cBox_sw_hw->setCurrentIndex(1);
        QCOMPARE(window().matchingWindowNs, handlers ? 250.0 : 500.0);
        const bool reapplied = handlers && !ui.cBox_SMode->currentText().isEmpty() && !offline;
        QCOMPARE(cancel.seen, reapplied ? 1 : 0);
        if (reapplied) {
            QCOMPARE(window().globalStartMode, QStringLiteral("SW_ASYNC"));
            for (const VEXADevice* board : qAsConst(window().devices))
                QCOMPARE(board->chainIndex, -1);
        } else {
            QCOMPARE(window().globalStartMode, QStringLiteral("SW_CHAIN_SIN-TRGOUT"));
        }
    }

    void aFailedModelReadLeavesTheBoardWithoutTabButInTheChain()
    {
        setup->addAll({"G320", "G320", "G320"});
        setup->fail(1, QStringLiteral("/par/ModelName"), NODRA_SIM_READ);
        auto dialog = open();
        QCOMPARE(tabs(SettingsForm(*dialog).tabWidget_Boards), QStringList({"B0", "B2", "COMMON"}));
        QVERIFY(setup->log().contains(QLatin1String("Error getting model of B1")));

        OrderAnswer accept(acceptOrder);
        SettingsForm(*dialog).cBox_SMode->setCurrentText(QStringLiteral("CHAIN_SYNC-CLKIN"));
        QCOMPARE(accept.shown, QList<QStringList>({{"B0", "B1", "B2"}}));
        QCOMPARE(setup->writes(1, "/par/RunDelay"), QStringList({"48"}));
    }

    void aChainedModeDelaysEachBoardByItsPlaceAndRecordsIt_data()
    {
        QTest::addColumn<bool>("moveFirstDown");
        QTest::addColumn<QStringList>("indexes");
        QTest::addColumn<QStringList>("delays");
        QTest::newRow("list order") << false << QStringList{"0", "1", "2"} << QStringList{"96", "48", "0"};
        QTest::newRow("first board moved down") << true << QStringList{"1", "0", "2"} << QStringList{"48", "96", "0"};
    }

    void aChainedModeDelaysEachBoardByItsPlaceAndRecordsIt()
    {
        QFETCH(bool, moveFirstDown);
        QFETCH(QStringList, indexes);
        QFETCH(QStringList, delays);
        setup->addAll({"G320", "G320", "G320"});
        auto dialog = open();

        OrderAnswer order([moveFirstDown](OrderForm& list) {
            if (moveFirstDown) {
                list.tableWidget->selectRow(0);
                list.pushButton_down->click();
            }
            list.okButton->click();
        });
        SettingsForm(*dialog).cBox_SMode->setCurrentText(QStringLiteral("CHAIN_SYNC-CLKIN"));
        QCOMPARE(order.seen, 1);
        QCOMPARE(chainIndexes(window().devices), indexes);
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_CHAIN_SYNC-CLKIN"));
        for (int n = 0; n < 3; ++n) {
            QCOMPARE(setup->writes(n, "/par/RunDelay"), QStringList{delays[n]});
            QCOMPARE(setup->recorded(n, "/par/RunDelay"), delays[n]);
            // The start-mode record: the chain's master starts by software, the others by the clock.
            QCOMPARE(setup->recorded(n, "/par/StartSource"), indexes[n] == "0" ? "SWcmd" : "EncodedClkIn");
            QCOMPARE(setup->writes(n, "/par/ClockSource"),
                     indexes[n] == "0" ? QStringList() : QStringList{"FPClkIn"});
        }
        QVERIFY(SettingsForm(*dialog).cBox_sw_hw->isEnabled());
        QVERIFY(SettingsForm(*dialog).doubleSpinBox_coinc_win->isEnabled());
        QVERIFY(SettingsForm(*dialog).checkBox_matching->isEnabled());
    }

    void aCancelledOrderLeavesEveryBoardAsynchronous()
    {
        setup->addAll({"G320", "G320"});
        setup->board(0)->chainIndex = 0;
        setup->board(1)->chainIndex = 1;
        auto dialog = open();
        OrderAnswer cancel;
        SettingsForm(*dialog).cBox_SMode->setCurrentText(QStringLiteral("CHAIN_1ST_TRIGGER"));
        QCOMPARE(cancel.seen, 1);
        QCOMPARE(SettingsForm(*dialog).cBox_SMode->currentText(), QStringLiteral("ASYNC"));
        QCOMPARE(chainIndexes(window().devices), QStringList({"-1", "-1"}));
        QCOMPARE(window().globalStartMode, QStringLiteral("SW_ASYNC"));
        for (int n = 0; n < 2; ++n) {
            QCOMPARE(setup->writes(n, "/par/StartSource"), QStringList{"SWcmd"});
            QCOMPARE(setup->writes(n, "/par/RunDelay"), QStringList{"0"});
            QVERIFY(setup->writes(n, "/par/TrgOutMode").isEmpty());
        }
        QVERIFY(!SettingsForm(*dialog).doubleSpinBox_coinc_win->isEnabled());
        QVERIFY(!SettingsForm(*dialog).checkBox_matching->isEnabled());
    }
};

OSTREL2_TEST_CLASS(SystemSettingsTest)
#include "SystemSettingsTest.moc"
