// The common-setting translation: each common setting to each board generation's parameters
// (masks, record length, pre-trigger and post-trigger, thresholds, offsets, trigger source, start
// modes, clock, I/O level, run delay), the first generation's common-tab mask spread, and where a
// value set on a whole setup is kept in the common maps.
#include "TestRunner.h"
#include "config/CommonSettingFanout.h"
#include "device/VEXAKel1Device.h"
#include "device/VEXAKel2Device.h"

#include <VEXA_Nodra.h>
#include <VEXA_NodraSim.h>

#include <QSet>
#include <QtTest>

#include <memory>

using CommonSettingFanout::ParameterRecords;

namespace {
// Records as "path=log|value" lines, which QCOMPARE shows readably.
QStringList lines(const ParameterRecords& records)
{
    // Each record becomes one line: the path, then the logged value after '=', then the written
    // value after '|'. A failed QCOMPARE then shows which parameter differs and in which of the
    // two values.
    QStringList out;
    for (const auto& r : records)
        out << r.path + QLatin1Char('=') + r.logValue + QLatin1Char('|') + r.value;
    return out;
}

// Expected line for a record whose logged and written values agree. For example,
// same("/par/RecLen", "8000") gives "/par/RecLen=8000|8000".
QString same(const QString& path, const QString& value)
{
    return path + QLatin1Char('=') + value + QLatin1Char('|') + value;
}

// "TRUE"/"FALSE" lines for count paths of the pattern, TRUE for the numbers in on.
QStringList switches(const QString& pattern, int count, const QSet<int>& on)
{
    QStringList out;
    // Paths run from 0 to count-1 in order, so the expected lines follow the translation's one
    // record per group or channel. For example, switches(pattern, 8, {5}) gives eight lines with
    // TRUE only at index 5.
    for (int i = 0; i < count; ++i)
        out << same(pattern.arg(i), on.contains(i) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    return out;
}

// An offline first-generation board: 64 channels in groups of 8 (XX320) or 8 single channels,
// 12-bit, 2 V full scale on every channel, 4 ns period, record 2000 samples.
std::unique_ptr<VEXAKel1Device> firstGeneration(const QString& family, int chainIndex = -1, int decimation = 1)
{
    // Only the fields the translation reads are set. voltsPerCount spreads 2 V over the 4095 steps
    // of a 12-bit range, and the default chainIndex -1 serves rows whose result does not depend on
    // the board's place in a chain.
    auto board = std::make_unique<VEXAKel1Device>(QStringLiteral("b1"), QStringLiteral("virtual"), QString(), 0, true);
    board->familyCode = family;
    const bool grouped = family == QLatin1String("XX320");
    board->channelCount = grouped ? 64 : 8;
    board->channelsPerGroup = grouped ? 8 : 1;
    board->adcBits = 12;
    board->voltsPerCount = QVector<double>(board->channelCount, 2.0 / 4095.0);
    board->samplePeriod = 4e-9;
    board->recordLengthSamples = 2000;
    // The default decimation of 1 makes the post-trigger depend only on record length and sample
    // period.
    board->decimation = decimation;
    board->chainIndex = chainIndex;
    return board;
}

std::unique_ptr<VEXAKel2Device> secondGeneration(int chainIndex = -1)
{
    // Only the channel count and chain index are set, because the expected second-generation
    // records either forward the given values or depend on the chain index alone.
    auto board = std::make_unique<VEXAKel2Device>(QStringLiteral("b2"), QStringLiteral("virtual"), QString(), 0, true);
    board->channelCount = 64;
    board->chainIndex = chainIndex;
    return board;
}
} // namespace

// Each data-driven slot pairs a _data table with a runner that builds a new board for every row,
// so no row sees fields changed by another.
class CommonSettingFanoutTest : public QObject
{
    Q_OBJECT

private slots:
    void secondGeneration_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("logValue");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("chainIndex");
        QTest::addColumn<QStringList>("expected");
        // pass builds the single expected record that forwards both the logged and the written
        // value unchanged under one second-generation path.
        const auto pass = [](const QString& path) { return QStringList{path + "=shown|written"}; };
        // The self-trigger mask is forwarded first, then the main logic, pair logic and gate width
        // follow with fixed values, in that order.
        QTest::newRow("self-trigger mask") << "SelfTriggerMask" << "shown" << "written" << -1
                                           << (pass("/par/ITLAMask") << same("/par/ITLAMainLogic", "OR")
                                                                     << same("/par/ITLAPairLogic", "None")
                                                                     << same("/par/ITLAGateWidth", "16"));
        QTest::newRow("trigger-out mask") << "TrgoutMask" << "shown" << "written" << -1 << pass("/par/ITLBMask");
        QTest::newRow("record length") << "RecordLength" << "shown" << "written" << -1 << pass("/par/RecordLengthT");
        QTest::newRow("pre-trigger") << "PreTrigger" << "shown" << "written" << -1 << pass("/par/PreTriggerT");
        QTest::newRow("threshold") << "/ch/3/par/TriggerThr" << "shown" << "written" << -1
                                   << pass("/ch/3/par/TriggerThr");
        QTest::newRow("DC offset") << "/ch/12/par/DCOffset" << "shown" << "written" << -1 << pass("/ch/12/par/DCOffset");
        QTest::newRow("trigger source") << "TriggerSource" << "shown" << "written" << -1
                                        << pass("/par/AcqTriggerSource");
        QTest::newRow("clock source") << "ClockSource" << "shown" << "written" << -1 << pass("/par/ClockSource");
        QTest::newRow("I/O level") << "IOLevel" << "shown" << "written" << -1 << pass("/par/IOLevel");
        QTest::newRow("run delay") << "RunDelay" << "shown" << "written" << -1 << pass("/par/RunDelay");
        // A setting the translation does not handle gives no records rather than an error.
        QTest::newRow("unlisted setting") << "Decimation" << "shown" << "written" << -1 << QStringList();
        // Setting names are matched with their exact letter case, so a lowercase spelling gives
        // nothing.
        QTest::newRow("near miss of a name") << "recordlength" << "shown" << "written" << -1 << QStringList();

