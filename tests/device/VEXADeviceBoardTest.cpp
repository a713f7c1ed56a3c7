// The shared board operations on simulated boards: record-length alignment and pad, limits,
// thresholds through their binding, commands and their flags, endpoints, raw buffers, identity and
// disconnection.
#include "SimBoardFixture.h"
#include "TestRunner.h"

#include <QtTest>

namespace {
const QString kG310 = QStringLiteral("kel2://sim-g310");  // 500 MS/s, 16 channels, 14 bits
const QString kG320 = QStringLiteral("kel2://sim-g320");  // 125 MS/s, 64 channels, 14 bits

// The shared base on an open simulated board, with the geometry a generation class would read.
std::unique_ptr<BaseTestDevice> deviceOn(const SimBoard& board, int channels, double periodNs, int latency)
{
    // The device shares the SimBoard's handle, so it must not outlive the board unless release
    // hands the handle over, as disconnectClosesOnce does.
    auto device = std::make_unique<BaseTestDevice>(QStringLiteral("b1"), QStringLiteral("ETHERNET"),
                                                   QStringLiteral("sim"), board.handle(), false);
    device->channelCount = channels;
    // The geometry is given in ns, while samplePeriod is kept in seconds: 2.0 ns becomes 2e-9.
    device->samplePeriod = periodNs * 1e-9;
    device->latencySamples = latency;
    // Sized so that thresholds[channel] exists for each channel read or written later.
    device->thresholds.resize(channels);
    // Binds recordLengthPath on the open handle; the record-length tests need this binding, and
    // the returned pointer is ignored.
    device->CreateWindowParams();
    return device;
}

QStringList commandsOf(const QString& url)
{
    // filter keeps each entry that contains "CMD ", which leaves only the commands and drops the
    // SET writes.
    return sim::callRecord(url).filter(QStringLiteral("CMD "));
}
} // namespace

class VEXADeviceBoardTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A fresh registry makes each test start with default boards and no faults, call records
        // or definitions left by earlier tests.
        sim::reset();
    }

    // Leaves no simulated board behind for the classes that follow.
    void cleanupTestCase()
    {
        sim::reset();
    }

    // Period 2 ns. The latency pad in ns is added before alignment, for example 1000 + 4 × 2 =
    // 1008, which is already a multiple of 8; pad is the number of whole samples the written value
    // lies above the request.
    void recordLengthAlignedWithLatencyPad_data()
    {
        QTest::addColumn<QString>("text");
        // A 0 in this column leaves the binding's increment as read from the board.
        QTest::addColumn<double>("increment");  // 0: the board's own (8 ns)
        QTest::addColumn<int>("latency");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("pad");
        QTest::newRow("increment 16") << "1000" << 16.0 << 4 << "1008" << 4;
        QTest::newRow("board increment") << "1000" << 0.0 << 4 << "1008" << 4;
        QTest::newRow("already aligned") << "992" << 0.0 << 4 << "1000" << 4;
        // With no latency, 1001 rounds up to 1008; the 7 ns between them hold 3.5 samples, and the
        // pad counts 3.
        QTest::newRow("no latency") << "1001" << 0.0 << 0 << "1008" << 3;
        QTest::newRow("general format") << "1.2e+04" << 0.0 << 4 << "12008" << 4;
        // 10485.8 + 8 = 10493.8 rounds up to 10496; (10496 − 10485.8) / 2 = 5.1, so the pad is 5.
        QTest::newRow("rounded") << "10485.8" << 0.0 << 4 << "10496" << 5;
        QTest::newRow("increment below 1") << "1000" << 0.5 << 4 << "1008" << 4;
    }

    void recordLengthAlignedWithLatencyPad()
    {
        QFETCH(QString, text);
        QFETCH(double, increment);
        QFETCH(int, latency);
        QFETCH(QString, written);
        QFETCH(int, pad);
        SimBoard board(kG310);
        auto device = deviceOn(board, 16, 2.0, latency);
        if (increment != 0)
            device->recordLengthParam->increment = increment;
        sim::clearCallRecord(kG310);

        device->SetRecordLength(text);
        // Exactly one write reaches the board, and the cached valueText matches it.
        QCOMPARE(sim::callRecord(kG310), QStringList{QStringLiteral("SET /par/RecordLengthT ") + written});
        QCOMPARE(device->recordLengthPad.load(), pad);
        QCOMPARE(device->recordLengthParam->valueText, written);
    }

    void recordLengthReadsSubtractPad()
    {
        SimBoard board(kG310);
        auto device = deviceOn(board, 16, 2.0, 4);
        device->SetRecordLength(QStringLiteral("1000"));
        // The board holds 1008 ns; the 4-sample pad (8 ns) comes off, so the read gives 1000 ns or
        // 500 samples.
        QCOMPARE(device->ReadRecordLengthNs(), 1000.0);
        QCOMPARE(device->ReadRecordLengthSamples(), 500.0);
        // The reads go to the board: a change made there shows.
        QVERIFY(board.set(QStringLiteral("/par/RecordLengthT"), QStringLiteral("2008")));
        // 2008 ns minus the 8 ns pad is 2000 ns, which at 2 ns per sample is 1000 samples.
        QCOMPARE(device->ReadRecordLengthSamples(), 1000.0);
    }

    void failedRecordLengthWriteKeepsPad()
    {
        // The fault is registered before the board opens, and it holds for that path on every
        // later open.
        sim::failPath(kG310, QStringLiteral("/par/RecordLengthT"), NODRA_SIM_WRITE, NODRA_INVALID_VALUE);
        SimBoard board(kG310);
        auto device = deviceOn(board, 16, 2.0, 4);
        // A pad that no valid write would produce, so the test can see it survive the refused
        // write.
        device->recordLengthPad = 7;
        const VEXANodraException error = failureOf([&] { device->SetRecordLength(QStringLiteral("1000")); });
        QCOMPARE(error.message, QStringLiteral("Error setting value of param RecordLengthT"));
        QCOMPARE(error.code, NODRA_INVALID_VALUE);
        QCOMPARE(device->recordLengthPad.load(), 7);
    }

    void recordLengthLimitsComeFromBinding()
    {
        SimBoard board(kG310);
        auto device = deviceOn(board, 16, 2.0, 4);
        // The binding's 8 ns increment is 4 samples at 2 ns; the 32 ns minimum is 16 samples.
        QCOMPARE(device->GetRecordLengthIncrementNs(), 8.0);
        QCOMPARE(device->GetRecordLengthIncrementSamples(), 4.0);
        QCOMPARE(device->GetRecordLengthMinNs(), 32.0);
        QCOMPARE(device->GetRecordLengthMinSamples(), 16.0);
        QCOMPARE(device->GetRecordLengthMaxSamples(), device->GetRecordLengthMaxNs() / 2.0);
        QVERIFY(device->GetRecordLengthMaxSamples() > 1000);
    }

    void thresholdsGoThroughTheirBinding()
    {
        SimBoard board(kG320);
        auto device = deviceOn(board, 64, 8.0, 1);
        QVERIFY(board.set(QStringLiteral("/ch/1/par/TriggerThr"), QStringLiteral("250")));
        // ReadThreshold reads through the channel's binding and also refreshes the cached
        // thresholds entry.
        QCOMPARE(device->ReadThreshold(1), 250.0);
        QCOMPARE(device->thresholds[1], 250.0);

        sim::clearCallRecord(kG320);
        device->SetThresholdText(1, QStringLiteral("-40"));
        QCOMPARE(sim::callRecord(kG320), QStringList{QStringLiteral("SET /ch/1/par/TriggerThr -40")});
        QCOMPARE(device->thresholds[1], -40.0);
        QCOMPARE(board.get(QStringLiteral("/ch/1/par/TriggerThr")), QStringLiteral("-40"));

        // The limits come from the binding, symmetric at ±16383 with a step of 1.
        QCOMPARE(device->GetThresholdMax(0), 16383.0);
        QCOMPARE(device->GetThresholdMin(0), -16383.0);
        QCOMPARE(device->GetThresholdIncrement(0), 1.0);
    }

    void failedThresholdWriteKeepsCache()
    {
        sim::failPath(kG320, QStringLiteral("/ch/2/par/TriggerThr"), NODRA_SIM_WRITE, NODRA_INVALID_VALUE);
        SimBoard board(kG320);
        auto device = deviceOn(board, 64, 8.0, 1);
        device->thresholds[2] = 12;
        const VEXANodraException error = failureOf([&] { device->SetThresholdText(2, QStringLiteral("99")); });
        QCOMPARE(error.message, QStringLiteral("Error setting value of param TriggerThr"));
        QCOMPARE(device->thresholds[2], 12.0);

        // Channel 200 has no node, so creating its binding throws, using the prefix from
        // ThresholdParam plus the device name.
        const VEXANodraException missing = failureOf([&] { device->ReadThreshold(200); });
        QCOMPARE(missing.message, QStringLiteral("Error creating thr param for b1"));
    }

    void armSetsFlagAndTimer()
    {
        SimBoard board(kG320);
        auto device = deviceOn(board, 64, 8.0, 1);
        sim::clearCallRecord(kG320);
        // On success both the armed flag and the run timer are set, and exactly one arm command is
        // sent.
        device->ArmAcquisition();
        QCOMPARE(device->armed.load(), 1);
        QVERIFY(device->runTimer.isValid());
        QCOMPARE(commandsOf(kG320), QStringList{QStringLiteral("CMD /cmd/ArmAcquisition")});
    }

    void failedArmLeavesFlagAndTimer()
    {
        // With the arm command refused, the error code passes through and neither the flag nor the
        // timer changes.
        sim::failPath(kG320, QStringLiteral("/cmd/ArmAcquisition"), NODRA_SIM_COMMAND, NODRA_BAD_LIBRARY_STATE);
        SimBoard board(kG320);
        auto device = deviceOn(board, 64, 8.0, 1);
        const VEXANodraException error = failureOf([&] { device->ArmAcquisition(); });
        QCOMPARE(error.message, QStringLiteral("Error arming acquisition for b1"));
        QCOMPARE(error.code, NODRA_BAD_LIBRARY_STATE);
        QCOMPARE(device->armed.load(), 0);
        QVERIFY(!device->runTimer.isValid());
    }

    // A board that keeps reporting errors must still be stoppable: the disarm is always sent.
    void disarmIsSentInErrorState_data()
    {
        QTest::addColumn<bool>("errorState");
        QTest::newRow("no errors") << false;
        QTest::newRow("errors reported") << true;
    }

    void disarmIsSentInErrorState()
    {
        QFETCH(bool, errorState);
        SimBoard board(kG320);
        auto device = deviceOn(board, 64, 8.0, 1);
        device->ArmAcquisition();
        device->errorState = errorState;
        sim::clearCallRecord(kG320);
        device->DisarmAcquisition();
        QCOMPARE(device->armed.load(), 0);
        // Both rows expect the same commands: the disarm followed by two ClearData commands,
        // whatever the error state.
        QCOMPARE(commandsOf(kG320), (QStringList{QStringLiteral("CMD /cmd/DisarmAcquisition"),
                                                 QStringLiteral("CMD /cmd/ClearData"),
                                                 QStringLiteral("CMD /cmd/ClearData")}));
    }

    void softwareTriggerMarksPendingFirst()
    {
        sim::failPath(kG320, QStringLiteral("/cmd/SendSWTrigger"), NODRA_SIM_COMMAND, NODRA_DISABLED);
        SimBoard board(kG320);
        auto device = deviceOn(board, 64, 8.0, 1);
        const VEXANodraException error = failureOf([&] { device->SendSWTrigger(); });
        QCOMPARE(error.message, QStringLiteral("Error sending SW trigger to b1"));
        // The pending flag is set even though the command failed, so it is raised before the
        // command is sent.
        QVERIFY(device->swTriggerPending);

        // Passing NODRA_OK lifts the fault on the trigger command.
        sim::failPath(kG320, QStringLiteral("/cmd/SendSWTrigger"), NODRA_SIM_COMMAND, NODRA_OK);
        device->swTriggerPending = false;
        sim::clearCallRecord(kG320);
        device->SendSWTrigger();
        device->SendReset();
        device->ClearData();
        // After a successful trigger the flag is set again, and neither SendReset nor ClearData
        // lowers it.
        QVERIFY(device->swTriggerPending);
        QCOMPARE(commandsOf(kG320), (QStringList{QStringLiteral("CMD /cmd/SendSWTrigger"),
                                                 QStringLiteral("CMD /cmd/Reset"), QStringLiteral("CMD /cmd/ClearData")}));
    }

    void rawEndpointFollowsFirmware_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("scope") << "Scope" << "raw";
        QTest::newRow("udp") << "Scope_UDP" << "rawudp";
        // Lower case with a dash also selects the UDP endpoint.
        QTest::newRow("udp lower case") << "scope-udp" << "rawudp";
    }

    void rawEndpointFollowsFirmware()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, endpoint);
        // Redefining the board before it opens makes it report this firmware type.
        QVERIFY(sim::define(kG320, QStringLiteral("Family=G320;FwType=") + firmware));
        SimBoard board(kG320);
        auto device = deviceOn(board, 64, 8.0, 1);
        // Besides reading the firmware type, the device sets the active endpoint on the board and
        // resolves both endpoint node handles, which must match the board's own.
        QCOMPARE(device->GetFwType(), firmware);
        device->SelectRawEndpoint();
        QCOMPARE(board.get(QStringLiteral("/endpoint/par/activeendpoint")), endpoint);
        QCOMPARE(device->GetRawEndpoint(), board.node(QStringLiteral("/endpoint/") + endpoint));
        QCOMPARE(device->GetScopeEndpoint(), board.node(QStringLiteral("/endpoint/scope")));
    }

    void rawBuffersTakeBoardBlockSize()
    {
        // The block size is defined before opening, so the device can read it when it allocates
        // buffers.
        QVERIFY(sim::define(kG320, QStringLiteral("Family=G320;MaxRawDataSize=8192")));
        SimBoard board(kG320);
        auto device = deviceOn(board, 64, 8.0, 1);
        device->PublishRawBlock(4, 10);
        device->AllocRawBuffers();
        for (const auto& buffer : device->rawBuffers)
            QCOMPARE(buffer.size(), std::size_t(8192));
        // Freshly allocated buffers count as none filled.
        QCOMPARE(device->FilledRawBuffers(), 0u);
        device->FreeRawBuffers();
        // Freeing empties every buffer rather than removing it.
        for (const auto& buffer : device->rawBuffers)
            QVERIFY(buffer.empty());
    }

    void identityIsReadFromBoard()
    {
        SimBoard board(kG310);
        auto device = deviceOn(board, 16, 2.0, 4);
        QVERIFY(device->GetFwType().contains(QLatin1String("Scope")));
        QCOMPARE(device->GetFamilyCode(), QStringLiteral("G310"));
        QVERIFY(device->GetModelName().contains(QLatin1String("G310")));
        // The serial number must match the board's own node and must not be empty.
        QCOMPARE(device->GetSerialNumber(), board.get(QStringLiteral("/par/SerialNum")));
        QVERIFY(!device->GetSerialNumber().isEmpty());
    }

    void disconnectClosesOnce()
    {
        SimBoard board(kG320);
        auto device = deviceOn(board, 64, 8.0, 1);
        // The device now owns the handle, so the SimBoard destructor will not close it a second
        // time.
        board.release();
        QCOMPARE(sim::openCount(kG320), 1);
        device->Disconnect();
        QVERIFY(!device->connected);
        QCOMPARE(sim::openCount(kG320), 0);
        // A second Disconnect must not throw, and the device stays disconnected.
        device->Disconnect();
        QVERIFY(!device->connected);
    }

    // The one padding rule of a stored record length, in the parameter's own unit.
    void aStoredRecordLengthIsPaddedInItsOwnUnit_data()
    {
        // Latency 10 samples, period 8 ns. RecordLengthS is in samples: 1000 + 10 = 1010, rounded
        // up to a multiple of 32 / 8 = 4 samples, gives 1012 with a pad of 12. A stored 1002 gives
        // 1012 exactly, so the pad stays at the latency of 10.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("incrementNs");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("pad");
        // latency 10 samples, sample period 8 ns
        QTest::newRow("samples") << "/par/RecordLengthS" << "1000" << 32.0 << "1012" << 12;
        QTest::newRow("samples aligned") << "/par/RecordLengthS" << "1002" << 32.0 << "1012" << 10;
        QTest::newRow("samples, another letter case") << "/par/recordlengths" << "1000" << 32.0 << "1012" << 12;
        // RecordLengthT is in ns: 8000 + 80 = 8080, rounded up to a multiple of 64, gives 8128;
        // the 128 ns added are 16 samples.
        QTest::newRow("ns") << "/par/RecordLengthT" << "8000" << 64.0 << "8128" << 16;
        // RecLen is also in ns; with an increment of 1, 8000 + 80 = 8080 needs no rounding, and
        // the pad stays at 10.
        QTest::newRow("first generation ns") << "/par/RecLen" << "8000" << 1.0 << "8080" << 10;
        QTest::newRow("first generation, another letter case") << "/par/reclen" << "8000" << 1.0 << "8080" << 10;
        // A value that is not a number, or is negative, is written back as stored with no pad.
        QTest::newRow("no number") << "/par/RecLen" << "auto" << 1.0 << "auto" << 0;
        QTest::newRow("negative") << "/par/RecLen" << "-8" << 1.0 << "-8" << 0;
    }

    void aStoredRecordLengthIsPaddedInItsOwnUnit()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        QFETCH(double, incrementNs);
        QFETCH(QString, written);
        QFETCH(int, pad);
        // All three record-length names, in any letter case, must count as record-length paths.
        QVERIFY(VEXADevice::IsRecordLengthPath(path));
        // The arguments are path, stored text, latency in samples, period in ns and increment in
        // ns; the function works without a board or device.
        const VEXADevice::PaddedLength padded = VEXADevice::PaddedRecordLength(path, stored, 10, 8.0, incrementNs);
        QCOMPARE(padded.value, written);
        QCOMPARE(padded.padSamples, pad);
    }
};

OSTREL2_TEST_CLASS(VEXADeviceBoardTest)
#include "VEXADeviceBoardTest.moc"
