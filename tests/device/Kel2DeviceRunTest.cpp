// Second-generation boards in runs: what each multi-board start mode writes on the master and on
// the followers, the commands of start and stop by start source, the status texts, and the read
// format the board accepts.
#include "Kel2DeviceFixture.h"
#include "TestRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// Builds the two writes that every start mode makes, in this order: the start source, then the
// auto-disarm switch.
QStringList startWrites(const QString& source, const QString& autoDisarm)
{
    return {QStringLiteral("SET /par/StartSource ") + source, QStringLiteral("SET /par/EnAutoDisarmAcq ") + autoDisarm};
}

// The commands every stop ends with, whatever the start source; ClearData appears twice in that
// sequence.
const QStringList kStopCommands{QStringLiteral("CMD /cmd/DisarmAcquisition"), QStringLiteral("CMD /cmd/ClearData"),
                                QStringLiteral("CMD /cmd/ClearData")};
} // namespace

// Tests a built board in runs: start-mode writes by chain position, start and stop commands,
// status texts, the read format and endpoint choice, and a full read-back of events.
class Kel2DeviceRunTest : public QObject
{
    Q_OBJECT

private slots:
    // The boards each test defined go before the library's own statics do.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    // A chainIndex of -1 stands for an unchained board, 0 for the master and higher values for
    // followers. Each row lists the exact writes in order, and the run delay comes from the 48
    // passed to SetStartMode.
    void startModeWrites_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("chainIndex");
        QTest::addColumn<QStringList>("writes");
        const QString delay = QStringLiteral("SET /par/RunDelay 48");
        const QStringList software = startWrites(QStringLiteral("SWcmd"), QStringLiteral("True"));
        const QStringList level = startWrites(QStringLiteral("SINLevel"), QStringLiteral("False"));
        const QStringList firstTrigger = startWrites(QStringLiteral("FirstTrigger"), QStringLiteral("True"));
        const QString trgOutRun = QStringLiteral("SET /par/TRGOUTMode Run");

