// What the control panel's settings do to the boards: record length and pre-trigger in both units
// on both generations (numbers in ns, long values included), the self-trigger mask through its
// dialog, trigger mode and source over "ALL" with a failing board, the run options, the
// threshold and DC-offset slots, the common-setting records and a decimation factor of 0.
#include "ControlFixture.h"
#include "TestRunner.h"
#include "config/SettingsJournal.h"
#include "device/VEXAKel2Device.h"
#include "setup/chmaskDialog.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

using namespace controltest;

namespace {
// True only for a nonempty run of decimal digits, so text such as "200000.0", "1.5e+06" or "-5"
// fails. The tests use it to check that values reach the board as whole numbers.
bool plainNumber(const QString& text)
{
    return QRegularExpression(QStringLiteral("^[0-9]+$")).match(text).hasMatch();
}
} // namespace

// Each slot connects simulated boards through the fixture and then drives the panel's widgets or
// the window's slots. It checks the result in four places: the values held by the board objects,
// the parameter writes in the simulator's call record, the log lines and the recorded settings
// script.
class ControlSettingsTest : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init before each test function and destroyed by cleanup after it, so no board,
    // selection or unit carries over from one test to the next.
    std::unique_ptr<ControlWindow> fixture;
    QTemporaryDir scripts;

    QDoubleSpinBox* box(const char* name) { return fixture->widget<QDoubleSpinBox>(name); }

    // Records the settings script into a file of the test's own; returns its path.
    QString startRecording()
    {
        // Every call uses the same file name, so a second recording within one test reuses the
        // path of the first.
        const QString path = scripts.filePath(QStringLiteral("control.osets"));
        fixture->window->scriptRecorder = std::make_unique<SettingsJournal>(path);
        fixture->window->scriptRecording = true;
        return path;
    }

    // Stops recording and returns the script's nonempty lines, split on CRLF. The recorder is
    // released and the flag cleared before the file is read, so later panel actions append
    // nothing. To record again, call startRecording.
    QStringList scriptLines(const QString& path)
    {
        fixture->window->scriptRecorder.reset();
        fixture->window->scriptRecording = false;
        return QString::fromUtf8(apptest::readFile(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // The XX320 with room for 65535 samples on each of its 64 channels: records beyond 1 ms.
    static void defineLongRecordXX320()
    {
        // Defines the simulated board at the XX320 URL, so it must run before fixture->connect for
        // that board. The test fails at once if the simulator rejects the definition.
        QCOMPARE(nodraSimDefineBoard(urlOf(kKel1Usb, kXX320).toLatin1().constData(),
                                     "Family=XX320;MaxRawDataSize=16777216"),
                 NODRA_OK);
    }

private slots:
    void init() { fixture = std::make_unique<ControlWindow>(); }
    void cleanup() { fixture.reset(); }

    // Each row gives the connection code, the board argument, the x unit (0 microseconds, 1
    // samples), the value typed into the box, the parameter written and the resulting record
    // length in samples. For example, 200 us on the G320 at 8 ns is 200000 / 8 = 25000 samples.
    // Likewise, 1047.6 us on the XX320 at 16 ns is 1047600 / 16 = 65475 samples, which needs the
    // long-record definition.
    void recordLengthReachesTheBoard_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("samples");
        // G320: 8 ns; XX320: 16 ns.
        QTest::newRow("second generation, us") << kEthernet << kG320 << 0 << 200.0 << "/par/RecordLengthT" << 25000.0;
        QTest::newRow("second generation, samples") << kEthernet << kG320 << 1 << 1024.0 << "/par/RecordLengthT"
                                                    << 1024.0;
        QTest::newRow("first generation, more than 1 ms") << kKel1Usb << kXX320 << 0 << 1047.6 << "/par/RecLen"
                                                           << 65475.0;
        QTest::newRow("first generation, samples") << kKel1Usb << kXX320 << 1 << 4095.0 << "/par/RecLen" << 4095.0;
    }

    void recordLengthReachesTheBoard()
    {
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(int, unit);
        QFETCH(double, value);
        QFETCH(QString, path);
        QFETCH(double, samples);
        // Runs for every row, including the G320 ones; it only defines the XX320.
        defineLongRecordXX320();
        VEXADevice* board = fixture->connect(code, argument, QStringLiteral("b1"));
        QVERIFY(board);
        fixture->panel().selectXUnit(unit);
        // Clearing after connecting and choosing the unit means the single write counted below
        // comes from setValue alone.
        clearCallRecord(urlOf(code, argument));

        // Changing the box's value makes the window apply the new record length to the board.
        box("dBox_reclen")->setValue(value);
        QCOMPARE(board->ReadRecordLengthSamples(), samples);
        const QStringList written = writesTo(urlOf(code, argument), path);
        QCOMPARE(written.size(), 1);
        QVERIFY2(plainNumber(written.first()), qPrintable(written.first()));
        // The board parameter is always in ns, whatever the unit: 25000 x 8 = 200000 for the first
        // row, 4095 x 16 = 65520 for the last.
        QCOMPARE(written.first().toDouble(), samples * board->SamplePeriodNs());
        QCOMPARE(fixture->window->shownRecordLength, samples);
        QCOMPARE(box("dBox_reclen")->value(), value);  // shown again from the board
        // The qint64 cast makes the number in the log text compare without a decimal part.
        QVERIFY(logLines().contains(QStringLiteral("b1 SET: ") + path + QStringLiteral(" to ")
                                    + QString::number(qint64(samples * board->SamplePeriodNs()))));
    }

    // Expected pre-trigger in ns for each row: 1.6 us gives 1600, 150 samples x 8 ns give 1200,
    // 1.2345 us is 1234.5 ns rounded to 1235, and 100 samples x 16 ns give 1600.
    void preTriggerReachesTheBoard_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("preTriggerNs");
        QTest::newRow("second generation, us") << kEthernet << kG320 << 0 << 1.6 << qint64(1600);
        QTest::newRow("second generation, samples") << kEthernet << kG320 << 1 << 150.0 << qint64(1200);
        QTest::newRow("first generation, us, rounded to ns") << kKel1Usb << kXX320 << 0 << 1.2345 << qint64(1235);
        QTest::newRow("first generation, samples") << kKel1Usb << kXX320 << 1 << 100.0 << qint64(1600);
    }

    void preTriggerReachesTheBoard()
    {
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(int, unit);
        QFETCH(double, value);
        QFETCH(qint64, preTriggerNs);
        VEXADevice* board = fixture->connect(code, argument, QStringLiteral("b1"));
        QVERIFY(board);
        fixture->panel().selectXUnit(unit);
        // A QDoubleSpinBox rounds its value to its decimals, two by default, so without this
        // 1.2345 would arrive as 1.23.
        box("dBox_pretrg")->setDecimals(4);
        clearCallRecord(urlOf(code, argument));

        box("dBox_pretrg")->setValue(value);
        QCOMPARE(qint64(board->GetPreTriggerNs()), preTriggerNs);
        const bool second = code == kEthernet;
        // The second generation takes the pre-trigger directly. The first is given a post-trigger
        // value on /par/PostTrg instead, so only the form of that value is checked here, not its
        // number.
        const QStringList written = writesTo(urlOf(code, argument), second ? "/par/PreTriggerT" : "/par/PostTrg");
        QCOMPARE(written.size(), 1);
        QVERIFY2(plainNumber(written.first()), qPrintable(written.first()));
        // The window shows the board's pre-trigger in samples, in either unit, not the value that
        // was typed.
        QCOMPARE(fixture->window->shownPreTrigger, double(board->preTriggerSamples));
        // Only the second generation logs the pre-trigger in ns; the first logs whatever was
        // written to /par/PostTrg.
        const QString recorded = second ? QStringLiteral("b1 SET: /par/PreTriggerT to %1").arg(preTriggerNs)
                                        : QStringLiteral("b1 SET: /par/PostTrg to ") + written.first();
        QVERIFY2(logLines().contains(recorded), qPrintable(recorded + " in " + logLines().join('\n')));
    }

    // A first-generation board with decimation 4 in samples: the record length is in ns of
    // undecimated samples, the pre-trigger covers decimated ones.
    void firstGenerationDecimationInSamples()
    {
        VEXADevice* board = fixture->connect(kKel1Usb, kXX320, QStringLiteral("k1"));
        QVERIFY(board);
        // Buffer for the nodraGetValue call below.
        char value[NODRA_VALUE_SIZE] = {};
        QCOMPARE(nodraSetValue(board->handle, "/par/Decimation_Factor", "DECIM_FACTOR_4"), NODRA_OK);
        // The window reads the factor only on refresh, so this must follow the direct write for
        // activeDecimation to become 4.
        fixture->window->refreshFromActiveDevice(board);
        QCOMPARE(fixture->window->activeDecimation, 4);
        fixture->panel().selectXUnit(1);
        fixture->panel().setPreTriggerRange(60000, 0, 1, 100);

        // Applying the record length also re-applies the panel's pre-trigger, which is why the
        // board's pre-trigger changes here too.
        fixture->window->applyRecordLength(999);
        QCOMPARE(nodraGetValue(board->handle, "/par/RecLen", value), NODRA_OK);
        QCOMPARE(QString::fromLatin1(value), QStringLiteral("15984"));  // 999 x 16 ns
        QCOMPARE(board->GetPreTriggerNs(), 6400.0);                      // 100 x 16 ns x 4

        // PreTrgChanged takes a value already multiplied by the decimation: 100 x 16 ns = 1600 ns,
        // not 6400.
        fixture->window->PreTrgChanged(100);
        QCOMPARE(board->GetPreTriggerNs(), 1600.0);
        // The panel multiplies its value by the decimation first.
        box("dBox_pretrg")->setValue(200);
        // 200 x 4 = 800 undecimated samples, and 800 x 16 ns = 12800 ns; the box still shows 200.
        QCOMPARE(board->GetPreTriggerNs(), 12800.0);
        QCOMPARE(box("dBox_pretrg")->value(), 200.0);
    }

    // Pre-trigger values of more than 1 ms reach a decimating board as whole numbers of ns.
    void longPreTrigger()
    {
        defineLongRecordXX320();
        VEXADevice* board = fixture->connect(kKel1Usb, kXX320, QStringLiteral("k1"));
        QVERIFY(board);
        QCOMPARE(nodraSetValue(board->handle, "/par/Decimation_Factor", "DECIM_FACTOR_4"), NODRA_OK);
        fixture->window->refreshFromActiveDevice(board);
        fixture->panel().selectXUnit(0);
        // 1047.6 us is 65475 samples of 16 ns, which fits only because of the long-record
        // definition.
        fixture->window->applyRecordLength(1047.6);
        // The x unit is microseconds, so 3000 means 3000000 ns.
        fixture->window->PreTrgChanged(3000.0);
        QCOMPARE(board->GetPreTriggerNs(), 3000000.0);
        // Both calls above can write /par/PostTrg, so the check uses the last write, which comes
        // from the pre-trigger change.
        const QStringList written = writesTo(urlOf(kKel1Usb, kXX320), "/par/PostTrg");
        QCOMPARE(written.last(), QStringLiteral("1190400"));  // 1047600 x 4 - 3000000
    }

    // "ALL" writes every board; the pre-trigger marked as differing stays each board's own.
    void recordLengthOverAllKeepsDifferingPreTriggers()
    {
        VEXADevice* k1 = fixture->connect(kKel1Usb, kXX320, QStringLiteral("k1"));
        // A second USB link gives a second first-generation board under its own URL.
        VEXADevice* k2 = fixture->connect(kKel1Usb, QStringLiteral("ctl/usb?link_num=6"), QStringLiteral("k2"));
        QVERIFY(k1 && k2);
        fixture->panel().selectXUnit(0);
        fixture->panel().selectDevice(QStringLiteral("k1"));
        fixture->window->PreTrgChanged(2.0);
        fixture->panel().selectDevice(QStringLiteral("k2"));
        fixture->window->PreTrgChanged(4.0);
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        // With two different pre-triggers, the panel marks the value as mixed instead of showing
        // one number.
        QVERIFY(fixture->panel().preTriggerMixed());

        // 48 us becomes 48000 ns on both boards. The pre-triggers of 2 and 4 us below must stay as
        // set, not be overwritten from the panel.
        box("dBox_reclen")->setValue(48.0);
        QCOMPARE(k1->ReadRecordLengthNs(), 48000.0);
        QCOMPARE(k2->ReadRecordLengthNs(), 48000.0);
        QCOMPARE(k1->GetPreTriggerNs(), 2000.0);
        QCOMPARE(k2->GetPreTriggerNs(), 4000.0);
    }

    void selfTriggerMaskThroughTheDialog()
    {
        VEXADevice* board = fixture->connect(kEthernet, kG320, QStringLiteral("b1"));
        QVERIFY(board);
        // Index 1 of the trigger source enables the mask button, which the next check requires.
        fixture->widget<QComboBox>("cBox_trigger_source")->setCurrentIndex(1);
        QPushButton* maskButton = fixture->widget<QPushButton>("pB_trg_mask");
        QVERIFY(maskButton->isEnabled());
        int shownChannels = -1;
        // The dialog runs modally inside maskButton->click(), which returns only after the dialog
        // closes. A zero-delay timer fires from the dialog's event loop and drives it. If the
        // QVERIFY in the lambda fails, it returns from the lambda only, and shownChannels stays -1
        // so the check after the click fails.
        QTimer::singleShot(0, [&shownChannels] {
            auto* dialog = qobject_cast<chmaskDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const auto buttons = dialog->findChildren<QPushButton*>();
            shownChannels = 0;
            for (QPushButton* b : buttons) {
                // Only channel buttons carry an "index" property, so buttons such as OK are
                // skipped.
                if (!b->property("index").isValid())
                    continue;
                ++shownChannels;
                const int channel = b->property("index").toInt();
                if (channel == 3 || channel == 40)
                    b->click();
            }
            // Confirming with OK is what applies the mask; closing the dialog any other way is not
            // tested here.
            dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
        });
        maskButton->click();
        // The dialog shows one button for each of 64 channels.
        QCOMPARE(shownChannels, 64);
        // Bit 3 plus bit 40: 8 + 1099511627776 = 1099511627784. The shift is done in quint64
        // because bit 40 does not fit in 32 bits.
        const QString mask = QString::number((quint64(1) << 3) | (quint64(1) << 40));
        QCOMPARE(board->GetSelfTriggerMask(), mask);
        const QStringList log = logLines();
        QVERIFY(log.contains(QStringLiteral("b1 SET: /par/ITLAMask to ") + mask));
        // Setting the mask also logs the main logic as OR.
        QVERIFY(log.contains(QStringLiteral("b1 SET: /par/ITLAMainLogic to OR")));
    }

    // Over "ALL" a failing board is logged and the others are still set and recorded.
    void settingsOverAllSurviveAFailingBoard_data()
    {
        // failingPath is the parameter whose writes fail on b2; mask chooses between the
        // self-trigger mask slot and the trigger-source slot.
        QTest::addColumn<QString>("failingPath");
        QTest::addColumn<bool>("mask");
        QTest::newRow("self-trigger mask") << "/par/ITLAMask" << true;
        QTest::newRow("trigger source") << "/par/AcqTriggerSource" << false;
    }

    void settingsOverAllSurviveAFailingBoard()
    {
        QFETCH(QString, failingPath);
        QFETCH(bool, mask);
        const QStringList names{"b1", "b2", "b3"};
        const QStringList arguments{kG320, QStringLiteral("sim-g325"), QStringLiteral("10.1.1.3")};
        for (int i = 0; i < 3; ++i)
            QVERIFY(fixture->connect(kEthernet, arguments[i], names[i]));
        // Only b2, the middle board, fails, and only on writes of the chosen parameter, with a
        // generic error.
        nodraSimFailPath(urlOf(kEthernet, arguments[1]).toLatin1().constData(), failingPath.toLatin1().constData(),
                         NODRA_SIM_WRITE, NODRA_GENERIC_ERROR);
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        // The mask is passed as decimal text; the source lists two sources joined by "|".
        const QString value = mask ? QStringLiteral("12") : QStringLiteral("SwTrg|TrgIn");
        if (mask)
            fixture->window->applySelfTriggerMask(value);
        else
            fixture->window->applyTriggerSource(value);

        const QStringList log = logLines();
        const QString recordedPath = mask ? QStringLiteral("/par/ITLAMask") : QStringLiteral("/par/AcqTriggerSource");
        for (const QString& name : {QStringLiteral("b1"), QStringLiteral("b3")})
            QVERIFY2(log.contains(name + QStringLiteral(" SET: ") + recordedPath + QStringLiteral(" to ") + value),
                     qPrintable(log.join('\n')));
        // The failed write on b2 must not appear as a setting in the log.
        QVERIFY(!log.join('\n').contains(QStringLiteral("b2 SET: ") + recordedPath));
        int failed = 0;
        for (const QString& line : log)
            failed += line.contains(QLatin1String("FAILED")) || line.contains(QLatin1String("Error setting")) ? 1 : 0;
        QCOMPARE(failed, 1);
    }

    void triggerModeOverAllIsRecordedOnce()
    {
        VEXADevice* b1 = fixture->connect(kEthernet, kG320, QStringLiteral("b1"));
        VEXADevice* b2 = fixture->connect(kEthernet, kG310, QStringLiteral("b2"));
        QVERIFY(b1 && b2);
        // Both boards start in mode 1, so switching to 0 is a real change on each.
        b1->triggerMode = 1;
        b2->triggerMode = 1;
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        // Cleared so that the check below sees only calls made by applyTriggerMode.
        clearCallRecord(urlOf(kEthernet, kG320));
        const QString script = startRecording();
        fixture->window->applyTriggerMode(0);
        QCOMPARE(b1->triggerMode, 0);
        QCOMPARE(b2->triggerMode, 0);
        // Under "ALL" the script gets one line naming ALL, not one line per board.
        QCOMPARE(scriptLines(script), QStringList{"SW_OPTION TRIGGER_MODE_CHANGE ALL 0"});
        // The trigger mode is held on the board objects only; no parameter call reaches b1's
        // simulated board.
        QVERIFY(callRecord(urlOf(kEthernet, kG320)).isEmpty());

        fixture->panel().selectDevice(QStringLiteral("b2"));
        const QString single = startRecording();
        fixture->window->applyTriggerMode(1);
        QCOMPARE(b2->triggerMode, 1);
        // With only b2 selected, b1 keeps mode 0.
        QCOMPARE(b1->triggerMode, 0);
        QCOMPARE(scriptLines(single), QStringList{"SW_OPTION TRIGGER_MODE_CHANGE b2 1"});
    }

    // A script selects the mode through the panel: one line whether or not it changes the mode.
    void selectedTriggerModeIsRecordedOnce()
    {
        QVERIFY(fixture->connect(kEthernet, kG320, QStringLiteral("b1")));
        const QString script = startRecording();
        // Selecting the same mode twice still records two lines; the panel does not skip a
        // selection that changes nothing.
        fixture->panel().selectTriggerMode(1);
        fixture->panel().selectTriggerMode(1);
        QCOMPARE(scriptLines(script),
                 (QStringList{"SW_OPTION TRIGGER_MODE_CHANGE b1 1", "SW_OPTION TRIGGER_MODE_CHANGE b1 1"}));
        // In mode 1 the trigger button is enabled.
        QVERIFY(fixture->widget<QPushButton>("pB_Trigger")->isEnabled());
    }

    void runOptions()
    {
        const QString script = startRecording();
        // The chain start mode sets outputSync to YES; the asynchronous mode sets it back to NO.
        fixture->window->setGlobalStartMode(QStringLiteral("SW_CHAIN_1ST_TRIGGER"));
        QCOMPARE(fixture->window->outputSync, QStringLiteral("YES"));
        fixture->window->setGlobalStartMode(QStringLiteral("SW_ASYNC"));
        QCOMPARE(fixture->window->outputSync, QStringLiteral("NO"));
        fixture->window->setFullyMatchingEventsOnly(true);
        QVERIFY(fixture->window->fullMatchingOnly);
        // Unit changes made through the panel are recorded as well.
        fixture->panel().selectXUnit(1);
        fixture->panel().selectYUnit(1);
        QCOMPARE(fixture->window->xUnit, 1);
        // yUnit is atomic, so it is read with load().
        QCOMPARE(fixture->window->yUnit.load(), 1);
        // Lines appear in the order of the calls, one per call.
        QCOMPARE(scriptLines(script), (QStringList{"SW_OPTION GLOBAL_START_MODE_CHANGE SW_CHAIN_1ST_TRIGGER",
                                                   "SW_OPTION GLOBAL_START_MODE_CHANGE SW_ASYNC",
                                                   "SW_OPTION FULLY_MATCHING_EVENTS_ONLY TRUE",
                                                   "SW_OPTION XUNIT_CHANGE 1", "SW_OPTION YUNIT_CHANGE 1"}));
    }

    // The main window records common settings as each generation's own parameters.
    void commonSettingsAreRecordedPerGeneration()
    {
        VEXADevice* second = fixture->connect(kEthernet, kG320, QStringLiteral("b2"));
        VEXADevice* first = fixture->connect(kKel1Usb, kXX320, QStringLiteral("k1"));
        QVERIFY(second && first);
        // RunDelay maps to /par/RunDelay on the second generation and to /par/Start_Delay on the
        // first.
        fixture->window->recordCommonSetting(QStringLiteral("RunDelay"), second, "64", "64");
        fixture->window->recordCommonSetting(QStringLiteral("RunDelay"), first, "64", "64");
        // Channel 12 of the first generation is logged as the DC offset of group 1.
        fixture->window->recordCommonSetting(QStringLiteral("/ch/12/par/DCOffset"), first, "20", "20");
        // A name with no mapping is not logged at all.
        fixture->window->recordCommonSetting(QStringLiteral("NotASetting"), first, "1", "1");
        const QStringList log = logLines();
        QVERIFY(log.contains(QStringLiteral("b2 SET: /par/RunDelay to 64")));
        QVERIFY(log.contains(QStringLiteral("k1 SET: /par/Start_Delay to 64")));
        QVERIFY(log.contains(QStringLiteral("k1 SET: /group/1/par/Gr_DCOffset to 20")));
        QVERIFY(!log.join('\n').contains(QLatin1String("NotASetting")));

        // 512 is bit 9 alone, so channel 9 becomes TRUE, channel 8 FALSE, and group 1, which also
        // holds channel 12 above, TRUE.
        fixture->window->applyCommon1ChannelMask(QStringLiteral("512"), QStringLiteral("Trg_Global_Gen"));
        QCOMPARE(fixture->window->common1Groups[1].value(QStringLiteral("/group/1/par/Gr_Trg_Global_Gen")),
                 QStringLiteral("TRUE"));
        QCOMPARE(fixture->window->common1Channels[9].value(QStringLiteral("/ch/9/par/Ch_Trg_Global_Gen")),
                 QStringLiteral("TRUE"));
        QCOMPARE(fixture->window->common1Channels[8].value(QStringLiteral("/ch/8/par/Ch_Trg_Global_Gen")),
                 QStringLiteral("FALSE"));
        // The common-setting record is logged under COMMON1 rather than a board name.
        QVERIFY(logLines().contains(QStringLiteral("COMMON1 SET: /ch/9/par/Ch_Trg_Global_Gen to TRUE")));
    }

    void thresholdOnEveryChannelWritesTheTracedChannelTwice()
    {
        VEXADevice* board = fixture->connect(kEthernet, kG310, QStringLiteral("b1"));
        QVERIFY(board);
        // Trace 0 shows channel 3 of b1, so channel 3 is the traced channel.
        fixture->window->plotTraces.setTraceDevice(0, QStringLiteral("b1"));
        fixture->window->plotTraces.setTraceChannel(0, 3);
        // Set directly on the window before the call; with this unit the written values equal the
        // arguments.
        fixture->window->yUnit = 1;
        clearCallRecord(urlOf(kEthernet, kG310));
        // true means every channel: channels 0 to 15 get 120 once each, and channel 3, which is
        // also traced, gets it a second time.
        fixture->window->ThrChanged(120, true);
        const QString url = urlOf(kEthernet, kG310);
        QCOMPARE(writesTo(url, "/ch/3/par/TriggerThr"), (QStringList{"120", "120"}));
        QCOMPARE(writesTo(url, "/ch/0/par/TriggerThr"), QStringList{"120"});
        QCOMPARE(writesTo(url, "/ch/15/par/TriggerThr"), QStringList{"120"});

        clearCallRecord(url);
        // false writes only the traced channel.
        fixture->window->ThrChanged(80, false);
        QCOMPARE(writesTo(url, "/ch/3/par/TriggerThr"), QStringList{"80"});
        QCOMPARE(writesTo(url, "/ch/0/par/TriggerThr"), QStringList());

        // A trace pointing at a name with no connected board writes nothing anywhere.
        fixture->window->plotTraces.setTraceDevice(0, QStringLiteral("nobody"));
        clearCallRecord(url);
        fixture->window->ThrChanged(90, false);
        QVERIFY(callRecord(url).isEmpty());
    }

    void dcOffsetOfAnUnknownBoardWritesNothing()
    {
        VEXADevice* board = fixture->connect(kEthernet, kG320, QStringLiteral("b1"));
        QVERIFY(board);
        const QString url = urlOf(kEthernet, kG320);
        clearCallRecord(url);
        // An unknown name writes nothing and leaves plotReconfiguring false.
        fixture->window->DCOffsetChanged(QStringLiteral("nobody"), 2, 30.0, false);
        QVERIFY(callRecord(url).isEmpty());
        QVERIFY(!fixture->window->plotReconfiguring);

        // The known board gets exactly one write, and plotReconfiguring is false afterwards as
        // well.
        fixture->window->DCOffsetChanged(QStringLiteral("b1"), 2, 30.0, false);
        QCOMPARE(writesTo(url, "/ch/2/par/DCOffset"), QStringList{"30"});
        QVERIFY(logLines().contains(QStringLiteral("b1 SET: /ch/2/par/DCOffset to 30")));
        QVERIFY(!fixture->window->plotReconfiguring);
    }

    // A board that reports a decimation factor of 0 is divided by 1, and the log says so.
    void decimationZeroCountsAsOne()
    {
        auto* offline = new VEXAKel2Device(QStringLiteral("v1"), QStringLiteral("virtual"), QString(), 0, true);
        // The window must treat this 0 as 1, as activeDecimation shows below.
        offline->decimation = 0;
        // 8e-9 s is an 8 ns sample period.
        offline->samplePeriod = 8e-9;
        offline->recordLengthSamples = 1000;
        // Added to the window and made active directly, with no simulated board behind it, so only
        // log lines can be checked.
        fixture->window->devices.append(offline);
        fixture->window->setActiveDevice(offline);
        // The panel's device list must know the board before it can be selected.
        fixture->panel().updateDeviceList(1, QStringLiteral("v1"));
        fixture->panel().selectXUnit(1);
        QCOMPARE(fixture->window->activeDecimation, 1);

        auto* second = new VEXAKel2Device(QStringLiteral("v2"), QStringLiteral("virtual"), QString(), 0, true);
        second->decimation = 2;
        second->samplePeriod = 8e-9;
        fixture->window->devices.append(second);
        fixture->panel().updateDeviceList(1, QStringLiteral("v2"));
        fixture->panel().selectDevice(QStringLiteral("ALL"));
        // 100 samples at 8 ns give 800 ns on v1, whose 0 counts as 1. v2 gets 100 x 8 / 2 = 400
        // with its factor of 2.
        fixture->window->PreTrgChanged(100);
        // 500 samples give 4000 ns on v1 and 500 x 8 / 2 = 2000 ns on v2, in the same way.
        fixture->window->applyRecordLength(500);
        const QStringList log = logLines();
        // The warning names the board and the value it read.
        QVERIFY(log.join('\n').contains(QStringLiteral("Decimation factor 0 read from v1 is not valid")));
        QVERIFY(log.contains(QStringLiteral("v1 SET: /par/PreTriggerT to 800")));
        QVERIFY(log.contains(QStringLiteral("v2 SET: /par/PreTriggerT to 400")));
        QVERIFY(log.contains(QStringLiteral("v1 SET: /par/RecordLengthT to 4000")));
        QVERIFY(log.contains(QStringLiteral("v2 SET: /par/RecordLengthT to 2000")));
    }
};

OSTREL2_TEST_CLASS(ControlSettingsTest)

#include "ControlSettingsTest.moc"