        const QString source = QStringLiteral("/par/StartSource");
        // For start modes the mode is taken from the logged value, as the written value "x" in the
        // other rows shows. Chain index 0 acts as the master and gets the software command as
        // start source.
        QTest::newRow("async") << "GlobalStartMode" << "SW_ASYNC" << "SW_ASYNC" << 0
                               << QStringList{same(source, "SwCmd")};
        QTest::newRow("sync-clkin master") << "GlobalStartMode" << "SW_CHAIN_SYNC-CLKIN" << "x" << 0
                                           << QStringList{same(source, "SWcmd"), same("/par/SyncOutMode", "Run")};
        QTest::newRow("sync-clkin follower") << "GlobalStartMode" << "SW_CHAIN_SYNC-CLKIN" << "x" << 1
                                             << QStringList{same(source, "EncodedClkIn"),
                                                            same("/par/SyncOutMode", "SyncIn")};
        QTest::newRow("sin-gpio master") << "GlobalStartMode" << "SW_CHAIN_SIN-GPIO" << "x" << 0
                                         << QStringList{same(source, "SWcmd"), same("/par/GPIOMode", "Run")};
        // The hardware form makes even chain index 0 wait for the SIN level, with GPIO in SIN
        // mode, as a follower would.
        QTest::newRow("sin-gpio hardware form on chain index 0")
            << "GlobalStartMode" << "HW_CHAIN_SIN-GPIO" << "x" << 0
            << QStringList{same(source, "SINLevel"), same("/par/GPIOMode", "SIN")};
        // Index 2 gets the follower start source, SINLevel, like index 1 in the other modes.
        QTest::newRow("sin-trgout follower") << "GlobalStartMode" << "SW_CHAIN_SIN-TRGOUT" << "x" << 2
                                             << QStringList{same(source, "SINLevel"), same("/par/TRGOUTMode", "Run")};
        QTest::newRow("first trigger master") << "GlobalStartMode" << "SW_CHAIN_1ST_TRIGGER" << "x" << 0
                                              << QStringList{same(source, "FirstTrigger"),
                                                             same("/par/TRGOUTMode", "Run")};
        // In the first-trigger mode the start source is the same for master and follower. Only the
        // TRGOUT mode changes, from Run to TrgIn.
        QTest::newRow("first trigger follower") << "GlobalStartMode" << "HW_CHAIN_1ST_TRIGGER" << "x" << 1
                                                << QStringList{same(source, "FirstTrigger"),
                                                               same("/par/TRGOUTMode", "TrgIn")};
        // A mode handled only by the first generation gives no records here, just as the
        // first-generation table checks for a second-generation-only mode.
        QTest::newRow("a first-generation-only mode") << "GlobalStartMode" << "SW_CHAIN_TRGIN-TRGOUT" << "x" << 0
                                                      << QStringList();
    }

