// The first-generation dialog's trigger, trigger-out, mask, pre-trigger and clock handlers over
// simulated boards: what the readers show for the board's state, what each slot writes (checked in
// the board's call record) and records, and what a failure leaves.
#include "Kel1PanelFixture.h"
#include "TestRunner.h"

#include "setup/chmaskDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

using kel1test::Kel1Fixture;

namespace {

// Collects the indices of rows whose check state is exactly Qt::Checked, in ascending row order;
// partially checked rows are left out, and an empty list gives an empty result.
QList<int> checkedRows(const QListWidget* list)
{
    QList<int> rows;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked)
            rows << row;
    }
    return rows;
}

// Answers the next channel-mask dialog: clicks the channels' buttons, then "Ok" (or "Cancel").
void answerMaskDialog(const QList<int>& channels, bool accept)
{
    // The answer is queued with zero delay because the click that opens the dialog blocks in its
    // modal loop; the lambda then runs inside that loop, where the dialog is the active modal
    // widget. The channels are captured by value because the lambda outlives this call. A failed
    // QVERIFY here leaves only the lambda, not the test.
    QTimer::singleShot(0, [channels, accept] {
        auto* dialog = qobject_cast<chmaskDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        for (int channel : channels)
            dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ch%1").arg(channel))->click();
        dialog->findChild<QPushButton*>(accept ? QStringLiteral("pushButton_ok") : QStringLiteral("pushButton_cancel"))
            ->click();
    });
}

// The channels whose switch "/ch/N/par/<leaf>" the board holds on.
QList<int> channelsOn(const Kel1Fixture& fixture, const QString& leaf, int channels)
{
    // Reads channels 0 to channels-1 one by one and keeps those whose value is exactly "TRUE"; any
    // other answer, including an empty one, counts as off.
    QList<int> on;
    for (int c = 0; c < channels; ++c) {
        if (fixture.get(QStringLiteral("/ch/%1/par/%2").arg(c).arg(leaf)) == QLatin1String("TRUE"))
            on << c;
    }
    return on;
}

} // namespace

