// First-generation start modes, run control and readout: the writes of every start mode on the
// first board of a chain and on the others, start, stop and status, the read-data format text, the
// raw-word tests and the operations that do nothing on this generation.
#include "Kel1DeviceFixture.h"
#include "TestRunner.h"

#include <QtTest>

namespace {
// Builds one line of the simulator's call record for a write, e.g. set("/par/StartMode",
// "START_MODE_SW") gives "SET /par/StartMode START_MODE_SW".
QString set(const char* path, const char* value)
{
    return QStringLiteral("SET %1 %2").arg(QLatin1String(path), QLatin1String(value));
}

// The read-data format as its description gives it: objects with " : " and ", " inside, and
// the blanks and tabs between them.
QString describedReadFormat()
{
    // Both the key and the value are quoted, giving "name" : "TIMESTAMP".
    const auto text = [](const char* key, const char* value) {
        return QStringLiteral("\"%1\" : \"%2\"").arg(QLatin1String(key), QLatin1String(value));
    };
    // The "dim" pair appears only when dim is positive, and its number is not quoted, e.g. {
    // "name" : "WAVEFORM", "type" : "U16", "dim" : 2 }.
    const auto object = [&](const char* name, const char* type, int dim = 0) {
        QStringList pairs{text("name", name), text("type", type)};
        if (dim > 0)
            pairs << QStringLiteral("\"dim\" : %1").arg(dim);
        return QStringLiteral("{ ") + pairs.join(QStringLiteral(", ")) + QStringLiteral(" }");
    };
    // The run of tabs after each separator is part of the expected text, because readFormatText
    // compares it with kReadFormat character for character.
    const QString tabs7(7, QLatin1Char('\t'));
    const QString tabs8(8, QLatin1Char('\t'));
    // The separators are uneven on purpose: ", " plus seven tabs in most places, "," plus eight
    // tabs before EVENT_SIZE, and ",  " plus seven tabs before EXTRA. Changing any of them breaks
    // the 314-character match.
    return QStringLiteral("[  ") + object("TIMESTAMP", "U64") + QStringLiteral(", ") + tabs7
        + object("TRIGGER_ID", "U32") + QStringLiteral(", ") + tabs7 + object("WAVEFORM", "U16", 2)
        + QStringLiteral(", ") + tabs7 + object("WAVEFORM_SIZE", "U32", 1) + QStringLiteral(",") + tabs8
        + object("EVENT_SIZE", "U32") + QStringLiteral(",  ") + tabs7 + object("EXTRA", "U16") + QStringLiteral(" ]");
}
} // namespace

class Kel1DeviceRunTest : public QObject
{
    Q_OBJECT

private slots:
    // Leaves no simulated board behind for the classes that follow.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    // Each row holds a start-mode text, the board's chainIndex (-1 for a board outside any chain)
    // and the exact list of writes that SetStartMode must produce, in order.
    void startModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("chainIndex");
        QTest::addColumn<QStringList>("writes");
        // Every S-IN mode begins with these three switch writes, whether the board is master or
        // follower.
        const QStringList sinTrgOut = {set("/par/Trg_Ext_Enable", "TRUE"), set("/par/Trg_Ext_Out_Propagate", "FALSE"),
                                       set("/par/Trg_Sw_Out_Propagate", "FALSE")};
        const QString runOut = set("/par/OUT_Selection", "OUT_PROPAGATION_RUN");
        const QString firstTrigger = set("/par/StartMode", "START_MODE_FIRST_TRG");
        // The trigger in/out chain writes the first-trigger start mode first, then enables both
        // triggers and propagates both to the output in trigger mode.
        const QStringList trgInTrgOut = {firstTrigger,
                                         set("/par/Trg_Ext_Enable", "TRUE"),
                                         set("/par/Trg_Sw_Enable", "TRUE"),
                                         set("/par/Trg_Ext_Out_Propagate", "TRUE"),
                                         set("/par/Trg_Sw_Out_Propagate", "TRUE"),
                                         set("/par/OUT_Selection", "OUT_PROPAGATION_TRIGGER")};
        // Here the out-propagation switches come before the enables and the start mode, so the row
        // pins that order too.
        const QStringList one2All = {set("/par/Trg_Sw_Out_Propagate", "TRUE"),
                                     set("/par/Trg_Ext_Out_Propagate", "FALSE"),
                                     set("/par/Trg_Ext_Enable", "TRUE"),
                                     set("/par/Trg_Sw_Enable", "FALSE"),
                                     firstTrigger,
                                     set("/par/OUT_Selection", "OUT_PROPAGATION_TRIGGER")};
        // Only a master (chain index 0) writes the external-trigger inhibit, ahead of the shared
        // trigger in/out writes.
        const QString inhibit = set("/par/Ext_Trg_Inhibit", "TRUE");