    void secondGeneration()
    {
        QFETCH(QString, setting);
        QFETCH(QString, logValue);
        QFETCH(QString, value);
        QFETCH(int, chainIndex);
        QFETCH(QStringList, expected);
        auto board = ::secondGeneration(chainIndex);
        // Records are compared in order. No plot start is passed here, unlike in the
        // first-generation runner.
        QCOMPARE(lines(CommonSettingFanout::translate(setting, *board, logValue, value)), expected);
    }

    void firstGeneration_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("logValue");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("chainIndex");
        QTest::addColumn<QStringList>("expected");
        // Record length is written unchanged as RecLen on this generation.
        QTest::newRow("record length") << "XX310" << "RecordLength" << "8000" << "8000" << -1
                                       << QStringList{same("/par/RecLen", "8000")};
        // 2000 samples of 4 ns: 8000 ns of record.
        QTest::newRow("pre-trigger") << "XX310" << "PreTrigger" << "1000" << "1000" << -1
                                     << QStringList{same("/par/PostTrg", "7000")};
        // 2 V over 1e6 threshold steps, shown against a plot starting at -250 mV.
        QTest::newRow("threshold, grouped family") << "XX320" << "/ch/11/par/TriggerThr" << "ignored" << "500000" << -1
                                                   << QStringList{"/group/1/par/Gr_Threshold=750|500000"};
        // 250000 steps of 2 V / 1e6 is 500 mV. Against the -250 mV plot start this logs 250, while
        // the written value stays 250000. Single channels keep a channel path.
        QTest::newRow("threshold, other family") << "XX310" << "/ch/3/par/TriggerThr" << "ignored" << "250000" << -1
                                                 << QStringList{"/ch/3/par/Ch_Threshold=250|250000"};
        // Channel 12 falls in group 1 because groups hold 8 channels (12 / 8 = 1), as channel 11
        // does in the threshold row. The offset is written to the group unchanged.
        QTest::newRow("offset, grouped") << "XX320" << "/ch/12/par/DCOffset" << "12.5" << "12.5" << -1
                                         << QStringList{same("/group/1/par/Gr_DCOffset", "12.5")};
        QTest::newRow("offset, single channels") << "XX310" << "/ch/5/par/DCOffset" << "-3" << "-3" << -1
                                                 << QStringList{same("/ch/5/par/Ch_DCOffset", "-3")};
        // The clock source becomes a TRUE/FALSE switch: External gives TRUE, Internal gives FALSE.
        QTest::newRow("internal clock") << "XX310" << "ClockSource" << "Internal" << "Internal" << -1
                                        << QStringList{same("/par/DT_Ext_Clock", "FALSE")};
        QTest::newRow("external clock") << "XX310" << "ClockSource" << "External" << "External" << -1
                                        << QStringList{same("/par/DT_Ext_Clock", "TRUE")};
        // The FPIOType_ prefix is added to the logged and the written value separately, so a
        // differing pair stays different.
        QTest::newRow("I/O level") << "XX310" << "IOLevel" << "NIM" << "TTL" << -1
                                   << QStringList{"/par/IOLevel=FPIOType_NIM|FPIOType_TTL"};
        QTest::newRow("run delay") << "XX310" << "RunDelay" << "48" << "48" << -1
                                   << QStringList{same("/par/Start_Delay", "48")};
        QTest::newRow("unlisted setting") << "XX310" << "Nothing" << "1" << "1" << -1 << QStringList();

