// The built-in default values of both board generations' common parameter maps.
#include "DefaultParameters.h"

#include "ConfigurationFormat.h"

namespace DefaultParameters {

namespace {

// The amplifier gain default exists for the first four VGA groups only.
constexpr int kDefaultVgaGroupCount = 4;

// One default: a key text and a value text, both static, turned into Qt strings only when they are
// inserted.
struct Entry
{
    const char* key; // a whole path, or a pattern with %1 for the channel, group or VGA number
    const char* value;
};

constexpr Entry kSecondGlobal[] = {
    {"/par/RecordLengthS", "1000"},    {"/par/StartSource", "SWCmd"},
    {"/par/AcqTriggerSource", "SWTrg"}, {"/par/TstampResetSource", "Start"},
    {"/par/PreTriggerS", "125"},       {"/par/TrgOutMode", "Disabled"},
    {"/par/GPIOMode", "Disabled"},     {"/par/VetoSource", "Disabled"},
    {"/par/VetoWidth", "0"},           {"/par/VetoPolarity", "ActiveHigh"},
    {"/par/IOLevel", "NIM"},           {"/par/ITLAMask", "0"},
    {"/par/ITLBMask", "0"},            {"/par/EnClockOutFP", "True"},
    {"/par/RunDelay", "0"},            {"/par/DecimationFactor", "1"},
    {"/par/EnAutoDisarmAcq", "True"},
};

constexpr Entry kSecondChannel[] = {
    {"/ch/%1/par/ChEnable", "True"},       {"/ch/%1/par/SelfTriggerEdge", "RISE"},
    {"/ch/%1/par/DCOffset", "50"},         {"/ch/%1/par/TriggerThrMode", "Relative"},
    {"/ch/%1/par/TriggerThr", "3277"},     {"/ch/%1/par/ChGain", "0"},
};

constexpr Entry kSecondVga[] = {
    {"/vga/%1/par/VgaGain", "0"},
};

constexpr Entry kFirstGlobal[] = {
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

constexpr Entry kFirstChannel[] = {
    {"/ch/%1/par/Ch_Trg_Global_Gen", "False"},
    {"/ch/%1/par/Ch_Enabled", "True"},
    {"/ch/%1/par/Ch_DCOffset", "50"},
    {"/ch/%1/par/Ch_Threshold", "1000"},
};

constexpr Entry kFirstGroup[] = {
    {"/group/%1/par/Gr_Trg_Global_Gen", "False"},
    {"/group/%1/par/Gr_Enabled", "True"},
    {"/group/%1/par/Gr_DCOffset", "50"},
    {"/group/%1/par/Gr_Threshold", "3277"},
};

template <std::size_t N>
void insertGlobal(ParameterMap& map, const Entry (&entries)[N])
{
    // Entries are inserted in table order, so if a key appeared twice, the later value would be
    // the one left in the map.
    for (const Entry& entry : entries)
        map.insert(QLatin1String(entry.key), QLatin1String(entry.value));
}

// Fills maps 0..count-1 with the pattern entries, the map's number in place of %1.
template <std::size_t N>
void insertNumbered(QVector<ParameterMap>& maps, int count, const Entry (&entries)[N])
{
    // Numbering starts at 0. For n = 2, "/ch/%1/par/ChEnable" becomes "/ch/2/par/ChEnable".
    // maps[n] is indexed without a check, so count must not exceed the vector's size.
    for (int n = 0; n < count; ++n) {
        for (const Entry& entry : entries)
            maps[n].insert(QString::fromLatin1(entry.key).arg(n), QLatin1String(entry.value));
    }
}

void growTo(QVector<ParameterMap>& maps, int size)
{
    // The vector only ever grows. A longer vector keeps its extra maps, and insertNumbered gives
    // those maps no defaults beyond its count.
    if (maps.size() < size)
        maps.resize(size);
}

} // namespace

void fillSecondGeneration(ParameterMap& global, QVector<ParameterMap>& channels, QVector<ParameterMap>& vga)
{
    using namespace ConfigurationFormat;
    // Growing comes first because insertNumbered indexes each map directly, up to its count.
    growTo(channels, kChannelMapCount);
    growTo(vga, kGroupMapCount);
    insertGlobal(global, kSecondGlobal);
    insertNumbered(channels, kChannelMapCount, kSecondChannel);
    // Maps from number 4 up to the group map count exist after growing but get no VGA default.
    insertNumbered(vga, kDefaultVgaGroupCount, kSecondVga);
}

void fillFirstGeneration(ParameterMap& global, QVector<ParameterMap>& channels, QVector<ParameterMap>& groups)
{
    using namespace ConfigurationFormat;
    growTo(channels, kChannelMapCount);
    growTo(groups, kGroupMapCount);
    insertGlobal(global, kFirstGlobal);
    insertNumbered(channels, kChannelMapCount, kFirstChannel);
    // Unlike the second generation's VGA maps, every group map up to the group map count gets the
    // group defaults here.
    insertNumbered(groups, kGroupMapCount, kFirstGroup);
}

} // namespace DefaultParameters