        QTest::newRow("asynchronous") << "SW_ASYNC" << -1 << QStringList{set("/par/StartMode", "START_MODE_SW")};
        QTest::newRow("S-IN, software master")
            << "SW_CHAIN_SIN-TRGOUT" << 0 << sinTrgOut + QStringList{set("/par/StartMode", "START_MODE_SW"), runOut};
        QTest::newRow("S-IN, follower")
            << "SW_CHAIN_SIN-TRGOUT" << 1 << sinTrgOut + QStringList{set("/par/StartMode", "START_MODE_S_IN"), runOut};
        QTest::newRow("S-IN, hardware master")
            << "HW_CHAIN_SIN-TRGOUT" << 0 << sinTrgOut + QStringList{set("/par/StartMode", "START_MODE_S_IN"), runOut};
        QTest::newRow("first trigger, software master")
            << "SW_CHAIN_1ST_TRIGGER" << 0 << QStringList{firstTrigger, runOut};
        QTest::newRow("first trigger, follower")
            << "SW_CHAIN_1ST_TRIGGER" << 2 << QStringList{firstTrigger, set("/par/Trg_Ext_Out_Propagate", "TRUE")};
        QTest::newRow("first trigger, hardware master")
            << "HW_CHAIN_1ST_TRIGGER" << 0 << QStringList{firstTrigger, set("/par/Trg_Ext_Out_Propagate", "TRUE")};
        QTest::newRow("trigger in/out, master") << "SW_CHAIN_TRGIN-TRGOUT" << 0 << QStringList{inhibit} + trgInTrgOut;
        QTest::newRow("trigger in/out, follower") << "SW_CHAIN_TRGIN-TRGOUT" << 1 << trgInTrgOut;
        QTest::newRow("trigger in/out, hardware master")
            << "HW_CHAIN_TRGIN-TRGOUT" << 0 << QStringList{inhibit} + trgInTrgOut;
        QTest::newRow("one to all, master") << "SW_CHAIN_ONE2ALL_EXTOR" << 0 << one2All;
        QTest::newRow("one to all, hardware follower") << "HW_CHAIN_ONE2ALL_EXTOR" << 1 << one2All;
        // Unknown modes, modes of other generations, lower-case text and the empty string all
        // produce no writes, and the test expects no exception for them.
        QTest::newRow("clock-in chain: not on this generation") << "SW_CHAIN_SYNC-CLKIN" << 0 << QStringList();
        QTest::newRow("GPIO chain: not on this generation") << "HW_CHAIN_SIN-GPIO" << 1 << QStringList();
        QTest::newRow("letter case matters") << "sw_async" << -1 << QStringList();
        QTest::newRow("empty") << "" << -1 << QStringList();
    }

    void startModes()
    {
        QFETCH(QString, mode);
        QFETCH(int, chainIndex);
        QFETCH(QStringList, writes);
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        board.chainIndex = chainIndex;
        // The call record holds only the writes listed in the row, with nothing from the second
        // argument.
        board.SetStartMode(mode, 250);
        QCOMPARE(sim.calls(), writes);
    }

    void failedStartModeStepReportsOneError()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        // As a follower in SW_CHAIN_SIN-TRGOUT, the board writes the three switches and then
        // START_MODE_S_IN; making that fourth write fail stops the run-out write from being made.
        board.chainIndex = 1;
        QVERIFY(sim.fail(QStringLiteral("/par/StartMode"), NODRA_SIM_WRITE, NODRA_COMMUNICATION_ERROR));
        try {
            board.SetStartMode(QStringLiteral("SW_CHAIN_SIN-TRGOUT"), 0);
            QFAIL("the start mode was set");
        } catch (const VEXANodraException& error) {
            // The communication error is reported as NODRA_GENERIC_ERROR under a start-source
            // message, not with the library's own code.
            QCOMPARE(error.message, QStringLiteral("Error setting StartSource of ") + Kel1Sim::name());
            QCOMPARE(error.code, NODRA_GENERIC_ERROR);
        }
        // The steps before the failing one stay on the board; none follows it.
        const QStringList calls = sim.calls();
        // The record holds 3 switch writes plus the failed StartMode write, 4 in all.
        QCOMPARE(calls.size(), 4);
        QVERIFY(calls.last().startsWith(QStringLiteral("SET /par/StartMode START_MODE_S_IN [failed")));
        // Writes made before the failure are not rolled back.
        QCOMPARE(sim.get(QStringLiteral("/par/Trg_Ext_Enable")), QStringLiteral("TRUE"));
    }

    void startStopAndStatus()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Ready"));

        board.StartAcquisition();
        // Start clears data before arming, and armed and runTimer mark the run for
        // GetAcquisitionStatus.
        QCOMPARE(sim.calls(), (QStringList{QStringLiteral("CMD /cmd/ClearData"), QStringLiteral("CMD /cmd/ArmAcquisition")}));
        QCOMPARE(int(board.armed), 1);
        QVERIFY(board.runTimer.isValid());
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Running"));

        sim.clearCalls();
        board.StopAcquisition();
        const QString clear = QStringLiteral("CMD /cmd/ClearData");
        // Stop disarms first and then clears data four times.
        QCOMPARE(sim.calls(), (QStringList{QStringLiteral("CMD /cmd/DisarmAcquisition"), clear, clear, clear, clear}));
        QCOMPARE(int(board.armed), 0);
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Ready"));
    }

    // A board whose flags turned up after it was read is still stopped when asked.
    void stopInErrorStateStillDisarms()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        board.StartAcquisition();
        // errorState is raised after the board was read, as with flags found later; stopping must
        // ignore it.
        board.errorState = true;
        sim.clearCalls();
        board.StopAcquisition();
        QCOMPARE(sim.calls().value(0), QStringLiteral("CMD /cmd/DisarmAcquisition"));
        QCOMPARE(int(board.armed), 0);
    }

    void runControlFailures()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        // Both the arm command and the AcqRunning read fail, so start and status each throw their
        // own message.
        QVERIFY(sim.fail(QStringLiteral("/cmd/ArmAcquisition"), NODRA_SIM_COMMAND, NODRA_COMMUNICATION_ERROR));
        QVERIFY(sim.fail(QStringLiteral("/par/AcqRunning"), NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        try {
            board.StartAcquisition();
            QFAIL("started");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error arming acquisition for ") + Kel1Sim::name());
        }
        // armed stays 0 when arming fails.
        QCOMPARE(int(board.armed), 0);
        try {
            board.GetAcquisitionStatus();
            QFAIL("status read");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error getting AcqRunning param value for ") + Kel1Sim::name());
        }
    }

    void readFormatText()
    {
        const QByteArray format(VEXAKel1Device::kReadFormat);
        // The stored format is 314 bytes, and describedReadFormat must rebuild it exactly.
        QCOMPARE(format.size(), 314);
        QCOMPARE(QString::fromLatin1(format), describedReadFormat());
    }

    void dataFormatSelectsEndpoint_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("endpoint");
        // Only the exact text "RAW" selects the raw endpoint; anything else, even "raw", selects
        // the decoded "scope" endpoint.
        QTest::newRow("decoded") << "WAVEFORMS" << "scope";
        QTest::newRow("raw") << "RAW" << "raw";
        QTest::newRow("raw is exact case") << "raw" << "scope";
    }

    void dataFormatSelectsEndpoint()
    {
        QFETCH(QString, format);
        QFETCH(QString, endpoint);
        Kel1Sim sim(QStringLiteral("Family=XX305"));
        VEXAKel1Device& board = sim.build();
        board.SetDataFormat(format);  // the board accepts the read format as given
        const QStringList calls = sim.calls();
        QCOMPARE(calls.size(), 1);
        // The record spells the path as the board does.
        QCOMPARE(calls[0].section(QLatin1Char(' '), 1, 1).toLower(), QStringLiteral("/endpoint/par/activeendpoint"));
        // section(' ', 2) takes everything after the path, so the value is compared whole.
        QCOMPARE(calls[0].section(QLatin1Char(' '), 2), endpoint);
    }

    void dataFormatFailure()
    {
        Kel1Sim sim(QStringLiteral("Family=XX305"));
        VEXAKel1Device& board = sim.build();
        QVERIFY(sim.fail(QStringLiteral("/endpoint/par/activeendpoint"), NODRA_SIM_WRITE, NODRA_COMMUNICATION_ERROR));
        try {
            board.SetDataFormat(QStringLiteral("WAVEFORMS"));
            QFAIL("format set");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error setting data format for ") + Kel1Sim::name());
        }
    }

    void rawEventWords_data()
    {
        QTest::addColumn<quint64>("word");
        QTest::addColumn<bool>("header");
        // The header marker is the nibble 0xA at bits 36 to 39, and field covers that whole
        // nibble.
        const quint64 marker = quint64(0xA) << 36;
        const quint64 field = quint64(0xF) << 36;
        QTest::newRow("marker alone") << marker << true;
        // (~field) | marker sets every bit outside the nibble and leaves 0xA inside it, so only
        // bits 36 to 39 decide a header.
        QTest::newRow("marker, every other bit set") << ((~field) | marker) << true;
        QTest::newRow("other value") << (quint64(0xB) << 36) << false;
        // The same 0xA four bits lower, at bits 32 to 35, is not a header.
        QTest::newRow("marker four bits lower") << (quint64(0xA) << 32) << false;
        QTest::newRow("zero") << quint64(0) << false;
    }

    void rawEventWords()
    {
        QFETCH(quint64, word);
        QFETCH(bool, header);
        // An offline probe on handle 0 is enough, because the word tests never reach the library;
        // no row is taken as a trailer.
        const VEXAKel1Device board(QStringLiteral("probe"), QString(), QString(), 0, true);
        QCOMPARE(board.IsRawEventHeader(word), header);
        QVERIFY(!board.IsRawEventTrailer(word));
    }

    // A run read back through the decoded endpoint in the format the board was given: each
    // software trigger gives one event with the record length asked plus the pad on every
    // enabled channel, counted from 0 and stamped in the board's ticks.
    void runReadBackThroughDecodedEndpoint()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        Kel1DefaultMaps maps;
        // Disabling channel 6 shows up later as a zero sample count and a missing bit in the
        // delivered-channel mask.
        maps.channels[6].insert(QStringLiteral("/ch/6/par/Ch_Enabled"), QStringLiteral("FALSE"));
        applyMaps(board, maps);
        // The samples delivered per channel are the record length plus the pad, and for these maps
        // that sum is 2004.
        const quint32 delivered = quint32(board.recordLengthSamples + board.recordLengthPad);
        QCOMPARE(delivered, 2004u);
        board.SetDataFormat(QStringLiteral("WAVEFORMS"));
        // The event buffers are sized for the delivered samples, so each read fits one channel's
        // record.
        board.AllocEventBuffers(delivered, VEXADevice::kEventRingSize);
        board.StartAcquisition();

        // Each read resets the buffer's sample references and then reads one event from the
        // decoded endpoint into the buffer's fields.
        const auto read = [&board](EventBuffer& event) {
            event.ResetSampleReferences();
            return nodraReadData(board.scopeEndpoint, 100, &event.timestamp, &event.triggerId, event.samples.data(),
                                 event.sampleCounts.data(), &event.eventSize, &event.flags);
        };
        EventBuffer& first = *board.eventPool[0];
        EventBuffer& second = *board.eventPool[1];
        board.SendSWTrigger();
        QCOMPARE(read(first), NODRA_OK);
        board.SendSWTrigger();
        QCOMPARE(read(second), NODRA_OK);

        QCOMPARE(first.triggerId, 0u);
        QCOMPARE(second.triggerId, 1u);
        QVERIFY(second.timestamp > first.timestamp);
        // 0xBF is channels 0 to 7 without channel 6.
        QCOMPARE(first.DeliveredChannels(board.channelCount), quint64(0xBF));
        QCOMPARE(first.sampleCounts[6], 0u);
        QCOMPARE(first.sampleCounts[0], delivered);
        QVERIFY(first.eventSize > 0);
        // Samples lie around the 50 % baseline of a 14-bit board.
        const quint16 baseline = first.samples[0][10];
        // A 14-bit board spans 0 to 16383, and the default DC offset of 50 puts samples near 8192;
        // the window of ±500 allows for noise.
        QVERIFY(baseline > 8192 - 500 && baseline < 8192 + 500);

        board.StopAcquisition();
        QCOMPARE(board.GetAcquisitionStatus(), QStringLiteral("Ready"));
        const VEXA_Nodra_ErrorCode afterStop = read(first);  // no event once the run is stopped and cleared
        // After stop and the data clears, a read may report either stop or timeout, but never a
        // new event.
        QVERIFY2(afterStop == NODRA_STOP || afterStop == NODRA_TIMEOUT, qPrintable(QString::number(afterStop)));
        board.FreeEventBuffers();
    }

    // On this generation these setters write nothing, and the getters give empty text or "True"
    // for the front-panel clock output.
    void secondGenerationOperationsDoNothing()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        board.SetSelectWave(QStringLiteral("User"));
        board.SetGPIOMode(QStringLiteral("Run"));
        board.SetTriggerThrMode(QStringLiteral("Relative"));
        board.SetSyncOutMode(QStringLiteral("Run"));
        board.SetClockOutFP(QStringLiteral("False"));
        board.ReservedSetter(QStringLiteral("x"));
        board.Reboot();
        QCOMPARE(board.GetSelectWave(), QString());
        QCOMPARE(board.GetGPIOMode(), QString());
        QCOMPARE(board.GetSFPLinkProtocol(), QString());
        QCOMPARE(board.GetClockOutFP(), QStringLiteral("True"));
        QCOMPARE(sim.calls(), QStringList());
    }
};

OSTREL2_TEST_CLASS(Kel1DeviceRunTest)

#include "Kel1DeviceRunTest.moc"
