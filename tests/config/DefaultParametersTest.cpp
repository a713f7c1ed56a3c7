// The built-in parameter maps of both board generations, entry by entry.
#include "config/DefaultParameters.h"

#include "TestRunner.h"

#include <QtTest>

namespace {

// Builds one map by putting n into each pattern's %1 with QString::arg. For example,
// "/ch/%1/par/DCOffset" with n = 5 becomes the key "/ch/5/par/DCOffset" with the value "50". The
// expected maps therefore carry each index inside their keys, just as the filled maps must.
ParameterMap numbered(std::initializer_list<std::pair<const char*, const char*>> patterns, int n)
{
    ParameterMap map;
    for (const auto& [pattern, value] : patterns)
        map.insert(QString::fromLatin1(pattern).arg(n), QLatin1String(value));
    return map;
}

// Expected map of one second-generation channel: six keys, the same for every channel except for
// the index in the path.
ParameterMap secondChannel(int n)
{
    return numbered({{"/ch/%1/par/ChEnable", "True"},
                     {"/ch/%1/par/SelfTriggerEdge", "RISE"},
                     {"/ch/%1/par/DCOffset", "50"},
                     {"/ch/%1/par/TriggerThrMode", "Relative"},
                     {"/ch/%1/par/TriggerThr", "3277"},
                     {"/ch/%1/par/ChGain", "0"}},
                    n);
}

// Expected map of one first-generation channel. Its threshold of 1000 differs from the group
// threshold of 3277, so the two helpers cannot be swapped unnoticed.
ParameterMap firstChannel(int n)
{
    return numbered({{"/ch/%1/par/Ch_Trg_Global_Gen", "False"},
                     {"/ch/%1/par/Ch_Enabled", "True"},
                     {"/ch/%1/par/Ch_DCOffset", "50"},
                     {"/ch/%1/par/Ch_Threshold", "1000"}},
                    n);
}

// Expected map of one first-generation group: the Gr_ counterparts of the channel keys.
ParameterMap firstGroup(int n)
{
    return numbered({{"/group/%1/par/Gr_Trg_Global_Gen", "False"},
                     {"/group/%1/par/Gr_Enabled", "True"},
                     {"/group/%1/par/Gr_DCOffset", "50"},
                     {"/group/%1/par/Gr_Threshold", "3277"}},
                    n);
}

} // namespace

// Each slot hands containers to a DefaultParameters fill function and checks what it leaves in
// them. Two slots start from empty containers; one starts from containers that already hold
// values.
class DefaultParametersTest : public QObject
{
    Q_OBJECT

private slots:
    void secondGenerationMaps();
    void firstGenerationMaps();
    void fillingKeepsOtherKeysAndResetsDefaults();
};

void DefaultParametersTest::secondGenerationMaps()
{
    // All three containers start empty, so their sizes after the call come only from
    // fillSecondGeneration.
    ParameterMap global;
    QVector<ParameterMap> channels;
    QVector<ParameterMap> vga;
    DefaultParameters::fillSecondGeneration(global, channels, vga);

    const ParameterMap expectedGlobal{
        {"/par/RecordLengthS", "1000"},  {"/par/StartSource", "SWCmd"},  {"/par/AcqTriggerSource", "SWTrg"},
        {"/par/TstampResetSource", "Start"}, {"/par/PreTriggerS", "125"}, {"/par/TrgOutMode", "Disabled"},
        {"/par/GPIOMode", "Disabled"},    {"/par/VetoSource", "Disabled"}, {"/par/VetoWidth", "0"},
        {"/par/VetoPolarity", "ActiveHigh"}, {"/par/IOLevel", "NIM"},     {"/par/ITLAMask", "0"},
        {"/par/ITLBMask", "0"},           {"/par/EnClockOutFP", "True"},  {"/par/RunDelay", "0"},
        {"/par/DecimationFactor", "1"},   {"/par/EnAutoDisarmAcq", "True"},
    };
    // The count is checked before the full comparison, so an added or dropped key shows up as a
    // plain number.
    QCOMPARE(global.size(), 17);
    QCOMPARE(global, expectedGlobal);

    // There are 64 channel maps, and map n must hold exactly the keys of channel n.
    QCOMPARE(channels.size(), 64);
    for (int n = 0; n < 64; ++n)
        QCOMPARE(channels.at(n), secondChannel(n));

    // The VGA vector holds 32 maps, but only the first 4 get a VgaGain entry; maps 4 to 31 must
    // stay empty. The QVERIFY2 message names the index of any map that is not empty.
    QCOMPARE(vga.size(), 32);
    for (int n = 0; n < 4; ++n)
        QCOMPARE(vga.at(n), (ParameterMap{{QStringLiteral("/vga/%1/par/VgaGain").arg(n), "0"}}));
    for (int n = 4; n < 32; ++n)
        QVERIFY2(vga.at(n).isEmpty(), qPrintable(QStringLiteral("VGA map %1").arg(n)));
}

