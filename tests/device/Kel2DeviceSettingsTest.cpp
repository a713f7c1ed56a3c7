// Second-generation board settings one by one: the path and value text every setter writes and
// the message it gives when the board refuses, every getter's path and message, the channel
// caches, gains written in dB, and the pre-trigger in ns and samples.
#include "Kel2DeviceFixture.h"
#include "TestRunner.h"

#include <QtTest>

#include <cmath>
#include <functional>

namespace {
// Each settings string picks the board family the simulation builds; kG325 also gives 16 channels
// served by 4 amplifiers, which is why its gain write goes to an amplifier path rather than a
// channel path.
const QString kG310 = QStringLiteral("Family=G310");
const QString kG320 = QStringLiteral("Family=G320");
const QString kG325 = QStringLiteral("Family=G325;Channels=16;Vgas=4");

// One setter row: the action applied to a freshly built board, the calls the simulation must log
// in order, and optionally a path whose refusal must surface as an exception with the given
// message.
struct SetterCase
{
    const char* row;
    QString settings;
    // Runs once per simulation, so it must not rely on state left by an earlier row.
    std::function<void(VEXAKel2Device&)> apply;
    // Each entry is one logged call, "SET path value" or "CMD path". An empty list means the
    // setter must neither touch the board nor throw.
    QStringList writes;
    QString failingPath; // empty: nothing to refuse
    QString message;     // the board name follows, unless the message ends in "channel "
};

// Built once and kept in a function-local static, so the data function and the test function index
// the same rows in the same order.
const std::vector<SetterCase>& setterCases()
{
    using D = VEXAKel2Device;
    static const std::vector<SetterCase> cases{
        {"self-trigger mask", kG310, [](D& b) { b.SetSelfTriggerMask(QStringLiteral("5")); },
         {"SET /par/ITLAMask 5", "SET /par/ITLAMainLogic OR", "SET /par/ITLAPairLogic None",
          "SET /par/ITLAGateWidth 16"},
         "/par/ITLAPairLogic", "Error setting ITLAPairLogic param value for "},
        {"self-trigger mask, first write", kG310, [](D& b) { b.SetSelfTriggerMask(QStringLiteral("0x3")); },
         {"SET /par/ITLAMask 0x3", "SET /par/ITLAMainLogic OR", "SET /par/ITLAPairLogic None",
          "SET /par/ITLAGateWidth 16"},
         "/par/ITLAMask", "Error setting ITLAMask param value for "},
        {"S-IN level start keeps the board armed", kG310, [](D& b) { b.SetStartSource(QStringLiteral("SINLevel")); },
         {"SET /par/StartSource SINLevel", "SET /par/EnAutoDisarmAcq False"},
         "/par/StartSource", "Error setting startsource param value for "},
        {"level start in any letter case", kG310, [](D& b) { b.SetStartSource(QStringLiteral("SwCmd|sinlevel")); },
         {"SET /par/StartSource SwCmd|sinlevel", "SET /par/EnAutoDisarmAcq False"},
         "/par/EnAutoDisarmAcq", "Error setting EnAutodisarmAcq param value for "},
        {"command start disarms at stop", kG310, [](D& b) { b.SetStartSource(QStringLiteral("SwCmd")); },
         {"SET /par/StartSource SwCmd", "SET /par/EnAutoDisarmAcq True"}, "", ""},
        {"start delay", kG310, [](D& b) { b.SetStartDelay(96); }, {"SET /par/RunDelay 96"}, "/par/RunDelay",
         "Error setting rundelay param value for "},
        {"trigger output", kG310, [](D& b) { b.SetTrgOutMode(QStringLiteral("TrgIn")); },
         {"SET /par/TRGOUTMode TrgIn"}, "/par/TRGOUTMode", "Error setting trgoutmode param value for "},
        {"clock source", kG310, [](D& b) { b.SetClockSource(QStringLiteral("FPClkIn")); },
         {"SET /par/ClockSource FPClkIn"}, "/par/ClockSource", "Error setting ClockSource param value for "},
        {"trigger source", kG310, [](D& b) { b.SetAcqTriggerSource(QStringLiteral("SwTrg|ITLA")); },
         {"SET /par/AcqTriggerSource SwTrg|ITLA"}, "/par/AcqTriggerSource",
         "Error setting AcqtriggerSource param value for "},
        {"GPIO", kG310, [](D& b) { b.SetGPIOMode(QStringLiteral("Busy")); }, {"SET /par/GPIOMode Busy"},
         "/par/GPIOMode", "Error setting gpiomode param value for "},
        {"sync output", kG310, [](D& b) { b.SetSyncOutMode(QStringLiteral("SyncIn")); },
         {"SET /par/SyncOutMode SyncIn"}, "/par/SyncOutMode", "Error settingsyncoutmode param value for "},
        {"clock output", kG310, [](D& b) { b.SetClockOutFP(QStringLiteral("False")); },
         {"SET /par/EnClockOutFP False"}, "/par/EnClockOutFP", "Error setting EnClockOutFP param value for "},
        {"I/O level", kG310, [](D& b) { b.SetIOLevel(QStringLiteral("TTL")); }, {"SET /par/IOLevel TTL"},
         "/par/IOLevel", "Error setting IOLevel of "},
        {"wave selection", kG310, [](D& b) { b.SetSelectWave(QStringLiteral("User")); },
         {"SET /par/SelectWave User"}, "/par/SelectWave", "Error setting SelectWave param value for "},
        {"decimation", kG320, [](D& b) { b.SetDecimation(8); }, {"SET /par/DecimationFactor 8"},
         "/par/DecimationFactor", "Error setting DecimationFactor param value for "},
        {"pre-trigger", kG310, [](D& b) { b.SetPreTrigger(QStringLiteral("250")); }, {"SET /par/PreTriggerT 250"},
         "/par/PreTriggerT", "Error setting value of pre trigger param "},
        {"DC offset", kG310, [](D& b) { b.SetDCOffset(3, 12.5); }, {"SET /ch/3/par/DCOffset 12.5"},
         "/ch/3/par/DCOffset", "Error setting dcoffset param value for "},
        {"DC offset beyond the channels", kG310, [](D& b) { b.SetDCOffset(16, 12.5); }, {}, "", ""},
        {"threshold", kG310, [](D& b) { b.SetThreshold(15, -200); }, {"SET /ch/15/par/TriggerThr -200"},
         "/ch/15/par/TriggerThr", "Error setting/ch/15/par/TriggerThrparam value for "},
        {"threshold beyond the channels", kG310, [](D& b) { b.SetThreshold(-1, 5); }, {}, "", ""},
        {"threshold mode of every channel at once", kG310,
         [](D& b) { b.SetTriggerThrMode(QStringLiteral("Absolute")); },
         {"SET /ch/0..15/par/TriggerThrMode Absolute"}, "/ch/7/par/TriggerThrMode",
         "Error setting/ch/0..15/par/TriggerThrMode param value for "},
        {"gain of a channel in dB", kG310, [](D& b) { b.SetGain(3, 2.0); }, {"SET /ch/3/par/ChGain 6.0206"}, "", ""},
        {"gain of the channel's amplifier", kG325, [](D& b) { b.SetGain(5, 10.0); }, {"SET /vga/1/par/VgaGain 20"},
         "", ""},
        {"no gain control", kG320, [](D& b) { b.SetGain(5, 2.0); }, {}, "", ""},
        {"no gain of zero", kG310, [](D& b) { b.SetGain(5, 0.0); }, {}, "", ""},
        {"reboot", kG310, [](D& b) { b.Reboot(); }, {"CMD /cmd/Reboot"}, "/cmd/Reboot", "Error in reboot for "},
        {"reserved setter", kG310, [](D& b) { b.ReservedSetter(QStringLiteral("x")); }, {}, "", ""},
    };
    return cases;
}

// One getter row: how to read the value as text, the board path it comes from, and the message
// expected when that read fails.
struct GetterCase
{
    const char* row;
    QString settings;
    std::function<QString(VEXAKel2Device&)> read;
    // Also the path that is made to fail in the second half of the test.
    QString path;
    QString preset; // empty: the board's own value
    QString message;
};

// Kept in a static for the same reason as setterCases: rows are addressed by index from the data
// function.
const std::vector<GetterCase>& getterCases()
{
    using D = VEXAKel2Device;
    static const std::vector<GetterCase> cases{
        {"start source", kG310, [](D& b) { return b.GetStartSource(); }, "/par/StartSource", "SINLevel",
         "Error getting start source of "},
        {"trigger output", kG310, [](D& b) { return b.GetTrgOutMode(); }, "/par/TRGOUTMode", "SIN",
         "Error getting TRGOUT mode of "},
        {"clock source", kG310, [](D& b) { return b.GetClockSource(); }, "/par/ClockSource", "FPClkIn",
         "Error getting ClockSource param value for "},
        {"trigger source", kG310, [](D& b) { return b.GetAcqTriggerSource(); }, "/par/AcqTriggerSource",
         "SwTrg|ITLA", "Error getting AcqtriggerSource param value for "},
        {"self-trigger mask", kG310, [](D& b) { return b.GetSelfTriggerMask(); }, "/par/ITLAMask", "0x5",
         "Error getting ITLAMask param value for "},
        {"trigger-output mask", kG310, [](D& b) { return b.GetTrgOutMask(); }, "/par/ITLBMask", "12",
         "Error getting ITLBMask param value for "},
        {"firmware release", kG310, [](D& b) { return b.GetFwRelease(); }, "/par/CupVer", "",
         "Error getting FW rel of "},
        {"wave selection", kG310, [](D& b) { return b.GetSelectWave(); }, "/par/SelectWave", "User",
         "Error getting start source of "},
        {"GPIO", kG310, [](D& b) { return b.GetGPIOMode(); }, "/par/GPIOMode", "Run", "Error getting GPIO mode of "},
        {"link protocol", kG310, [](D& b) { return b.GetSFPLinkProtocol(); }, "/par/SFPLinkProtocol", "",
         "Error getting FW GbE of "},
        {"clock output", kG310, [](D& b) { return b.GetClockOutFP(); }, "/par/EnClockOutFP", "False",
         "Error getting EnClockOutFP param value for "},
        {"veto source", kG310, [](D& b) { return b.GetVetoSource(); }, "/par/VetoSource", "GPIO",
         "Error getting VETO source of "},
        {"I/O level", kG310, [](D& b) { return b.GetIOLevel(); }, "/par/IOLevel", "TTL", "Error getting IOLevel of "},
        {"air in", kG310, [](D& b) { return b.GetTempAirIn(); }, "/par/TempSensAirIn", "",
         "Error getting Temperature air in of "},
        {"air out", kG310, [](D& b) { return b.GetTempAirOut(); }, "/par/TempSensAirOut", "",
         "Error getting Temperature air out of "},
        {"core", kG310, [](D& b) { return b.GetTempCore(); }, "/par/TempSensCore", "",
         "Error getting Temperature Core of "},
        {"DC/DC", kG310, [](D& b) { return b.GetTempDCDC(); }, "/par/TempSensDCDC", "",
         "Error getting Temperature DCDC of "},
        {"first ADC", kG310, [](D& b) { return b.GetTempFirstADC(); }, "/par/TempSensFirstADC", "",
         "Error getting Temperature first ADC of "},
        {"last ADC", kG310, [](D& b) { return b.GetTempLastADC(); }, "/par/TempSensLastADC", "",
         "Error getting Temperature last ADC of "},
        {"decimation", kG320, [](D& b) { return QString::number(b.GetDecimation()); }, "/par/DecimationFactor", "16",
         "Error getting param value for "},
        {"DC offset", kG310, [](D& b) { return QString::number(b.GetDCOffset(4)); }, "/ch/4/par/DCOffset", "12.5",
         "Error getting param value for "},
        {"threshold", kG310, [](D& b) { return QString::number(b.GetThreshold(4)); }, "/ch/4/par/TriggerThr", "-17",
         "Error getting param value for "},
        {"volts per count", kG310, [](D& b) { b.UpdateADCToVolts(4); return QString::number(b.voltsPerCount[4], 'g', 15); },
         "/ch/4/par/ADCToVolts", "", "Error getting param value for "},
        {"error flags", kG310, [](D& b) { return QString::number(b.ReadErrorFlags()); }, "/par/ErrorFlags", "",
         "Error getting Error Flags of "},
    };
    return cases;
}
} // namespace