        // Unchained, the run delay is written after the start writes. Every chained mode writes it
        // first.
        QTest::newRow("async") << "SW_ASYNC" << -1 << software + QStringList{delay};
        QTest::newRow("sync-clkin master") << "SW_CHAIN_SYNC-CLKIN" << 0
                                           << QStringList{delay} + software
                                                  + QStringList{QStringLiteral("SET /par/SyncOutMode Run")};
        QTest::newRow("sync-clkin follower")
            << "SW_CHAIN_SYNC-CLKIN" << 2
            << QStringList{delay} + startWrites(QStringLiteral("EncodedClkIn"), QStringLiteral("True"))
                   + QStringList{QStringLiteral("SET /par/SyncOutMode SyncIn")};
        // The hardware variant writes the follower's values even at index 0.
        QTest::newRow("hardware sync-clkin has no master")
            << "HW_CHAIN_SYNC-CLKIN" << 0
            << QStringList{delay} + startWrites(QStringLiteral("EncodedClkIn"), QStringLiteral("True"))
                   + QStringList{QStringLiteral("SET /par/SyncOutMode SyncIn")};
        QTest::newRow("sin-gpio master") << "SW_CHAIN_SIN-GPIO" << 0
                                         << QStringList{delay} + software
                                                + QStringList{QStringLiteral("SET /par/GPIOMode Run")};
        QTest::newRow("sin-gpio follower, stays armed between levels")
            << "SW_CHAIN_SIN-GPIO" << 1 << QStringList{delay} + level + QStringList{QStringLiteral("SET /par/GPIOMode SIN")};
        QTest::newRow("sin-trgout master") << "SW_CHAIN_SIN-TRGOUT" << 0 << QStringList{delay} + software + QStringList{trgOutRun};
        QTest::newRow("sin-trgout follower") << "HW_CHAIN_SIN-TRGOUT" << 1 << QStringList{delay} + level + QStringList{trgOutRun};
        QTest::newRow("first-trigger master") << "SW_CHAIN_1ST_TRIGGER" << 0
                                              << QStringList{delay} + firstTrigger + QStringList{trgOutRun};
        QTest::newRow("first-trigger follower")
            << "SW_CHAIN_1ST_TRIGGER" << 3
            << QStringList{delay} + firstTrigger + QStringList{QStringLiteral("SET /par/TRGOUTMode TrgIn")};
        QTest::newRow("hardware first-trigger") << "HW_CHAIN_1ST_TRIGGER" << 0
                                                << QStringList{delay} + firstTrigger
                                                       + QStringList{QStringLiteral("SET /par/TRGOUTMode TrgIn")};
        // Modes outside this family's set, and names that differ only in case, produce no writes
        // at all.
        QTest::newRow("a first-generation mode") << "SW_CHAIN_TRGIN-TRGOUT" << 0 << QStringList{};
        QTest::newRow("names compare exactly") << "sw_async" << -1 << QStringList{};
    }

    // Sets the chain position directly and compares the whole call record. Order and count both
    // matter.
    void startModeWrites()
    {
        QFETCH(QString, mode);
        QFETCH(int, chainIndex);
        QFETCH(QStringList, writes);
        Kel2Sim sim(QStringLiteral("Family=G320"));
        VEXAKel2Device& board = sim.build();
        board.chainIndex = chainIndex;
        board.SetStartMode(mode, 48);
        QCOMPARE(sim.calls(), writes);
    }

    // A failing write inside SetStartMode is reported with code -1 instead of the library's code.
    // The message names StartSource even though the write that fails here is SyncOutMode.
    void startModeFailureHasCodeMinusOne()
    {
        Kel2Sim sim(QStringLiteral("Family=G320"));
        VEXAKel2Device& board = sim.build();
        board.chainIndex = 0;
        QVERIFY(sim.fail(QStringLiteral("/par/SyncOutMode"), NODRA_SIM_WRITE, NODRA_INVALID_VALUE));
        try {
            board.SetStartMode(QStringLiteral("SW_CHAIN_SYNC-CLKIN"), 0);
            QFAIL("the start mode was set");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error setting StartSource of ") + sim.name());
            QCOMPARE(error.code, -1);
        }
        // The steps before the failing one stay done.
        QCOMPARE(sim.get(QStringLiteral("/par/StartSource")), QStringLiteral("SwCmd"));
        // The four recorded calls are the run delay, the start source, auto-disarm, and the failed
        // SyncOutMode write marked with its code.
        QCOMPARE(sim.calls().size(), 4);
        QVERIFY(sim.calls().last().endsWith(QStringLiteral("[failed %1]").arg(NODRA_INVALID_VALUE)));
    }

    // The start source decides whether a software start follows the arm command. A source that
    // contains SWCMD in any case, even combined with others, gets one and reports Running; the
    // others only arm and report Armed.
    void startAndStopCommands_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("stop");
        QTest::addColumn<QString>("statusRunning");
        const QString arm = QStringLiteral("CMD /cmd/ArmAcquisition");
        QTest::newRow("software start") << "SwCmd"
                                        << QStringList{arm, QStringLiteral("CMD /cmd/SwStartAcquisition")}
                                        << QStringList{QStringLiteral("CMD /cmd/SwStopAcquisition")} + kStopCommands
                                        << "Running";
        QTest::newRow("software start with others") << "EncodedClkIn|SWCMD"
                                                    << QStringList{arm, QStringLiteral("CMD /cmd/SwStartAcquisition")}
                                                    << QStringList{QStringLiteral("CMD /cmd/SwStopAcquisition")}
                                                           + kStopCommands
                                                    << "Running";
        QTest::newRow("S-IN level: armed, waiting") << "SINLevel" << QStringList{arm} << kStopCommands << "Armed";
        QTest::newRow("encoded clock") << "EncodedClkIn" << QStringList{arm} << kStopCommands << "Armed";
    }

    // Presets the start source on the board, then records the start commands and the stop commands
    // separately, checking the armed counter and the status text after each.
    void startAndStopCommands()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, start);
        QFETCH(QStringList, stop);
        QFETCH(QString, statusRunning);
        Kel2Sim sim(QStringLiteral("Family=G310"));
        VEXAKel2Device& board = sim.build();
        QVERIFY(sim.set(QStringLiteral("/par/StartSource"), source));
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Ready"));
        // Clearing the calls leaves only the start commands in the record.
        sim.clearCalls();

        board.StartAcquisition();
        QCOMPARE(sim.calls(), start);
        QCOMPARE(board.armed.load(), 1);
        QCOMPARE(board.GetAcquisitionStatus(), statusRunning);

        sim.clearCalls();
        board.StopAcquisition();
        QCOMPARE(sim.calls(), stop);
        QCOMPARE(board.armed.load(), 0);
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Ready"));
    }

    void stopInErrorState()
    {
        Kel2Sim sim(QStringLiteral("Family=G320"));
        VEXAKel2Device& board = sim.build();
        board.StartAcquisition();
        // The error flag is forced directly on the device, with no flag word on the board.
        board.errorState = true;
        sim.clearCalls();
        // A board with a lasting flag must still be stoppable.
        board.StopAcquisition();
        QCOMPARE(sim.calls(), QStringList{QStringLiteral("CMD /cmd/SwStopAcquisition")} + kStopCommands);
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Ready"));
    }

    // The bits are the status word the board holds after the start and the triggers. The text must
    // follow from them.
    void statusText_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("triggers");
        QTest::addColumn<quint32>("bits");
        QTest::addColumn<QString>("status");
        const QString g320 = QStringLiteral("Family=G320");
        // A board memory of one event is full after one trigger.
        const QString smallMemory = QStringLiteral("Family=G320;MemoryEvents=1");
        // An empty source means no start at all, so the board stays idle.
        QTest::newRow("idle") << g320 << "" << 0 << 0u << "Ready";
        QTest::newRow("armed, waiting for the S-IN level") << g320 << "SINLevel" << 0 << 0x1u << "Armed";
        QTest::newRow("armed and running") << g320 << "SwCmd" << 0 << 0x3u << "Running";
        QTest::newRow("running with room for events") << g320 << "SwCmd" << 1 << 0x3u << "Running";
        // With memory for a single event, one trigger fills it, and the text is Busy although the
        // board is still running.
        QTest::newRow("busy wins over running") << smallMemory << "SwCmd" << 1 << 0x13u << "Busy";
    }

    // Optionally starts the board, sends the software triggers, then checks the raw status word
    // and the text derived from it.
    void statusText()
    {
        QFETCH(QString, settings);
        QFETCH(QString, source);
        QFETCH(int, triggers);
        QFETCH(quint32, bits);
        QFETCH(QString, status);
        Kel2Sim sim(settings);
        VEXAKel2Device& board = sim.build();
        if (!source.isEmpty()) {
            QVERIFY(sim.set(QStringLiteral("/par/StartSource"), source));
            board.StartAcquisition();
        }
        for (int i = 0; i < triggers; ++i)
            board.SendSWTrigger();
        QCOMPARE(sim.get(QStringLiteral("/par/AcquisitionStatus")).toUInt(), bits);
        QCOMPARE(board.GetAcquisitionStatus(), status);
    }

    // Each row names the path that fails, the kind of operation that fails on it, and the message
    // prefix expected.
    void failingCommands_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("arm") << "/cmd/ArmAcquisition" << NODRA_SIM_COMMAND << "Error arming acquisition for ";
        // Starting reads the start source to choose its commands, so a failing read of it stops
        // StartAcquisition.
        QTest::newRow("start source") << "/par/StartSource" << NODRA_SIM_READ << "Error getting start source of ";
        QTest::newRow("software start") << "/cmd/SwStartAcquisition" << NODRA_SIM_COMMAND
                                        << "Error starting acquisition for ";
        QTest::newRow("status") << "/par/AcquisitionStatus" << NODRA_SIM_READ
                                << "Error getting AcquisitionStatus param value for ";
        QTest::newRow("reboot") << "/cmd/Reboot" << NODRA_SIM_COMMAND << "Error in reboot for ";
    }

    // Picks the call by the path's suffix. Arm, start-source and software-start failures all
    // surface through StartAcquisition.
    void failingCommands()
    {
        QFETCH(QString, path);
        QFETCH(int, operation);
        QFETCH(QString, message);
        Kel2Sim sim(QStringLiteral("Family=G320"));
        VEXAKel2Device& board = sim.build();
        QVERIFY(sim.fail(path, operation, NODRA_COMMUNICATION_ERROR));
        try {
            if (path.endsWith(QLatin1String("Status")))
                board.GetAcquisitionStatus();
            else if (path.endsWith(QLatin1String("Reboot")))
                board.Reboot();
            else
                board.StartAcquisition();
            QFAIL("no error");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, message + sim.name());
            QCOMPARE(error.code, NODRA_COMMUNICATION_ERROR);
        }
    }

    // When the stop command fails, the exception is passed on and the armed counter stays at 1.
    // The counter only drops after the stop succeeds.
    void stopFailure()
    {
        Kel2Sim sim(QStringLiteral("Family=G320"));
        VEXAKel2Device& board = sim.build();
        board.StartAcquisition();
        QVERIFY(sim.fail(QStringLiteral("/cmd/SwStopAcquisition"), NODRA_SIM_COMMAND, NODRA_COMMUNICATION_ERROR));
        try {
            board.StopAcquisition();
            QFAIL("no error");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error stopping acquisition for ") + sim.name());
        }
        QCOMPARE(board.armed.load(), 1);
    }

    // Only the exact name RAW selects the raw endpoint, and it becomes rawudp on UDP firmware.
    // WAVEFORMS and any other name, including lower-case raw, select scope.
    void readFormat_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("decoded events") << QStringLiteral("Family=G320") << "WAVEFORMS" << "scope";
        QTest::newRow("any other name reads decoded events") << QStringLiteral("Family=G331") << "raw" << "scope";
        QTest::newRow("raw blocks") << QStringLiteral("Family=G320") << "RAW" << "raw";
        QTest::newRow("raw blocks over UDP") << QStringLiteral("Family=G325;FwType=Scope UDP") << "RAW" << "rawudp";
    }

    void readFormat()
    {
        QFETCH(QString, settings);
        QFETCH(QString, format);
        QFETCH(QString, endpoint);
        Kel2Sim sim(settings);
        VEXAKel2Device& board = sim.build();
        // The active endpoint starts on the opposite one, so a result that matches the row shows
        // that SetDataFormat wrote it.
        QVERIFY(sim.set(QStringLiteral("/endpoint/par/activeendpoint"), endpoint == QLatin1String("scope")
                                                                            ? QStringLiteral("raw")
                                                                            : QStringLiteral("scope")));
        // The stand-in refuses a format it cannot fill.
        board.SetDataFormat(format);
        QCOMPARE(sim.get(QStringLiteral("/endpoint/par/activeendpoint")), endpoint);
    }

    // The pad is the family's latency, because 1000 plus 4 or 8 is already a multiple of the
    // 4-sample increment. It is unsigned so that it compares with the sample counts.
    void runReadBack_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<quint32>("pad");
        QTest::newRow("G310, latency 4") << QStringLiteral("Family=G310") << 4u;
        QTest::newRow("G320, no latency") << QStringLiteral("Family=G320;Channels=8") << 0u;
        QTest::newRow("G331, latency 8") << QStringLiteral("Family=G331") << 8u;
    }

    // A run as the program makes it: configured, read format set, started, three software triggers
    // read back through the decoded endpoint into an event buffer, stopped.
    void runReadBack()
    {
        QFETCH(QString, settings);
        QFETCH(quint32, pad);
        Kel2Sim sim(settings);
        VEXAKel2Device& board = sim.build();
        const Kel2DefaultMaps maps;
        applyMaps(board, maps);
        // Channel 1 is disabled on the board after configuration, so its events carry no samples.
        QVERIFY(sim.set(QStringLiteral("/ch/1/par/ChEnable"), QStringLiteral("False")));
        QCOMPARE(board.recordLengthPad.load(), int(pad));
        board.SetDataFormat(QStringLiteral("WAVEFORMS"));
        board.StartAcquisition();
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Running"));

        // The buffer is sized for the padded length, since the board delivers the pad with each
        // record.
        EventBuffer event(board.channelCount, 1000 + pad);
        quint64 lastTimestamp = 0;
        // Mid-scale is the baseline for a 50 % DC offset: 8192 for 14 bits. The check allows a
        // deviation of baseline / 20, which is 409.
        const quint32 baseline = 1u << (board.adcBits - 1); // DC offset 50 %
        for (quint32 trigger = 0; trigger < 3; ++trigger) {
            board.SendSWTrigger();
            event.ResetSampleReferences();
            const VEXA_Nodra_ErrorCode result =
                nodraReadData(board.scopeEndpoint, 1000, &event.timestamp, &event.triggerId, event.samples.data(),
                              event.sampleCounts.data(), &event.eventSize, &event.flags);
            QCOMPARE(result, NODRA_OK);
            // Trigger ids start at 0 and follow the order of the software triggers, and the
            // timestamps increase strictly.
            QCOMPARE(event.triggerId, trigger);
            QVERIFY(trigger == 0 || event.timestamp > lastTimestamp);
            lastTimestamp = event.timestamp;
            QVERIFY(event.eventSize > 0);
            // The board records the requested length plus the pad the reader takes off again.
            QCOMPARE(event.sampleCounts[0], 1000 + pad);
            QCOMPARE(event.sampleCounts[1], 0u);
            QCOMPARE(event.sampleCounts[board.channelCount - 1], 1000 + pad);
            // The channels that deliver samples must match the board's enabled-channel mask, so
            // channel 1 is absent.
            QCOMPARE(event.DeliveredChannels(board.channelCount), board.EnabledChannelMask());
            // Before the pre-trigger ends the channel sits on its baseline.
            QVERIFY(qAbs(int(event.samples[0][0]) - int(baseline)) < int(baseline / 20));
        }

        board.StopAcquisition();
        // After StopAcquisition a read returns NODRA_STOP instead of an event.
        QCOMPARE(nodraReadData(board.scopeEndpoint, 1000, &event.timestamp, &event.triggerId, event.samples.data(),
                               event.sampleCounts.data(), &event.eventSize, &event.flags),
                 NODRA_STOP);
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Ready"));
    }

    // Parses kReadFormat as JSON and checks each field's name, type and dimension in order. A dim
    // key is present only where the dimension is not 0.
    void readFormatFields()
    {
        const QJsonDocument document = QJsonDocument::fromJson(VEXAKel2Device::kReadFormat);
        QVERIFY(document.isArray());
        const QJsonArray fields = document.array();
        const QStringList names{"TIMESTAMP", "TRIGGER_ID", "WAVEFORM", "WAVEFORM_SIZE", "EVENT_SIZE", "FLAGS"};
        const QStringList types{"U64", "U32", "U16", "U32", "U32", "U16"};
        const QList<int> dims{0, 0, 2, 1, 0, 0};
        QCOMPARE(fields.size(), names.size());
        for (int i = 0; i < fields.size(); ++i) {
            const QJsonObject field = fields[i].toObject();
            QCOMPARE(field.value(QStringLiteral("name")).toString(), names[i]);
            QCOMPARE(field.value(QStringLiteral("type")).toString(), types[i]);
            QCOMPARE(field.value(QStringLiteral("dim")).toInt(), dims[i]);
            QCOMPARE(field.contains(QStringLiteral("dim")), dims[i] != 0);
        }
    }

    // Both rows fail the same write of the endpoint choice. The message tells which format was
    // being set.
    void readFormatFailure_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("message");
        QTest::newRow("decoded endpoint choice") << "/endpoint/par/activeendpoint" << "WAVEFORMS"
                                                 << "Error setting data format for ";
        QTest::newRow("raw endpoint choice") << "/endpoint/par/activeendpoint" << "RAW"
                                             << "Error enabling raw data format for ";
    }

    // The access-denied code from the failed endpoint write reaches the caller unchanged, with the
    // message for the requested format.
    void readFormatFailure()
    {
        QFETCH(QString, path);
        QFETCH(QString, format);
        QFETCH(QString, message);
        Kel2Sim sim(QStringLiteral("Family=G320"));
        VEXAKel2Device& board = sim.build();
        QVERIFY(sim.fail(path, NODRA_SIM_WRITE, NODRA_ACCESS_DENIED));
        try {
            board.SetDataFormat(format);
            QFAIL("no error");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, message + sim.name());
            QCOMPARE(error.code, NODRA_ACCESS_DENIED);
        }
    }
};

OSTREL2_TEST_CLASS(Kel2DeviceRunTest)
#include "Kel2DeviceRunTest.moc"
