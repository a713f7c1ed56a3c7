// Configuring second-generation boards from parameter maps: what each family writes and skips,
// the record length raised by the latency and aligned, the caches refreshed afterwards, and a
// failing write reported with the library's code on a board that stays usable.
#include "Kel2DeviceFixture.h"
#include "TestRunner.h"

#include <QtTest>

#include <cmath>

class Kel2DeviceConfigTest : public QObject
{
    Q_OBJECT

private slots:
    // The boards each test defined go before the library's own statics do.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    void builtInMaps_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("decimation");
        QTest::addColumn<bool>("channelGain");
        QTest::addColumn<int>("amplifiers");
        QTest::addColumn<QString>("recordSamples"); // what the board is asked to record
        // 1000 samples plus the latency (4 at 2 ns, 8 at 1 ns), a multiple of the 4-sample increment.
        QTest::newRow("G310") << QStringLiteral("Family=G310") << 16 << false << true << 0 << "1004";
        QTest::newRow("G320") << QStringLiteral("Family=G320") << 64 << true << false << 0 << "1000";
        QTest::newRow("G325") << QStringLiteral("Family=G325") << 64 << true << false << 4 << "1000";
        QTest::newRow("G325, 16 channels") << QStringLiteral("Family=G325;Channels=16;Vgas=4") << 16 << true
                                           << false << 4 << "1000";
        QTest::newRow("G331") << QStringLiteral("Family=G331") << 16 << false << true << 0 << "1008";
    }

    void builtInMaps()
    {
        QFETCH(QString, settings);
        QFETCH(int, channels);
        QFETCH(bool, decimation);
        QFETCH(bool, channelGain);
        QFETCH(int, amplifiers);
        QFETCH(QString, recordSamples);
        Kel2Sim sim(settings);
        VEXAKel2Device& board = sim.build();
        Kel2DefaultMaps maps;
        maps.global.insert(QStringLiteral("/TRIGGER_MODE"), QStringLiteral("0"));
        maps.global.insert(QStringLiteral("/par/VolatileClockOutDelay"), QStringLiteral("-250"));

        applyMaps(board, maps);

        const QStringList calls = sim.calls();
        QVERIFY2(calls.filter(QStringLiteral("[failed")).isEmpty(),
                 qPrintable(calls.join(QLatin1Char('\n'))));
        QCOMPARE(callsStartingWith(calls, QStringLiteral("SET /par/")).size(), decimation ? 17 : 16);
        QCOMPARE(calls.filter(QStringLiteral("/par/DecimationFactor")).size(), decimation ? 1 : 0);
        QCOMPARE(calls.filter(QStringLiteral("ClockOutDelay")).size(), 0);
        QCOMPARE(calls.filter(QStringLiteral("TRIGGER_MODE")).size(), 0);
        QCOMPARE(calls.filter(QStringLiteral("/par/RecordLengthS ")),
                 QStringList{QStringLiteral("SET /par/RecordLengthS ") + recordSamples});
        // Channel entries for the board's channels only; the gain entry only where channels have one.
        QCOMPARE(callsStartingWith(calls, QStringLiteral("SET /ch/")).size(), channels * (channelGain ? 6 : 5));
        QCOMPARE(calls.filter(QStringLiteral("/par/ChGain")).size(), channelGain ? channels : 0);
        QCOMPARE(calls.filter(QStringLiteral("/ch/%1/").arg(channels - 1)).size(), channelGain ? 6 : 5);
        QCOMPARE(callsStartingWith(calls, QStringLiteral("SET /vga/")).size(), amplifiers);

        // The caches follow the board; the pad comes off every record-length read again.
        QCOMPARE(board.recordLengthPad.load(), recordSamples.toInt() - 1000);
        QCOMPARE(board.recordLengthSamples, 1000);
        QCOMPARE(board.ReadRecordLengthSamples(), 1000.0);
        QCOMPARE(board.GetRecordLengthNs(), 1000 * board.SamplePeriodNs());
        QCOMPARE(board.preTriggerSamples, 125);
        QCOMPARE(board.GetPreTriggerSamples(), 125.0);
        QCOMPARE(board.dcOffsets.last(), 50.0);
        // The caller's map is not changed by the adjustment.
        QCOMPARE(maps.global.value(QStringLiteral("/par/RecordLengthS")), QStringLiteral("1000"));
    }

    void recordLengthPadding_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("pad");
        QTest::newRow("G310, latency 4, aligned to 4") << QStringLiteral("Family=G310") << "1001" << "1008" << 7;
        QTest::newRow("G310, general number format") << QStringLiteral("Family=G310") << "1.5e3" << "1504" << 4;
        QTest::newRow("G331, latency 8") << QStringLiteral("Family=G331") << "999" << "1008" << 9;
        QTest::newRow("G320, no latency, aligned to 32 ns") << QStringLiteral("Family=G320") << "1001" << "1004"
                                                             << 3;
        QTest::newRow("G320, already aligned") << QStringLiteral("Family=G320") << "2048" << "2048" << 0;
        QTest::newRow("G320 at 250 MHz, latency 2") << QStringLiteral("Family=G320;SampleRateMHz=250") << "1000"
                                                    << "1004" << 4;
    }

    void recordLengthPadding()
    {
        QFETCH(QString, settings);
        QFETCH(QString, requested);
        QFETCH(QString, written);
        QFETCH(int, pad);
        Kel2Sim sim(settings);
        VEXAKel2Device& board = sim.build();
        board.ApplyConfiguration(mapValues(board, {{QStringLiteral("/par/RecordLengthS"), requested}}));
        QCOMPARE(sim.calls(), QStringList{QStringLiteral("SET /par/RecordLengthS ") + written});
        QCOMPARE(sim.get(QStringLiteral("/par/RecordLengthS")), written);
        QCOMPARE(board.recordLengthPad.load(), pad);
        QCOMPARE(board.recordLengthSamples, written.toInt() - pad);
        QCOMPARE(board.ReadRecordLengthSamples(), double(written.toInt() - pad));
        // The board's record length in ns stays a multiple of its increment.
        const double ns = sim.get(QStringLiteral("/par/RecordLengthT")).toDouble();
        QCOMPARE(std::fmod(ns, board.GetRecordLengthIncrementNs()), 0.0);
    }

    void failingWrite_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("message");
        const QString g325 = QStringLiteral("Family=G325;Channels=16;Vgas=4");
        QTest::newRow("global entry") << g325 << "/par/IOLevel" << NODRA_SIM_WRITE
                                      << "Error setting/par/IOLevel param value for ";
        QTest::newRow("padded record length") << g325 << "/par/RecordLengthS" << NODRA_SIM_WRITE
                                              << "Error setting/par/RecordLengthS param value for ";
        QTest::newRow("channel entry") << g325 << "/ch/2/par/DCOffset" << NODRA_SIM_WRITE
                                       << "Error setting/ch/2/par/DCOffset param value for ";
        QTest::newRow("amplifier entry") << g325 << "/vga/1/par/VgaGain" << NODRA_SIM_WRITE
                                         << "Error setting /vga/1/par/VgaGain param value for ";
        QTest::newRow("family check") << g325 << "/par/FamilyCode" << NODRA_SIM_READ
                                      << "Error getting family code of ";
        QTest::newRow("DC offsets read back") << g325 << "/ch/15/par/DCOffset" << NODRA_SIM_READ
                                              << "Error getting param value for ";
    }

    void failingWrite()
    {
        QFETCH(QString, settings);
        QFETCH(QString, path);
        QFETCH(int, operation);
        QFETCH(QString, message);
        Kel2Sim sim(settings);
        VEXAKel2Device& board = sim.build();
        const Kel2DefaultMaps maps;
        QVERIFY(sim.fail(path, operation, NODRA_INVALID_VALUE));
        try {
            applyMaps(board, maps);
            QFAIL("the configuration was applied");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, message + sim.name());
            QCOMPARE(error.code, NODRA_INVALID_VALUE);
        }
        // The board stays usable: once the fault is gone the same maps apply.
        QVERIFY(sim.fail(path, operation, NODRA_OK));
        QVERIFY(board.IsChannelEnabled(0));
        applyMaps(board, maps);
        QCOMPARE(board.recordLengthSamples, 1000);
        QCOMPARE(board.GetDCOffset(15), 50.0);
    }

    // A common value of a parameter the board has no node of (another family's) is reported and
    // passed over; the values after it are written. A board's refusal of a value of a parameter it
    // has still ends the configuration.
    void aValueOfAParameterTheBoardLacksIsPassedOver()
    {
        Kel2Sim sim(QStringLiteral("Family=G320;Channels=8"));
        VEXAKel2Device& board = sim.build();
        QStringList reported;
        board.ApplyConfiguration({{QStringLiteral("/par/IOLevel"), QStringLiteral("TTL")},
                                  {QStringLiteral("/vga/1/par/VgaGain"), QStringLiteral("6")},
                                  {QStringLiteral("/par/VetoWidth"), QStringLiteral("208")}},
                                 [&](const VEXADevice::ConfigValue& value, const QString&, VEXA_Nodra_ErrorCode result) {
                                     reported << value.path + (result == NODRA_OK ? QString() : QStringLiteral(" refused"));
                                 });
        QCOMPARE(reported, (QStringList{"/par/IOLevel", "/vga/1/par/VgaGain refused", "/par/VetoWidth"}));
        QCOMPARE(sim.calls().filter(QStringLiteral("SET /par/VetoWidth 208")).size(), 1);
        try {
            board.ApplyConfiguration({{QStringLiteral("/par/IOLevel"), QStringLiteral("NoSuchLevel")},
                                      {QStringLiteral("/par/VetoWidth"), QStringLiteral("312")}});
            QFAIL("a refused value was passed over");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error setting/par/IOLevel param value for ") + sim.name());
        }
        QCOMPARE(sim.calls().filter(QStringLiteral("SET /par/VetoWidth 312")).size(), 0);
    }

    // Each value written is reported with its path as the maps give it: the record length without
    // its pad, nothing the board skipped, and, when a write fails, exactly the writes before it.
    void theValuesWrittenAreReported_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("failing");  // a path whose write fails, or ""
        QTest::newRow("G310") << QStringLiteral("Family=G310") << "";
        QTest::newRow("G320") << QStringLiteral("Family=G320") << "";
        QTest::newRow("G325, 16 channels") << QStringLiteral("Family=G325;Channels=16;Vgas=4") << "";
        QTest::newRow("G325, a channel entry fails")
            << QStringLiteral("Family=G325;Channels=16;Vgas=4") << "/ch/2/par/DCOffset";
        QTest::newRow("G331, the record length fails") << QStringLiteral("Family=G331") << "/par/RecordLengthS";
    }

    void theValuesWrittenAreReported()
    {
        QFETCH(QString, settings);
        QFETCH(QString, failing);
        Kel2Sim sim(settings);
        VEXAKel2Device& board = sim.build();
        Kel2DefaultMaps maps;
        maps.global.insert(QStringLiteral("/TRIGGER_MODE"), QStringLiteral("0"));
        if (!failing.isEmpty())
            QVERIFY(sim.fail(failing, NODRA_SIM_WRITE, NODRA_INVALID_VALUE));
        sim.clearCalls();
        const ReportedWrites applied = applyReportingWrites(board, maps);
        QCOMPARE(applied.refused, !failing.isEmpty());
        const QStringList& reported = applied.writes;
        // The board is given exactly the entries it says it takes, those before a refusal.
        QCOMPARE(reported, applied.taken.mid(0, reported.size()));
        if (!applied.refused)
            QCOMPARE(reported.size(), applied.taken.size());
        QCOMPARE(reported,
                 writesBeforeRefusal(sim.calls(), QStringLiteral("/par/RecordLengthS"), QStringLiteral("1000")));
        QVERIFY(reported.contains(QStringLiteral("/par/recordlengths 1000")) == (failing != "/par/RecordLengthS"));
    }
};

OSTREL2_TEST_CLASS(Kel2DeviceConfigTest)
#include "Kel2DeviceConfigTest.moc"
