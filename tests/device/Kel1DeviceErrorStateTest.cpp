// First-generation boards that were not read completely: a board reporting errors when it is
// opened (no channels, no record-length or post-trigger binding, no endpoints) must answer every
// operation with a clear error or a defined value, also after the error state was cleared; and an
// offline board answers from its caches without reaching the library.
#include "Kel1DeviceFixture.h"
#include "TestRunner.h"

#include <QtTest>

#include <functional>

using Kel1Operation = std::function<void(VEXAKel1Device&)>;
// Registers the operation type with Qt's metatype system, so QTest::addColumn and QFETCH can carry
// each lambda as row data.
Q_DECLARE_METATYPE(Kel1Operation)

class Kel1DeviceErrorStateTest : public QObject
{
    Q_OBJECT

private slots:
    // Leaves no simulated board behind for the classes that follow.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    // Each operation gets two rows: one with errorState as the board was opened, and one with
    // errorState forced false. Both rows must throw the same message, so the failure rests on the
    // device information that was never read, not on the flag alone.
    void operationsNeedingTheBoardFailClearly_data()
    {
        QTest::addColumn<Kel1Operation>("operation");
        QTest::addColumn<bool>("errorStateCleared");
        // ApplyConfiguration needs the record-length and post-trigger binding and the channels, so
        // applying the fixture's default maps has to fail as well.
        const QList<QPair<const char*, Kel1Operation>> operations = {
            {"ApplyConfiguration",
             [](VEXAKel1Device& b) {
                 Kel1DefaultMaps maps;
                 applyMaps(b, maps);
             }},
            {"GetRecordLengthNs", [](VEXAKel1Device& b) { b.GetRecordLengthNs(); }},
            {"SetRecordLength", [](VEXAKel1Device& b) { b.SetRecordLength(QStringLiteral("1000")); }},
            {"GetPreTriggerNs", [](VEXAKel1Device& b) { b.GetPreTriggerNs(); }},
            {"GetPreTriggerSamples", [](VEXAKel1Device& b) { b.GetPreTriggerSamples(); }},
            {"SetPreTrigger", [](VEXAKel1Device& b) { b.SetPreTrigger(QStringLiteral("100")); }},
            {"GetPreTriggerMinNs", [](VEXAKel1Device& b) { b.GetPreTriggerMinNs(); }},
            {"GetPreTriggerMaxNs", [](VEXAKel1Device& b) { b.GetPreTriggerMaxNs(); }},
            {"GetPreTriggerIncrementNs", [](VEXAKel1Device& b) { b.GetPreTriggerIncrementNs(); }},
            {"GetPreTriggerMinSamples", [](VEXAKel1Device& b) { b.GetPreTriggerMinSamples(); }},
            {"GetPreTriggerMaxSamples", [](VEXAKel1Device& b) { b.GetPreTriggerMaxSamples(); }},
            {"GetPreTriggerIncrementSamples", [](VEXAKel1Device& b) { b.GetPreTriggerIncrementSamples(); }},
            {"GetDCOffset", [](VEXAKel1Device& b) { b.GetDCOffset(0); }},
            {"GetThreshold", [](VEXAKel1Device& b) { b.GetThreshold(0); }},
            {"SetGain", [](VEXAKel1Device& b) { b.SetGain(0, 2.0); }},
            {"ThresholdParam", [](VEXAKel1Device& b) { b.ThresholdParam(0); }},
            {"GetThresholdMax", [](VEXAKel1Device& b) { b.GetThresholdMax(0); }},
            {"ReadThreshold", [](VEXAKel1Device& b) { b.ReadThreshold(0); }},
            {"SetDataFormat decoded", [](VEXAKel1Device& b) { b.SetDataFormat(QStringLiteral("WAVEFORMS")); }},
            {"SetDataFormat raw", [](VEXAKel1Device& b) { b.SetDataFormat(QStringLiteral("RAW")); }},
        };
        // The second row's name is the operation's label followed by ", error state cleared", so
        // every pair stays distinct in the test output.
        for (const auto& operation : operations) {
            QTest::newRow(operation.first) << operation.second << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, error state cleared").arg(QLatin1String(operation.first))))
                << operation.second << true;
        }
    }

