// Value rules of the simulated boards: case-insensitive paths, enumerations read back in one
// spelling, "|" lists, decimal and 0x masks, numbers clamped and aligned instead of refused,
// refusals that leave the value alone, coupled quantities and range paths.
#include "NodraSimSupport.h"

#include "TestRunner.h"

#include <QtTest>

#include <cmath>

using namespace nodratest;

namespace {
// Checks the value rules of built-in boards of kel2 families G310, G320 and G325 and of kel1
// boards XX320 and XX310 (links 0 and 1). Paths ignore letter case and extra separators, and
// enumerations are stored in one canonical spelling. Numbers are clamped and aligned, and refused
// writes leave the old value and set the error text. Further tests cover coupled quantities
// (samples and ns, gain and volts per count, external clock and clock source), /ch/a..b range
// paths, which only writes accept, and relative paths from node handles.
const QString g310 = QStringLiteral("kel2://sim-g310");
const QString g320 = QStringLiteral("kel2://sim-g320");
const QString g325 = QStringLiteral("kel2://sim-g325");
const QString xx320 = QStringLiteral("kel1://sim/usb?link_num=0");
const QString xx310 = QStringLiteral("kel1://sim/usb?link_num=1");
} // namespace

class NodraValueTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QCOMPARE(nodraSimResetRegistry(), NODRA_OK); }

    // Spellings that must reach one node, shown by its canonical path.
    void pathsIgnoreLetterCase_data()
    {
        // The canonical spelling need not match either input: ExpUoM and EXPUOM both resolve to
        // ExpUOM. Doubled, trailing or missing leading slashes are accepted.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("trigger source") << g320 << "/par/AcqtriggerSource"
                                        << "/par/AcqTriggerSource"
                                        << "/par/AcqTriggerSource";
        QTest::newRow("veto") << g320 << "/par/VETOSource"
                              << "/par/VetoSource"
                              << "/par/VetoSource";
        QTest::newRow("trgout") << g320 << "/par/TRGOUTMode"
                                << "/par/TrgOutMode"
                                << "/par/TRGOUTMode";
        QTest::newRow("auto-disarm") << g320 << "/par/EnAutodisarmAcq"
                                     << "/par/EnAutoDisarmAcq"
                                     << "/par/EnAutoDisarmAcq";
        QTest::newRow("monitor") << g320 << "/par/DACOutMode"
                                 << "/par/DACoutMode"
                                 << "/par/DACOutMode";
        QTest::newRow("exponent attribute") << g320 << "/par/ADC_SamplRate/ExpUoM"
                                            << "/PAR/adc_samplrate/EXPUOM"
                                            << "/par/ADC_SamplRate/ExpUOM";
        QTest::newRow("doubled separators") << g320 << "//par//NumCh/"
                                            << "par/numch"
                                            << "/par/NumCh";
        QTest::newRow("out selection") << xx310 << "/par/OUT_Selection"
                                       << "/par/Out_Selection"
                                       << "/par/OUT_Selection";
        QTest::newRow("out propagate") << xx310 << "/ch/1/par/Ch_Out_propagate"
                                       << "/CH/1/PAR/CH_OUT_PROPAGATE"
                                       << "/ch/1/par/Ch_Out_Propagate";
        QTest::newRow("group propagate") << xx320 << "/group/2/par/Gr_Out_propagate"
                                         << "/group/2/par/Gr_Out_Propagate"
                                         << "/group/2/par/Gr_Out_Propagate";
    }
    void pathsIgnoreLetterCase()
    {
        QFETCH(QString, url);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, canonical);
        OpenBoard board(url);
        const uint64_t nodeA = board.node(a);
        QVERIFY(nodeA != 0);
        // Comparing handles shows that both spellings resolve to the same node, not to two equal
        // ones. nodePath gives the library's spelling.
        QCOMPARE(board.node(b), nodeA);
        QCOMPARE(nodePath(nodeA), canonical);
    }

    // Written text -> text read back; an empty expectation means the write is refused with the
    // code given and the value stays as it was.
    void writesReadBack_data()
    {
        // ok rows give the expected read-back text; refused rows store a null expected and the
        // error code. Enumeration words match in any case and read back in canonical case, for
        // example SWcmd → SwCmd, and kel1 words read back in upper case. Lists keep their order
        // and drop blanks and repeats, and Disabled is dropped when other words are listed.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("result");
        const auto ok = [](const char* name, const QString& url, const char* path, const char* written,
                           const char* expected) {
            QTest::newRow(name) << url << path << written << expected << int(NODRA_OK);
        };
        const auto refused = [](const char* name, const QString& url, const char* path, const QString& written,
                                int code) { QTest::newRow(name) << url << path << written << QString() << code; };
        ok("start SWCmd", g320, "/par/StartSource", "SWCmd", "SwCmd");
        ok("start SWcmd", g320, "/par/StartSource", "SWcmd", "SwCmd");
        ok("start encoded clock", g320, "/par/StartSource", "encodedclkin", "EncodedClkIn");
        ok("start SIN level", g320, "/par/StartSource", "SINlevel", "SINLevel");
        ok("start first trigger", g320, "/par/StartSource", "FIRSTTRIGGER", "FirstTrigger");
        ok("trigger SWTrg", g320, "/par/AcqTriggerSource", "SWTrg", "SwTrg");
        ok("trigger list order kept", g320, "/par/AcqTriggerSource", "SWTrg|itla", "SwTrg|ITLA");
        ok("trigger list blanks", g320, "/par/AcqTriggerSource", " TrgIn | SwTrg ", "TrgIn|SwTrg");
        ok("trigger list repeats", g320, "/par/AcqTriggerSource", "SwTrg|SWTRG|GPIO", "SwTrg|GPIO");
        ok("gpio BUSY", g320, "/par/GPIOMode", "BUSY", "Busy");
        ok("trgout TRGIN", g320, "/par/TrgOutMode", "TRGIN", "TrgIn");
        ok("trgout RUN", g320, "/par/TRGOUTMode", "RUN", "Run");
        ok("trgout REFCLK", g320, "/par/TRGOUTMode", "REFCLK", "RefClk");
        ok("trgout DISABLED", g320, "/par/TRGOUTMode", "DISABLED", "Disabled");
        ok("veto list", g320, "/par/VetoSource", "sin|gpio", "SIN|GPIO");
        ok("veto disabled alone", g320, "/par/VetoSource", "Disabled", "Disabled");
        ok("veto disabled dropped", g320, "/par/VetoSource", "Disabled|LVDS", "LVDS");
        ok("clock out TRUE", g320, "/par/EnClockOutFP", "TRUE", "True");
        ok("channel enable", g320, "/ch/63/par/ChEnable", "false", "False");
        ok("clock source", g320, "/par/ClockSource", "fpclkin", "FPClkIn");
        // Masks accept 0x hex or decimal and read back in decimal. On G310 they are cut to 16
        // bits, so all ones reads 65535.
        ok("mask hex", g320, "/par/ITLAMask", "0x0F", "15");
        ok("mask decimal", g320, "/par/ITLBMask", "255", "255");
        ok("mask all 64", g320, "/par/ITLAMask", "0xFFFFFFFFFFFFFFFF", "18446744073709551615");
        ok("mask cut to channels", g310, "/par/ITLAMask", "0xFFFFFFFFFFFFFFFF", "65535");
        ok("decimation", g320, "/par/DecimationFactor", "4", "4");
        // RecordLengthS steps by 4, so 1001 aligns up to 1004. Exponent form is accepted, 0 clamps
        // up to 16 and 1e9 down to 32768.
        ok("record aligned up", g320, "/par/RecordLengthS", "1001", "1004");
        ok("record exponent form", g320, "/par/RecordLengthS", "1.2e+03", "1200");
        ok("record clamped low", g320, "/par/RecordLengthS", "0", "16");
        ok("record clamped high", g320, "/par/RecordLengthS", "1e9", "32768");
        ok("offset fraction", g320, "/ch/0/par/DCOffset", "12.5", "12.5");
        ok("offset clamped high", g320, "/ch/0/par/DCOffset", "150", "100");
        ok("offset clamped low", g320, "/ch/0/par/DCOffset", "-3", "0");
        ok("threshold rounded", g320, "/ch/0/par/TriggerThr", "3277.4", "3277");
        // As the row name says, 4294967295 is taken as -1 and clamped to 0, while 70000 on the
        // high level clamps to 65535.
        ok("pulse level of -1", g320, "/par/TestPulseLowLevel", "4294967295", "0");
        ok("pulse level high", g320, "/par/TestPulseHighLevel", "70000", "65535");
        ok("monitor level", g320, "/par/DACoutStaticLevel", "8192", "8192");
        // The canonical spelling of this enumeration is lower case, so RAWUDP reads back as
        // rawudp.
        ok("active endpoint", g320, "/endpoint/par/activeendpoint", "RAWUDP", "rawudp");
        ok("kel1 start mode", xx310, "/par/StartMode", "Start_Mode_Sw", "START_MODE_SW");
        ok("kel1 IO level", xx310, "/par/IOLevel", "FPIOType_TTL", "FPIOTYPE_TTL");
        ok("kel1 boolean", xx310, "/par/Trg_Ext_Enable", "True", "TRUE");
        ok("kel1 boolean false", xx310, "/ch/7/par/Ch_Enabled", "False", "FALSE");
        ok("kel1 out selection", xx310, "/par/Out_Selection", "out_propagation_run", "OUT_PROPAGATION_RUN");
        ok("kel1 input range", xx310, "/ch/0/par/Ch_InDyn", "indyn_0_5_vpp", "INDYN_0_5_VPP");
        ok("kel1 decimation", xx320, "/par/Decimation_Factor", "decim_factor_8", "DECIM_FACTOR_8");
        ok("kel1 record length", xx310, "/par/RecLen", "8000", "8000");
        // kel1 RecLen steps by 8, so 8001 aligns up to 8008. A group threshold of 5000 clamps to
        // 4095.
        ok("kel1 record aligned up", xx310, "/par/RecLen", "8001", "8008");
        ok("kel1 group threshold", xx320, "/group/7/par/Gr_Threshold", "5000", "4095");
        // Unknown words, even one in a list, empty values, numbers with trailing text, a negative
        // or bare 0x mask and a 300-character value get NODRA_INVALID_VALUE. Read-only parameters
        // and attributes get NODRA_ACCESS_DENIED, commands and folders NODRA_NOT_SUPPORTED, and a
        // missing node NODRA_INVALID_PARAM.
        refused("unknown level", g320, "/par/IOLevel", "ECL", NODRA_INVALID_VALUE);
        refused("unknown list word", g320, "/par/StartSource", "SwCmd|Bogus", NODRA_INVALID_VALUE);
        refused("empty list", g320, "/par/AcqTriggerSource", "", NODRA_INVALID_VALUE);
        refused("not a number", g320, "/par/RecordLengthS", "abc", NODRA_INVALID_VALUE);
        refused("number with unit", g320, "/par/RecordLengthS", "12 samples", NODRA_INVALID_VALUE);
        refused("negative mask", g320, "/par/ITLAMask", "-1", NODRA_INVALID_VALUE);
        refused("bare 0x", g320, "/par/ITLAMask", "0x", NODRA_INVALID_VALUE);
        refused("empty input range", xx310, "/ch/0/par/Ch_InDyn", "", NODRA_INVALID_VALUE);
        refused("too long", g320, "/par/IOLevel", QString(300, 'N'), NODRA_INVALID_VALUE);
        refused("read-only count", g320, "/par/NumCh", "8", NODRA_ACCESS_DENIED);
        refused("read-only model", g320, "/par/ModelName", "x", NODRA_ACCESS_DENIED);
        refused("read-only status", g320, "/par/AcquisitionStatus", "0", NODRA_ACCESS_DENIED);
        refused("attribute", g320, "/par/RecordLengthS/maxValue", "5", NODRA_ACCESS_DENIED);
        refused("command", g320, "/cmd/Reset", "1", NODRA_NOT_SUPPORTED);
        refused("folder", g320, "/par", "1", NODRA_NOT_SUPPORTED);
        refused("no such node", g320, "/par/Bogus", "1", NODRA_INVALID_PARAM);
    }
    void writesReadBack()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QFETCH(QString, written);
        QFETCH(QString, expected);
        QFETCH(int, result);
        OpenBoard board(url);
        // The value is read before the write so that a refusal can be shown to change nothing.
        const QString before = board.get(path);
        QCOMPARE(int(board.set(path, written)), result);
        if (result == NODRA_OK) {
            QCOMPARE(board.get(path), expected);
            return;
        }
        QVERIFY(!lastErrorText().isEmpty());
        QCOMPARE(board.get(path), before);
    }

    // Samples and ns are two views of one window; either write moves both.
    void windowSamplesAndTime_data()
    {
        // With 8 ns per sample, 8000 ns is 1000 samples. 8001 ns is 1000.125 samples, which aligns
        // up to 1004, and the time reads back 1004 × 8 = 8032. A pre-trigger of 125 samples is
        // 1000 ns either way.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("samplesPath");
        QTest::addColumn<QString>("samples");
        QTest::addColumn<QString>("timePath");
        QTest::addColumn<QString>("ns");
        QTest::newRow("record in ns") << "/par/RecordLengthT"
                                      << "8000"
                                      << "/par/RecordLengthS"
                                      << "1000"
                                      << "/par/RecordLengthT"
                                      << "8000";
        QTest::newRow("record ns aligned") << "/par/RecordLengthT"
                                           << "8001"
                                           << "/par/RecordLengthS"
                                           << "1004"
                                           << "/par/RecordLengthT"
                                           << "8032";
        QTest::newRow("record in samples") << "/par/RecordLengthS"
                                           << "2000"
                                           << "/par/RecordLengthS"
                                           << "2000"
                                           << "/par/RecordLengthT"
                                           << "16000";
        QTest::newRow("pre-trigger in ns") << "/par/PreTriggerT"
                                           << "1000"
                                           << "/par/PreTriggerS"
                                           << "125"
                                           << "/par/PreTriggerT"
                                           << "1000";
        QTest::newRow("pre-trigger in samples") << "/par/PreTriggerS"
                                                << "125"
                                                << "/par/PreTriggerS"
                                                << "125"
                                                << "/par/PreTriggerT"
                                                << "1000";
    }
    void windowSamplesAndTime()
    {
        QFETCH(QString, path);
        QFETCH(QString, written);
        QFETCH(QString, samplesPath);
        QFETCH(QString, samples);
        QFETCH(QString, timePath);
        QFETCH(QString, ns);
        OpenBoard board(g320); // 8 ns sample period
        QCOMPARE(board.set(path, written), NODRA_OK);
        QCOMPARE(board.get(samplesPath), samples);
        QCOMPARE(board.get(timePath), ns);
    }

    // The increment of the record length in ns is a whole number of samples, so the program's
    // alignment to it lands on a length the board keeps.
    void recordIncrementIsWholeSamples_data()
    {
        // The ns path's increment divided by the sample period, 1000 / ADC_SamplRate (8 ns at
        // 125), must be whole. Then 37 increments written as whole ns must read back unchanged,
        // with no realignment.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("G310") << g310 << "/par/RecordLengthT";
        QTest::newRow("G320") << g320 << "/par/RecordLengthT";
        QTest::newRow("XX320") << xx320 << "/par/RecLen";
        QTest::newRow("XX310") << xx310 << "/par/RecLen";
    }
    void recordIncrementIsWholeSamples()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        OpenBoard board(url);
        const double increment = board.get(path + "/increment").toDouble();
        const double period = 1000.0 / board.get("/par/ADC_SamplRate").toDouble();
        QVERIFY(increment > 0);
        const double samples = increment / period;
        QCOMPARE(samples, std::round(samples));
        const QString aligned = QString::number(increment * 37, 'f', 0);
        QCOMPARE(board.set(path, aligned), NODRA_OK);
        QCOMPARE(board.get(path), aligned);
    }

    // Volts per count follow the gain of the channel or of its amplifier.
    void gainsSetVoltsPerCount_data()
    {
        // affected is a channel the gain reaches and unaffected one it leaves alone. A G310
        // channel gain reaches only its own channel. On G325, amplifier 1 reaches channel 16 but
        // not 15, and amplifier 3 reaches 63 but not 47, which fits 16 channels per amplifier.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("gainPath");
        QTest::addColumn<int>("affected");
        QTest::addColumn<int>("unaffected");
        QTest::newRow("G310 channel") << g310 << "/ch/3/par/ChGain" << 3 << 4;
        QTest::newRow("G325 amplifier 1") << g325 << "/vga/1/par/VgaGain" << 16 << 15;
        QTest::newRow("G325 amplifier 3") << g325 << "/vga/3/par/VgaGain" << 63 << 47;
    }
    void gainsSetVoltsPerCount()
    {
        QFETCH(QString, url);
        QFETCH(QString, gainPath);
        QFETCH(int, affected);
        QFETCH(int, unaffected);
        OpenBoard board(url);
        const auto volts = [&](int c) { return board.get(QString("/ch/%1/par/ADCToVolts").arg(c)).toDouble(); };
        const double bits = board.get("/par/ADC_Nbit").toDouble();
        // Unit gain gives InputRange / (2^bits − 1) volts per count. 6.0206 dB is 20·log10(2), so
        // GainFactor becomes 2 and the volts per count halve. Reset brings unit gain back.
        const double unity = board.get("/par/InputRange").toDouble() / (std::pow(2.0, bits) - 1);
        QVERIFY(qFuzzyCompare(volts(affected), unity));
        QCOMPARE(board.set(gainPath, "6.0206"), NODRA_OK);
        QVERIFY(qAbs(board.get(QString("/ch/%1/par/GainFactor").arg(affected)).toDouble() - 2.0) < 1e-4);
        QVERIFY(qAbs(volts(affected) - unity / 2) < unity * 1e-4);
        QVERIFY(qFuzzyCompare(volts(unaffected), unity));
        QCOMPARE(board.command("/cmd/Reset"), NODRA_OK);
        QVERIFY(qFuzzyCompare(volts(affected), unity));
    }

    void boardWithoutGainHasUnitGain()
    {
        OpenBoard board(g320);
        for (int c : { 0, 63 }) {
            QCOMPARE(board.get(QString("/ch/%1/par/GainFactor").arg(c)), QStringLiteral("1"));
            // 2.0 / 16383 is the unity formula of gainsSetVoltsPerCount with a range of 2 and 14
            // bits, since 2^14 − 1 = 16383.
            QVERIFY(qFuzzyCompare(board.get(QString("/ch/%1/par/ADCToVolts").arg(c)).toDouble(), 2.0 / 16383));
        }
    }

    void firstGenerationClockSourceFollowsExternalClock()
    {
        OpenBoard board(xx310);
        // On XX310, Clock_Source follows DT_Ext_Clock: it reads CLK_SRC_INTERNAL until the
        // external clock is enabled, then CLK_SRC_FRONTPANEL.
        QCOMPARE(board.get("/par/Clock_Source"), QStringLiteral("CLK_SRC_INTERNAL"));
        QCOMPARE(board.set("/par/DT_Ext_Clock", "True"), NODRA_OK);
        QCOMPARE(board.get("/par/DT_Ext_Clock"), QStringLiteral("TRUE"));
        QCOMPARE(board.get("/par/Clock_Source"), QStringLiteral("CLK_SRC_FRONTPANEL"));
    }

    // A range path writes every node it names, or none.
    void rangePaths_data()
    {
        // Channels first..last must read 20 and all others the default 50; 0 and −1 make an empty
        // span for refused rows. Ranges ending past channel 63, reversed ranges, three dots and an
        // extra element after the parameter are refused.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("all channels") << "/ch/0..63/par/DCOffset" << int(NODRA_OK) << 0 << 63;
        QTest::newRow("inner channels") << "/ch/3..5/par/DCOffset" << int(NODRA_OK) << 3 << 5;
        QTest::newRow("one channel") << "/ch/7..7/par/DCOffset" << int(NODRA_OK) << 7 << 7;
        QTest::newRow("past the channels") << "/ch/60..64/par/DCOffset" << int(NODRA_INVALID_PARAM) << 0 << -1;
        QTest::newRow("backwards") << "/ch/5..3/par/DCOffset" << int(NODRA_INVALID_PARAM) << 0 << -1;
        QTest::newRow("not a range") << "/ch/3...5/par/DCOffset" << int(NODRA_INVALID_PARAM) << 0 << -1;
        QTest::newRow("bad value") << "/ch/0..3/par/DCOffset/x" << int(NODRA_INVALID_PARAM) << 0 << -1;
    }
    void rangePaths()
    {
        QFETCH(QString, path);
        QFETCH(int, result);
        QFETCH(int, first);
        QFETCH(int, last);
        OpenBoard board(g320);
        QCOMPARE(int(board.set(path, "20")), result);
        for (int c = 0; c < 64; ++c) {
            // Each G320 channel starts with DCOffset 50, so a refused range must leave every one
            // of the 64 channels there.
            const QString expected = c >= first && c <= last ? QStringLiteral("20") : QStringLiteral("50");
            QCOMPARE(board.get(QString("/ch/%1/par/DCOffset").arg(c)), expected);
        }
    }

    void rangePathsAreForWritesOnly()
    {
        OpenBoard board(g320);
        VEXA_Nodra_ErrorCode read = NODRA_OK;
        // Reads and node lookups refuse a range path, with NODRA_INVALID_PARAM and a zero handle.
        QVERIFY(board.get("/ch/0..3/par/DCOffset", &read).isNull());
        QCOMPARE(read, NODRA_INVALID_PARAM);
        QCOMPARE(board.node("/ch/0..3/par/DCOffset"), uint64_t(0));
        const uint64_t channels = board.node("/ch");
        // A range path relative to the /ch node handle is accepted for writes. Channel 2 lies
        // outside 0..1 and keeps its default Relative.
        QCOMPARE(nodraSetValue(channels, "0..1/par/TriggerThrMode", "absolute"), NODRA_OK);
        QCOMPARE(board.get("/ch/1/par/TriggerThrMode"), QStringLiteral("Absolute"));
        QCOMPARE(board.get("/ch/2/par/TriggerThrMode"), QStringLiteral("Relative"));
    }

    // Relative paths from a node handle reach its value and attributes.
    void nodeHandlesTakeRelativePaths()
    {
        OpenBoard board(g320);
        const uint64_t node = board.node("/par/RecordLengthS");
        // From a node handle, "" and "/" both name the node itself and "/dataType" names an
        // attribute. Under /par a path works without a leading slash. The increment of 4 is the
        // step behind "record aligned up".
        QCOMPARE(nodraSetValue(node, "", "2000"), NODRA_OK);
        QCOMPARE(valueOf(node, ""), QStringLiteral("2000"));
        QCOMPARE(valueOf(node, "/"), QStringLiteral("2000"));
        QCOMPARE(valueOf(node, "/dataType"), QStringLiteral("NUMBER"));
        QCOMPARE(valueOf(node, "/increment"), QStringLiteral("4"));
        QCOMPARE(valueOf(board.node("/par"), "NumCh"), QStringLiteral("64"));
    }
};

OSTREL2_TEST_CLASS(NodraValueTest)
#include "NodraValueTest.moc"
