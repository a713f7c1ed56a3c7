// Second-generation boards as construction reads them, family by family: geometry, sample period
// and latency, amplifier groups, gains per channel, per amplifier or none, decimation or none;
// the reads that keep a default when they fail and those that refuse the board.
#include "Kel2DeviceFixture.h"
#include "TestRunner.h"

#include <QtTest>

#include <cmath>

// Each test defines its own simulated board from a settings string and constructs a VEXAKel2Device
// on it. The tests then check what construction read: geometry and timing per family, gains and
// decimation, and which failing reads keep a default and which ones throw.
class Kel2DeviceConstructionTest : public QObject
{
    Q_OBJECT

private slots:
    // The boards each test defined go before the library's own statics do.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    // Each row pairs a settings string with the values construction must derive from it. The
    // latency is the 8 ns clock tick divided by the sample period: 8 / 2 = 4 on G310 and 8 / 1 = 8
    // on G331.
    void familyGeometry_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("periodNs");
        QTest::addColumn<int>("latency");
        QTest::addColumn<int>("adcBits");
        QTest::addColumn<int>("channelsPerVga");
        // 8 ns over the period: 4 and 8 samples; one period of 8 ns gives no latency at all.
        QTest::newRow("G310") << QStringLiteral("Family=G310") << "G310" << 16 << 2.0 << 4 << 14 << 1;
        QTest::newRow("G320") << QStringLiteral("Family=G320") << "G320" << 64 << 8.0 << 0 << 14 << 1;
        // The default G325 has 64 channels at 16 per amplifier. The row below shares 16 channels
        // among 4 amplifiers, which gives 4 channels each.
        QTest::newRow("G325") << QStringLiteral("Family=G325") << "G325" << 64 << 8.0 << 0 << 14 << 16;
        QTest::newRow("G325, 16 channels on 4 amplifiers")
            << QStringLiteral("Family=G325;Channels=16;Vgas=4") << "G325" << 16 << 8.0 << 0 << 14 << 4;
        QTest::newRow("G331") << QStringLiteral("Family=G331") << "G331" << 16 << 1.0 << 8 << 12 << 1;
        // At 250 MHz the period is 4 ns, so the 8 ns tick spans 8 / 4 = 2 samples. This G320 gets
        // a latency of 2, where the default G320 has none.
        QTest::newRow("G320 at 250 MHz") << QStringLiteral("Family=G320;SampleRateMHz=250") << "G320" << 64 << 4.0
                                         << 2 << 14 << 1;
    }

    // Builds the board and compares every cached value with the row. It also checks that
    // construction left the call record empty, because only writes and commands are recorded
    // there.
    void familyGeometry()
    {
        QFETCH(QString, settings);
        QFETCH(QString, family);
        QFETCH(int, channels);
        QFETCH(double, periodNs);
        QFETCH(int, latency);
        QFETCH(int, adcBits);
        QFETCH(int, channelsPerVga);
        Kel2Sim sim(settings);
        // The handle is checked before build(), so that a failed open is not mistaken for a
        // constructor failure.
        QVERIFY(sim.isOpen());
        VEXAKel2Device& board = sim.build();

        QCOMPARE(board.deviceKind, 0);
        QCOMPARE(board.boardFamily, family);
        QVERIFY(!board.errorState);
        QCOMPARE(board.channelCount, channels);
        QCOMPARE(board.SamplePeriodNs(), periodNs);
        // The tick is 8 ns for every family in the table, and each row's latency is derived from
        // it.
        QCOMPARE(board.clockTickNs, 8);
        QCOMPARE(board.latencySamples, latency);
        QCOMPARE(board.adcBits, adcBits);
        QCOMPARE(board.inputRange, 2.0);
        QCOMPARE(board.channelsPerVga, channelsPerVga);
        // The serial number is compared with whatever the board holds, so no fixed string is
        // assumed.
        QCOMPARE(board.serialNumber, sim.get(QStringLiteral("/par/SerialNum")));

        // Every per-channel cache holds one entry per channel, as the board reports it.
        QCOMPARE(board.dcOffsets.size(), channels);
        QCOMPARE(board.thresholds.size(), channels);
        QCOMPARE(board.gains.size(), channels);
        QCOMPARE(board.gainFactors.size(), channels);
        QCOMPARE(board.voltsPerCount.size(), channels);
        QCOMPARE(board.dcOffsets.last(), sim.get(QStringLiteral("/ch/%1/par/DCOffset").arg(channels - 1)).toDouble());
        QCOMPARE(board.gains.last(), 1.0);
        // Volts per count at unity gain are the input range over the ADC's top count. For 14 bits
        // that is 2 / 16383; for G331's 12 bits it is 2 / 4095.
        QCOMPARE(board.GetADCToVolts(channels - 1), 2.0 / (std::pow(2.0, adcBits) - 1));

        QVERIFY(board.scopeEndpoint != 0);
        QVERIFY(board.rawEndpoint != 0);
        // Both parameter handles must exist and point at the ns-based nodes. The sample-based
        // reads and the record-length getters depend on them.
        QVERIFY(board.recordLengthParam);
        QVERIFY(board.preTriggerParam);
        QCOMPARE(board.recordLengthParam->path, QStringLiteral("/par/RecordLengthT"));
        QCOMPARE(board.preTriggerParam->path, QStringLiteral("/par/PreTriggerT"));
        // The record-length increment is 4 samples on every family here, and the padded record
        // lengths are aligned to it.
        QCOMPARE(board.GetRecordLengthIncrementSamples(), 4.0);
        // Construction only reads.
        QCOMPARE(sim.calls(), QStringList());
    }

    // A factor of 1 marks a family without decimation. Any larger value is the factor the test
    // writes and then expects back.
    void decimationByFamily_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("decimation");
        QTest::newRow("G310 has none") << QStringLiteral("Family=G310") << 1;
        QTest::newRow("G320") << QStringLiteral("Family=G320") << 4;
        QTest::newRow("G325") << QStringLiteral("Family=G325") << 4;
        QTest::newRow("G331 has none") << QStringLiteral("Family=G331") << 1;
    }

    // Only families with decimation get SetDecimation. The other families must still report 1 from
    // both the live getter and the cached getter.
    void decimationByFamily()
    {
        QFETCH(QString, settings);
        QFETCH(int, decimation);
        Kel2Sim sim(settings);
        VEXAKel2Device& board = sim.build();
        if (decimation > 1) {
            board.SetDecimation(4);
            QCOMPARE(sim.get(QStringLiteral("/par/DecimationFactor")), QStringLiteral("4"));
        }
        // Families without decimation have no factor to read: a read would throw.
        QCOMPARE(board.GetDecimation(), decimation);
        QCOMPARE(board.GetDecimationCached(), decimation);
        // The record length in µs counts the decimated samples.
        const double recordNs = board.GetRecordLengthNs();
        QVERIFY(recordNs > 0);
        // GetRecordLengthUs multiplies by the factor. For example, 8000 ns at factor 4 gives 8 µs
        // times 4, which is 32 µs.
        QCOMPARE(board.GetRecordLengthUs(), recordNs / 1000.0 * decimation);
    }

    // A gain in dB becomes the factor 10^(dB/20): 20 dB gives 10, 6.0206 dB gives about 2, and -6
    // dB gives about 0.501.
    void gainByFamily_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("gainPath");
        QTest::addColumn<QString>("dB");
        QTest::addColumn<QList<int>>("sharing");   // channels that take the gain
        QTest::addColumn<QList<int>>("untouched"); // channels that keep 1
        QTest::addColumn<double>("factor");
        // Channel c belongs to amplifier c / channelsPerVga.
        QTest::newRow("G325, amplifier 1 of 4 serves channels 4 to 7")
            << QStringLiteral("Family=G325;Channels=16;Vgas=4") << QStringLiteral("/vga/1/par/VgaGain")
            << QStringLiteral("20") << QList<int>{4, 5, 7} << QList<int>{1, 3, 8, 15} << 10.0;
        // With 64 channels on 4 amplifiers, each amplifier serves 16 channels. Amplifier 3
        // therefore serves 3 × 16 = 48 up to 63, and channel 47 belongs to amplifier 2.
        QTest::newRow("G325, 64 channels: amplifier 3 serves channels 48 to 63")
            << QStringLiteral("Family=G325") << QStringLiteral("/vga/3/par/VgaGain") << QStringLiteral("6")
            << QList<int>{48, 63} << QList<int>{3, 47} << std::pow(10.0, 6.0 / 20.0);
        QTest::newRow("G310, per channel") << QStringLiteral("Family=G310") << QStringLiteral("/ch/5/par/ChGain")
                                          << QStringLiteral("6.0206") << QList<int>{5} << QList<int>{1, 4, 6}
                                          << 2.0;
        QTest::newRow("G331, per channel, attenuation")
            << QStringLiteral("Family=G331") << QStringLiteral("/ch/0/par/ChGain") << QStringLiteral("-6")
            << QList<int>{0} << QList<int>{1, 15} << std::pow(10.0, -6.0 / 20.0);
        // No gain node is set, so every channel, including the last one, must keep the unity
        // factor.
        QTest::newRow("G320 has no gain control") << QStringLiteral("Family=G320") << QString() << QString()
                                                  << QList<int>{} << QList<int>{0, 5, 63} << 1.0;
    }

    // Sets one gain node on the board, builds the device, and checks that every channel sharing
    // that node took the factor while the others kept 1.
    void gainByFamily()
    {
        QFETCH(QString, settings);
        QFETCH(QString, gainPath);
        QFETCH(QString, dB);
        QFETCH(QList<int>, sharing);
        QFETCH(QList<int>, untouched);
        QFETCH(double, factor);
        Kel2Sim sim(settings);
        // The gain goes onto the board before build(), because construction is where the gains are
        // read.
        if (!gainPath.isEmpty())
            QVERIFY(sim.set(gainPath, dB));
        // Construction already reads the gains the board has.
        VEXAKel2Device& board = sim.build();
        // Volts per count at gain 1. A channel with gain g must hold this value divided by g.
        const double unityVolts = 2.0 / (std::pow(2.0, board.adcBits) - 1);
        for (int channel : sharing) {
            // The tolerance of 1e-4 allows for dB strings such as 6.0206 that only approximate an
            // exact factor.
            QVERIFY2(qAbs(board.gains[channel] - factor) < 1e-4, qPrintable(QString::number(channel)));
            QVERIFY(qAbs(board.GetGain(channel) - factor) < 1e-4);
            // Volts per count follow the gain.
            QVERIFY(qAbs(board.voltsPerCount[channel] * factor - unityVolts) < 1e-9);
        }
        for (int channel : untouched) {
            QCOMPARE(board.GetGain(channel), 1.0);
            QCOMPARE(board.gains[channel], 1.0);
        }
    }

    // A message that ends in a space is completed with the board's name. An empty message means
    // construction must succeed and keep a default of 1.
    void failingReadAtConstruction_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message"); // empty: the board is built with a default
        const QString g310 = QStringLiteral("Family=G310");
        QTest::newRow("error flags") << g310 << "/par/ErrorFlags" << "Error getting Error Flags of ";
        QTest::newRow("channels") << g310 << "/par/NumCh" << "Error getting number of channels for ";
        QTest::newRow("a DC offset") << g310 << "/ch/7/par/DCOffset" << "Error getting param value for ";
        QTest::newRow("sampling rate") << g310 << "/par/ADC_SamplRate" << "Error getting sampling rate for ";
        QTest::newRow("sampling rate unit") << g310 << "/par/ADC_SamplRate/ExpUoM"
                                            << "Error getting sampling rate for ";
        QTest::newRow("ADC bits") << g310 << "/par/ADC_Nbit" << "Error getting ADC nbit for ";
        QTest::newRow("input range") << g310 << "/par/InputRange" << "Error getting input range for ";
        QTest::newRow("family") << g310 << "/par/FamilyCode" << "Error getting family code of ";
        QTest::newRow("serial number") << g310 << "/par/SerialNum" << "Error getting serial number of ";
        QTest::newRow("record-length increment")
            << g310 << "/par/RecordLengthT/increment" << "Error getting increment for param RecordLengthT";
        QTest::newRow("pre-trigger value") << g310 << "/par/PreTriggerT" << "Error getting value of param PreTriggerT";
        QTest::newRow("gain factor keeps 1") << g310 << "/ch/2/par/GainFactor" << "";
        QTest::newRow("volts per count keep 1") << g310 << "/ch/2/par/ADCToVolts" << "";
        QTest::newRow("channel gain keeps 1") << g310 << "/ch/2/par/ChGain" << "";
        QTest::newRow("amplifier gain keeps 1") << QStringLiteral("Family=G325;Channels=16;Vgas=4")
                                                << "/vga/0/par/VgaGain" << "";
    }

    // Makes one read fail with a communication error. The test then checks either the kept default
    // or the exception's code and text, and that the handle stays open.
    void failingReadAtConstruction()
    {
        QFETCH(QString, settings);
        QFETCH(QString, path);
        QFETCH(QString, message);
        Kel2Sim sim(settings);
        // Gains of 2 everywhere, so that a default of 1 shows.
        sim.set(QStringLiteral("/ch/2/par/ChGain"), QStringLiteral("6.0206"));
        sim.set(QStringLiteral("/vga/0/par/VgaGain"), QStringLiteral("6.0206"));
        // Only reads of this path fail. Every other read during construction still succeeds.
        QVERIFY(sim.fail(path, NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));

        if (message.isEmpty()) {
            VEXAKel2Device& board = sim.build();
            // Channel 2 has its own gain node. Amplifier 0 serves channels 0 to 3 on this
            // 4-amplifier board, so channel 1 shows its default.
            const int channel = path.startsWith(QLatin1String("/vga/")) ? 1 : 2;
            if (path.endsWith(QLatin1String("GainFactor")))
                QCOMPARE(board.gainFactors[channel], 1.0f);
            else if (path.endsWith(QLatin1String("ADCToVolts")))
                QCOMPARE(board.voltsPerCount[channel], 1.0);
            else
                QCOMPARE(board.gains[channel], 1.0);
            // A kept default leaves the rest of construction intact, which the channel count read
            // from the board confirms.
            QCOMPARE(board.channelCount, sim.get(QStringLiteral("/par/NumCh")).toInt());
            return;
        }
        try {
            sim.build();
            QFAIL("the board was built");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.code, NODRA_COMMUNICATION_ERROR);
            // Messages that name a parameter, such as the RecordLengthT increment, are compared as
            // given. The others take the board's name.
            const QString expected =
                message.endsWith(QLatin1Char(' ')) ? message + sim.name() : message;
            QCOMPARE(error.message, expected);
        }
        // The constructor threw inside make_unique, so device was never assigned and stays empty.
        QVERIFY(!sim.device);
        // The handle stays open for the connection code to close.
        QCOMPARE(nodraSimOpenCount(sim.url.toLocal8Bit().constData()), 1);
    }

    // A set error flag marks the board as in error but does not stop construction. The parameter
    // handles are still read.
    void reportedErrorsDoNotStopConstruction()
    {
        Kel2Sim sim(QStringLiteral("Family=G320"));
        QVERIFY(sim.setErrorFlags(0x800));
        VEXAKel2Device& board = sim.build();
        QVERIFY(board.errorState);
        // The flag word set on the board is read back unchanged, and its text includes the
        // condition's name.
        QCOMPARE(board.ReadErrorFlags(), 0x800u);
        QVERIFY(board.preTriggerParam);
        QVERIFY(board.ErrorFlagsText(board.ReadErrorFlags()).contains(QLatin1String("ADC OverTemperature")));
    }
};

OSTREL2_TEST_CLASS(Kel2DeviceConstructionTest)
#include "Kel2DeviceConstructionTest.moc"
