// First-generation boards as construction reads them, family by family: geometry, channel groups,
// time-stamp tick and latency, input ranges and volts per count, decimation, temperatures and the
// ADC calibration command; error flags at connection; and the reads that refuse the board.
#include "Kel1DeviceFixture.h"
#include "TestRunner.h"

#include <QtTest>

#include <cmath>

class Kel1DeviceConstructionTest : public QObject
{
    Q_OBJECT

private slots:
    // Leaves no simulated board behind for the classes that follow.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    // Each row lists one family's expected construction results; the simulator is configured by
    // family code alone, so every other value comes from that family's default nodes.
    void familyGeometry_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("channelsPerGroup");
        QTest::addColumn<double>("periodNs");
        QTest::addColumn<int>("tickNs");
        QTest::addColumn<int>("latency");
        QTest::addColumn<int>("adcBits");
        QTest::addColumn<bool>("coupled");
        // Latency = tick over period, truncated; one period per tick gives none.
        QTest::newRow("XX320") << "XX320" << 64 << 8 << 16.0 << 16 << 0 << 12 << false;
        // Latency is the time-stamp tick divided by the sample period: 16 ns over 1.0 ns gives 16
        // here, 20 over 4.0 gives 5 for XX304, 16 over 2.0 gives 8 for XX305.
        QTest::newRow("XX331") << "XX331" << 8 << 1 << 1.0 << 16 << 16 << 10 << false;
        QTest::newRow("XX304") << "XX304" << 8 << 1 << 4.0 << 20 << 5 << 16 << false;
        QTest::newRow("XX305") << "XX305" << 8 << 1 << 2.0 << 16 << 8 << 14 << true;
        QTest::newRow("XX310") << "XX310" << 8 << 1 << 4.0 << 16 << 4 << 14 << false;
        // XX320 is the only row with channel groups: 64 channels in groups of 8, where every other
        // family has one channel per group.
        QTest::newRow("XX300") << "XX300" << 8 << 1 << 10.0 << 16 << 0 << 12 << false;
    }

    void familyGeometry()
    {
        QFETCH(QString, family);
        QFETCH(int, channels);
        QFETCH(int, channelsPerGroup);
        QFETCH(double, periodNs);
        QFETCH(int, tickNs);
        QFETCH(int, latency);
        QFETCH(int, adcBits);
        QFETCH(bool, coupled);
        // The simulator takes a semicolon-separated list of Key=Value settings, as the identity
        // test below shows; a bare family code leaves every other node at its default.
        Kel1Sim sim(QStringLiteral("Family=") + family);
        QVERIFY(sim.isOpen());
        // build() hands back a reference to the board read from the simulator; it stays valid only
        // while sim lives, so each test keeps both in the same scope.
        VEXAKel1Device& board = sim.build();

        // deviceKind 1 marks a first-generation board, and errorState stays clear because no error
        // flags were configured.
        QCOMPARE(board.deviceKind, 1);
        QCOMPARE(board.familyCode, family);
        QVERIFY(!board.errorState);
        QCOMPARE(board.channelCount, channels);
        QCOMPARE(board.channelsPerGroup, channelsPerGroup);
        QCOMPARE(board.SamplePeriodNs(), periodNs);
        QCOMPARE(board.clockTickNs, tickNs);
        QCOMPARE(board.latencySamples, latency);
        QCOMPARE(board.adcBits, adcBits);
        QCOMPARE(board.inputRange, 1.0);
        QCOMPARE(board.coupleTrgModeSupported, coupled);
        // Serial number and form factor must be copied unchanged from their nodes, so the test
        // compares them with the simulator's own values rather than constants.
        QCOMPARE(board.serialNumber, sim.get(QStringLiteral("/par/SerialNum")));
        QCOMPARE(board.formFactor, sim.get(QStringLiteral("/par/FormFactor")));

        // Each per-channel list is sized by the channel count, even on XX320, where offsets are
        // read per group rather than per channel.
        QCOMPARE(board.dcOffsets.size(), channels);
        QCOMPARE(board.thresholds.size(), channels);
        QCOMPARE(board.gains.size(), channels);
        QCOMPARE(board.voltsPerCount.size(), channels);
        // For XX320, 64 / 8 - 1 gives group 7, so /group/7/par/Gr_DCOffset; for the others,
        // channel 7's own node. The last entry therefore shows that the final group or channel was
        // reached.
        const QString lastOffset = family == QLatin1String("XX320")
            ? QStringLiteral("/group/%1/par/Gr_DCOffset").arg(channels / channelsPerGroup - 1)
            : QStringLiteral("/ch/%1/par/Ch_DCOffset").arg(channels - 1);
        QCOMPARE(board.dcOffsets.last(), sim.get(lastOffset).toDouble());

        // Both endpoint handles and both window parameters must exist after construction; the
        // later tests fail these two nodes to show construction depends on them.
        QVERIFY(board.scopeEndpoint != 0);
        QVERIFY(board.rawEndpoint != 0);
        QVERIFY(board.recordLengthParam);
        QVERIFY(board.postTriggerParam);
        // The window parameters are bound by node path, so a path change would break acquisition
        // setup.
        QCOMPARE(board.recordLengthParam->path, QStringLiteral("/par/RecLen"));
        QCOMPARE(board.postTriggerParam->path, QStringLiteral("/par/PostTrg"));
        // Construction only reads.
        QCOMPARE(sim.calls(), QStringList());
    }

    // Input ranges: the Vpp of each channel is its gain, and volts per count follow from it;
    // families without an input-range node keep 1 Vpp.
    void inputRangeAndVoltsPerCount_data()
    {
        // writtenText is empty for families without an input-range node, which ends the test after
        // the power-on checks.
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("powerOnVpp");
        QTest::addColumn<double>("writtenVpp");
        QTest::addColumn<QString>("writtenText");
        QTest::newRow("XX310") << "XX310" << 2.0 << 0.5 << "INDYN_0_5_VPP";
        QTest::newRow("XX305") << "XX305" << 2.0 << 0.5 << "INDYN_0_5_VPP";
        // XX304 powers on at 10 Vpp where the other ranged families start at 2 or 1 Vpp, so the
        // per-family defaults are checked separately.
        QTest::newRow("XX304") << "XX304" << 10.0 << 2.0 << "INDYN_2_0_VPP";
        QTest::newRow("XX331") << "XX331" << 1.0 << 0.5 << "INDYN_0_5_VPP";
        QTest::newRow("XX300, no input range") << "XX300" << 1.0 << 0.0 << "";
        QTest::newRow("XX320, no input range") << "XX320" << 1.0 << 0.0 << "";
    }

    void inputRangeAndVoltsPerCount()
    {
        QFETCH(QString, family);
        QFETCH(double, powerOnVpp);
        QFETCH(double, writtenVpp);
        QFETCH(QString, writtenText);
        Kel1Sim sim(QStringLiteral("Family=") + family);
        VEXAKel1Device& board = sim.build();
        // Full scale is 2^bits - 1; for a 14-bit XX310 that is 16383, so 0.5 Vpp gives 0.5 / 16383
        // volts per count.
        const double fullScale = std::pow(2.0, board.adcBits) - 1;
        const int last = board.channelCount - 1;

        // The last channel is checked so that every channel, not just the first, is shown to take
        // the power-on range.
        QCOMPARE(board.gains[last], powerOnVpp);
        QCOMPARE(board.GetADCToVolts(last), powerOnVpp / fullScale);
        QCOMPARE(board.GetFullScaleVolts(last), powerOnVpp);
        QCOMPARE(board.GetGain(last), powerOnVpp);
        if (writtenText.isEmpty())
            return;

        // SetGain converts the Vpp to its text form and writes it as exactly one SET on that
        // channel's Ch_InDyn node, then updates the cached gain and volts per count.
        board.SetGain(1, writtenVpp);
        QCOMPARE(sim.calls(), QStringList{QStringLiteral("SET /ch/1/par/Ch_InDyn ") + writtenText});
        QCOMPARE(board.gains[1], writtenVpp);
        QCOMPARE(board.GetADCToVolts(1), writtenVpp / fullScale);
        QCOMPARE(board.gains[0], powerOnVpp);  // only the channel written
        QCOMPARE(board.GetGain(1), writtenVpp);
    }

    void inputRangeTexts_data()
    {
        // Each row is converted in both directions, so the text and Vpp tables must stay exact
        // inverses of each other.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("vpp");
        QTest::newRow("0.3") << "INDYN_0_3_VPP" << 0.3;
        QTest::newRow("0.5") << "INDYN_0_5_VPP" << 0.5;
        QTest::newRow("0.6") << "INDYN_0_6_VPP" << 0.6;
        QTest::newRow("1.0") << "INDYN_1_0_VPP" << 1.0;
        QTest::newRow("1.4") << "INDYN_1_4_VPP" << 1.4;
        QTest::newRow("2.0") << "INDYN_2_0_VPP" << 2.0;
        // Two-digit fractions keep both digits in the text, as in INDYN_2_25_VPP.
        QTest::newRow("2.25") << "INDYN_2_25_VPP" << 2.25;
        QTest::newRow("3.0") << "INDYN_3_0_VPP" << 3.0;
        QTest::newRow("3.7") << "INDYN_3_7_VPP" << 3.7;
        QTest::newRow("9.5") << "INDYN_9_5_VPP" << 9.5;
        QTest::newRow("10.0") << "INDYN_10_0_VPP" << 10.0;
    }

    void inputRangeTexts()
    {
        QFETCH(QString, text);
        QFETCH(double, vpp);
        QCOMPARE(VEXAKel1Device::InDynToVpp(text), vpp);
        QCOMPARE(VEXAKel1Device::VppToInDyn(vpp), text);
    }

    void inputRangeOutsideTheTable()
    {
        // Text missing from the table falls back to 1.0 Vpp rather than failing; matching is
        // case-sensitive, so the lowercase form of a valid text also gives 1.0.
        QCOMPARE(VEXAKel1Device::InDynToVpp(QStringLiteral("INDYN_7_0_VPP")), 1.0);
        QCOMPARE(VEXAKel1Device::InDynToVpp(QStringLiteral("indyn_2_0_vpp")), 1.0);
        // A Vpp missing from the table converts to an empty string.
        QCOMPARE(VEXAKel1Device::VppToInDyn(0.7), QString());
    }

    void unreadableInputRangeKeepsGain()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        // The gain is first set to 0.5 so that the cached value differs from the 1.0 fallback.
        board.SetGain(2, 0.5);
        QVERIFY(sim.fail(QStringLiteral("/ch/2/par/Ch_InDyn"), NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        // GetGain reads the node again on every call and returns 1.0 when that read fails, but the
        // cache is left alone, so volts per count still come from 0.5.
        QCOMPARE(board.GetGain(2), 1.0);
        QCOMPARE(board.gains[2], 0.5);
        QCOMPARE(board.GetADCToVolts(2), 0.5 / 16383);
    }

    // Decimation: "320" and "304" boards read and write "DECIM_FACTOR_n"; the others stay at 1
    // without touching the board.
    void decimation_data()
    {
        // Only XX320 and XX304 decimate; writing 4 to any other family must leave the board
        // untouched.
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("decimates");
        QTest::newRow("XX320") << "XX320" << true;
        QTest::newRow("XX304") << "XX304" << true;
        QTest::newRow("XX331") << "XX331" << false;
        QTest::newRow("XX305") << "XX305" << false;
        QTest::newRow("XX310") << "XX310" << false;
        QTest::newRow("XX300") << "XX300" << false;
    }

    void decimation()
    {
        QFETCH(QString, family);
        QFETCH(bool, decimates);
        Kel1Sim sim(QStringLiteral("Family=") + family);
        VEXAKel1Device& board = sim.build();
        // Every family reports 1 straight after construction.
        QCOMPARE(board.GetDecimation(), 1);

        board.SetDecimation(4);
        if (decimates) {
            QCOMPARE(sim.calls(), QStringList{QStringLiteral("SET /par/Decimation_Factor DECIM_FACTOR_4")});
            // Changing the node behind the board's back shows that GetDecimation reads the board
            // each time, parses DECIM_FACTOR_8 to 8 and stores it in the decimation field.
            QVERIFY(sim.set(QStringLiteral("/par/Decimation_Factor"), QStringLiteral("DECIM_FACTOR_8")));
            QCOMPARE(board.GetDecimation(), 8);
            QCOMPARE(board.decimation, 8);
        } else {
            QCOMPARE(sim.calls(), QStringList());
            QCOMPARE(board.GetDecimation(), 1);
        }
    }

    // ADC temperatures ("310", "305", "331") and the calibration command (the same families, unless
    // the code holds an "S").
    void temperatureAndCalibration_data()
    {
        // The two columns match row for row here; the difference appears only for codes with an S,
        // tested separately.
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("hasTemperatures");
        QTest::addColumn<bool>("calibrates");
        QTest::newRow("XX320") << "XX320" << false << false;
        QTest::newRow("XX331") << "XX331" << true << true;
        QTest::newRow("XX304") << "XX304" << false << false;
        QTest::newRow("XX305") << "XX305" << true << true;
        QTest::newRow("XX310") << "XX310" << true << true;
        QTest::newRow("XX300") << "XX300" << false << false;
    }

    void temperatureAndCalibration()
    {
        QFETCH(QString, family);
        QFETCH(bool, hasTemperatures);
        QFETCH(bool, calibrates);
        Kel1Sim sim(QStringLiteral("Family=") + family);
        VEXAKel1Device& board = sim.build();

        // Channel 3 is checked against the simulator's node value on families that have
        // temperatures; the others return 0.0 without a read.
        const double temperature = board.GetChannelADCTemperature(3);
        if (hasTemperatures)
            QCOMPARE(temperature, sim.get(QStringLiteral("/ch/3/par/Ch_ADC_Temperature")).toDouble());
        else
            QCOMPARE(temperature, 0.0);
        // The node value must be positive, otherwise the comparison above could not tell a real
        // reading from the 0.0 fallback.
        QVERIFY(!hasTemperatures || temperature > 0.0);
        // A channel index equal to the channel count is out of range and gives 0.0.
        QCOMPARE(board.GetChannelADCTemperature(board.channelCount), 0.0);

        // Calibration is a command, not a set, so it appears in the call log as CMD.
        board.CalibrateADC();
        const QStringList expected = calibrates ? QStringList{QStringLiteral("CMD /cmd/CalibrateADC")} : QStringList();
        QCOMPARE(sim.calls(), expected);
    }

    void calibrationSkippedForCodesWithS()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        // The family code is changed after construction, which shows CalibrateADC checks the code
        // at call time.
        board.familyCode = QStringLiteral("XX310S");
        board.CalibrateADC();
        QCOMPARE(sim.calls(), QStringList());
    }

    void firmwareReleaseAndIdentity()
    {
        // Release, ROC release and form factor are set explicitly so that the identity getters can
        // be checked against known text.
        Kel1Sim sim(QStringLiteral("Family=XX310;FirmwareRelease=4.22;RocRelease=4.17;FormFactor=Desktop"));
        VEXAKel1Device& board = sim.build();
        // The release text joins the two releases as "AMC x  ROC y", with two spaces between the
        // parts.
        QCOMPARE(board.GetFwRelease(), QStringLiteral("AMC 4.22  ROC 4.17"));
        QCOMPARE(board.GetFormFactor(), QStringLiteral("Desktop"));
        // This board has no SFP link protocol, so the getter returns an empty string; veto source
        // and front-panel clock-out come back as the fixed texts shown.
        QCOMPARE(board.GetSFPLinkProtocol(), QString());
        QCOMPARE(board.GetVetoSource(), QStringLiteral("DISABLED"));
        QCOMPARE(board.GetClockOutFP(), QStringLiteral("True"));
    }

    // Error flags: at connection only the PLL counts (the family is not known yet); later reads
    // add shutdown and over-temperature on "310" and "305" boards.
    void errorFlags_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<bool>("errorAtConnection");
        QTest::addColumn<quint32>("reportedLater");
        // Flag bits: 0x1 shutdown, 0x2 PLL not locked, 0x4 over-temperature.
        QTest::newRow("XX310 shutdown") << "XX310" << 0x1u << false << 0x1u;
        QTest::newRow("XX305 over-temperature") << "XX305" << 0x4u << false << 0x4u;
        // XX320 is neither a 310 nor a 305 board, so its over-temperature bit is dropped from
        // later reads.
        QTest::newRow("XX320 over-temperature not reported") << "XX320" << 0x4u << false << 0x0u;
        QTest::newRow("XX331 PLL unlocked") << "XX331" << 0x2u << true << 0x2u;
        QTest::newRow("XX310 all three") << "XX310" << 0x7u << true << 0x7u;
    }

    void errorFlags()
    {
        QFETCH(QString, family);
        QFETCH(quint32, flags);
        QFETCH(bool, errorAtConnection);
        QFETCH(quint32, reportedLater);
        Kel1Sim sim(QStringLiteral("Family=%1;ErrorFlags=%2").arg(family).arg(flags));
        QVERIFY(sim.isOpen());
        VEXAKel1Device& board = sim.build();
        // Only bit 0x2 sets errorState at connection; 0x1 and 0x4 alone leave it clear.
        QCOMPARE(bool(board.errorState), errorAtConnection);
        if (errorAtConnection) {
            // When construction stops at the PLL, the family code is never read, so ReadErrorFlags
            // can only report 0x2, even for the 0x7 row.
            QCOMPARE(board.ReadErrorFlags(), 0x2u);  // still no family: only the PLL is asked
            return;
        }
        QCOMPARE(board.ReadErrorFlags(), reportedLater);
        // Clearing the simulator flags and reading again shows that each ReadErrorFlags call
        // queries the board instead of caching.
        QVERIFY(sim.setErrorFlags(0));
        QCOMPARE(board.ReadErrorFlags(), 0u);
    }

    void errorFlagsText_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("text");
        // The device name ends every message, so rows are built from the simulator's name.
        const QString name = Kel1Sim::name();
        QTest::newRow("none") << 0u << "No errors reported by device " + name;
        // 6 is PLL (2) plus over-temperature (4); each active flag adds its own line, ending in a
        // newline, in the order shutdown, PLL, over-temperature.
        QTest::newRow("PLL and temperature")
            << 6u << "Errors reported by device " + name + ":\nPLL Not Locked\nOverTemperature\n";
        QTest::newRow("all") << 7u
                             << "Errors reported by device " + name
                                    + ":\nADC ShutDown\nPLL Not Locked\nOverTemperature\n";
    }

    void errorFlagsText()
    {
        QFETCH(quint32, flags);
        QFETCH(QString, text);
        // The board is built directly instead of through the simulator, because the text is
        // derived from the flags passed in and the device name.
        VEXAKel1Device board(Kel1Sim::name(), QStringLiteral("virtual"), QString(), 0, true);
        QCOMPARE(board.ErrorFlagsText(flags), text);
    }

    // A read that fails while the board is read refuses it with the read's message and code.
    void failedConstructionRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // Each row fails one read that construction needs and expects that read's own message
        // prefix; the PLL read reports as an error-flags failure.
        QTest::newRow("PLL") << "/par/PLLLocked" << "Error getting Error Flags of ";
        QTest::newRow("channels") << "/par/NumCh" << "Error getting number of channels for ";
        QTest::newRow("rate") << "/par/ADC_SamplRate" << "Error getting sampling rate for ";
        QTest::newRow("bits") << "/par/ADC_Nbit" << "Error getting ADC nbit for ";
        QTest::newRow("family") << "/par/FamilyCode" << "Error getting family code of ";
        QTest::newRow("form factor") << "/par/FormFactor" << "Error getting form factor of ";
        // Group 7 is XX320's last group (64 / 8 - 1), so a failure on the final offset read still
        // refuses the board.
        QTest::newRow("group DC offset") << "/group/7/par/Gr_DCOffset" << "Error getting param value for ";
        QTest::newRow("serial") << "/par/SerialNum" << "Error getting serial number of ";
    }

    void failedConstructionRead()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        Kel1Sim sim(QStringLiteral("Family=XX320"));
        QVERIFY(sim.fail(path, NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        try {
            sim.build();
            QFAIL("the board was built");
        } catch (const VEXANodraException& error) {
            // The message is the prefix followed by the device name, and the simulator's error
            // code passes through unchanged.
            QCOMPARE(error.message, message + Kel1Sim::name());
            QCOMPARE(error.code, NODRA_COMMUNICATION_ERROR);
        }
    }

    void unreadableWindowNodeRefusesBoard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // The binding's own message reaches the caller unchanged.
        QTest::newRow("record length") << "/par/RecLen" << "Error getting value of param RecLen";
        QTest::newRow("post-trigger") << "/par/PostTrg" << "Error getting value of param PostTrg";
    }

    void unreadableWindowNodeRefusesBoard()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        // Read, write and command are all failed on the window node, and NODRA_INVALID_PARAM must
        // reach the caller as the code.
        QVERIFY(sim.fail(path, NODRA_SIM_READ | NODRA_SIM_WRITE | NODRA_SIM_COMMAND, NODRA_INVALID_PARAM));
        try {
            sim.build();
            QFAIL("the board was built");
        } catch (const VEXANodraException& error) {
            // Unlike the reads above, no device name is added to the message.
            QCOMPARE(error.message, message);
            QCOMPARE(error.code, NODRA_INVALID_PARAM);
        }
    }

    // The coupled-trigger probe and the input-range reads keep defaults instead of refusing.
    void optionalReadsKeepDefaults()
    {
        Kel1Sim sim(QStringLiteral("Family=XX305"));
        // XX305 normally supports coupled trigger, so failing channel 0's probe shows the failure
        // turns the support flag off rather than refusing the board.
        QVERIFY(sim.fail(QStringLiteral("/ch/0/par/Ch_Couple_Trg_Mode"), NODRA_SIM_READ, NODRA_INVALID_PARAM));
        QVERIFY(sim.fail(QStringLiteral("/ch/4/par/Ch_InDyn"), NODRA_SIM_READ, NODRA_INVALID_PARAM));
        VEXAKel1Device& board = sim.build();
        QVERIFY(!board.coupleTrgModeSupported);
        // A failed Ch_InDyn read leaves that channel at 1.0 Vpp, so with 14 bits it converts at
        // 1.0 / 16383, while channel 3 keeps the family's 2.0 Vpp.
        QCOMPARE(board.gains[4], 1.0);
        QCOMPARE(board.GetADCToVolts(4), 1.0 / 16383);
        QCOMPARE(board.gains[3], 2.0);
    }
};

OSTREL2_TEST_CLASS(Kel1DeviceConstructionTest)

#include "Kel1DeviceConstructionTest.moc"
