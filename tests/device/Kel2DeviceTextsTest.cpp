// Second-generation board answers that need no board: the error-flag report, trigger-source words
// and bits, the raw-stream markers, and an offline (replayed) board answering from stored values.
// Offline boards are built on handle 0, so any library call would fail and throw.
#include "TestRunner.h"
#include "device/VEXAKel2Device.h"

#include <QtTest>

namespace {
// Every call site gets a fresh replay board, so values stored by one test never carry into
// another; the stored DC offsets of 8191 are what the later tests expect back as 8191 / 16383 of
// full scale.
std::unique_ptr<VEXAKel2Device> offlineBoard()
{
    auto board = std::make_unique<VEXAKel2Device>(QStringLiteral("replay-3"), QStringLiteral("virtual"),
                                                  QStringLiteral("virtual.3"), 0, true);
    // 14 bits, 2 ns, 4 channels.
    board->SetOfflineDeviceInfo(0, 3, 14, 2000, 4, {8191, 8191, 8191, 8191}, {122070, 122070, 122070, 122070});
    return board;
}
} // namespace

class Kel2DeviceTextsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a flag word with the full report; lines follow in ascending bit order, each
    // ending in a newline, under a heading that names the board.
    void errorFlagsText_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("Errors reported by device b:\n");
        QTest::newRow("none") << 0u << QStringLiteral("No errors reported by device b");
        QTest::newRow("power") << 1u << head + QStringLiteral("Power Failure\n");
        // 0x1800 sets bits 11 and 12, and the report lists bit 11 first.
        QTest::newRow("adc and air over-temperature, lowest bit first")
            << 0x1800u << head + QStringLiteral("ADC OverTemperature\nAIR Outlet OverTemperature\n");
        // 0x801C sets bits 2, 3, 4 and 15; the three low bits come before bit 15 in the report.
        QTest::newRow("pll and clock")
            << 0x801Cu
            << head + QStringLiteral("SI5341 PLL Unlock\nSI5395 PLL Unlock\nLMK04832 PLL Unlock\nClock In Missing\n");
        QTest::newRow("highest known bit") << 0x10000u << head + QStringLiteral("ADC ShutDown\n");
        QTest::newRow("calibration and dc/dc")
            << 0x41C0u
            << head
                   + QStringLiteral("DDR4 PL Bank0 Calibration Failure\nDDR4 PL Bank1 Calibration Failure\n"
                                    "DDR4 PS Calibration Failure\nDC/DC OverTemperature\n");
        // 0x20200 sets bits 9 and 17; bit 17 lies above the highest bit with a line (0x10000, bit
        // 16), so only bit 9 is reported.
        QTest::newRow("unknown bits add no line") << 0x20200u << head + QStringLiteral("FPGA Configuration Failure\n");
    }

    void errorFlagsText()
    {
        QFETCH(quint32, flags);
        QFETCH(QString, text);
        // The board is built on handle 0 and named "b", the name the heading of every row quotes.
        VEXAKel2Device board(QStringLiteral("b"), QStringLiteral("virtual"), QString(), 0, true);
        QCOMPARE(board.ErrorFlagsText(flags), text);
    }

    // From these rows the word bits are TrgIn 0x01, P0 0x02, SwTrg 0x04, LVDS 0x08, ITLA 0x10,
    // ITLB 0x20, ITLA_AND_ITLB 0x40, ITLA_OR_ITLB 0x80, EncodedClkIn 0x100, GPIO 0x200 and
    // TestPulse 0x400.
    void triggerSourceMaskFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bits");
        QTest::newRow("software and self trigger") << QStringLiteral("SwTrg|ITLA") << 0x14;
        QTest::newRow("any letter case") << QStringLiteral("SWTRG|trgin") << 0x05;
        // The combined word gives 0x40 alone, without the ITLA (0x10) or ITLB (0x20) bit its name
        // contains.
        QTest::newRow("combined self trigger wins over its parts") << QStringLiteral("ITLA_AND_ITLB") << 0x40;
        QTest::newRow("or before single") << QStringLiteral("ITLA_OR_ITLB|TestPulse") << 0x480;
        QTest::newRow("only ITLB") << QStringLiteral("ITLB|GPIO") << 0x220;
        QTest::newRow("every plain word")
            << QStringLiteral("TrgIn|P0|SwTrg|LVDS|EncodedClkIn|GPIO|TestPulse") << 0x70F;
        QTest::newRow("empty") << QString() << 0;
    }

    void triggerSourceMaskFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, bits);
        auto board = offlineBoard();
        // The text is set directly, so the mask is worked out from the stored text alone; a
        // library call on handle 0 would throw.
        board->triggerSourceText = text;
        QCOMPARE(board->TriggerSourceMask(), bits);
    }

    void triggerSourceTextFromMask_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("text");
        // 0x41 is TrgIn (0x01) plus the combined AND bit (0x40).
        QTest::newRow("external and both self triggers") << 0x41 << QStringLiteral("TrgIn|ITLA_AND_ITLB");
        QTest::newRow("plain words in their order") << 0x70F << QStringLiteral("TrgIn|P0|SwTrg|LVDS|EncodedClkIn|GPIO|TestPulse");
        // 0xF0 sets all four self-trigger bits, yet only one self-trigger word is written, and the
        // AND word is chosen first.
        QTest::newRow("one self trigger, the combined first") << 0xF0 << QStringLiteral("ITLA_AND_ITLB");
        // 0xB4 is SwTrg 0x04 plus 0xB0; of the self bits only the OR word is written, ahead of
        // ITLA and ITLB.
        QTest::newRow("or over single") << 0xB4 << QStringLiteral("SwTrg|ITLA_OR_ITLB");
        QTest::newRow("ITLA over ITLB") << 0x30 << QStringLiteral("ITLA");
        QTest::newRow("ITLB alone") << 0x20 << QStringLiteral("ITLB");
        QTest::newRow("nothing") << 0 << QString();
    }

    void triggerSourceTextFromMask()
    {
        QFETCH(int, bits);
        QFETCH(QString, text);
        auto board = offlineBoard();
        board->SetTriggerSourceMask(bits);
        QCOMPARE(board->triggerSourceText, text);
        // The setter keeps its text in triggerSourceText, and the getter must give the same text
        // back.
        QCOMPARE(board->GetAcqTriggerSource(), text);
        // Every mask that names at most one self trigger survives the round trip.
        const int selfBits = bits & 0xF0;
        // selfBits & (selfBits - 1) clears the lowest set bit, so the test is true only with zero
        // or one self bit. For example, 0xB4 has three self bits and becomes SwTrg|ITLA_OR_ITLB,
        // which parses back as 0x84, so that row skips the round-trip check.
        if (selfBits == 0 || (selfBits & (selfBits - 1)) == 0)
            QCOMPARE(board->TriggerSourceMask(), bits);
    }

    void rawStreamMarkers()
    {
        // A default-built board is enough, since the marker checks look only at the 64-bit word
        // they are given.
        VEXAKel2Device board;
        QVERIFY(board.IsRawEventHeader(0x3000000300000004ULL));
        QVERIFY(!board.IsRawEventHeader(0x3200000200000003ULL));
        QVERIFY(!board.IsRawEventHeader(0x0400000003000030ULL));
        QVERIFY(board.IsRawEventTrailer(0x3200000200000003ULL));
        QVERIFY(!board.IsRawEventTrailer(0x3000000300000004ULL));
        // A zero word counts as no trailer.
        QVERIFY(!board.IsRawEventTrailer(0));
    }

    void offlineBoardAnswersFromStoredValues()
    {
        auto board = offlineBoard();
        // These setters only store values on the replay board; each getter below must answer from
        // them.
        board->SetOfflineDecimation(4);
        board->SetOfflineRecordLength(1000);
        board->SetOfflineChannelMask(0b0101);
        board->SetOfflineGains({1000000, 2000000, 500000, 1000000});
        board->SetOfflineThresholds({10, 20, 30, 40});
        board->SetPreTriggerSamplesCached(125);
        board->SetOfflineStatus(QStringLiteral("Running Offline"));

        QCOMPARE(board->deviceKind, 0);
        QCOMPARE(board->GetDecimation(), 4);
        // No decimation factor in the offline record length.
        QCOMPARE(board->GetRecordLengthUs(), 2.0);
        QCOMPARE(board->GetRecordLengthNs(), 2000.0);
        // 125 pre-trigger samples at 2 ns give 250 ns.
        QCOMPARE(board->GetPreTriggerNs(), 250.0);
        QCOMPARE(board->GetPreTriggerSamples(), 125.0);
        // Stored gains are in millionths: 2000000 reads back as 2.0.
        QCOMPARE(board->GetGain(1), 2.0);
        QCOMPARE(board->GetThreshold(2), 30);
        // The stored offset of 8191 out of a 16383 scale reads as about 50 percent.
        QCOMPARE(board->GetDCOffset(0), 8191 / 16383.0 * 100.0);
        QCOMPARE(board->EnabledChannelMask(), quint64(0b0101));
        QVERIFY(board->IsChannelEnabled(2));
        QVERIFY(!board->IsChannelEnabled(1));
        // Channel 4 is past the four channels and its mask bit is clear, so it is not enabled.
        QVERIFY(!board->IsChannelEnabled(4));
        // An offline board reports no error flags without asking the library.
        QCOMPARE(board->ReadErrorFlags(), 0u);
        QCOMPARE(board->GetAcquisitionStatus(), QStringLiteral("Running Offline"));
        QCOMPARE(board->GetFwRelease(), QString());
        QCOMPARE(board->GetSFPLinkProtocol(), QString());
        QCOMPARE(board->GetFormFactor(), QString());
        const double limits[] = {board->GetPreTriggerMinNs(),      board->GetPreTriggerMaxNs(),
                                 board->GetPreTriggerIncrementNs(), board->GetPreTriggerMinSamples(),
                                 board->GetPreTriggerMaxSamples(), board->GetPreTriggerIncrementSamples()};
        QCOMPARE(limits[0], 0.0);
        QCOMPARE(limits[1], 1e6);
        QCOMPARE(limits[2], 1.0);
        QCOMPARE(limits[3], 0.0);
        QCOMPARE(limits[4], 1e6);
        QCOMPARE(limits[5], 1.0);
    }

    void offlineBoardChangesNothing()
    {
        auto board = offlineBoard();
        board->SetOfflineGains({1000000, 1000000, 1000000, 1000000});
        // None of these may reach the library (it would throw on handle 0) or alter the replayed values.
        board->SetGain(0, 4.0);
        board->SetDCOffset(0, 10.0);
        board->ApplyConfiguration({{QStringLiteral("/par/RecordLengthS"), QStringLiteral("500")}});
        board->SetStartMode(QStringLiteral("SW_ASYNC"), 0);
        board->SetDataFormat(QStringLiteral("WAVEFORMS"));
        board->StartAcquisition();
        board->StopAcquisition();
        // 1000000 millionths is 1.0, so SetGain(0, 4.0) left the stored gain alone.
        QCOMPARE(board->gains[0], 1.0);
        QCOMPARE(board->GetDCOffset(0), 8191 / 16383.0 * 100.0);
        // ApplyConfiguration carried a record length, yet no latency pad was worked out for it.
        QCOMPARE(board->recordLengthPad.load(), 0);
        // StartAcquisition did not arm the board, so armed stays 0.
        QCOMPARE(board->armed.load(), 0);
    }
};

OSTREL2_TEST_CLASS(Kel2DeviceTextsTest)
#include "Kel2DeviceTextsTest.moc"
