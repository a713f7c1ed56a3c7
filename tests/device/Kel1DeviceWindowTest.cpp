// First-generation acquisition window and configuration maps: the built-in-style maps applied to
// each family (which entries reach the board, the record length aligned with the trigger latency,
// the caches refreshed afterwards), a failing write, and the pre-trigger derived from record
// length, decimation and post-trigger, without wrapping when the post-trigger is the longer.
#include "Kel1DeviceFixture.h"
#include "TestRunner.h"

#include <QtTest>

// Each test function builds its own Kel1Sim and board, so no state passes between them; the shared
// simulator registry is reset only once, after the last function.
class Kel1DeviceWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Leaves no simulated board behind for the classes that follow.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    // The record length written is the request plus the latency (samples x period), rounded up to
    // the record-length increment (two samples, three on "XX320"); the pad is what was added.
    void defaultMapsPerFamily_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("writtenRecordLength");
        QTest::addColumn<int>("pad");
        QTest::addColumn<int>("recordSamples");
        // Counts every call the simulator records; the first test shows that reads made while the
        // maps are applied are not among them.
        QTest::addColumn<int>("settingsWritten");
        // Global entries (decimation only where the code holds "320"), then 4 per channel; grouped
        // boards write 1 per channel and 4 per group.
        QTest::newRow("XX320") << "XX320" << "8016" << 1 << 500 << 12 + 64 + 8 * 4;
        // 11 globals plus 4 entries for each of 8 channels gives 43. With 8000 samples over 8000
        // ns the period is 1 ns, so a pad of 16 gives 8016.
        QTest::newRow("XX331") << "XX331" << "8016" << 16 << 8000 << 11 + 8 * 4;
        // With 2000 samples over 8000 ns the period is 4 ns, so a pad of 6 samples adds 24 ns and
        // gives 8024.
        QTest::newRow("XX304") << "XX304" << "8024" << 6 << 2000 << 11 + 8 * 4;
        QTest::newRow("XX305") << "XX305" << "8016" << 8 << 4000 << 11 + 8 * 4;
        QTest::newRow("XX310") << "XX310" << "8016" << 4 << 2000 << 11 + 8 * 4;
        // With no pad, the written record length equals the requested 8000.
        QTest::newRow("XX300") << "XX300" << "8000" << 0 << 800 << 11 + 8 * 4;
    }

    void defaultMapsPerFamily()
    {
        QFETCH(QString, family);
        QFETCH(QString, writtenRecordLength);
        QFETCH(int, pad);
        QFETCH(int, recordSamples);
        QFETCH(int, settingsWritten);
        Kel1Sim sim(QStringLiteral("Family=") + family);
        VEXAKel1Device& board = sim.build();
        Kel1DefaultMaps maps;

        applyMaps(board, maps);

        const QStringList calls = sim.calls();
        // An exact count also catches any extra entry reaching the board, not only missing ones.
        QCOMPARE(calls.size(), settingsWritten);
        QVERIFY(calls.filter(QStringLiteral("[failed")).isEmpty());
        // Exactly one record-length write is made, and it carries the padded value, not the 8000
        // the maps request.
        QCOMPARE(callsStartingWith(calls, QStringLiteral("SET /par/RecLen ")),
                 QStringList{QStringLiteral("SET /par/RecLen ") + writtenRecordLength});
        QVERIFY(calls.filter(QStringLiteral("TRIGGER_MODE")).isEmpty());
        // Among these families, only XX320 takes the grouped layout.
        const bool grouped = family == QLatin1String("XX320");
        QCOMPARE(callsStartingWith(calls, QStringLiteral("SET /par/Decimation_Factor")).size(), grouped ? 1 : 0);

        // On ungrouped boards these appear once per channel; on XX320 they never appear as channel
        // entries.
        for (const char* setting : {"Ch_DCOffset", "Ch_Threshold", "Ch_Enabled"})
            QCOMPARE(calls.filter(QLatin1String(setting)).size(), grouped ? 0 : board.channelCount);
        // The global-trigger enable is the one per-channel entry that both layouts write.
        QCOMPARE(calls.filter(QStringLiteral("Ch_Trg_Global_Gen")).size(), board.channelCount);
        QCOMPARE(callsStartingWith(calls, QStringLiteral("SET /group/")).size(), grouped ? 8 * 4 : 0);
        // Group indices stop at 7, which matches the 8 groups counted above.
        QVERIFY(callsStartingWith(calls, QStringLiteral("SET /group/8/")).isEmpty());
        // XX320 has channels beyond 7, so this check holds only for the 8-channel families.
        QVERIFY(callsStartingWith(calls, QStringLiteral("SET /ch/8/")).isEmpty() || grouped);

        // The caches are refreshed from the board after writing. The pad is kept in samples, and
        // the length in ns is the requested one without the pad.
        QCOMPARE(int(board.recordLengthPad), pad);
        QCOMPARE(board.recordLengthSamples, recordSamples);
        QCOMPARE(board.ReadRecordLengthSamples(), double(recordSamples));
        QCOMPARE(board.GetRecordLengthNs(), 8000.0);
        // Pre-trigger = record length - post-trigger as the board kept it, in samples.
        const double postNs = sim.get(QStringLiteral("/par/PostTrg")).toDouble();
        // Post-trigger is read back from the simulator, not from the maps; int() drops any
        // fraction of a sample.
        QCOMPARE(board.preTriggerSamples, int((8000 - postNs) / board.SamplePeriodNs()));
        QCOMPARE(board.dcOffsets.first(), 50.0);
        QCOMPARE(board.dcOffsets.last(), 50.0);
        QCOMPARE(board.GetStartSource(), QStringLiteral("START_MODE_SW"));
        QCOMPARE(board.GetIOLevel(), QStringLiteral("NIM"));
    }

    // The caches follow the board after the maps were written, including a changed input range.
    void configurationRefreshesGains()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        Kel1DefaultMaps maps;
        // Changing the input range must show up in the refreshed gain, which is not only copied
        // from the maps.
        maps.channels[5].insert(QStringLiteral("/ch/5/par/Ch_InDyn"), QStringLiteral("INDYN_0_5_VPP"));
        maps.channels[6].insert(QStringLiteral("/ch/6/par/Ch_DCOffset"), QStringLiteral("20"));
        applyMaps(board, maps);
        QCOMPARE(board.gains[5], 0.5);
        // Volts per ADC code is the gain divided by 16383.
        QCOMPARE(board.GetADCToVolts(5), 0.5 / 16383);
        QCOMPARE(board.dcOffsets[6], 20.0);
    }

    // Each value written is reported with its path as the maps give it: the record length without
    // its pad, nothing the board skipped, and, when a write fails, exactly the writes before it.
    void theValuesWrittenAreReported_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("failing");  // a path whose write fails, or ""
        QTest::newRow("XX320") << "XX320" << "";
        QTest::newRow("XX310") << "XX310" << "";
        QTest::newRow("XX310, a channel entry fails") << "XX310" << "/ch/3/par/Ch_Threshold";
        QTest::newRow("XX320, a group entry fails") << "XX320" << "/group/2/par/Gr_DCOffset";
    }

    void theValuesWrittenAreReported()
    {
        QFETCH(QString, family);
        QFETCH(QString, failing);
        Kel1Sim sim(QStringLiteral("Family=") + family);
        VEXAKel1Device& board = sim.build();
        // An empty path arms no failure, so every write succeeds.
        if (!failing.isEmpty())
            QVERIFY(sim.fail(failing, NODRA_SIM_WRITE, NODRA_INVALID_VALUE));
        // Cleared so that only calls made while the maps are applied are compared below.
        sim.clearCalls();
        Kel1DefaultMaps maps;
        // A global entry that the first test shows never reaching the board. The report must match
        // the simulator's calls, so this entry cannot be reported.
        maps.global.insert(QStringLiteral("/TRIGGER_MODE"), QStringLiteral("0"));
        const ReportedWrites applied = applyReportingWrites(board, maps);
        QCOMPARE(applied.refused, !failing.isEmpty());
        const QStringList& reported = applied.writes;
        // The board is given exactly the entries it says it takes, those before a refusal.
        QCOMPARE(reported, applied.taken.mid(0, reported.size()));
        if (!applied.refused)
            QCOMPARE(reported.size(), applied.taken.size());
        // The helper is given the unpadded 8000 for /par/RecLen, so the report must show the value
        // from the maps, not the padded one that was sent.
        QCOMPARE(reported,
                 writesBeforeRefusal(sim.calls(), QStringLiteral("/par/RecLen"), QStringLiteral("8000")));
        // The record length appears even in the failing rows, so it is written before both the
        // channel entry and the group entry. It is reported in lower case, as the path the maps
        // give.
        QVERIFY(reported.contains(QStringLiteral("/par/reclen 8000")));
    }

    void failedWriteStopsConfiguration()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        // The first write that fails raises at once. No later entry is attempted.
        QVERIFY(sim.fail(QStringLiteral("/ch/3/par/Ch_Threshold"), NODRA_SIM_WRITE, NODRA_INVALID_VALUE));
        Kel1DefaultMaps maps;
        try {
            applyMaps(board, maps);
            QFAIL("the configuration was applied");
        } catch (const VEXANodraException& error) {
            // The message names the failing path and the board. The simulator's error code is kept
            // unchanged.
            QCOMPARE(error.message, QStringLiteral("Error setting param /ch/3/par/Ch_Threshold for ") + Kel1Sim::name());
            QCOMPARE(error.code, NODRA_INVALID_VALUE);
        }
        const QStringList calls = sim.calls();
        // The failed write is the last call, so nothing after it, including the cache refresh,
        // ran.
        QVERIFY(calls.last().startsWith(QStringLiteral("SET /ch/3/par/Ch_Threshold 1000 [failed")));
        QVERIFY(callsStartingWith(calls, QStringLiteral("SET /ch/4/")).isEmpty());
        QCOMPARE(board.recordLengthSamples, 0);  // caches not refreshed
    }

    void familyUnreadableStopsConfigurationBeforeWriting()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        // The family code is read before any entry is chosen. A failed read raises before any
        // write.
        QVERIFY(sim.fail(QStringLiteral("/par/FamilyCode"), NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        Kel1DefaultMaps maps;
        try {
            applyMaps(board, maps);
            QFAIL("the configuration was applied");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error getting family code of ") + Kel1Sim::name());
        }
        // Reads are not recorded, so an empty list shows that no write was attempted.
        QCOMPARE(sim.calls(), QStringList());
    }

    // Pre-trigger = record length x decimation - post-trigger, cached in samples of the
    // undecimated period; a post-trigger longer than the window gives 0, not a wrapped number.
    void preTriggerFromPostTrigger_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QString>("postTrigger");
        QTest::addColumn<double>("preNs");
        QTest::addColumn<int>("preSamples");
        // The window is 1000 ns times the factor, and the XX304 period is 4 ns. For example, at
        // factor 1, 1000 - 600 = 400 ns, and 400 / 4 = 100 samples.
        QTest::newRow("no decimation") << 1 << "600" << 400.0 << 100;
        QTest::newRow("decimation 2") << 2 << "1200" << 800.0 << 200;
        QTest::newRow("decimation 4, no post-trigger") << 4 << "0" << 4000.0 << 1000;
        // The window is 2 x 1000 = 2000 ns, which is shorter than 2400, so the result is clamped
        // to 0 and does not wrap.
        QTest::newRow("post-trigger beyond the window") << 2 << "2400" << 0.0 << 0;
    }

    void preTriggerFromPostTrigger()
    {
        QFETCH(int, factor);
        QFETCH(QString, postTrigger);
        QFETCH(double, preNs);
        QFETCH(int, preSamples);
        Kel1Sim sim(QStringLiteral("Family=XX304"));
        VEXAKel1Device& board = sim.build();
        board.SetRecordLength(QStringLiteral("1000"));
        QCOMPARE(board.GetRecordLengthNs(), 1000.0);
        QVERIFY(sim.set(QStringLiteral("/par/Decimation_Factor"), QStringLiteral("DECIM_FACTOR_%1").arg(factor)));
        QVERIFY(sim.set(QStringLiteral("/par/PostTrg"), postTrigger));

        // Reading pre-trigger in ns also refreshes the cached sample count checked next.
        QCOMPARE(board.GetPreTriggerNs(), preNs);
        QCOMPARE(board.preTriggerSamples, preSamples);
        // The cache is set to a bad value so the check proves that GetPreTriggerSamples recomputes
        // it and stores it again.
        board.preTriggerSamples = -1;
        QCOMPARE(board.GetPreTriggerSamples(), double(preSamples));
        QCOMPARE(board.preTriggerSamples, preSamples);
        // The length in µs includes the decimation factor: 1000 ns at factor 4 gives 4.0 µs.
        QCOMPARE(board.GetRecordLengthUs(), 1.0 * factor);
    }

    void setPreTriggerWritesPostTrigger_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QString>("preTrigger");
        QTest::addColumn<QString>("postTrigger");
        QTest::addColumn<int>("preSamples");
        // Post-trigger = 1000 x factor - pre-trigger. The cached samples are pre-trigger divided
        // by the 4 ns period.
        QTest::newRow("no decimation") << 1 << "400" << "600" << 100;
        QTest::newRow("decimation 2") << 2 << "800" << "1200" << 200;
        // Exponent notation is parsed: 1200 ns gives 2000 - 1200 = 800 ns post-trigger and 300
        // samples.
        QTest::newRow("general number format") << 2 << "1.2e+03" << "800" << 300;
        // Pre-trigger is clamped to the 2000 ns window, so post-trigger is 0 and the cache holds
        // 2000 / 4 = 500.
        QTest::newRow("longer than the record") << 2 << "5000" << "0" << 500;
        // Text that cannot be parsed, and negative values, both act as 0, so the whole window
        // becomes post-trigger.
        QTest::newRow("not a number") << 1 << "soon" << "1000" << 0;
        QTest::newRow("negative") << 1 << "-40" << "1000" << 0;
    }

    void setPreTriggerWritesPostTrigger()
    {
        QFETCH(int, factor);
        QFETCH(QString, preTrigger);
        QFETCH(QString, postTrigger);
        QFETCH(int, preSamples);
        Kel1Sim sim(QStringLiteral("Family=XX304"));
        VEXAKel1Device& board = sim.build();
        board.SetRecordLength(QStringLiteral("1000"));
        QVERIFY(sim.set(QStringLiteral("/par/Decimation_Factor"), QStringLiteral("DECIM_FACTOR_%1").arg(factor)));
        // Cleared so that the single expected call is the post-trigger write.
        sim.clearCalls();

        board.SetPreTrigger(preTrigger);
        QCOMPARE(sim.calls(), QStringList{QStringLiteral("SET /par/PostTrg ") + postTrigger});
        QCOMPARE(board.preTriggerSamples, preSamples);
        // The cached parameter text follows the value sent, not a later read.
        QCOMPARE(board.postTriggerParam->valueText, postTrigger);
    }

    void preTriggerLimits()
    {
        Kel1Sim sim(QStringLiteral("Family=XX304"));
        VEXAKel1Device& board = sim.build();
        board.SetRecordLength(QStringLiteral("1000"));
        QVERIFY(sim.set(QStringLiteral("/par/Decimation_Factor"), QStringLiteral("DECIM_FACTOR_2")));
        const DeviceParameter& post = *board.postTriggerParam;
        QCOMPARE(board.GetPreTriggerIncrementNs(), post.increment);
        // 4 is the XX304 sample period in ns.
        QCOMPARE(board.GetPreTriggerIncrementSamples(), post.increment / 4.0);
        QCOMPARE(board.GetPreTriggerMinNs(), qMax(0.0, board.GetRecordLengthMinNs() - post.maximum));
        QCOMPARE(board.GetPreTriggerMaxNs(), 2 * board.GetRecordLengthMaxNs() - post.minimum);
        // 2000 is the current window: 1000 ns at decimation 2.
        QCOMPARE(board.GetPreTriggerMaxSamples(), (2000 - post.minimum) / 4.0);
        QCOMPARE(board.GetPreTriggerMinSamples(), (2000 - post.maximum) / 4.0);
    }

    void offlineWindowAnswersFromCaches()
    {
        // Built with no simulator, so every answer must come from the values cached below;
        // samplePeriod is in seconds.
        VEXAKel1Device board(QStringLiteral("replayed"), QStringLiteral("virtual"), QStringLiteral("virtual.7"), 0, true);
        board.samplePeriod = 4e-9;
        board.SetOfflineRecordLength(500);
        board.SetOfflineDecimation(2);
        board.SetPreTriggerSamplesCached(100);
        // 500 samples x 4 ns gives 2000 ns; in µs the decimation of 2 is applied as well, giving
        // 4.0.
        QCOMPARE(board.GetRecordLengthNs(), 2000.0);
        QCOMPARE(board.GetRecordLengthUs(), 4.0);
        QCOMPARE(board.GetPreTriggerNs(), 400.0);
        QCOMPARE(board.GetPreTriggerSamples(), 100.0);
        QCOMPARE(board.GetDecimation(), 2);
        // With no board to ask, the limits are fixed: 0 to 1e6 ns in steps of 1 sample.
        QCOMPARE(board.GetPreTriggerMinNs(), 0.0);
        QCOMPARE(board.GetPreTriggerMaxNs(), 1e6);
        QCOMPARE(board.GetPreTriggerIncrementSamples(), 1.0);
        board.SetPreTrigger(QStringLiteral("800"));
        // Setting pre-trigger on a board with no simulator leaves the cache unchanged.
        QCOMPARE(board.preTriggerSamples, 100);
    }
};

OSTREL2_TEST_CLASS(Kel1DeviceWindowTest)

#include "Kel1DeviceWindowTest.moc"