    void operationsNeedingTheBoardFailClearly()
    {
        QFETCH(Kel1Operation, operation);
        QFETCH(bool, errorStateCleared);
        // The fault sits in the settings because it must be in place before the board is opened;
        // building the device then sees the board report errors.
        Kel1Sim sim(QStringLiteral("Family=XX310;ErrorFlags=2"));
        VEXAKel1Device& board = sim.build();
        // This precondition guards the test: if build() did not set errorState, the cleared rows
        // would not differ from the plain ones.
        QVERIFY(board.errorState);
        // For the cleared rows errorState becomes false, while channelCount and the bindings stay
        // as the failed open left them.
        board.errorState = !errorStateCleared;
        try {
            operation(board);
            // This line runs only when the operation returned normally, which the test counts as a
            // failure.
            QFAIL("the operation did not fail");
        } catch (const VEXANodraException& error) {
            // The message must name the board and say why it refuses, so a user can tell which
            // board to look at.
            QVERIFY2(error.message.contains(Kel1Sim::name()), qPrintable(error.message));
            QVERIFY2(error.message.contains(QLatin1String("reported errors when it was opened")), qPrintable(error.message));
        }
        // An empty call record shows the operation threw before any library read or write, so the
        // board keeps no half-applied setting.
        QCOMPARE(sim.calls(), QStringList());  // nothing half-written
    }