        const QString mode = QStringLiteral("/par/StartMode");
        const QString out = QStringLiteral("/par/OUT_Selection");
        // The asynchronous start gives the same record whatever the chain position, hence -1.
        QTest::newRow("async") << "XX310" << "GlobalStartMode" << "SW_ASYNC" << "SW_ASYNC" << -1
                               << QStringList{same(mode, "START_MODE_SW")};
        // Master and follower differ only in the start mode: software for index 0, the S-IN signal
        // for index 1.
        QTest::newRow("sin-trgout master")
            << "XX310" << "GlobalStartMode" << "SW_CHAIN_SIN-TRGOUT" << "x" << 0
            << QStringList{same("/par/Trg_Ext_Enable", "TRUE"), same(mode, "START_MODE_SW"),
                           same(out, "OUT_PROPAGATION_RUN")};
        QTest::newRow("sin-trgout follower")
            << "XX310" << "GlobalStartMode" << "SW_CHAIN_SIN-TRGOUT" << "x" << 1
            << QStringList{same("/par/Trg_Ext_Enable", "TRUE"), same(mode, "START_MODE_S_IN"),
                           same(out, "OUT_PROPAGATION_RUN")};
        QTest::newRow("first trigger master") << "XX310" << "GlobalStartMode" << "SW_CHAIN_1ST_TRIGGER" << "x" << 0
                                              << QStringList{same(mode, "START_MODE_FIRST_TRG"),
                                                             same(out, "OUT_PROPAGATION_RUN")};
        // The hardware form replaces the OUT_Selection record with propagation of the external
        // trigger.
        QTest::newRow("first trigger, hardware form") << "XX310" << "GlobalStartMode" << "HW_CHAIN_1ST_TRIGGER"
                                                      << "x" << 0
                                                      << QStringList{same(mode, "START_MODE_FIRST_TRG"),
                                                                     same("/par/Trg_Ext_Out_Propagate", "TRUE")};
        // Records shared by both trgin-trgout rows, in the order the translation emits them.
        const QStringList trgInTrgOut{same(mode, "START_MODE_FIRST_TRG"), same("/par/Trg_Ext_Enable", "TRUE"),
                                      same("/par/Trg_Sw_Enable", "TRUE"), same("/par/Trg_Ext_Out_Propagate", "TRUE"),
                                      same("/par/Trg_Sw_Out_Propagate", "TRUE"),
                                      same(out, "OUT_PROPAGATION_TRIGGER")};
        // On chain index 0 the hardware form places the external trigger inhibit before the shared
        // records.
        QTest::newRow("trgin-trgout, hardware form on chain index 0")
            << "XX310" << "GlobalStartMode" << "HW_CHAIN_TRGIN-TRGOUT" << "x" << 0
            << (QStringList{same("/par/Ext_Trg_Inhibit", "TRUE")} + trgInTrgOut);
        QTest::newRow("trgin-trgout follower") << "XX310" << "GlobalStartMode" << "SW_CHAIN_TRGIN-TRGOUT" << "x" << 1
                                               << trgInTrgOut;
        // One-to-all enables only the external trigger and propagates only the software trigger
        // out.
        QTest::newRow("one to all") << "XX310" << "GlobalStartMode" << "SW_CHAIN_ONE2ALL_EXTOR" << "x" << 0
                                    << QStringList{same(mode, "START_MODE_FIRST_TRG"), same("/par/Trg_Ext_Enable", "TRUE"),
                                                   same("/par/Trg_Sw_Enable", "FALSE"),
                                                   same("/par/Trg_Ext_Out_Propagate", "FALSE"),
                                                   same("/par/Trg_Sw_Out_Propagate", "TRUE"),
                                                   same(out, "OUT_PROPAGATION_TRIGGER")};
        QTest::newRow("a second-generation-only mode") << "XX310" << "GlobalStartMode" << "SW_CHAIN_SIN-GPIO" << "x"
                                                       << 0 << QStringList();
    }

    void firstGeneration()
    {
        QFETCH(QString, family);
        QFETCH(QString, setting);
        QFETCH(QString, logValue);
        QFETCH(QString, value);
        QFETCH(int, chainIndex);
        QFETCH(QStringList, expected);
        auto board = ::firstGeneration(family, chainIndex);
        // -250.0 is the plot start in mV that threshold log values are measured against. Rows
        // other than the threshold rows give the same records whatever this value.
        QCOMPARE(lines(CommonSettingFanout::translate(setting, *board, logValue, value, -250.0)), expected);
    }

    void firstGenerationMasks_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("expected");
        const QString groupTrg = QStringLiteral("/group/%1/par/Gr_Trg_Global_Gen");
        const QString chTrg = QStringLiteral("/ch/%1/par/Ch_Trg_Global_Gen");
        // 5 is bits 0 and 2, so channels 0 and 2, both in group 0. Group records come before
        // channel records.
        QTest::newRow("mask 5 over 8 groups of 8")
            << "XX320" << "SelfTriggerMask" << "5" << (switches(groupTrg, 8, {0}) + switches(chTrg, 64, {0, 2}));
        QTest::newRow("channel 40 of a 64-bit mask")
            << "XX320" << "SelfTriggerMask" << QString::number(quint64(1) << 40)
            << (switches(groupTrg, 8, {5}) + switches(chTrg, 64, {40}));
        // 2^63 is beyond qint64, so the mask is read as an unsigned 64-bit number. Bit 63 is
        // channel 63 in group 7.
        QTest::newRow("channel 63") << "XX320" << "SelfTriggerMask" << "9223372036854775808"
                                    << (switches(groupTrg, 8, {7}) + switches(chTrg, 64, {63}));
        // The single-channel family gets no group records, only its 8 channel records. 6 is bits 1
        // and 2.
        QTest::newRow("no groups on single channels")
            << "XX310" << "SelfTriggerMask" << "6" << switches(chTrg, 8, {1, 2});
        // "0x5" is not read as hex. A mask that does not parse is treated as 0, so every switch is
        // written FALSE rather than skipped.
        QTest::newRow("not a number counts as 0")
            << "XX320" << "SelfTriggerMask" << "0x5" << (switches(groupTrg, 8, {}) + switches(chTrg, 64, {}));
        // 256 is bit 8, so channel 8 in group 1, under the trigger-out path names.
        QTest::newRow("trigger-out mask") << "XX320" << "TrgoutMask" << "256"
                                          << (switches("/group/%1/par/Gr_Out_propagate", 8, {1})
                                              + switches("/ch/%1/par/Ch_Out_propagate", 64, {8}));
        // A software-only source turns off the external trigger, turns on the software trigger,
        // then clears every self-trigger switch. The group switches appear both before and after
        // the channel switches.
        QTest::newRow("software trigger source clears the self trigger")
            << "XX320" << "TriggerSource" << "SwTrg"
            << (QStringList{same("/par/Trg_Ext_Enable", "FALSE"), same("/par/Trg_Sw_Enable", "TRUE")}
                + switches(groupTrg, 8, {}) + switches(chTrg, 64, {}) + switches(groupTrg, 8, {}));
        // TrgIn turns on the external trigger. The single-channel family still gets 8 group
        // records after its channel records.
        QTest::newRow("external trigger on single channels")
            << "XX310" << "TriggerSource" << "SwTrg|TrgIn"
            << (QStringList{same("/par/Trg_Ext_Enable", "TRUE"), same("/par/Trg_Sw_Enable", "TRUE")}
                + switches(chTrg, 8, {}) + switches(groupTrg, 8, {}));
        // Sources are matched without regard to letter case. With itla listed, the mask switches
        // are left alone and no switch records appear.
        QTest::newRow("self trigger keeps the mask")
            << "XX320" << "TriggerSource" << "swtrg|itla"
            << QStringList{same("/par/Trg_Ext_Enable", "FALSE"), same("/par/Trg_Sw_Enable", "TRUE")};
    }

    void firstGenerationMasks()
    {
        QFETCH(QString, family);
        QFETCH(QString, setting);
        QFETCH(QString, mask);
        QFETCH(QStringList, expected);
        auto board = ::firstGeneration(family);
        // The mask text is passed as both the logged and the written value, so every expected line
        // repeats its value.
        QCOMPARE(lines(CommonSettingFanout::translate(setting, *board, mask, mask)), expected);
    }

    // The post-trigger is record length x decimation - pre-trigger, in 64-bit arithmetic and never
    // below 0.
    void postTrigger_data()
    {
        QTest::addColumn<int>("recordSamples");
        QTest::addColumn<int>("decimation");
        QTest::addColumn<QString>("preTrigger");
        QTest::addColumn<QString>("postTrigger");
        // 2000 samples × 4 ns × 4 = 32000 ns, and less the 1000 pre-trigger that gives 31000.
        QTest::newRow("decimation 4") << 2000 << 4 << "1000" << "31000";
        // 2000 × 4 ns = 8000, so a 9000 pre-trigger would give -1000, which is held at 0.
        QTest::newRow("pre-trigger beyond the record") << 2000 << 1 << "9000" << "0";
        // 600e6 × 2 × 4 ns = 4.8e9, which exceeds 32 bits. Less 1000 it gives 4799999000.
        QTest::newRow("beyond 32 bits") << 600'000'000 << 2 << "1000" << "4799999000";
        // 1.5e+03 parses as 1500, so 8000 - 1500 = 6500.
        QTest::newRow("general-format pre-trigger") << 2000 << 1 << "1.5e+03" << "6500";
        // Decimation 0 counts as 1, so the result is 8000 - 1000 = 7000.
        QTest::newRow("decimation 0 counts as 1") << 2000 << 0 << "1000" << "7000";
    }

    void postTrigger()
    {
        QFETCH(int, recordSamples);
        QFETCH(int, decimation);
        QFETCH(QString, preTrigger);
        QFETCH(QString, postTrigger);
        auto board = ::firstGeneration(QStringLiteral("XX320"), -1, decimation);
        // Set after creation because the helper always sets 2000 samples.
        board->recordLengthSamples = recordSamples;
        QCOMPARE(lines(CommonSettingFanout::translate(QStringLiteral("PreTrigger"), *board, preTrigger, preTrigger)),
                 QStringList{same("/par/PostTrg", postTrigger)});
    }

    // A connected board's record length is the value its record-length binding last read, less
    // the samples it records beyond the request: the board's own post-trigger.
    void postTriggerOfAConnectedBoard()
    {
        const QByteArray url = "kel1://fanout/usb?link_num=2000";
        // The simulator registry is emptied first, so the board defined next is the only one the
        // URL can reach.
        QCOMPARE(nodraSimResetRegistry(), NODRA_OK);
        QCOMPARE(nodraSimDefineBoard(url.constData(), "Family=XX310"), NODRA_OK);
        uint64_t handle = 0;
        QCOMPARE(nodraOpen(url.constData(), &handle), NODRA_OK);
        // RecLen is set in the simulator, so the record length comes from what the connected
        // device reads rather than from a field set by the test.
        QCOMPARE(nodraSetValue(handle, "/par/RecLen", "8000"), NODRA_OK);
        {
            // The block ends the device's life before the handle is closed below.
            VEXAKel1Device board(QStringLiteral("b1"), QStringLiteral("USB1"), QString::fromLatin1(url), handle, false);
            // With no pad, the 8000 read less the 1000 pre-trigger gives 7000.
            QCOMPARE(lines(CommonSettingFanout::translate(QStringLiteral("PreTrigger"), board, "1000", "1000")),
                     QStringList{same("/par/PostTrg", "7000")});
            board.recordLengthPad = 2;  // 2 samples of 4 ns
            // 8000 - 2 × 4 ns = 7992, and less 1000 that gives 6992.
            QCOMPARE(lines(CommonSettingFanout::translate(QStringLiteral("PreTrigger"), board, "1000", "1000")),
                     QStringList{same("/par/PostTrg", "6992")});
        }
        // The handle is closed and the registry emptied so later tests start with no simulated
        // boards.
        nodraClose(handle);
        nodraSimResetRegistry();
    }

    void common1MaskSpread_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QSet<int>>("groups");
        QTest::addColumn<QSet<int>>("channels");
        // Bits 9 and 63 select channels 9 and 63, which lie in groups 1 and 7.
        QTest::newRow("channels 9 and 63") << QString::number((quint64(1) << 9) | (quint64(1) << 63))
                                           << "Trg_Global_Gen" << QSet<int>{1, 7} << QSet<int>{9, 63};
        QTest::newRow("trigger-out, channel 0") << "1" << "Out_Propagate" << QSet<int>{0} << QSet<int>{0};
        // Text that does not parse spreads as mask 0, so every switch reads FALSE.
        QTest::newRow("not a number") << "abc" << "Trg_Global_Gen" << QSet<int>{} << QSet<int>{};
    }

    void common1MaskSpread()
    {
        QFETCH(QString, mask);
        QFETCH(QString, suffix);
        QFETCH(QSet<int>, groups);
        QFETCH(QSet<int>, channels);
        // 32 group maps, more than the 8 that 64 channels fill, show that the spread writes only
        // the groups the channels occupy.
        QVector<ParameterMap> channelMaps(64);
        QVector<ParameterMap> groupMaps(32);
        // A key already in the map must survive, showing the spread inserts into each map rather
        // than replacing it.
        channelMaps[9].insert(QStringLiteral("/ch/9/par/Ch_Other"), QStringLiteral("kept"));

        const ParameterRecords records =
            CommonSettingFanout::spreadCommon1ChannelMask(mask, suffix, channelMaps, groupMaps);
        // The returned records must match what was stored: groups first, then channels, with Gr_
        // and Ch_ placed before the suffix.
        QCOMPARE(lines(records), switches("/group/%1/par/Gr_" + suffix, 8, groups)
                                     + switches("/ch/%1/par/Ch_" + suffix, 64, channels));
        for (int g = 0; g < 8; ++g)
            QCOMPARE(groupMaps[g].value(QStringLiteral("/group/%1/par/Gr_").arg(g) + suffix),
                     groups.contains(g) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        // The first group past 64 / 8 stays untouched.
        QVERIFY(groupMaps[8].isEmpty());
        for (int k = 0; k < 64; ++k)
            QCOMPARE(channelMaps[k].value(QStringLiteral("/ch/%1/par/Ch_").arg(k) + suffix),
                     channels.contains(k) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        QCOMPARE(channelMaps[9].value(QStringLiteral("/ch/9/par/Ch_Other")), QStringLiteral("kept"));
    }

    // Each path lands in the map of its scope; a key held in another letter case takes the value.
    void commonValueKeptInItsMap_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("map");  // "global", "channel <n>", "group <n>" or "none"
        QTest::addColumn<QString>("key");
        QTest::newRow("board path") << "/par/RecordLengthS" << "global" << "/par/RecordLengthS";
        // The global map already holds this key as /par/Out_Selection, so the value replaces it
        // under that spelling instead of adding a second key.
        QTest::newRow("other letter case") << "/par/OUT_Selection" << "global" << "/par/Out_Selection";
        QTest::newRow("channel") << "/ch/12/par/DCOffset" << "channel 12" << "/ch/12/par/DCOffset";
        QTest::newRow("VGA group") << "/vga/1/par/VgaGain" << "group 1" << "/vga/1/par/VgaGain";
        QTest::newRow("channel group") << "/group/3/par/Gr_Threshold" << "group 3" << "/group/3/par/Gr_Threshold";
        // With 64 channel maps the indices run 0 to 63, so channel 64 is stored nowhere and the
        // call is not an error.
        QTest::newRow("channel beyond the maps") << "/ch/64/par/DCOffset" << "none" << "";
        QTest::newRow("group beyond the maps") << "/group/32/par/Gr_Enabled" << "none" << "";
        // A channel range names no single map, so it is stored nowhere.
        QTest::newRow("range") << "/ch/0..7/par/DCOffset" << "none" << "";
    }

    void commonValueKeptInItsMap()
    {
        QFETCH(QString, path);
        QFETCH(QString, map);
        QFETCH(QString, key);
        // The global map starts with one key spelled in a different letter case, for the
        // letter-case row.
        ParameterMap global{{QStringLiteral("/par/Out_Selection"), QStringLiteral("OUT_PROPAGATION_RUN")}};
        QVector<ParameterMap> channels(64);
        QVector<ParameterMap> groups(32);
        // A copy of the starting map, so rows that store elsewhere can check that the global map
        // is unchanged.
        const ParameterMap globalBefore = global;

        CommonSettingFanout::storeCommonValue(path, QStringLiteral("42"), global, channels, groups);

        // "channel 12" splits into kind and index. For "global" and "none" the index part is empty
        // and no map list matches.
        const QStringList where = map.split(QLatin1Char(' '));
        ParameterMap expectedGlobal = globalBefore;
        if (map == QLatin1String("global"))
            expectedGlobal.insert(key, QStringLiteral("42"));
        QCOMPARE(global, expectedGlobal);
        const ParameterMap kept{{key, QStringLiteral("42")}};
        // Every channel map except the one named must stay empty, which also catches a value
        // stored twice.
        for (int n = 0; n < channels.size(); ++n) {
            const bool here = where.value(0) == QLatin1String("channel") && where.value(1).toInt() == n;
            QCOMPARE(channels[n], here ? kept : ParameterMap());
        }
        // Groups are checked the same way. VGA and channel-group paths share these maps by index.
        for (int n = 0; n < groups.size(); ++n) {
            const bool here = where.value(0) == QLatin1String("group") && where.value(1).toInt() == n;
            QCOMPARE(groups[n], here ? kept : ParameterMap());
        }
    }
};

OSTREL2_TEST_CLASS(CommonSettingFanoutTest)

#include "CommonSettingFanoutTest.moc"
