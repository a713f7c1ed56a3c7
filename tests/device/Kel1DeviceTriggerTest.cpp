// First-generation trigger sources and channel masks: the switches a trigger-source text sets,
// the text built back from the board, its bit form, and the self-trigger and trigger-out masks on
// plain, grouped ("XX320") and pair-triggering ("XX305") boards, including a write that fails.
#include "Kel1DeviceFixture.h"
#include "TestRunner.h"

#include <QtTest>

#include <functional>

using Kel1Call = std::function<void(VEXAKel1Device&)>;
// Registers the call type so QTest::addColumn and QFETCH can carry the lambdas in
// singleSwitches_data.
Q_DECLARE_METATYPE(Kel1Call)

namespace {
// Channel paths written in the call record for one per-channel leaf, in order.
QStringList writtenPaths(const QStringList& calls, const QString& leaf)
{
    QStringList paths;
    for (const QString& line : calls) {
        const QStringList words = line.split(QLatin1Char(' '));
        // A line counts only if it is a SET with a path and a value and its path ends in the leaf;
        // reads and commands are skipped.
        if (words.size() >= 3 && words[0] == QLatin1String("SET") && words[1].endsWith(leaf))
            paths << words[1];
    }
    return paths;
}

// The channel mask read back from the board's per-channel switches.
quint64 boardMask(const Kel1Sim& sim, int channels, const QString& pattern)
{
    quint64 mask = 0;
    for (int c = 0; c < channels; ++c) {
        // Bit c is set only where the simulated board holds exactly "TRUE", e.g. channels 0 and 2
        // TRUE give 5.
        if (sim.get(pattern.arg(c)) == QLatin1String("TRUE"))
            mask |= quint64(1) << c;
    }
    return mask;
}
} // namespace

class Kel1DeviceTriggerTest : public QObject
{
    Q_OBJECT

private slots:
    // Leaves no simulated board behind for the classes that follow.
    void cleanupTestCase() { nodraSimResetRegistry(); }

    void setAcqTriggerSource_data()
    {
        // The columns give the board family, the source text, the expected external and software
        // switch values, and the self-trigger mask read back afterwards.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("software");
        QTest::addColumn<QString>("maskAfter");
        // Every board starts with channels 0 and 9 (9 only where it exists) self-triggering.
        QTest::newRow("software only") << "XX310" << "SwTrg" << "FALSE" << "TRUE" << "0";
        // A source with ITL keeps the self-trigger mask set up before the call; one without ITL
        // clears it to "0".
        QTest::newRow("self trigger kept") << "XX310" << "SwTrg|ITL" << "FALSE" << "TRUE" << "1";
        QTest::newRow("external") << "XX310" << "TrgIn" << "TRUE" << "FALSE" << "0";
        QTest::newRow("any letter case") << "XX310" << "trgin|swcmd|itl" << "TRUE" << "TRUE" << "1";
        QTest::newRow("disabled") << "XX310" << "Disabled" << "FALSE" << "FALSE" << "0";
        QTest::newRow("grouped, software only") << "XX320" << "SwTrg" << "FALSE" << "TRUE" << "0";
        // 513 is 512 + 1, channels 9 and 0, which the grouped board kept as it was.
        QTest::newRow("grouped, self trigger kept") << "XX320" << "ITL" << "FALSE" << "FALSE" << "513";
    }