void DefaultParametersTest::firstGenerationMaps()
{
    ParameterMap global;
    QVector<ParameterMap> channels;
    QVector<ParameterMap> groups;
    DefaultParameters::fillFirstGeneration(global, channels, groups);

    const ParameterMap expectedGlobal{
        {"/par/RecLen", "8000"},
        {"/par/StartMode", "Start_Mode_Sw"},
        {"/par/Trg_Sw_Enable", "True"},
        {"/par/Trg_Ext_Enable", "False"},
        {"/par/PostTrg", "7000"},
        {"/par/IOLevel", "FPIOType_NIM"},
        {"/par/Start_Delay", "0"},
        {"/par/Self_Trigger_Edge", "RISE"},
        {"/par/Trg_Sw_Out_Propagate", "False"},
        {"/par/Trg_Ext_Out_Propagate", "False"},
        {"/par/Out_Selection", "OUT_PROPAGATION_TRIGGER"},
        {"/par/Decimation_Factor", "DECIM_FACTOR_1"},
    };
    // Twelve global keys for the first generation, against seventeen for the second.
    QCOMPARE(global.size(), 12);
    QCOMPARE(global, expectedGlobal);

    QCOMPARE(channels.size(), 64);
    for (int n = 0; n < 64; ++n)
        QCOMPARE(channels.at(n), firstChannel(n));
    // Unlike the VGA maps, all 32 group maps are filled.
    QCOMPARE(groups.size(), 32);
    for (int n = 0; n < 32; ++n)
        QCOMPARE(groups.at(n), firstGroup(n));
    // These lookups use literal keys, so a typo shared by a helper pattern and the filled map
    // still fails here.
    QCOMPARE(groups.at(31).value("/group/31/par/Gr_Threshold"), QStringLiteral("3277"));
    QCOMPARE(channels.at(0).value("/ch/0/par/Ch_Threshold"), QStringLiteral("1000"));
}

// Filling overwrites the default keys, keeps the keys that no default names, and grows a short
// channel vector to full size.
void DefaultParametersTest::fillingKeepsOtherKeysAndResetsDefaults()
{
    // Here 4096 is a non-default value for a default key, and "/par/Extra" is a key that no
    // default names.
    ParameterMap global{{"/par/RecordLengthS", "4096"}, {"/par/Extra", "x"}};
    // Only two channel maps exist before the call; channel 1 holds one default key with a changed
    // value and one custom key.
    QVector<ParameterMap> channels(2);
    channels[1].insert("/ch/1/par/DCOffset", "10");
    channels[1].insert("/ch/1/par/Custom", "y");
    QVector<ParameterMap> vga;
    DefaultParameters::fillSecondGeneration(global, channels, vga);

    // The default replaces 4096, while the unknown key keeps its value.
    QCOMPARE(global.value("/par/RecordLengthS"), QStringLiteral("1000"));
    QCOMPARE(global.value("/par/Extra"), QStringLiteral("x"));
    // The vector grows from 2 maps to 64.
    QCOMPARE(channels.size(), 64);
    // The default DCOffset of 50 replaces 10, and the custom key survives in the same map.
    QCOMPARE(channels.at(1).value("/ch/1/par/DCOffset"), QStringLiteral("50"));
    QCOMPARE(channels.at(1).value("/ch/1/par/Custom"), QStringLiteral("y"));
}

OSTREL2_TEST_CLASS(DefaultParametersTest)
#include "DefaultParametersTest.moc"
