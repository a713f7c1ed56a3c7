// The board models of every family: identity, the paths the program reads, writes and executes
// with their kinds and attributes, paths a family must not have, the whole tree as the parameter
// tree walks it, and the built-in default maps written in any order.
#include "NodraSimSupport.h"

#include "TestRunner.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using namespace nodratest;

namespace {

// Board-level paths every second-generation family must answer as parameters. Several names appear
// in two spellings, such as EnAutodisarmAcq and EnAutoDisarmAcq, TRGOUTMode and TrgOutMode, or
// DACOutMode and DACoutMode, and each spelling is probed as its own path.
const QStringList kel2BoardParameters {
    "/par/FwType", "/par/FamilyCode", "/par/ModelName", "/par/SerialNum", "/par/NumCh", "/par/ADC_SamplRate",
    "/par/ADC_Nbit", "/par/InputRange", "/par/ErrorFlags", "/par/AcquisitionStatus", "/par/MaxRawDataSize",
    "/par/CupVer", "/par/SFPLinkProtocol", "/par/RecordLengthT", "/par/RecordLengthS", "/par/PreTriggerT",
    "/par/PreTriggerS", "/par/StartSource", "/par/EnAutodisarmAcq", "/par/EnAutoDisarmAcq", "/par/RunDelay",
    "/par/AcqtriggerSource", "/par/AcqTriggerSource", "/par/TstampResetSource", "/par/TRGOUTMode",
    "/par/TrgOutMode", "/par/GPIOMode", "/par/SyncOutMode", "/par/VETOSource", "/par/VetoSource",
    "/par/VetoWidth", "/par/VetoPolarity", "/par/IOLevel", "/par/ITLAMask", "/par/ITLAMainLogic",
    "/par/ITLAPairLogic", "/par/ITLAGateWidth", "/par/ITLBMask", "/par/ITLBMainLogic", "/par/ITLBPairLogic",
    "/par/ITLBGateWidth", "/par/ClockSource", "/par/EnClockOutFP", "/par/VolatileClockOutDelay",
    "/par/PermanentClockOutDelay", "/par/SelectWave", "/par/TempSensAirIn", "/par/TempSensAirOut",
    "/par/TempSensCore", "/par/TempSensDCDC", "/par/TempSensFirstADC", "/par/TempSensLastADC",
    "/par/DACOutMode", "/par/DACoutMode", "/par/DACOutStaticLevel", "/par/DACoutStaticLevel",
    "/par/DACoutChSelect", "/par/TestPulsePeriod", "/par/TestPulseWidth", "/par/TestPulseHighLevel",
    "/par/TestPulseLowLevel", "/endpoint/par/activeendpoint",
};
// Bare channel parameter names. pathsOf joins each one onto the highest channel index only, so a
// 64-channel family is probed at /ch/63/par/ChEnable and so on.
const QStringList kel2ChannelParameters { "ChEnable", "SelfTriggerEdge", "DCOffset", "TriggerThrMode",
                                          "TriggerThr", "GainFactor", "ADCToVolts", "SamplesOverThreshold" };
// Second-generation commands. The last three are absent from the first-generation list, and
// absentPaths checks that a first-generation board refuses /cmd/SwStartAcquisition.
const QStringList kel2Commands { "/cmd/ArmAcquisition", "/cmd/DisarmAcquisition", "/cmd/ClearData", "/cmd/Reset",
                                 "/cmd/SendSWTrigger", "/cmd/SwStartAcquisition", "/cmd/SwStopAcquisition",
                                 "/cmd/Reboot" };

// First-generation board parameters. Like the second-generation list, it carries Out_Selection in
// two spellings, and both must resolve.
const QStringList kel1BoardParameters {
    "/par/FwType", "/par/FamilyCode", "/par/ModelName", "/par/SerialNum", "/par/FormFactor", "/par/NumCh",
    "/par/ADC_SamplRate", "/par/ADC_Nbit", "/par/AMC_FwVer", "/par/ROC_FwVer", "/par/PLLLocked", "/par/RecLen",
    "/par/PostTrg", "/par/DT_Ext_Clock", "/par/Clock_Source", "/par/IOLevel", "/par/Trg_Ext_Enable",
    "/par/Trg_Sw_Enable", "/par/Trg_Ext_Out_Propagate", "/par/Trg_Sw_Out_Propagate", "/par/OUT_Selection",
    "/par/Out_Selection", "/par/Ext_Trg_Inhibit", "/par/StartMode", "/par/Start_Delay", "/par/AcqRunning",
    "/par/Self_Trigger_Edge", "/par/MaxRawDataSize", "/endpoint/par/activeendpoint",
};
// First-generation commands, a subset of the second generation's list.
const QStringList kel1Commands { "/cmd/ArmAcquisition", "/cmd/DisarmAcquisition", "/cmd/ClearData", "/cmd/Reset",
                                 "/cmd/SendSWTrigger" };
// Endpoints expected on every family of both generations, checked as endpoint nodes.
const QStringList endpoints { "/endpoint/scope", "/endpoint/raw", "/endpoint/rawudp" };

// Plain substring test on the family code. "310" matches "XX310" and would also match "G310", so
// pathsOf and defaultMap branch on generation first and use bare digits only inside one
// generation.
bool has(const char* family, const char* digits)
{
    return QString::fromLatin1(family).contains(QLatin1String(digits));
}

// Paths the program uses on a family, with the node kind each must have.
std::vector<std::pair<QString, int>> pathsOf(const Family& f, int channels)
{
    std::vector<std::pair<QString, int>> paths;
    // Only the last channel index is probed. For 64 channels this is "63", and for a single
    // channel it is "0".
    const QString last = QString::number(channels - 1);
    // Appends every path of one list with the same node kind. It captures paths by reference, so
    // the entries land in the vector returned below.
    const auto add = [&](const QStringList& list, int kind) {
        for (const QString& p : list)
            paths.push_back({ p, kind });
    };
    add(endpoints, NODRA_NODE_ENDPOINT);
    // The second generation returns early, so its paths are never mixed with first-generation
    // names.
    if (f.generation == 2) {
        add(kel2BoardParameters, NODRA_NODE_PARAMETER);
        add(kel2Commands, NODRA_NODE_COMMAND);
        for (const QString& name : kel2ChannelParameters)
            paths.push_back({ "/ch/" + last + "/par/" + name, NODRA_NODE_PARAMETER });
        // G310 and G331 have a per-channel gain instead of a board decimation factor, and every
        // other second-generation family has the decimation factor. absentPaths checks the
        // opposite side of this split on each family.
        if (has(f.code, "G310") || has(f.code, "G331"))
            paths.push_back({ "/ch/" + last + "/par/ChGain", NODRA_NODE_PARAMETER });
        else
            paths.push_back({ "/par/DecimationFactor", NODRA_NODE_PARAMETER });
        // Only G325 has amplifier nodes. /vga/3 is the last of the four that the groups test
        // expects.
        if (has(f.code, "G325"))
            paths.push_back({ "/vga/3/par/VgaGain", NODRA_NODE_PARAMETER });
        // ExpUoM is probed as an attribute node under the sample-rate parameter, not as a
        // parameter of its own.
        paths.push_back({ "/par/ADC_SamplRate/ExpUoM", NODRA_NODE_ATTRIBUTE });
        return paths;
    }
    add(kel1BoardParameters, NODRA_NODE_PARAMETER);
    add(kel1Commands, NODRA_NODE_COMMAND);
    paths.push_back({ "/ch/" + last + "/par/Ch_Trg_Global_Gen", NODRA_NODE_PARAMETER });
    // XX320 exposes its per-channel settings at group level, and /group/7 is the last of its eight
    // groups. Every other first-generation family has them per channel, and absentPaths checks
    // that XX320 lacks /ch/0/par/Ch_DCOffset.
    if (QLatin1String(f.code) == QLatin1String("XX320")) {
        for (const char* name : { "Gr_DCOffset", "Gr_Threshold", "Gr_Enabled", "Gr_Trg_Global_Gen", "Gr_Out_Propagate",
                                  "Gr_Out_propagate" })
            paths.push_back({ QStringLiteral("/group/7/par/") + name, NODRA_NODE_PARAMETER });
    } else {
        for (const char* name : { "Ch_DCOffset", "Ch_Threshold", "Ch_Enabled", "Ch_Out_Propagate", "Ch_Out_propagate" })
            paths.push_back({ "/ch/" + last + "/par/" + name, NODRA_NODE_PARAMETER });
    }
    // The board decimation factor exists only on XX320 and XX304. absentPaths checks that XX310
    // lacks it.
    if (has(f.code, "320") || has(f.code, "304"))
        paths.push_back({ "/par/Decimation_Factor", NODRA_NODE_PARAMETER });
    // The shut-down and over-temperature flags exist only on XX310 and XX305. absentPaths checks
    // that XX331 lacks ChShutDown.
    if (has(f.code, "310") || has(f.code, "305"))
        paths.insert(paths.end(), { { "/par/ChShutDown", NODRA_NODE_PARAMETER }, { "/par/ChOverTemp", NODRA_NODE_PARAMETER } });
    // The input-range parameter exists on XX304, XX305, XX310 and XX331, so XX320 and XX300 are
    // the only first-generation families without it.
    if (has(f.code, "304") || has(f.code, "305") || has(f.code, "310") || has(f.code, "331"))
        paths.push_back({ "/ch/" + last + "/par/Ch_InDyn", NODRA_NODE_PARAMETER });
    // The ADC temperature and the calibration command go together on XX305, XX310 and XX331.
    // absentPaths checks that XX300 has no calibration command.
    if (has(f.code, "305") || has(f.code, "310") || has(f.code, "331")) {
        paths.push_back({ "/ch/" + last + "/par/Ch_ADC_Temperature", NODRA_NODE_PARAMETER });
        paths.push_back({ "/cmd/CalibrateADC", NODRA_NODE_COMMAND });
    }
    return paths;
}

// Default maps of the program, as its connection writes them (channel and group entries for the
// first channel and group suffice: every channel node is built alike).
std::vector<std::pair<QString, QString>> defaultMap(const Family& f)
{
    // Second-generation defaults: 21 shared entries plus one from the gain/decimation split, and
    // one more on G325. That gives 22 or 23 entries.
    if (f.generation == 2) {
        std::vector<std::pair<QString, QString>> map {
            { "/par/RecordLengthS", "1000" }, { "/par/StartSource", "SWCmd" }, { "/par/AcqTriggerSource", "SWTrg" },
            { "/par/TstampResetSource", "Start" }, { "/par/PreTriggerS", "125" }, { "/par/TrgOutMode", "Disabled" },
            { "/par/GPIOMode", "Disabled" }, { "/par/VetoSource", "Disabled" }, { "/par/VetoWidth", "0" },
            { "/par/VetoPolarity", "ActiveHigh" }, { "/par/IOLevel", "NIM" }, { "/par/ITLAMask", "0" },
            { "/par/ITLBMask", "0" }, { "/par/EnClockOutFP", "True" }, { "/par/RunDelay", "0" },
            { "/par/EnAutoDisarmAcq", "True" }, { "/ch/0/par/ChEnable", "True" },
            { "/ch/0/par/SelfTriggerEdge", "RISE" }, { "/ch/0/par/DCOffset", "50" },
            { "/ch/0/par/TriggerThrMode", "Relative" }, { "/ch/0/par/TriggerThr", "3277" },
        };
        // Mirrors the split in pathsOf, so each family is only ever written paths it actually has.
        if (has(f.code, "G310") || has(f.code, "G331"))
            map.push_back({ "/ch/0/par/ChGain", "0" });
        else
            map.push_back({ "/par/DecimationFactor", "1" });
        // The defaults target the first amplifier, /vga/0, while pathsOf probes the last one,
        // /vga/3.
        if (has(f.code, "G325"))
            map.push_back({ "/vga/0/par/VgaGain", "0" });
        return map;
    }
    // First-generation defaults: 12 shared entries. XX320 ends with 17 entries and every other
    // first-generation family with 15.
    std::vector<std::pair<QString, QString>> map {
        { "/par/RecLen", "8000" }, { "/par/StartMode", "Start_Mode_Sw" }, { "/par/Trg_Sw_Enable", "True" },
        { "/par/Trg_Ext_Enable", "False" }, { "/par/PostTrg", "7000" }, { "/par/IOLevel", "FPIOType_NIM" },
        { "/par/Start_Delay", "0" }, { "/par/Self_Trigger_Edge", "RISE" }, { "/par/Trg_Sw_Out_Propagate", "False" },
        { "/par/Trg_Ext_Out_Propagate", "False" }, { "/par/Out_Selection", "OUT_PROPAGATION_TRIGGER" },
        { "/ch/0/par/Ch_Trg_Global_Gen", "False" },
    };
    // Inside the first generation, "320" matches only XX320. That family takes group entries in
    // place of the channel entries the others receive.
    if (has(f.code, "320")) {
        map.push_back({ "/par/Decimation_Factor", "DECIM_FACTOR_1" });
        // Each entry is split at '=' into a name and a value. For example, "Gr_DCOffset=50"
        // becomes the pair /group/0/par/Gr_DCOffset and "50".
        for (const char* entry : { "Gr_Trg_Global_Gen=False", "Gr_Enabled=True", "Gr_DCOffset=50", "Gr_Threshold=3277" }) {
            const QStringList kv = QString::fromLatin1(entry).split('=');
            map.push_back({ "/group/0/par/" + kv[0], kv[1] });
        }
    } else {
        map.insert(map.end(), { { "/ch/0/par/Ch_Enabled", "True" }, { "/ch/0/par/Ch_DCOffset", "50" },
                                { "/ch/0/par/Ch_Threshold", "1000" } });
    }
    return map;
}

// Adds one data row per family, named by its code and carrying its index into families(). Tests
// that share this row set read the index back with QFETCH(int, family).
void addFamilyRows()
{
    QTest::addColumn<int>("family");
    for (int i = 0; i < families().size(); ++i)
        QTest::newRow(families()[i].code) << i;
}

} // namespace