    // What the board can answer without its device information, it answers.
    void definedAnswersInErrorState()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310;ErrorFlags=2"));
        VEXAKel1Device& board = sim.build();
        // Every value here comes from code that needs no device information: no channels, volts
        // factors of 0, a gain of 1, no enabled channel and a self-trigger mask of "0".
        QCOMPARE(board.channelCount, 0);
        QCOMPARE(board.GetRecordLengthUs(), 0.0);
        QCOMPARE(board.GetADCToVolts(0), 0.0);
        QCOMPARE(board.GetFullScaleVolts(0), 0.0);
        QCOMPARE(board.GetGain(0), 1.0);
        QVERIFY(!board.IsChannelEnabled(0));
        QCOMPARE(board.EnabledChannelMask(), quint64(0));
        QCOMPARE(board.GetChannelADCTemperature(0), 0.0);
        QCOMPARE(board.GetSelfTriggerMask(), QStringLiteral("0"));
        // Reading the error flags still reaches the board, and ErrorFlagsText turns them into one
        // line per flag under a heading that names the device.
        QCOMPARE(board.ErrorFlagsText(board.ReadErrorFlags()),
                 QStringLiteral("Errors reported by device %1:\nPLL Not Locked\n").arg(Kel1Sim::name()));
        // These refreshes and setters return without throwing and without reaching the library, as
        // the empty record below confirms.
        board.ReadAllDCOffsets();
        board.RefreshGains();
        board.SetDCOffset(0, 10);
        board.SetThreshold(0, 10);
        board.SetChannelEnabled(0, true);
        board.SetSelfTriggerMask(QStringLiteral("5"));
        board.SetOutPropagateMask(QStringLiteral("5"));
        QCOMPARE(sim.calls(), QStringList());
        // Board-wide settings need no device information and reach the board.
        board.StopAcquisition();
        // The disarm command is the first call, so stopping a board in error state still reaches
        // it.
        QCOMPARE(sim.calls().value(0), QStringLiteral("CMD /cmd/DisarmAcquisition"));
    }

    // An XX310 board with valid device information still rejects channel numbers outside its
    // range.
    void channelOutsideTheBoardFailsClearly()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        // The loop takes one index below the range and one just past it.
        for (int channel : {-1, 8}) {
            try {
                board.GetDCOffset(channel);
                QFAIL("read a channel the board does not have");
            } catch (const VEXANodraException& error) {
                // For a read, the exact text names the board and the channel it asked for.
                QCOMPARE(error.message, QStringLiteral("Error getting param value for %1 (the board has no channel %2)")
                                            .arg(Kel1Sim::name())
                                            .arg(channel));
            }
            QVERIFY_EXCEPTION_THROWN(board.GetThreshold(channel), VEXANodraException);
            QVERIFY_EXCEPTION_THROWN(board.SetGain(channel, 2.0), VEXANodraException);
            // GetGain answers 1.0 for a channel the board lacks, and UpdateADCToVolts returns
            // quietly, while the getters and SetGain above throw.
            QCOMPARE(board.GetGain(channel), 1.0);
            board.UpdateADCToVolts(channel);
        }
        // None of the rejected channels produced a library call.
        QCOMPARE(sim.calls(), QStringList());
    }

    // An offline board (replay) never reaches the library: setters change nothing, getters answer
    // from what the raw file gave.
    void offlineBoardAnswersWithoutTheLibrary()
    {
        // The device is built on handle 0 with the last argument true, where the fixture passes
        // the real handle and false.
        VEXAKel1Device board(QStringLiteral("replayed"), QStringLiteral("virtual"), QStringLiteral("virtual.3"), 0, true);
        // The two per-channel vectors fill the caches that the getters below answer from.
        board.SetOfflineDeviceInfo(3, 77, 14, 4000, 8, QVector<quint32>(8, 8191), QVector<quint32>(8, 122070));
        // Gains given as 2000000 read back as 2.0 through GetGain below.
        board.SetOfflineGains(QVector<quint32>(8, 2000000));
        board.SetOfflineThresholds(QVector<qint32>(8, 900));
        // Mask 0x5 marks channels 0 and 2 as enabled, which the IsChannelEnabled checks at 144 and
        // 145 rely on.
        board.SetOfflineChannelMask(0x5);
        board.SetOfflineFamilyCode(320);
        // Bits 0x11 turn into "TrgIn|ITL": 0x1 is TrgIn and 0x10 is ITL, as the trigger test's bit
        // table also shows.
        board.SetTriggerSourceMask(0x11);

        QCOMPARE(board.deviceKind, 1);
        QCOMPARE(board.ReadErrorFlags(), 0u);
        QCOMPARE(board.GetAcqTriggerSource(), QStringLiteral("TrgIn|ITL"));
        QVERIFY(board.IsChannelEnabled(2));
        QVERIFY(!board.IsChannelEnabled(1));
        QCOMPARE(board.EnabledChannelMask(), quint64(0x5));
        QCOMPARE(board.GetThreshold(4), 900);
        QCOMPARE(board.GetGain(4), 2.0);
        // The DC offset comes from the cached raw value as a share of 16383 in percent: 8191 /
        // 16383 × 100 ≈ 49.997.
        QCOMPARE(board.GetDCOffset(4), 8191.0 / 16383 * 100);
        QCOMPARE(board.GetFwRelease(), QString());
        QCOMPARE(board.GetFormFactor(), QString());
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Ready"));
        // ThresholdParam throws even when the board is offline.
        QVERIFY_EXCEPTION_THROWN(board.ThresholdParam(0), VEXANodraException);

        // None of these may reach the library (handle 0 would fail).
        board.ApplyConfiguration(mapValues(board, Kel1DefaultMaps().global));
        board.SetDCOffset(0, 10);
        board.SetGain(0, 0.5);
        board.SetThreshold(0, 1200);
        board.SetChannelEnabled(0, false);
        board.SetDecimation(4);
        board.SetClockSource(QStringLiteral("External"));
        board.SetIOLevel(QStringLiteral("TTL"));
        board.SetAcqTriggerSource(QStringLiteral("SwTrg"));
        board.SetSelfTriggerMask(QStringLiteral("3"));
        board.SetOutPropagateMask(QStringLiteral("3"));
        board.SetStartMode(QStringLiteral("SW_CHAIN_TRGIN-TRGOUT"), 0);
        board.SetStartSource(QStringLiteral("START_MODE_SW"));
        board.SetTrgOutMode(QStringLiteral("OUT_PROPAGATION_RUN"));
        board.SetDataFormat(QStringLiteral("WAVEFORMS"));
        board.StartAcquisition();
        board.StopAcquisition();
        board.CalibrateADC();
        // The gain cache keeps 2.0 after SetGain(0, 0.5), yet the threshold cache and the
        // trigger-source text follow their setters, and decimation and clock source keep their
        // defaults.
        QCOMPARE(board.gains[0], 2.0);
        QCOMPARE(board.thresholds[0], 1200.0);  // the program's own cache follows
        QCOMPARE(board.triggerSourceText, QStringLiteral("SwTrg"));
        QCOMPARE(board.GetDecimation(), 1);
        QCOMPARE(board.GetClockSource(), QStringLiteral("Internal"));
    }
};

OSTREL2_TEST_CLASS(Kel1DeviceErrorStateTest)

#include "Kel1DeviceErrorStateTest.moc"