class Kel2DeviceSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // The boards each test defined go before the library's own statics do.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    void setterWrites_data()
    {
        // Only the row index travels through QtTest; the case itself is looked up again in
        // setterCases().
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < setterCases().size(); ++i)
            QTest::newRow(setterCases()[i].row) << int(i);
    }

    void setterWrites()
    {
        QFETCH(int, index);
        // The index is always in range because the data function produced one row per case.
        const SetterCase& c = setterCases()[std::size_t(index)];
        {
            Kel2Sim sim(c.settings);
            VEXAKel2Device& board = sim.build();
            c.apply(board);
            // Compares the complete ordered call log. Extra, missing or reordered writes all fail
            // the row.
            QCOMPARE(sim.calls(), c.writes);
        }
        // Rows with no failing path, including those expected to write nothing, stop after the
        // write check.
        if (c.failingPath.isEmpty())
            return;
        Kel2Sim sim(c.settings);
        VEXAKel2Device& board = sim.build();
        // Failing both writes and commands lets one setup serve SET setters and the CMD reboot.
        QVERIFY(sim.fail(c.failingPath, NODRA_SIM_WRITE | NODRA_SIM_COMMAND, NODRA_INVALID_VALUE));
        try {
            c.apply(board);
            QFAIL("the board's refusal was not reported");
        } catch (const VEXANodraException& error) {
            // The expected message is the case's text with the simulated board's name appended.
            QCOMPARE(error.message, c.message + sim.name());
            QCOMPARE(error.code, NODRA_INVALID_VALUE);
        }
    }

    void getterReads_data()
    {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < getterCases().size(); ++i)
            QTest::newRow(getterCases()[i].row) << int(i);
    }

    void getterReads()
    {
        QFETCH(int, index);
        const GetterCase& c = getterCases()[std::size_t(index)];
        // Each row gets its own board, so a preset from one row cannot leak into another.
        Kel2Sim sim(c.settings);
        VEXAKel2Device& board = sim.build();
        if (!c.preset.isEmpty())
            QVERIFY(sim.set(c.path, c.preset));
        // The expected text comes from the simulation after any preset, not from the case itself.
        const QString expected = sim.get(c.path);
        QVERIFY(!expected.isEmpty());
        // Numbers may come back in another spelling of the same value.
        const QString actual = c.read(board);
        bool numeric = false;
        // Text such as "0x5" or "SwTrg|ITLA" does not parse as a double, so those rows need an
        // exact match. Values like "16" or "-17" may also match a differently spelled number
        // within fuzzy tolerance.
        const double number = expected.toDouble(&numeric);
        QVERIFY2(actual == expected || (numeric && qFuzzyCompare(actual.toDouble(), number)),
                 qPrintable(actual + QStringLiteral(" / ") + expected));
        // The same board that just read successfully must now throw, so a value it already holds
        // cannot hide the failed read.
        QVERIFY(sim.fail(c.path, NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        try {
            c.read(board);
            QFAIL("the failed read was not reported");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, c.message + sim.name());
            QCOMPARE(error.code, NODRA_COMMUNICATION_ERROR);
        }
    }

    void channelCaches()
    {
        Kel2Sim sim(kG310);
        VEXAKel2Device& board = sim.build();
        // The offset the board held before the write, kept for comparison after SetDCOffset.
        const double offset = board.dcOffsets[2];
        board.SetDCOffset(2, 20.0);
        // Only a read refreshes the offset cache.
        QCOMPARE(board.dcOffsets[2], offset);
        // GetDCOffset reads the board and stores the result in dcOffsets.
        QCOMPARE(board.GetDCOffset(2), 20.0);
        QCOMPARE(board.dcOffsets[2], 20.0);

        board.SetThreshold(1, 300);
        // Unlike the offset, a threshold write updates the thresholds cache at once.
        QCOMPARE(board.thresholds[1], 300.0);
        QVERIFY(sim.set(QStringLiteral("/ch/1/par/TriggerThr"), QStringLiteral("-40")));
        // The value set behind the board's back wins on the next read, and the cache follows it.
        QCOMPARE(board.GetThreshold(1), -40);
        QCOMPARE(board.thresholds[1], -40.0);

        // ThresholdParam returns an owned binding describing channel 6's threshold, including its
        // path and maximum.
        const std::unique_ptr<DeviceParameter> binding = board.ThresholdParam(6);
        QCOMPARE(binding->path, QStringLiteral("/ch/6/par/TriggerThr"));
        // GetThresholdMax must report the same maximum as the binding built for that channel.
        QCOMPARE(board.GetThresholdMax(6), binding->maximum);
        QVERIFY(sim.fail(QStringLiteral("/ch/6/par/TriggerThr"), NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        // Building a binding reads the board, so a failed read there makes ThresholdParam throw.
        QVERIFY_EXCEPTION_THROWN(board.ThresholdParam(6), VEXANodraException);
        try {
            // Channel 16 does not exist on a G310, so the binding cannot be created.
            board.ThresholdParam(16);
            QFAIL("a channel the board lacks has a threshold");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error creating thr param for ") + sim.name());
        }
    }

    void channelEnables()
    {
        Kel2Sim sim(kG310);
        VEXAKel2Device& board = sim.build();
        // Bits 0 to 15 are all set, one per enabled channel on this 16-channel board.
        QCOMPARE(board.EnabledChannelMask(), quint64(0xFFFF));
        QVERIFY(sim.set(QStringLiteral("/ch/1/par/ChEnable"), QStringLiteral("False")));
        // The lower-case "false" is also taken as disabled.
        QVERIFY(sim.set(QStringLiteral("/ch/15/par/ChEnable"), QStringLiteral("false")));
        QVERIFY(!board.IsChannelEnabled(1));
        QVERIFY(board.IsChannelEnabled(2));
        // Channels outside 0..15 report disabled instead of throwing.
        QVERIFY(!board.IsChannelEnabled(16));
        QVERIFY(!board.IsChannelEnabled(-1));
        // Clearing bit 1 (0x2) and bit 15 (0x8000) from 0xFFFF leaves 0x7FFD.
        QCOMPARE(board.EnabledChannelMask(), quint64(0x7FFD));

        QVERIFY(sim.fail(QStringLiteral("/ch/2/par/ChEnable"), NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        try {
            board.IsChannelEnabled(2);
            QFAIL("the failed read was not reported");
        } catch (const VEXANodraException& error) {
            // This message names no board.
            QCOMPARE(error.message, QStringLiteral("Error getting enable status of channel "));
            QCOMPARE(error.code, NODRA_COMMUNICATION_ERROR);
        }
    }

    void gainWrites_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("channel");
        // Channels whose cached gain and volts per count must change with the written channel.
        QTest::addColumn<QList<int>>("sharing");
        // Neighbouring channels that must keep gain 1 and the starting volts per count.
        QTest::addColumn<QList<int>>("untouched");
        QTest::newRow("G310 channel") << kG310 << 3 << QList<int>{3} << QList<int>{2, 4};
        // Channel 15 is the last channel, so this row checks the upper edge of the board.
        QTest::newRow("G331 channel") << QStringLiteral("Family=G331") << 15 << QList<int>{15} << QList<int>{0, 14};
        // One amplifier serves channels 4 to 7: their gains and volts per count all change.
        QTest::newRow("G325 amplifier group") << kG325 << 6 << QList<int>{4, 5, 6, 7} << QList<int>{3, 8};
    }

    void gainWrites()
    {
        QFETCH(QString, settings);
        QFETCH(int, channel);
        QFETCH(QList<int>, sharing);
        QFETCH(QList<int>, untouched);
        Kel2Sim sim(settings);
        VEXAKel2Device& board = sim.build();
        // Volts per count at gain 1. The untouched checks also assume neighbouring channels start
        // from this same value.
        const double unityVolts = board.voltsPerCount[channel];

        board.SetGain(channel, 2.0);
        for (int c : sharing) {
            QCOMPARE(board.gains[c], 2.0);
            // Volts per count is divided by the linear gain, so at gain 2 it is half the unity
            // value, within 1e-5.
            QVERIFY(qAbs(board.voltsPerCount[c] * 2.0 / unityVolts - 1.0) < 1e-5);
            // The read-back gain goes through the dB text (6.0206), so it is compared with a
            // tolerance rather than exactly.
            QVERIFY(qAbs(board.GetGain(c) - 2.0) < 1e-4);
        }
        for (int c : untouched) {
            QCOMPARE(board.gains[c], 1.0);
            QCOMPARE(board.voltsPerCount[c], unityVolts);
        }

        // A refused gain write changes nothing; a failed gain read answers 1 and keeps the cache.
        const QString gainPath = sim.calls().last().section(QLatin1Char(' '), 1, 1);
        QVERIFY(sim.fail(gainPath, NODRA_SIM_WRITE | NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        const double cached = board.gains[channel];
        // A refused gain write does not throw here, since the call sits outside any try.
        board.SetGain(channel, 4.0);
        QCOMPARE(board.gains[channel], cached);
        // A failed gain read answers 1.0 instead of throwing.
        QCOMPARE(board.GetGain(channel), 1.0);
        QCOMPARE(board.gains[channel], cached);
    }

    void preTrigger()
    {
        Kel2Sim sim(kG310);
        VEXAKel2Device& board = sim.build();
        board.SetPreTrigger(QStringLiteral("250"));
        // At 2 ns per sample, 250 ns gives 125 samples.
        QCOMPARE(board.preTriggerSamples, 125);
        QCOMPARE(board.GetPreTriggerNs(), 250.0);
        // The simulation also reports the sample count for the nanosecond value that was written.
        QCOMPARE(sim.get(QStringLiteral("/par/PreTriggerS")), QStringLiteral("125"));
        QVERIFY(sim.set(QStringLiteral("/par/PreTriggerS"), QStringLiteral("64")));
        // Reading samples after the board changed refreshes preTriggerSamples to 64.
        QCOMPARE(board.GetPreTriggerSamples(), 64.0);
        QCOMPARE(board.preTriggerSamples, 64);

        QCOMPARE(board.GetPreTriggerIncrementNs(), 2.0);
        QCOMPARE(board.GetPreTriggerIncrementSamples(), 1.0);
        // Minimum and maximum in samples equal their nanosecond limits divided by the 2 ns sample
        // period.
        QCOMPARE(board.GetPreTriggerMinSamples(), board.GetPreTriggerMinNs() / 2.0);
        QCOMPARE(board.GetPreTriggerMaxSamples(), board.GetPreTriggerMaxNs() / 2.0);
        QVERIFY(board.GetPreTriggerMaxNs() > 250.0);

        // GetPreTriggerSamples depends on the nanosecond path, so failing PreTriggerT makes it
        // throw.
        QVERIFY(sim.fail(QStringLiteral("/par/PreTriggerT"), NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        try {
            board.GetPreTriggerSamples();
            QFAIL("the failed read was not reported");
        } catch (const VEXANodraException& error) {
            // This message names no board.
            QCOMPARE(error.message, QStringLiteral("Error getting value of param PreTriggerT"));
        }
        // The failed read leaves the cached sample count at its last good value.
        QCOMPARE(board.preTriggerSamples, 64);
    }

    void triggerSourceTextFollowsTheBoard()
    {
        Kel2Sim sim(kG310);
        VEXAKel2Device& board = sim.build();
        board.SetAcqTriggerSource(QStringLiteral("SwTrg|TrgIn"));
        // The setter keeps the text it wrote as triggerSourceText.
        QCOMPARE(board.triggerSourceText, QStringLiteral("SwTrg|TrgIn"));
        // TriggerSourceMask is derived from the current trigger-source text.
        QCOMPARE(board.TriggerSourceMask(), 0x5);
        QVERIFY(sim.set(QStringLiteral("/par/AcqTriggerSource"), QStringLiteral("itla_and_itlb|GPIO")));
        // Text set in lower case on the board reads back as "ITLA_AND_ITLB|GPIO", and the read
        // replaces the cached text. The mask on the next line follows it.
        QCOMPARE(board.GetAcqTriggerSource(), QStringLiteral("ITLA_AND_ITLB|GPIO"));
        QCOMPARE(board.TriggerSourceMask(), 0x240);

        // A refused write keeps the text the board had.
        QVERIFY(sim.fail(QStringLiteral("/par/AcqTriggerSource"), NODRA_SIM_WRITE, NODRA_INVALID_VALUE));
        // A refused write throws before the cached text changes.
        QVERIFY_EXCEPTION_THROWN(board.SetAcqTriggerSource(QStringLiteral("TestPulse")), VEXANodraException);
        QCOMPARE(board.triggerSourceText, QStringLiteral("ITLA_AND_ITLB|GPIO"));
    }
};

OSTREL2_TEST_CLASS(Kel2DeviceSettingsTest)
#include "Kel2DeviceSettingsTest.moc"
