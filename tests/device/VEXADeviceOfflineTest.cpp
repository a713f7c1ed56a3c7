// Offline boards (made from a raw file for replay) answer from their stored values and never reach
// the library: they are built on handle 0, so any library call would fail and throw.
#include "SimBoardFixture.h"
#include "TestRunner.h"

#include <QtTest>

namespace {
std::unique_ptr<BaseTestDevice> offlineBoard()
{
    // Handle 0 leaves the board with no open library handle, and the final true makes it offline.
    // The next line stores everything that offline getters answer from.
    auto board = std::make_unique<BaseTestDevice>(QStringLiteral("replay-7"), QStringLiteral("virtual"),
                                                  QStringLiteral("virtual.7"), 0, true);
    // 14 bits, 2 ns, 4 channels, baselines in counts and volts per count in nV.
    board->SetOfflineDeviceInfo(3, 4711, 14, 2000, 4, {16383, 0, 8191, 4096}, {122070, 61035, 1, 0});
    return board;
}
} // namespace

class VEXADeviceOfflineTest : public QObject
{
    Q_OBJECT

private slots:
    // Checks what the five-argument constructor and the default constructor leave in place before
    // anything is set or read.
    void constructionDefaults()
    {
        BaseTestDevice board(QStringLiteral("n"), QStringLiteral("USB"), QStringLiteral("0"), 42, false);
        QCOMPARE(board.name, QStringLiteral("n"));
        QCOMPARE(board.connectionType, QStringLiteral("USB"));
        QCOMPARE(board.connectionArgument, QStringLiteral("0"));
        QCOMPARE(board.handle, quint64(42));
        // A board built with offline false counts as connected from the start, even though no
        // library call was made.
        QVERIFY(board.connected);
        QVERIFY(!board.offline);
        QVERIFY(!board.errorState);
        // poolReleased starts true.
        QVERIFY(board.poolReleased);
        QCOMPARE(board.chainIndex, -1);
        QCOMPARE(board.decimation, 1);
        QCOMPARE(board.adcBits, 14);
        QCOMPARE(board.samplePeriod, 1.0);
        QCOMPARE(board.channelsPerVga, 1);
        QCOMPARE(board.deviceIndex, 0);
        // OfflineStatus starts as "Ready" even on a board that is not offline.
        QCOMPARE(board.OfflineStatus(), QStringLiteral("Ready"));
        QVERIFY(!board.runTimer.isValid());
        // Every slot starts with a shift of zero.
        for (int shift : board.slotStartShift)
            QCOMPARE(shift, 0);

        // A default-constructed board has an empty name and handle 0, and it is not offline.
        BaseTestDevice plain;
        QVERIFY(plain.name.isEmpty());
        QCOMPARE(plain.handle, quint64(0));
        QVERIFY(!plain.offline);
    }

    // SetOfflineDeviceInfo converts raw-file units. The period of 2000 ps becomes 2e-9 s, which is
    // 2 ns. Offsets in counts become percent of 16383 (2^14 - 1): 16383 gives 100, 0 gives 0, and
    // 8191 gives about 49.997. Volts per count in nV becomes volts: 122070 gives 122070e-9.
    void offlineDeviceInfoConvertsRawFileUnits()
    {
        auto board = offlineBoard();
        QCOMPARE(board->deviceIndex, 3);
        QCOMPARE(board->serialNumber, QStringLiteral("4711"));
        QCOMPARE(board->channelCount, 4);
        QCOMPARE(board->samplePeriod, 2e-9);
        QCOMPARE(board->SamplePeriodNs(), 2.0);
        QCOMPARE(board->dcOffsets.size(), 4);
        QCOMPARE(board->dcOffsets[0], 100.0);
        QCOMPARE(board->dcOffsets[1], 0.0);
        QCOMPARE(board->dcOffsets[2], 8191 / 16383.0 * 100.0);
        QCOMPARE(board->voltsPerCount[0], 122070e-9);
        // Gains and thresholds already have one entry per channel before their setters run.
        QCOMPARE(board->gains.size(), 4);
        QCOMPARE(board->thresholds.size(), 4);
    }

    void offlineSettersStoreValues()
    {
        auto board = offlineBoard();
        // Gains are given in millionths, so 2500000 is stored as 2.5.
        board->SetOfflineGains({1000000, 2500000, 500000, 0});
        board->SetOfflineThresholds({-5, 100, 0, 16383});
        // Only 8 is kept as the decimation, so the upper bits of 0x30008 are not part of the
        // stored value.
        board->SetOfflineDecimation(0x30008);
        board->SetOfflineRecordLength(1024);
        board->SetOfflineChannelMask(0b1010);
        board->SetOfflineFamilyCode(320);
        board->SetPreTriggerSamplesCached(128);
        QCOMPARE(board->gains[1], 2.5);
        QCOMPARE(board->thresholds[0], -5.0);
        QCOMPARE(board->decimation, 8);
        QCOMPARE(board->recordLengthSamples, 1024);
        QCOMPARE(board->channelMask, quint64(0b1010));
        // The numeric family code is stored as its decimal text.
        QCOMPARE(board->familyCode, QStringLiteral("320"));
        QCOMPARE(board->preTriggerSamples, 128);
        // EnabledChannelMask answers with the stored mask.
        QCOMPARE(board->EnabledChannelMask(), quint64(0b1010));
    }