    void setAcqTriggerSource()
    {
        QFETCH(QString, family);
        QFETCH(QString, source);
        QFETCH(QString, external);
        QFETCH(QString, software);
        QFETCH(QString, maskAfter);
        Kel1Sim sim(QStringLiteral("Family=") + family);
        VEXAKel1Device& board = sim.build();
        // Only a board with more than nine channels gets channel 9 in the starting mask, so XX320
        // starts with 513 and XX310 with 1.
        board.SetSelfTriggerMask(board.channelCount > 9 ? QStringLiteral("513") : QStringLiteral("1"));
        sim.clearCalls();

        board.SetAcqTriggerSource(source);
        QCOMPARE(board.triggerSourceText, source);
        QCOMPARE(sim.get(QStringLiteral("/par/Trg_Ext_Enable")), external);
        QCOMPARE(sim.get(QStringLiteral("/par/Trg_Sw_Enable")), software);
        QCOMPARE(board.GetSelfTriggerMask(), maskAfter);
        // On grouped boards channel 9 lies in group 1, so that group's switch follows whether the
        // mask was cleared.
        if ((board.channelsPerGroup > 1)) {
            const bool cleared = maskAfter == QLatin1String("0");
            QCOMPARE(sim.get(QStringLiteral("/group/1/par/Gr_Trg_Global_Gen")), cleared ? "FALSE" : "TRUE");
        }
        const QStringList calls = sim.calls();
        // The external switch is always written before the software switch, and nothing comes
        // between them.
        QCOMPARE(calls.mid(0, 2), (QStringList{QStringLiteral("SET /par/Trg_Ext_Enable ") + external,
                                               QStringLiteral("SET /par/Trg_Sw_Enable ") + software}));
        // When the mask is kept, the two switch writes are all the calls.
        if (maskAfter != QLatin1String("0"))
            QCOMPARE(calls.size(), 2);  // the self-trigger mask is left alone
    }