// Each test builds its own Kel1Fixture from a board description, opens the dialog, drives widgets
// by object name, and then checks the board's values, the fixture's record of writes, the log text
// and the configuration the window stores.
class Dx320V1HandlersTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- Trigger source ---------------------------------------------------------------------

    void triggerSourceReader_data()
    {
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("software");
        QTest::addColumn<bool>("selfTrigger");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("checked");  // rows of SwCmd, ITL, TrgIn
        // With channel 5 self-triggering, the mode reads "SELF_TRIGGER" even though the software
        // switch is also on; with no switch on at all, the combo box shows empty text.
        QTest::newRow("SwCmd|ITL") << "FALSE" << "TRUE" << true << "SELF_TRIGGER" << QList<int>{0, 1};
        QTest::newRow("TrgIn") << "TRUE" << "FALSE" << false << "EXTERNAL_TRGIN" << QList<int>{2};
        QTest::newRow("TrgIn|SwCmd") << "TRUE" << "TRUE" << false << "EXTERNAL_TRGIN" << QList<int>{0, 2};
        QTest::newRow("SwCmd") << "FALSE" << "TRUE" << false << "SW_TRIGGER_ONLY" << QList<int>{0};
        QTest::newRow("none") << "FALSE" << "FALSE" << false << "" << QList<int>{};
    }
    void triggerSourceReader()
    {
        QFETCH(QString, external);
        QFETCH(QString, software);
        QFETCH(bool, selfTrigger);
        QFETCH(QString, shown);
        QFETCH(QList<int>, checked);
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        QVERIFY(fixture.set(QStringLiteral("/par/Trg_Ext_Enable"), external));
        QVERIFY(fixture.set(QStringLiteral("/par/Trg_Sw_Enable"), software));
        // Only channel 5 is set here, so a self-trigger mask of 1 << 5 = 32 shows as hex "20".
        QVERIFY(fixture.set(QStringLiteral("/ch/5/par/Ch_Trg_Global_Gen"), selfTrigger ? "TRUE" : "FALSE"));
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        auto* mode = fixture.widget<QComboBox>("cBox_trg_mode");
        QCOMPARE(mode->currentText(), shown);
        // An unknown mode is marked in red, and any mode that was recognised is shown in black.
        QCOMPARE(mode->styleSheet(), shown.isEmpty() ? QStringLiteral("font-weight: bold; color: red")
                                                     : QStringLiteral("font-weight: bold; color: black"));
        QCOMPARE(fixture.widget<QPushButton>("pB_trg_mask")->isEnabled(), selfTrigger);
        QCOMPARE(fixture.widget<QComboBox>("cBox_polarity")->isEnabled(), selfTrigger);
        if (selfTrigger)
            QCOMPARE(fixture.widget<QLineEdit>("lineEdit_trig_mask")->text(), QStringLiteral("20"));
        auto* list = fixture.widget<QListWidget>("lWidget_Trg_Src");
        // The list always holds three checkable rows, whatever the board state, with "ITL" in row
        // 1, so the checked rows map to SwCmd, ITL and TrgIn.
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(1)->text(), QStringLiteral("ITL"));
        QVERIFY(list->item(0)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(checkedRows(list), checked);
        // Reading writes nothing.
        QVERIFY(fixture.calls().isEmpty());
    }

    void triggerModeWrites_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("maskButton");
        // The columns give the expected writes to the two enable switches, in Ext then Sw order,
        // followed by the mask text and whether the mask button is enabled. Channel 3 alone gives
        // a mask of 1 << 3, shown as "8"; the software mode leaves the cleared field empty.
        QTest::newRow("software") << "SW_TRIGGER_ONLY"
                                  << QStringList{"/par/Trg_Ext_Enable FALSE", "/par/Trg_Sw_Enable TRUE"} << ""
                                  << false;
        QTest::newRow("self") << "SELF_TRIGGER" << QStringList{"/par/Trg_Ext_Enable FALSE", "/par/Trg_Sw_Enable FALSE"}
                              << "8" << true;
        QTest::newRow("external") << "EXTERNAL_TRGIN"
                                  << QStringList{"/par/Trg_Ext_Enable TRUE", "/par/Trg_Sw_Enable FALSE"} << "0"
                                  << false;
    }
    void triggerModeWrites()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, writes);
        QFETCH(QString, mask);
        QFETCH(bool, maskButton);
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        // Channel 3 is self-triggering, so the reader opens in "SELF_TRIGGER", and the external
        // switch is also on.
        QVERIFY(fixture.set(QStringLiteral("/ch/3/par/Ch_Trg_Global_Gen"), QStringLiteral("TRUE")));
        QVERIFY(fixture.set(QStringLiteral("/par/Trg_Ext_Enable"), QStringLiteral("TRUE")));
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        // The reader showed "SELF_TRIGGER"; start from no selection so that every mode is a change.
        auto* selector = fixture.widget<QComboBox>("cBox_trg_mode");
        {
            // The blocker keeps the change to index -1 from reaching the handler, so nothing is
            // written. The blocker only lasts for this scope, so the setCurrentText below does
            // trigger the handler.
            const QSignalBlocker blocker(selector);
            selector->setCurrentIndex(-1);
        }
        // The field is cleared so that any text found in it afterwards was written by the mode
        // handler.
        fixture.widget<QLineEdit>("lineEdit_trig_mask")->clear();
        selector->setCurrentText(mode);
        const QStringList switches = fixture.writesOf(QStringLiteral("_Enable"));
        QCOMPARE(switches, writes);
        QCOMPARE(fixture.widget<QLineEdit>("lineEdit_trig_mask")->text(), mask);
        QCOMPARE(fixture.widget<QPushButton>("pB_trg_mask")->isEnabled(), maskButton);
        // The board's trigger-source text follows the mode: "Sw" for software, "ITL" for
        // self-trigger, and "TrgIn" for external.
        QCOMPARE(fixture.board->triggerSourceText,
                 QString(mode == "SW_TRIGGER_ONLY" ? "Sw" : mode == "SELF_TRIGGER" ? "ITL" : "TrgIn"));
        // Recorded as the trigger source of the board's generation.
        QVERIFY2(fixture.log().contains(QStringLiteral("SET: /par/Trg_Ext_Enable to ")), qPrintable(fixture.log()));
        // section(' ', 1) keeps the value after the path; for example, "/par/Trg_Sw_Enable TRUE"
        // gives "TRUE", and that is the value the window must have stored under the global
        // settings group.
        QCOMPARE(fixture.window->readConfigValue(QStringLiteral("b1_GLOBAL_SETTINGS"), QStringLiteral("/par/Trg_Sw_Enable")),
                 writes[1].section(QLatin1Char(' '), 1));
    }

    void triggerModeFailureKeepsTheMark()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        // With the software switch off, and neither the external switch nor any channel set, the
        // reader finds no mode, so the mark starts red.
        QVERIFY(fixture.set(QStringLiteral("/par/Trg_Sw_Enable"), QStringLiteral("FALSE")));
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        auto* selector = fixture.widget<QComboBox>("cBox_trg_mode");
        QCOMPARE(selector->styleSheet(), QStringLiteral("font-weight: bold; color: red"));
        // The refused write of the external switch must leave the red mark in place and log
        // "[FAILED]" with no "SUCCESS".
        fixture.fail(QStringLiteral("/par/Trg_Ext_Enable"), NODRA_SIM_WRITE);
        selector->setCurrentText(QStringLiteral("EXTERNAL_TRGIN"));
        QCOMPARE(selector->styleSheet(), QStringLiteral("font-weight: bold; color: red"));
        QVERIFY2(fixture.log().contains(QStringLiteral("[FAILED]")), qPrintable(fixture.log()));
        QVERIFY(!fixture.log().contains(QStringLiteral("SUCCESS")));
        // After this call, the change to SW_TRIGGER_ONLY is expected to go through and turn the
        // mark black.
        fixture.fail(QStringLiteral("/par/Trg_Ext_Enable"), NODRA_SIM_WRITE, NODRA_OK);
        selector->setCurrentText(QStringLiteral("SW_TRIGGER_ONLY"));
        QCOMPARE(selector->styleSheet(), QStringLiteral("font-weight: bold; color: black"));
    }

    // Clicking the list writes the checked sources joined by "|", or "Disabled" with none.
    void triggerSourceList_data()
    {
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("software");
        // Row 0 (SwCmd) drives Trg_Sw_Enable and row 2 (TrgIn) drives Trg_Ext_Enable; with no rows
        // checked, the written text is "Disabled" and both switches go to FALSE.
        QTest::newRow("none") << QList<int>{} << "Disabled" << "FALSE" << "FALSE";
        QTest::newRow("SwCmd and TrgIn") << QList<int>{0, 2} << "SwCmd|TrgIn" << "TRUE" << "TRUE";
    }
    void triggerSourceList()
    {
        QFETCH(QList<int>, checked);
        QFETCH(QString, written);
        QFETCH(QString, external);
        QFETCH(QString, software);
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        // Channel 1 self-triggers, so ITL starts checked; leaving it unchecked must clear that
        // channel.
        QVERIFY(fixture.set(QStringLiteral("/ch/1/par/Ch_Trg_Global_Gen"), QStringLiteral("TRUE")));
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        auto* list = fixture.widget<QListWidget>("lWidget_Trg_Src");
        // setCheckState does not emit itemClicked, so the rows are set silently and the handler is
        // started by the explicit emit below. The handler is handed row 0, and the result must
        // still follow the checks on every row.
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setCheckState(checked.contains(row) ? Qt::Checked : Qt::Unchecked);
        emit list->itemClicked(list->item(0));
        QCOMPARE(fixture.board->triggerSourceText, written);
        QCOMPARE(fixture.get(QStringLiteral("/par/Trg_Ext_Enable")), external);
        QCOMPARE(fixture.get(QStringLiteral("/par/Trg_Sw_Enable")), software);
        // No "ITL": the self-trigger of every channel goes off.
        QCOMPARE(channelsOn(fixture, QStringLiteral("Ch_Trg_Global_Gen"), 8), QList<int>{});
        // The cleared self-trigger is also stored under channel 1's own group, "b1_CH1".
        QCOMPARE(fixture.window->readConfigValue(QStringLiteral("b1_CH1"), QStringLiteral("/par/Ch_Trg_Global_Gen")),
                 QStringLiteral("FALSE"));
    }

    // ---- Masks ------------------------------------------------------------------------------------

    void maskDialogs_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<QString>("storedKey");  // as the board spells its node
        // The self-trigger row selects its mode before the mask is edited; the trigger-out row
        // leaves the mode as read, since its mask button is expected to be enabled already.
        QTest::newRow("self-trigger") << "SELF_TRIGGER" << "pB_trg_mask" << "lineEdit_trig_mask" << "Ch_Trg_Global_Gen"
                                      << "/par/Ch_Trg_Global_Gen";
        QTest::newRow("trigger out") << "" << "pB_trgout_mask" << "lineEdit_trgout_mask" << "Ch_Out_Propagate"
                                     << "/par/Ch_Out_Propagate";
    }
    void maskDialogs()
    {
        QFETCH(QString, mode);
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QString, leaf);
        QFETCH(QString, storedKey);
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        // Only channel 6 is on, so the mask field starts at 1 << 6 = 64, shown as hex "40".
        QVERIFY(fixture.set(QStringLiteral("/ch/6/par/") + leaf, QStringLiteral("TRUE")));
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        if (!mode.isEmpty())
            fixture.widget<QComboBox>("cBox_trg_mode")->setCurrentText(mode);
        auto* edit = fixture.widget<QPushButton>(button);
        QVERIFY(edit->isEnabled());
        QCOMPARE(fixture.widget<QLineEdit>(field)->text(), QStringLiteral("40"));

        // Cancelled: nothing changes.
        fixture.clearCalls();
        // The answer has to be queued before the click, because click() does not return until the
        // queued lambda closes the dialog.
        answerMaskDialog({0, 2}, false);
        edit->click();
        QVERIFY(fixture.writesOf(leaf).isEmpty());
        QCOMPARE(fixture.widget<QLineEdit>(field)->text(), QStringLiteral("40"));

        // Channel 6 off, 0, 2, 5 and 7 on.
        answerMaskDialog({0, 2, 5, 6, 7}, true);
        edit->click();
        // Channels 0, 2, 5 and 7 give 1 + 4 + 32 + 128 = 165, which is hex "a5".
        QCOMPARE(fixture.widget<QLineEdit>(field)->text(), QStringLiteral("a5"));
        QCOMPARE(channelsOn(fixture, leaf, 8), (QList<int>{0, 2, 5, 7}));
        // Each channel's switch is stored in its own group ("b1_CH5", "b1_CH6") under a key
        // without the channel part.
        QCOMPARE(fixture.window->readConfigValue(QStringLiteral("b1_CH5"), storedKey),
                 QStringLiteral("TRUE"));
        QCOMPARE(fixture.window->readConfigValue(QStringLiteral("b1_CH6"), storedKey),
                 QStringLiteral("FALSE"));
    }

    // A write the board refuses leaves the board's own mask in the field.
    void refusedMaskShowsTheBoards()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        // With channel 1 on, the field starts at "2". The dialog then adds channels 0 and 3, and
        // the write for channel 0 is refused.
        QVERIFY(fixture.set(QStringLiteral("/ch/1/par/Ch_Trg_Global_Gen"), QStringLiteral("TRUE")));
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        fixture.fail(QStringLiteral("/ch/0/par/Ch_Trg_Global_Gen"), NODRA_SIM_WRITE);
        answerMaskDialog({0, 3}, true);
        fixture.widget<QPushButton>("pB_trg_mask")->click();
        // After the refusal, the field shows "2", which is channel 1 alone as the board still
        // holds it, rather than the mask chosen in the dialog.
        QCOMPARE(fixture.widget<QLineEdit>("lineEdit_trig_mask")->text(), QStringLiteral("2"));
        QVERIFY2(fixture.log().contains(QStringLiteral("[FAILED]")), qPrintable(fixture.log()));
        QVERIFY(!fixture.log().contains(QStringLiteral("SUCCESS")));
    }

    // ---- Trigger out -------------------------------------------------------------------------------

    void trgOutTexts_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("shown");
        // The board's words map to shorter display texts; for example, OUT_PROPAGATION_SAMPLE_CLK
        // is shown as "REFCLK".
        QTest::newRow("trigger") << "OUT_PROPAGATION_TRIGGER" << "TRIGGER";
        QTest::newRow("sync in") << "OUT_PROPAGATION_SYNCIN" << "SIN";
        QTest::newRow("run") << "OUT_PROPAGATION_RUN" << "RUN";
        QTest::newRow("sample clock") << "OUT_PROPAGATION_SAMPLE_CLK" << "REFCLK";
    }
    void trgOutTexts()
    {
        QFETCH(QString, board);
        QFETCH(QString, shown);
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        QVERIFY(fixture.set(QStringLiteral("/par/OUT_Selection"), board));
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        auto* selector = fixture.widget<QComboBox>("cBox_trgout1");
        QCOMPARE(selector->currentText(), shown);
        // The trigger-out mask button is enabled only when the selection is "TRIGGER", both after
        // reading and after writing.
        QCOMPARE(fixture.widget<QPushButton>("pB_trgout_mask")->isEnabled(), shown == QLatin1String("TRIGGER"));

        // Choosing it again from another text writes the board's word and records it.
        {
            const QSignalBlocker blocker(selector);
            selector->setCurrentIndex(-1);
        }
        selector->setCurrentText(shown);
        QCOMPARE(fixture.writesOf(QStringLiteral("/par/OUT_Selection")), QStringList{"/par/OUT_Selection " + board});
        QCOMPARE(fixture.widget<QPushButton>("pB_trgout_mask")->isEnabled(), shown == QLatin1String("TRIGGER"));
        // The log shows the display text, while the write and the stored value use the board's own
        // word.
        QVERIFY2(fixture.log().contains(QStringLiteral("SET: /par/OUT_Selection to ") + shown), qPrintable(fixture.log()));
        QCOMPARE(fixture.window->readConfigValue(QStringLiteral("b1_GLOBAL_SETTINGS"), QStringLiteral("/par/OUT_Selection")),
                 board);
    }

    // ---- Clock ---------------------------------------------------------------------------------------

    void clockTexts_data()
    {
        QTest::addColumn<QString>("external");
        // Each row sets DT_Ext_Clock; the last two rows also make it unreadable, so the reader
        // falls back to Clock_Source.
        QTest::addColumn<bool>("fallback");  // "/par/DT_Ext_Clock" unreadable: "/par/Clock_Source"
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("FALSE") << "FALSE" << false << "Internal" << true;
        QTest::newRow("TRUE") << "TRUE" << false << "External" << true;
        QTest::newRow("CLK_SRC_INTERNAL") << "FALSE" << true << "Internal" << false;
        // Whenever the fallback is used, the clock is still shown as expected but the selector is
        // disabled.
        QTest::newRow("CLK_SRC_FRONTPANEL") << "TRUE" << true << "External" << false;
    }
    void clockTexts()
    {
        QFETCH(QString, external);
        QFETCH(bool, fallback);
        QFETCH(QString, shown);
        QFETCH(bool, enabled);
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        QVERIFY(fixture.set(QStringLiteral("/par/DT_Ext_Clock"), external));
        if (fallback)
            fixture.fail(QStringLiteral("/par/DT_Ext_Clock"), NODRA_SIM_READ);
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        auto* selector = fixture.widget<QComboBox>("cBox_clk_source");
        QCOMPARE(selector->currentText(), shown);
        QCOMPARE(selector->isEnabled(), enabled);
        QVERIFY(fixture.calls().isEmpty());
    }

    void clockWrites_data()
    {
        QTest::addColumn<QString>("formFactor");
        QTest::addColumn<QStringList>("writes");
        // On a desktop board, choosing "External" writes "True" and stores "TRUE". On a VME64
        // board, nothing is written under "/par/" and nothing is stored, so readConfigValue gives
        // an empty string.
        QTest::newRow("desktop") << "DESKTOP" << QStringList{"/par/DT_Ext_Clock True"};
        QTest::newRow("VME") << "VME64" << QStringList{};
    }
    void clockWrites()
    {
        QFETCH(QStringList, writes);
        QFETCH(QString, formFactor);
        Kel1Fixture fixture(QStringLiteral("Family=XX310;FormFactor=") + formFactor);
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        fixture.widget<QComboBox>("cBox_clk_source")->setCurrentText(QStringLiteral("External"));
        QCOMPARE(fixture.writesOf(QStringLiteral("/par/")), writes);
        const QString stored =
            fixture.window->readConfigValue(QStringLiteral("b1_GLOBAL_SETTINGS"), QStringLiteral("/par/DT_Ext_Clock"));
        QCOMPARE(stored, writes.isEmpty() ? QString() : QStringLiteral("TRUE"));
        QVERIFY(!fixture.log().contains(QStringLiteral("FAILED")));
    }

    void unreadableClockDisablesTheSelector()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310"));
        // With both clock sources unreadable, the selector is disabled and the error is logged,
        // but the dialog still opens.
        fixture.fail(QStringLiteral("/par/DT_Ext_Clock"), NODRA_SIM_READ);
        fixture.fail(QStringLiteral("/par/Clock_Source"), NODRA_SIM_READ);
        Dx320V1ConfigPanel& panel = fixture.open(true);
        Q_UNUSED(panel);
        QVERIFY(!fixture.widget<QComboBox>("cBox_clk_source")->isEnabled());
        QVERIFY2(fixture.log().contains(QStringLiteral("Error getting clock source for")), qPrintable(fixture.log()));
        // The other readers went on.
        QCOMPARE(fixture.widget<QComboBox>("cBox_trgout1")->currentText(), QStringLiteral("TRIGGER"));
    }

    // ---- Pre-trigger ----------------------------------------------------------------------------------

    // A 16 ns board, a record of 64 µs; in µs the box shows the pre-trigger's time, in samples the
    // decimated samples before the trigger.
    void preTrigger_data()
    {
        QTest::addColumn<int>("xUnit");
        QTest::addColumn<int>("factor");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("preNs");
        // In samples, the pre-trigger is value × 16 ns × factor: 100 × 16 = 1600 ns at d=1, and
        // 100 × 64 = 6400 ns at d=4. In µs, 1.6 µs is 1600 ns whatever the decimation factor.
        QTest::newRow("samples d=1") << 1 << 1 << 100.0 << 1600.0;
        QTest::newRow("us d=1") << 0 << 1 << 1.6 << 1600.0;
        QTest::newRow("samples d=4") << 1 << 4 << 100.0 << 6400.0;
        QTest::newRow("us d=4") << 0 << 4 << 1.6 << 1600.0;
    }
    void preTrigger()
    {
        QFETCH(int, xUnit);
        QFETCH(int, factor);
        QFETCH(double, value);
        QFETCH(double, preNs);
        Kel1Fixture fixture(QStringLiteral("Family=XX320;Channels=8;Groups=1"), xUnit);
        QVERIFY(fixture.set(QStringLiteral("/par/RecLen"), QStringLiteral("64032")));
        QVERIFY(fixture.set(QStringLiteral("/par/Decimation_Factor"), QStringLiteral("DECIM_FACTOR_%1").arg(factor)));
        fixture.board->recordLengthPad = 2;
        fixture.board->ReadRecordLengthNs();
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        auto* box = fixture.widget<QDoubleSpinBox>("dBox_pretrg");
        QCOMPARE(box->decimals(), xUnit == 0 ? 3 : 0);
        // The test expects a window of 64000 ns per decimation step. PostTrg is written as the
        // window minus the pre-trigger; for example, at d=4 in samples, 256000 − 6400 = 249600.
        const double windowNs = 64000.0 * factor;
        const double maxNs = fixture.board->GetPreTriggerMaxNs();
        // In µs, the maximum is the board's limit divided by 1000. In samples, it is the limit
        // divided by 16 ns × factor, rounded down to a whole sample.
        QCOMPARE(box->maximum(), xUnit == 0 ? maxNs / 1000 : std::floor(maxNs / (16.0 * factor)));

        box->setValue(value);
        QCOMPARE(fixture.writesOf(QStringLiteral("/par/PostTrg")),
                 QStringList{QStringLiteral("/par/PostTrg %1").arg(windowNs - preNs)});
        QCOMPARE(fixture.board->GetPreTriggerNs(), preNs);
        // The box keeps the value that was typed, not a value converted back from the board.
        QCOMPARE(box->value(), value);
        // Recorded as the post-trigger the board holds.
        const QString post = QString::number(windowNs - preNs);
        QVERIFY2(fixture.log().contains(QStringLiteral("SET: /par/PostTrg to ") + post + QStringLiteral(" [SUCCESS]")),
                 qPrintable(fixture.log()));
        QCOMPARE(fixture.window->readConfigValue(QStringLiteral("b1_GLOBAL_SETTINGS"), QStringLiteral("/par/PostTrg")), post);
    }

    // 2 ms in µs on a 100 ns board: a whole number of ns, not an exponent form.
    void longPreTriggerIsAPlainNumber()
    {
        // At 10 MHz, a sample is 100 ns. With no pad, the window is 3,000,000 ns, so 2000 µs =
        // 2,000,000 ns leaves a post-trigger of 1,000,000. That value must be written as plain
        // digits, not in exponent form.
        Kel1Fixture fixture(QStringLiteral("Family=XX310;SampleRateMHz=10"), 0);
        QVERIFY(fixture.set(QStringLiteral("/par/RecLen"), QStringLiteral("3000000")));
        fixture.board->recordLengthPad = 0;
        fixture.board->ReadRecordLengthNs();
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        fixture.widget<QDoubleSpinBox>("dBox_pretrg")->setValue(2000);
        QCOMPARE(fixture.writesOf(QStringLiteral("/par/PostTrg")), QStringList{"/par/PostTrg 1000000"});
        QCOMPARE(fixture.board->GetPreTriggerNs(), 2000000.0);
        QVERIFY2(fixture.log().contains(QStringLiteral("SET: /par/PostTrg to 1000000 [SUCCESS]")), qPrintable(fixture.log()));
    }

    void refusedPreTriggerDisablesTheBox()
    {
        Kel1Fixture fixture(QStringLiteral("Family=XX310"), 0);
        Dx320V1ConfigPanel& panel = fixture.open();
        Q_UNUSED(panel);
        // A refused PostTrg write disables the box and logs "[FAILED]" with no "SUCCESS".
        fixture.fail(QStringLiteral("/par/PostTrg"), NODRA_SIM_WRITE);
        auto* box = fixture.widget<QDoubleSpinBox>("dBox_pretrg");
        box->setValue(box->value() + 1);
        QVERIFY(!box->isEnabled());
        QVERIFY2(fixture.log().contains(QStringLiteral("[FAILED]")), qPrintable(fixture.log()));
        QVERIFY(!fixture.log().contains(QStringLiteral("SUCCESS")));
    }
};

OSTREL2_TEST_CLASS(Dx320V1HandlersTest)
#include "Dx320V1HandlersTest.moc"