    // Each getter here answers from stored fields with no library call. Any library call would
    // throw, because the handle is 0.
    void offlineBoardAnswersFromStoredValues()
    {
        auto board = offlineBoard();
        board->SetOfflineRecordLength(1000);
        board->SetOfflineDecimation(4);
        board->SetOfflineFamilyCode(331);
        board->SetOfflineThresholds({10, 20, 30, 40});

        QCOMPARE(board->GetFwType(), QStringLiteral("Scope"));
        QCOMPARE(board->GetModelName(), QString());
        QCOMPARE(board->GetFamilyCode(), QStringLiteral("331"));
        QCOMPARE(board->GetSerialNumber(), QStringLiteral("4711"));
        QCOMPARE(board->GetDecimationCached(), 4);
        // The record length in ns is 1000 samples × 2 ns = 2000. The decimation of 4 set above
        // does not enter the result.
        QCOMPARE(board->ReadRecordLengthNs(), 2000.0);
        QCOMPARE(board->ReadRecordLengthSamples(), 1000.0);
        QCOMPARE(board->ReadThreshold(2), 30.0);
        // The threshold text is parsed and stored directly in the thresholds vector.
        board->SetThresholdText(2, QStringLiteral("55"));
        QCOMPARE(board->thresholds[2], 55.0);
        // No pad is recorded and no gains are read, so neither call reached the library.
        board->SetRecordLength(QStringLiteral("5000"));
        QCOMPARE(board->recordLengthPad.load(), 0);
        board->RefreshGains();
        QCOMPARE(board->gainReads, 0);
        // Disconnecting an offline board leaves it marked connected.
        board->Disconnect();
        QVERIFY(board->connected);
    }

    void offlineLimits_data()
    {
        // Each row's "which" is an index into the values array in offlineLimits, so the row order
        // here must match that array's order.
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("expected");
        QTest::newRow("record increment ns") << 0 << 1.0;
        QTest::newRow("record max ns") << 1 << 1e6;
        QTest::newRow("record min ns") << 2 << 0.0;
        QTest::newRow("record increment samples") << 3 << 1.0;
        QTest::newRow("record max samples") << 4 << 1e6;
        QTest::newRow("record min samples") << 5 << 0.0;
        QTest::newRow("threshold increment") << 6 << 1.0;
        QTest::newRow("threshold max") << 7 << 1e6;
        QTest::newRow("threshold min") << 8 << 0.0;
    }

    void offlineLimits()
    {
        QFETCH(int, which);
        QFETCH(double, expected);
        auto board = offlineBoard();
        // All nine limits are read on every row, and the row picks one of them by index.
        const double values[] = {board->GetRecordLengthIncrementNs(), board->GetRecordLengthMaxNs(),
                                 board->GetRecordLengthMinNs(), board->GetRecordLengthIncrementSamples(),
                                 board->GetRecordLengthMaxSamples(), board->GetRecordLengthMinSamples(),
                                 board->GetThresholdIncrement(0), board->GetThresholdMax(0),
                                 board->GetThresholdMin(0)};
        QCOMPARE(values[which], expected);
    }

    void voltsOutsideChannelRangeOrInErrorState_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("errorState");
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("fullScale");
        // Channel 0's 122070 nV gives 122070e-9 V per count, and full scale is 16383 times that.
        // Channel 3 was given 0 nV, so both values are 0.
        QTest::newRow("first") << 0 << false << 122070e-9 << 16383 * 122070e-9;
        QTest::newRow("last") << 3 << false << 0.0 << 0.0;
        QTest::newRow("second") << 1 << false << 61035e-9 << 16383 * 61035e-9;
        // Channels -1 and 4 fall outside 0..3 and give 0. The error state gives 0 even for channel
        // 0.
        QTest::newRow("negative") << -1 << false << 0.0 << 0.0;
        QTest::newRow("channel count") << 4 << false << 0.0 << 0.0;
        QTest::newRow("error state") << 0 << true << 0.0 << 0.0;
    }

    void voltsOutsideChannelRangeOrInErrorState()
    {
        QFETCH(int, channel);
        QFETCH(bool, errorState);
        QFETCH(double, volts);
        QFETCH(double, fullScale);
        auto board = offlineBoard();
        board->errorState = errorState;
        // The maximum count is 2^14 - 1 whether or not the board is in the error state.
        QCOMPARE(board->GetADCMaxCount(), qint64(16383));
        QCOMPARE(board->GetADCToVolts(channel), volts);
        QCOMPARE(board->GetFullScaleVolts(channel), fullScale);
    }

    void statusIsSharedSafely()
    {
        auto board = offlineBoard();
        // A status set as the offline status is what GetAcquisitionStatus then reports.
        board->SetOfflineStatus(QStringLiteral("Running Offline"));
        QCOMPARE(board->GetAcquisitionStatus(), QStringLiteral("Running Offline"));
    }
};

OSTREL2_TEST_CLASS(VEXADeviceOfflineTest)
#include "VEXADeviceOfflineTest.moc"