    void failedSwitchKeepsStoredSource()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        board.SetAcqTriggerSource(QStringLiteral("SwTrg"));
        // The external switch is written first and succeeds; the software switch then fails.
        QVERIFY(sim.fail(QStringLiteral("/par/Trg_Sw_Enable"), NODRA_SIM_WRITE, NODRA_COMMUNICATION_ERROR));
        try {
            board.SetAcqTriggerSource(QStringLiteral("TrgIn"));
            QFAIL("the source was set");
        } catch (const VEXANodraException& error) {
            // The message uses the parameter's lower-case name, and the library's code passes
            // through unchanged.
            QCOMPARE(error.message, QStringLiteral("Error setting trg_sw_enable param value for ") + Kel1Sim::name());
            QCOMPARE(error.code, NODRA_COMMUNICATION_ERROR);
        }
        // The stored source text changes only after both switches were written.
        QCOMPARE(board.triggerSourceText, QStringLiteral("SwTrg"));
    }

    void getAcqTriggerSource_data()
    {
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("software");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("source");
        // Text built from the board says "SwCmd" where the bit form says "SwTrg", always in the
        // order TrgIn, SwCmd, ITL.
        QTest::newRow("software only") << "FALSE" << "TRUE" << "0" << "SwCmd";
        QTest::newRow("external and software") << "TRUE" << "TRUE" << "0" << "TrgIn|SwCmd";
        // Any channel in the self-trigger mask, here channel 2 (mask 4), adds ITL.
        QTest::newRow("self trigger") << "FALSE" << "FALSE" << "4" << "ITL";
        QTest::newRow("all three") << "TRUE" << "TRUE" << "128" << "TrgIn|SwCmd|ITL";
        QTest::newRow("none") << "FALSE" << "FALSE" << "0" << "";
    }

    void getAcqTriggerSource()
    {
        QFETCH(QString, external);
        QFETCH(QString, software);
        QFETCH(QString, mask);
        QFETCH(QString, source);
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        QVERIFY(sim.set(QStringLiteral("/par/Trg_Ext_Enable"), external));
        QVERIFY(sim.set(QStringLiteral("/par/Trg_Sw_Enable"), software));
        board.SetSelfTriggerMask(mask);
        QCOMPARE(board.GetAcqTriggerSource(), source);
        // A successful read also stores the text it built.
        QCOMPARE(board.triggerSourceText, source);
    }

    void failedReadStoresNothing()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        board.triggerSourceText = QStringLiteral("SwTrg");
        // The read of channel 6's switch fails partway through building the text, so nothing may
        // be stored.
        QVERIFY(sim.fail(QStringLiteral("/ch/6/par/Ch_Trg_Global_Gen"), NODRA_SIM_READ, NODRA_COMMUNICATION_ERROR));
        try {
            board.GetAcqTriggerSource();
            QFAIL("the source was read");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error getting ch_trg_global_gen param value for ") + Kel1Sim::name());
        }
        QCOMPARE(board.triggerSourceText, QStringLiteral("SwTrg"));
    }

    void triggerSourceBits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bits");
        QTest::newRow("empty") << "" << 0;
        // TrgIn 0x1 + SwCmd 0x4 + ITL 0x10 = 0x15.
        QTest::newRow("as read from a board") << "TrgIn|SwCmd|ITL" << 0x15;
        // Names match in any letter case, and SwTrg and SwCmd set the same bit.
        QTest::newRow("letter case") << "trgin|SWTRG" << 0x5;
        // LVDS is 0x8, so LVDS|ITL gives 0x18.
        QTest::newRow("LVDS") << "LVDS|ITL" << 0x18;
        // With GPIO present, ITL adds no bit, and only 0x200 remains.
        QTest::newRow("GPIO hides ITL") << "GPIO|ITL" << 0x200;
    }

    void triggerSourceBits()
    {
        QFETCH(QString, text);
        QFETCH(int, bits);
        VEXAKel1Device board(QStringLiteral("replayed"), QStringLiteral("virtual"), QString(), 0, true);
        board.triggerSourceText = text;
        QCOMPARE(board.TriggerSourceMask(), bits);
    }

    void triggerSourceFromBits_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("all three") << 0x15 << "TrgIn|SwTrg|ITL";
        QTest::newRow("software") << 0x4 << "SwTrg";
        // 0x208 holds no bit of 0x15, so the text is empty and the mask read back is 0x208 & 0x15
        // = 0.
        QTest::newRow("unknown bits dropped") << 0x208 << "";
    }

    void triggerSourceFromBits()
    {
        QFETCH(int, bits);
        QFETCH(QString, text);
        VEXAKel1Device board(QStringLiteral("replayed"), QStringLiteral("virtual"), QString(), 0, true);
        board.SetTriggerSourceMask(bits);
        QCOMPARE(board.triggerSourceText, text);
        QCOMPARE(board.GetAcqTriggerSource(), text);
        // Round-tripping keeps only the TrgIn, SwTrg and ITL bits.
        QCOMPARE(board.TriggerSourceMask(), bits & 0x15);
    }

    // Self-trigger mask: groups first (grouped boards), then every channel; a pair-triggering
    // board leaves the odd channel of a pair whose even channel is in the mask unwritten.
    void selfTriggerMask_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<quint64>("channelsOn");
        QTest::addColumn<QList<int>>("skipped");
        QTest::addColumn<quint64>("groupsOn");
        QTest::newRow("plain") << "XX310" << "5" << quint64(5) << QList<int>{} << quint64(0);
        // Channels 0 and 2 are in the mask, so their odd partners 1 and 3 are not written.
        QTest::newRow("pairs") << "XX305" << "5" << quint64(5) << QList<int>{1, 3} << quint64(0);
        // An odd channel whose even partner is off is written like any other.
        QTest::newRow("pairs, odd channel alone") << "XX305" << "2" << quint64(2) << QList<int>{} << quint64(0);
        QTest::newRow("groups") << "XX320" << "512" << quint64(512) << QList<int>{} << quint64(0x2);
        // 1099511627776 is 1 << 40, and channel 40 lies in group 5 (40 / 8), which gives 0x20.
        QTest::newRow("channel 40") << "XX320" << "1099511627776" << (quint64(1) << 40) << QList<int>{} << quint64(0x20);
        // "0x5" does not parse as a decimal number, so every channel is written off.
        QTest::newRow("not a number") << "XX310" << "0x5" << quint64(0) << QList<int>{} << quint64(0);
    }

    void selfTriggerMask()
    {
        QFETCH(QString, family);
        QFETCH(QString, mask);
        QFETCH(quint64, channelsOn);
        QFETCH(QList<int>, skipped);
        QFETCH(quint64, groupsOn);
        Kel1Sim sim(QStringLiteral("Family=") + family);
        VEXAKel1Device& board = sim.build();

        board.SetSelfTriggerMask(mask);
        const QStringList calls = sim.calls();
        const QStringList channelWrites = writtenPaths(calls, QStringLiteral("/Ch_Trg_Global_Gen"));
        // Every channel except the skipped ones gets exactly one write.
        QCOMPARE(channelWrites.size(), board.channelCount - skipped.size());
        for (int c : skipped)
            QVERIFY(!channelWrites.contains(QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen").arg(c)));
        QCOMPARE(boardMask(sim, board.channelCount, QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen")), channelsOn);
        QCOMPARE(board.GetSelfTriggerMask(), QString::number(channelsOn));

        const QStringList groupWrites = writtenPaths(calls, QStringLiteral("/Gr_Trg_Global_Gen"));
        // A grouped board writes one switch per group, channelCount / channelsPerGroup in all;
        // other boards write none.
        QCOMPARE(groupWrites.size(), (board.channelsPerGroup > 1) ? board.channelCount / board.channelsPerGroup : 0);
        if ((board.channelsPerGroup > 1)) {
            QVERIFY(calls.first().startsWith(QStringLiteral("SET /group/0/")));  // groups before channels
            // Only the first eight groups are read back, which covers an XX320 board's groups.
            QCOMPARE(boardMask(sim, 8, QStringLiteral("/group/%1/par/Gr_Trg_Global_Gen")), groupsOn);
        }
    }

    void outPropagateMask_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("readBack");
        // The plain board writes one switch per channel and reads back the mask unchanged.
        QTest::newRow("plain") << "XX310" << "6" << 8 << "6";
        // Mask 6 holds channels 1 and 2; only the even channels are written (4 writes), and
        // channel 1 is dropped, so the mask reads back as 4.
        QTest::newRow("pairs: even channels only") << "XX305" << "6" << 4 << "4";
        // Group 1 drives the output for all of its eight channels.
        QTest::newRow("groups") << "XX320" << "256" << 8 << "65280";
    }

    void outPropagateMask()
    {
        QFETCH(QString, family);
        QFETCH(QString, mask);
        QFETCH(int, writes);
        QFETCH(QString, readBack);
        Kel1Sim sim(QStringLiteral("Family=") + family);
        VEXAKel1Device& board = sim.build();

        board.SetOutPropagateMask(mask);
        const QStringList calls = sim.calls();
        QCOMPARE(calls.size(), writes);
        if ((board.channelsPerGroup > 1)) {
            QCOMPARE(writtenPaths(calls, QStringLiteral("/Gr_Out_Propagate")).size(), writes);
        } else {
            for (const QString& path : writtenPaths(calls, QStringLiteral("/Ch_Out_Propagate")))
                QVERIFY(!board.coupleTrgModeSupported || path.section(QLatin1Char('/'), 2, 2).toInt() % 2 == 0);
        }
        QCOMPARE(board.GetTrgOutMask(), readBack);
    }

    void maskWriteStopsAtFirstFailure_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("failingPath");
        QTest::addColumn<QString>("writtenBefore");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("outMask");
        QTest::newRow("channel") << "XX310" << "/ch/3/par/Ch_Trg_Global_Gen" << "/ch/2/par/Ch_Trg_Global_Gen"
                                 << "Error setting ch_trg_global_gen param value for " << false;
        QTest::newRow("group") << "XX320" << "/group/3/par/Gr_Trg_Global_Gen" << "/group/2/par/Gr_Trg_Global_Gen"
                               << "Error setting self trigger mask param value for " << false;
        QTest::newRow("trigger-out channel") << "XX310" << "/ch/3/par/Ch_Out_Propagate" << "/ch/2/par/Ch_Out_Propagate"
                                             << "Error setting ch_out_propagate param value for " << true;
        QTest::newRow("trigger-out group") << "XX320" << "/group/3/par/Gr_Out_Propagate"
                                           << "/group/2/par/Gr_Out_Propagate"
                                           << "Error setting trgout mask param value for " << true;
    }

    void maskWriteStopsAtFirstFailure()
    {
        QFETCH(QString, family);
        QFETCH(QString, failingPath);
        QFETCH(QString, writtenBefore);
        QFETCH(QString, message);
        QFETCH(bool, outMask);
        Kel1Sim sim(QStringLiteral("Family=") + family);
        VEXAKel1Device& board = sim.build();
        QVERIFY(sim.fail(failingPath, NODRA_SIM_WRITE, NODRA_COMMUNICATION_ERROR));
        // 4294967295 is 2^32 − 1: channels 0 to 31 all on, so writes run through items 0, 1 and 2
        // before reaching item 3.
        const QString channels0To31 = QStringLiteral("4294967295");
        try {
            if (outMask)
                board.SetOutPropagateMask(channels0To31);
            else
                board.SetSelfTriggerMask(channels0To31);
            QFAIL("the mask was written");
        } catch (const VEXANodraException& error) {
            // Channel paths and group paths give different messages, and the library's code passes
            // through.
            QCOMPARE(error.message, message + Kel1Sim::name());
            QCOMPARE(error.code, NODRA_COMMUNICATION_ERROR);
        }
        const QStringList calls = sim.calls();
        // On grouped boards the groups come first, so group 3 fails before any channel is written.
        QCOMPARE(calls.size(), 4);  // items 0 to 2, then the failing one
        QVERIFY(calls.last().startsWith(QStringLiteral("SET ") + failingPath));
        // The item before the failing one keeps its TRUE, with no rollback.
        QCOMPARE(sim.get(writtenBefore), QStringLiteral("TRUE"));
    }

    // The single trigger and start switches: one write (or read) of the node, its own message.
    void singleSwitches_data()
    {
        using Call = Kel1Call;
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("message");
        // Adds one row: the call, the path it writes, the exact value written and the message
        // prefix on failure.
        const auto row = [](const char* name, Call call, const char* path, const char* value, const char* message) {
            QTest::newRow(name) << call << QString::fromLatin1(path) << QString::fromLatin1(value)
                                << QString::fromLatin1(message);
        };
        row("external enable", [](VEXAKel1Device& b) { b.SetTrgExtEnable(QStringLiteral("TRUE")); },
            "/par/Trg_Ext_Enable", "TRUE", "Error setting trg_ext_enable param value for ");
        row("software enable", [](VEXAKel1Device& b) { b.SetTrgSwEnable(QStringLiteral("FALSE")); },
            "/par/Trg_Sw_Enable", "FALSE", "Error setting trg_sw_enable param value for ");
        row("external out", [](VEXAKel1Device& b) { b.SetTrgExtOutPropagate(QStringLiteral("TRUE")); },
            "/par/Trg_Ext_Out_Propagate", "TRUE", "Error setting Trg_Ext_Out_Propagate for ");
        row("software out", [](VEXAKel1Device& b) { b.SetTrgSwOutPropagate(QStringLiteral("TRUE")); },
            "/par/Trg_Sw_Out_Propagate", "TRUE", "Error setting Trg_Sw_Out_Propagate for ");
        row("trigger-out mode", [](VEXAKel1Device& b) { b.SetTrgOutMode(QStringLiteral("OUT_PROPAGATION_RUN")); },
            "/par/OUT_Selection", "OUT_PROPAGATION_RUN", "Error setting out_selction param value for ");
        row("inhibit", [](VEXAKel1Device& b) { b.SetExtTrgInhibit(QStringLiteral("TRUE")); },
            "/par/Ext_Trg_Inhibit", "TRUE", "Error setting ext trigger inhibit for ");
        row("start source", [](VEXAKel1Device& b) { b.SetStartSource(QStringLiteral("START_MODE_S_IN")); },
            "/par/StartMode", "START_MODE_S_IN", "Error setting startmode param value for ");
        row("start delay", [](VEXAKel1Device& b) { b.SetStartDelay(12); }, "/par/Start_Delay", "12",
            "Error setting start_delay param value for ");
        row("I/O level", [](VEXAKel1Device& b) { b.SetIOLevel(QStringLiteral("TTL")); }, "/par/IOLevel",
            "FPIOTYPE_TTL", "Error setting IOLevel of ");
        row("clock source", [](VEXAKel1Device& b) { b.SetClockSource(QStringLiteral("Internal")); },
            "/par/DT_Ext_Clock", "FALSE", "Error setting DT_Ext_Clock param value for ");
        row("external clock", [](VEXAKel1Device& b) { b.SetExtClock(QStringLiteral("TRUE")); },
            "/par/DT_Ext_Clock", "TRUE", "Error setting DT_Ext_Clock param value for ");
        row("DC offset", [](VEXAKel1Device& b) { b.SetDCOffset(2, 12.3456789); }, "/ch/2/par/Ch_DCOffset",
            "12.3457", "Error setting DCO param value for ");
        row("threshold", [](VEXAKel1Device& b) { b.SetThreshold(2, 700); }, "/ch/2/par/Ch_Threshold", "700",
            "Error setting threshold param value for ");
    }

    void singleSwitches()
    {
        QFETCH(Kel1Call, call);
        QFETCH(QString, path);
        QFETCH(QString, written);
        QFETCH(QString, message);
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        call(board);
        QCOMPARE(sim.calls(), QStringList{QStringLiteral("SET %1 %2").arg(path, written)});

        // The second call hits a write failure with NODRA_ACCESS_DENIED, which must reach the
        // exception unchanged.
        QVERIFY(sim.fail(path, NODRA_SIM_WRITE, NODRA_ACCESS_DENIED));
        try {
            call(board);
            QFAIL("the write was accepted");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, message + Kel1Sim::name());
            QCOMPARE(error.code, NODRA_ACCESS_DENIED);
        }
    }

    // Reads of the same kind, each with the prefix or text the board reports.
    void boardSettingsReadBack()
    {
        Kel1Sim sim(QStringLiteral("Family=XX320"));
        VEXAKel1Device& board = sim.build();
        // A fresh simulated board reports trigger-mode output, software start and an internal
        // clock.
        QCOMPARE(board.GetTrgOutMode(), QStringLiteral("OUT_PROPAGATION_TRIGGER"));
        QCOMPARE(board.GetStartSource(), QStringLiteral("START_MODE_SW"));
        board.SetIOLevel(QStringLiteral("TTL"));
        QCOMPARE(board.GetIOLevel(), QStringLiteral("TTL"));
        QCOMPARE(board.GetClockSource(), QStringLiteral("Internal"));
        board.SetClockSource(QStringLiteral("External"));
        QCOMPARE(board.GetClockSourceRaw(), QStringLiteral("TRUE"));
        QCOMPARE(board.GetClockSource(), QStringLiteral("External"));
        // Without "/par/DT_Ext_Clock" the clock source comes from "/par/Clock_Source".
        QVERIFY(sim.fail(QStringLiteral("/par/DT_Ext_Clock"), NODRA_SIM_READ, NODRA_INVALID_PARAM));
        QCOMPARE(board.GetClockSourceRaw(), QStringLiteral("CLK_SRC_FRONTPANEL"));
        QCOMPARE(board.GetClockSource(), QStringLiteral("External"));
        board.SetClockSource(QStringLiteral("Internal"));
        QCOMPARE(board.GetClockSource(), QStringLiteral("Internal"));
        QVERIFY(sim.fail(QStringLiteral("/par/Clock_Source"), NODRA_SIM_READ, NODRA_INVALID_PARAM));
        // With neither node readable, GetClockSource throws.
        QVERIFY_EXCEPTION_THROWN(board.GetClockSource(), VEXANodraException);
    }

    void vmeBoardsKeepTheirClock()
    {
        // On a vme64 board both clock setters return without writing.
        Kel1Sim sim(QStringLiteral("Family=XX310;FormFactor=vme64"));
        VEXAKel1Device& board = sim.build();
        board.SetClockSource(QStringLiteral("Internal"));
        board.SetExtClock(QStringLiteral("TRUE"));
        QCOMPARE(sim.calls(), QStringList());
    }

    // Grouped boards keep DC offset, threshold and enable in the group of the channel.
    void groupAddressing()
    {
        Kel1Sim sim(QStringLiteral("Family=XX320"));
        VEXAKel1Device& board = sim.build();
        // Group 1 holds channels 8 to 15, so reading channel 9 fills the cache for all eight,
        // while 7 and 16 keep 50.
        QVERIFY(sim.set(QStringLiteral("/group/1/par/Gr_DCOffset"), QStringLiteral("30")));
        QCOMPARE(board.GetDCOffset(9), 30.0);
        for (int c = 8; c < 16; ++c)
            QCOMPARE(board.dcOffsets[c], 30.0);
        QCOMPARE(board.dcOffsets[7], 50.0);
        QCOMPARE(board.dcOffsets[16], 50.0);

        sim.clearCalls();
        // Channel 17 lies in group 2 (17 / 8); channel 64 lies outside the board, and its three
        // setters write nothing and do not throw.
        board.SetDCOffset(17, 25.5);
        board.SetThreshold(17, 1234);
        board.SetChannelEnabled(17, false);
        board.SetDCOffset(64, 10);
        board.SetThreshold(64, 10);
        board.SetChannelEnabled(64, true);
        QCOMPARE(sim.calls(), (QStringList{QStringLiteral("SET /group/2/par/Gr_DCOffset 25.5"),
                                           QStringLiteral("SET /group/2/par/Gr_Threshold 1234"),
                                           QStringLiteral("SET /group/2/par/Gr_Enabled FALSE")}));
        QCOMPARE(board.thresholds[17], 1234.0);
        // Reading channel 16 caches the group value only for that channel, so channel 18 stays 0.
        QCOMPARE(board.GetThreshold(16), 1234);
        QCOMPARE(board.thresholds[16], 1234.0);
        QCOMPARE(board.thresholds[18], 0.0);  // only the channel asked
        QVERIFY(!board.IsChannelEnabled(23));
        QVERIFY(board.IsChannelEnabled(24));
        QVERIFY(!board.IsChannelEnabled(64));
        // Disabling group 2 turns off channels 16 to 23, which clears bits 0xFF0000 from the mask.
        QCOMPARE(board.EnabledChannelMask(), ~quint64(0xFF0000));
        const std::unique_ptr<DeviceParameter> threshold = board.ThresholdParam(20);
        // The parameter for a grouped channel points at its group's threshold node.
        QCOMPARE(threshold->path, QStringLiteral("/group/2/par/Gr_Threshold"));
        QCOMPARE(board.ReadThreshold(20), 1234.0);
    }

    void enableMessagesNameNoBoard()
    {
        Kel1Sim sim(QStringLiteral("Family=XX310"));
        VEXAKel1Device& board = sim.build();
        // One fault makes both the read and the write of channel 1's enable switch fail.
        QVERIFY(sim.fail(QStringLiteral("/ch/1/par/Ch_Enabled"), NODRA_SIM_READ | NODRA_SIM_WRITE, NODRA_ACCESS_DENIED));
        try {
            board.IsChannelEnabled(1);
            QFAIL("read");
        } catch (const VEXANodraException& error) {
            // These two messages end without a board name, unlike the others.
            QCOMPARE(error.message, QStringLiteral("Error getting enable status of channel "));
        }
        try {
            board.SetChannelEnabled(1, true);
            QFAIL("written");
        } catch (const VEXANodraException& error) {
            QCOMPARE(error.message, QStringLiteral("Error setting enable status of channel "));
        }
    }
};

OSTREL2_TEST_CLASS(Kel1DeviceTriggerTest)

#include "Kel1DeviceTriggerTest.moc"