// A Qt Test class. Every slot with a matching _data slot runs once per row that the _data slot
// adds.
class NodraModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and data row. Each row therefore starts from a
    // reset simulator registry, and it fails at once if the reset does not report NODRA_OK.
    void init() { QCOMPARE(nodraSimResetRegistry(), NODRA_OK); }

    void identity_data() { addFamilyRows(); }
    void identity()
    {
        QFETCH(int, family);
        const Family& f = families()[family];
        OpenBoard board(f.url);
        QCOMPARE(board.result(), NODRA_OK);
        // The firmware type must contain "scope" in any letter case.
        QVERIFY(board.get("/par/FwType").contains("scope", Qt::CaseInsensitive));
        QCOMPARE(board.get("/par/FamilyCode"), QString(f.code));
        // The model name must contain the family code with "XX" removed. "XX320" gives "320",
        // while "G325" has no "XX" and stays "G325".
        const QString digits = QString(f.code).remove(QStringLiteral("XX"));
        QVERIFY2(board.get("/par/ModelName").contains(digits), qPrintable(board.get("/par/ModelName")));
        // The serial number only has to parse as an unsigned integer; the parsed value is
        // discarded.
        bool numeric = false;
        board.get("/par/SerialNum").toUInt(&numeric);
        QVERIFY(numeric);
        const int channels = board.get("/par/NumCh").toInt();
        QVERIFY(channels >= 1 && channels <= 64);
        // The number of children under /ch/ must equal the reported channel count, so the tree and
        // NumCh agree.
        QCOMPARE(childNodes(board.handle(), "/ch/").size(), channels);
        QVERIFY(board.get("/par/ADC_SamplRate").toDouble() > 0);
        QCOMPARE(board.get("/par/ADC_SamplRate/ExpUoM"), QStringLiteral("6"));
        const int bits = board.get("/par/ADC_Nbit").toInt();
        QVERIFY(bits >= 10 && bits <= 16);
        // 1u << 20 is 1048576, so the board must report at least that many bytes of raw data.
        QVERIFY(board.get("/par/MaxRawDataSize").toULongLong() >= 1u << 20);
    }

    // The grouped families' group nodes divide the channels evenly.
    void groups_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("groups");
        // G325 spreads its channels over four amplifier folders, and XX320 over eight groups.
        QTest::newRow("G325 amplifiers") << "kel2://sim-g325"
                                         << "/vga/" << 4;
        QTest::newRow("XX320 groups") << "kel1://sim/usb?link_num=0"
                                      << "/group/" << 8;
    }
    void groups()
    {
        QFETCH(QString, url);
        QFETCH(QString, folder);
        QFETCH(int, groups);
        OpenBoard board(url);
        int count = 0;
        // The returned list is discarded; only the total that nodraListChildren reports through
        // count is compared.
        childNodes(board.handle(), folder, 1024, &count);
        QCOMPARE(count, groups);
        // Reached only after count has matched 4 or 8, so the modulo never divides by zero. The
        // test requires every group to hold the same number of channels.
        QCOMPARE(board.get("/par/NumCh").toInt() % count, 0);
    }

    void everyPathAnswers_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        for (int i = 0; i < families().size(); ++i) {
            const Family& f = families()[i];
            // Assumed channel counts: 16 on G310 and G331, and 64 on the other second-generation
            // families. On the first generation it is 64 on XX320 and 8 elsewhere. These choose
            // the last channel index that pathsOf probes.
            const int channels = f.generation == 2 ? (has(f.code, "G310") || has(f.code, "G331") ? 16 : 64)
                                                   : (has(f.code, "320") ? 64 : 8);
            // Each row is named by the family code plus the path, for example "G325
            // /vga/3/par/VgaGain", so a failure names both.
            for (const auto& path : pathsOf(f, channels))
                QTest::newRow(qPrintable(QString(f.code) + " " + path.first)) << i << path.first << path.second;
        }
    }
    void everyPathAnswers()
    {
        QFETCH(int, family);
        QFETCH(QString, path);
        QFETCH(int, kind);
        OpenBoard board(families()[family].url);
        const uint64_t node = board.node(path);
        // OpenBoard::node collapses every lookup failure to 0. The library's last error text is
        // shown instead of a code.
        QVERIFY2(node != 0, qPrintable(lastErrorText()));
        QCOMPARE(nodeKind(node), kind);
        // Commands must carry a description attribute, but they get no further checks.
        if (kind == NODRA_NODE_COMMAND)
            QVERIFY(!valueOf(node, "/description").isNull());
        // Endpoints, attributes and commands stop here; only parameters have values and metadata
        // to check.
        if (kind != NODRA_NODE_PARAMETER)
            return;
        const QString value = valueOf(node, "");
        QVERIFY2(!value.isNull(), qPrintable(lastErrorText()));
        QVERIFY(QStringList({ "READ_WRITE", "READ_ONLY" }).contains(valueOf(node, "/accessmode")));
        // The access mode must read the same under both capitalisations of the attribute name.
        QCOMPARE(valueOf(node, "/accessMode"), valueOf(node, "/accessmode"));
        QVERIFY(!valueOf(node, "/description").isNull());
        QVERIFY(QStringList({ "true", "false" }).contains(valueOf(node, "/setInRun")));
        const QString type = valueOf(node, "/dataType");
        QVERIFY(type == "NUMBER" || type == "STRING");
        VEXA_Nodra_ErrorCode listed = NODRA_OK;
        // A single read of allowedValues yields both the list length as text and, through listed,
        // whether the parameter has a list at all.
        const QString count = valueOf(node, "/allowedValues", &listed);
        if (type == "NUMBER") {
            // Numeric parameters must not have a list. Instead they need a unit, matching ExpUOM
            // and ExpUoM spellings, and a parsable range and increment.
            QVERIFY(listed != NODRA_OK);
            QVERIFY(!valueOf(node, "/UOM").isNull());
            QCOMPARE(valueOf(node, "/ExpUOM"), valueOf(node, "/ExpUoM"));
            // One parse flag each for the minimum, maximum, increment and current value. The
            // increment's value is only required to parse.
            bool ok[4] = {};
            const double min = valueOf(node, "/minValue").toDouble(&ok[0]);
            const double max = valueOf(node, "/maxValue").toDouble(&ok[1]);
            valueOf(node, "/increment").toDouble(&ok[2]);
            const double v = value.toDouble(&ok[3]);
            QVERIFY(ok[0] && ok[1] && ok[2] && ok[3]);
            // The current value must lie inside its own range. The message reports the value and
            // both bounds.
            QVERIFY2(min <= v && v <= max, qPrintable(QString("%1 outside %2..%3").arg(value).arg(min).arg(max)));
        } else if (listed == NODRA_OK) {
            const QStringList allowed = allowedValues(node);
            QCOMPARE(allowed.size(), count.toInt());
            QVERIFY(!allowed.isEmpty() && allowed.size() <= 32);
            // Every allowed-value child must be named by its own value.
            for (uint64_t child : childNodes(node, "/allowedValues/", 32))
                QCOMPARE(nodeName(child), valueOf(child, ""));
            const bool multiple = !valueOf(node, "/multipleValue").isNull();
            // A value may join several words with '|', as "A|B", and each word must be in the
            // list. The '|' form is accepted only when the node has a multipleValue attribute.
            for (const QString& word : value.split('|'))
                QVERIFY2(allowed.contains(word), qPrintable(value));
            QVERIFY(multiple || !value.contains('|'));
        }
    }

    void absentPaths_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("G310 decimation") << "kel2://sim-g310"
                                         << "/par/DecimationFactor";
        QTest::newRow("G331 decimation") << "kel2://sim-g331"
                                         << "/par/DecimationFactor";
        QTest::newRow("G320 channel gain") << "kel2://sim-g320"
                                           << "/ch/0/par/ChGain";
        QTest::newRow("G325 channel gain") << "kel2://sim-g325"
                                           << "/ch/0/par/ChGain";
        QTest::newRow("G320 amplifiers") << "kel2://sim-g320"
                                         << "/vga";
        QTest::newRow("G325 beyond channels") << "kel2://sim-g325"
                                              << "/ch/64/par/DCOffset";
        QTest::newRow("XX320 channel offset") << "kel1://sim/usb?link_num=0"
                                              << "/ch/0/par/Ch_DCOffset";
        QTest::newRow("XX310 groups") << "kel1://sim/usb?link_num=1"
                                      << "/group";
        QTest::newRow("XX310 decimation") << "kel1://sim/usb?link_num=1"
                                          << "/par/Decimation_Factor";
        QTest::newRow("XX300 input range") << "kel1://sim/usb?link_num=5"
                                           << "/ch/0/par/Ch_InDyn";
        QTest::newRow("XX300 calibration") << "kel1://sim/usb?link_num=5"
                                           << "/cmd/CalibrateADC";
        QTest::newRow("XX331 shut-down flag") << "kel1://sim/usb?link_num=2"
                                              << "/par/ChShutDown";
        QTest::newRow("kel1 software start") << "kel1://sim/usb?link_num=0"
                                             << "/cmd/SwStartAcquisition";
    }
    // Every path in the data must be missing from its family, both as a node lookup and as a value
    // read.
    void absentPaths()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        OpenBoard board(url);
        uint64_t node = 0;
        // Calls the library directly instead of OpenBoard::node, so the exact NODRA_INVALID_PARAM
        // code is checked rather than a collapsed 0.
        QCOMPARE(nodraNodeHandle(board.handle(), path.toLatin1().constData(), &node), NODRA_INVALID_PARAM);
        VEXA_Nodra_ErrorCode read = NODRA_OK;
        // The text returned is ignored; only the failing result code matters.
        board.get(path, &read);
        QVERIFY(read != NODRA_OK);
    }

    // The tree as the parameter tree walks it: names fit 32 bytes, paths nest, lists stay within
    // the callers' arrays, attributes hide under kind 3.
    void treeWalk_data() { addFamilyRows(); }
    void treeWalk()
    {
        QFETCH(int, family);
        OpenBoard board(families()[family].url);
        int visited = 0;
        // Held in a std::function so the lambda can call itself for each child folder or node.
        std::function<void(uint64_t, const QString&)> walk = [&](uint64_t node, const QString& path) {
            int count = 0;
            // Up to 1024 children per node are requested. The reported total must stay within
            // that, or the list would be clipped.
            const QVector<uint64_t> list = childNodes(node, "/", 1024, &count);
            QVERIFY(count >= 0 && count <= 1024);
            for (uint64_t child : list) {
                // The name buffer is 8 bytes longer than NODRA_NAME_SIZE and is filled with '#'. A
                // name written past NODRA_NAME_SIZE bytes would overwrite the sentinel that the
                // next compare checks.
                char name[NODRA_NAME_SIZE + 8];
                std::fill(std::begin(name), std::end(name), '#');
                int kind = -1;
                QCOMPARE(nodraNodeInfo(child, "", name, &kind), NODRA_OK);
                QCOMPARE(name[NODRA_NAME_SIZE], '#');
                // The expected path is built from the parent's path. The root "/" plus "par" gives
                // "/par", then "/par/FwType", and this must equal what nodraNodePath reports for
                // the same child.
                const QString childPath = (path == "/" ? path : path + "/") + QString::fromLatin1(name);
                QCOMPARE(nodePath(child), childPath);
                // An allowedValues node's own value is its entry count, which must fit the
                // 32-entry arrays of callers.
                if (QLatin1String(name) == QLatin1String("allowedValues"))
                    QVERIFY(valueOf(child, "").toInt() <= 32);
                QVERIFY(kind == NODRA_NODE_PARAMETER || kind == NODRA_NODE_COMMAND || kind == NODRA_NODE_ATTRIBUTE
                        || kind == NODRA_NODE_ENDPOINT || kind == NODRA_NODE_FOLDER);
                // Attributes may hang only under non-folder nodes such as parameters and commands.
                if (kind == NODRA_NODE_ATTRIBUTE)
                    QVERIFY(nodeKind(node) != NODRA_NODE_FOLDER);
                ++visited;
                // Endpoints are counted but not descended into.
                if (kind != NODRA_NODE_ENDPOINT)
                    walk(child, childPath);
            }
        };
        walk(board.handle(), "/");
        // More than 100 nodes in total, attributes included, must be reachable from the root.
        QVERIFY(visited > 100);
    }

    // Settings that shape the tree for the parameter browser: extra empty root folders and a choice
    // with more allowed values than the callers' 32-entry arrays hold.
    void browserShapes_data()
    {
        QTest::addColumn<QString>("url");
        // An address of the test's own choosing. browserShapes gives it its board settings before
        // opening it.
        QTest::newRow("second generation") << "kel2://10.0.0.41";
        QTest::newRow("first generation") << "kel1://sim/usb?link_num=0";
    }

    void browserShapes()
    {
        QFETCH(QString, url);
        const QByteArray address = url.toLatin1();
        // The settings string requests eight channels and groups, three extra root folders and a
        // 40-value choice parameter, WideChoice.
        QCOMPARE(nodraSimDefineBoard(address.constData(), "Channels=8;Groups=8;ExtraRootFolders=3;WideChoice=40"), NODRA_OK);
        OpenBoard board(url);
        const QVector<uint64_t> root = childNodes(board.handle(), "/");
        // The test expects the last root entry to be an empty folder named "extra2".
        QCOMPARE(nodeName(root.last()), QStringLiteral("extra2"));
        QCOMPARE(nodeKind(root.last()), NODRA_NODE_FOLDER);
        QVERIFY(childNodes(root.last(), "/").isEmpty());

        int count = 0;
        // Only 32 slots are offered for 40 values. count still reports all 40, while childNodes
        // clips the list to 32.
        const QVector<uint64_t> allowed = childNodes(board.handle(), "/par/WideChoice/allowedValues", 32, &count);
        QCOMPARE(count, 40);
        QCOMPARE(allowed.size(), 32);
        // A value beyond the 32nd, Choice39, can still be set and read back, so the clipped
        // listing does not limit writes.
        QCOMPARE(board.get("/par/WideChoice"), QStringLiteral("Choice0"));
        QCOMPARE(board.set("/par/WideChoice", "Choice39"), NODRA_OK);
        QCOMPARE(board.get("/par/WideChoice"), QStringLiteral("Choice39"));
    }

    void browserShapeSettingsAreChecked_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::newRow("negative delay") << "CallDelayUs=-1";
        QTest::newRow("too many folders") << "ExtraRootFolders=5000";
        QTest::newRow("wide choice not a number") << "WideChoice=many";
    }

    void browserShapeSettingsAreChecked()
    {
        QFETCH(QString, settings);
        // Each malformed setting must make the definition fail. The address is never opened.
        QVERIFY(nodraSimDefineBoard("kel2://10.0.0.42", settings.toLatin1().constData()) != NODRA_OK);
    }

    // The connection writes the default maps in hash order: no entry may depend on another.
    void defaultMapsApplyInAnyOrder_data() { addFamilyRows(); }
    void defaultMapsApplyInAnyOrder()
    {
        QFETCH(int, family);
        const Family& f = families()[family];
        OpenBoard board(f.url);
        std::vector<std::pair<QString, QString>> map = defaultMap(f);
        // Three passes write the same map: first in its own order, then reversed, then rotated by
        // a third. A 22-entry map rotates by 22 / 3 = 7, so the third pass starts at the eighth
        // entry of the reversed order.
        for (int pass = 0; pass < 3; ++pass) {
            // A window at its extremes first, so that a cross-check would bite.
            board.set(f.generation == 2 ? "/par/RecordLengthS" : "/par/RecLen", "1");
            board.set(f.generation == 2 ? "/par/PreTriggerS" : "/par/PostTrg", "99999999");
            for (const auto& entry : map)
                QVERIFY2(board.set(entry.first, entry.second) == NODRA_OK,
                         qPrintable(entry.first + "=" + entry.second + ": " + lastErrorText()));
            if (pass == 0)
                std::reverse(map.begin(), map.end());
            else
                std::rotate(map.begin(), map.begin() + map.size() / 3, map.end());
        }
    }
};

OSTREL2_TEST_CLASS(NodraModelTest)
#include "NodraModelTest.moc"
