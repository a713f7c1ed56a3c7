// The node tree of first-generation boards ("XX320", "XX331", "XX304", "XX305", "XX310", "XX300"):
// identity and health, acquisition window in ns, decimation, clock and I/O level, trigger switches
// and start mode, per-channel (or, on "XX320", per-group) input settings, commands and endpoints.
#include "BoardModels.h"
#include "ModelBuilder.h"
#include "Text.h"

#include <algorithm>
#include <cmath>

namespace nodra {

namespace {

const std::vector<std::string> trueFalse { "TRUE", "FALSE" };

// A substring test, so any family code containing the digits matches: both "XX320" and "XX331"
// contain "3", but only the first contains "320".
bool familyHas(const BoardTraits& s, const char* digits)
{
    return s.family.find(digits) != std::string::npos;
}

// "XX320" packs 12-bit samples by threes, the others by twos.
double recordIncrementSamples(const BoardTraits& s)
{
    return s.family == "XX320" ? 3 : 2;
}

// Half of maxRawDataSize, integer-divided, is shared at 2 bytes per sample over all channels,
// capped at 65536 and rounded down to a whole step. With 8 MiB and 64 channels, 4194304 / 128 =
// 32768, which stays 32768 for step 2 and becomes 32766 for step 3.
double maxRecordSamples(const BoardTraits& s)
{
    const double step = recordIncrementSamples(s);
    const double fits = static_cast<double>(s.maxRawDataSize / 2) / (2.0 * s.channels);
    return std::floor(std::min(65536.0, fits) / step) * step;
}

// Only families containing "320" or "304" get Decimation_Factor, and only they get a PostTrg
// maximum 128 times the longest record.
bool decimates(const BoardTraits& s)
{
    return familyHas(s, "320") || familyHas(s, "304");
}

// addChannel uses the last entry as the power-on range, for example "INDYN_10_0_VPP" for a 304
// family.
std::vector<std::string> inputRanges(const BoardTraits& s)
{
    if (familyHas(s, "304"))
        return { "INDYN_2_0_VPP", "INDYN_10_0_VPP" };
    if (familyHas(s, "331"))
        return { "INDYN_0_5_VPP", "INDYN_1_0_VPP" };
    return { "INDYN_0_5_VPP", "INDYN_2_0_VPP" };
}

// Fixed values come from the traits when the tree is built, while the live entries are read from
// the board's state. ChShutDown and ChOverTemp exist only for families containing "310" or "305".
void addIdentity(ModelBuilder& b, Node* par)
{
    const BoardTraits& s = b.traits();
    b.parameter(par, "FwType", ModelBuilder::info("Type of the firmware loaded on the board", s.fwType));
    b.parameter(par, "FamilyCode", ModelBuilder::info("Family of the board", s.family));
    b.parameter(par, "ModelName", ModelBuilder::info("Model of the board", s.modelName));
    b.parameter(par, "SerialNum", ModelBuilder::info("Serial number of the board", s.serial));
    b.parameter(par, "FormFactor", ModelBuilder::info("Form factor of the board", s.formFactor));
    b.parameter(par, "AMC_FwVer", ModelBuilder::info("Release of the channel firmware", s.firmwareRelease));
    b.parameter(par, "ROC_FwVer", ModelBuilder::info("Release of the readout firmware", s.rocRelease));
    b.parameter(par, "NumCh", ModelBuilder::reading("Number of channels", "", 0, s.channels));
    b.parameter(par, "ADC_SamplRate", ModelBuilder::reading("ADC sampling rate", "Hz", 6, s.sampleRateMHz));
    b.parameter(par, "ADC_Nbit", ModelBuilder::reading("ADC resolution in bits", "", 0, s.adcBits));
    b.parameter(par, "MaxRawDataSize",
                ModelBuilder::reading("Largest raw data block", "B", 0, static_cast<double>(s.maxRawDataSize)));
    b.parameter(par, "PLLLocked", ModelBuilder::live("The sampling clock's PLL is locked", LiveValue::PllLocked, false));
    if (familyHas(s, "310") || familyHas(s, "305")) {
        b.parameter(par, "ChShutDown",
                    ModelBuilder::live("An ADC shut down to protect itself", LiveValue::ChannelShutDown, false));
        b.parameter(par, "ChOverTemp", ModelBuilder::live("An ADC is over temperature", LiveValue::ChannelOverTemp, false));
    }
    b.parameter(par, "AcqRunning", ModelBuilder::live("The acquisition is running", LiveValue::AcqRunning, false));
}

// At 125 MHz with step 2, the period is 8 ns and a step is 16 ns. RecLen then runs from 64 ns
// (four steps) up to maxRecordSamples times 8 ns. Its power-on value, ceil(8000 / 16) * 16, is
// 8000 ns, or 1000 samples. PostTrg powers on at floor(0.8 * 8000) = 6400 ns, in steps of one
// period.
void addWindow(ModelBuilder& b, Node* par)
{
    const BoardTraits& s = b.traits();
    const double period = s.samplePeriodNs();
    const double step = recordIncrementSamples(s) * period;
    const double maxNs = maxRecordSamples(s) * period;
    const double powerOnNs = std::ceil(1000 * period / step) * step;
    ParameterTraits length = ModelBuilder::number("Record length, in time of undecimated samples", "s", -9, 4 * step,
                                                maxNs, step, powerOnNs);
    length.alignUp = true;
    length.setInRun = false;
    b.parameter(par, "RecLen", length);
    const double maxDecimation = decimates(s) ? 128 : 1;
    ParameterTraits post = ModelBuilder::number("Time recorded after the trigger", "s", -9, 0, maxNs * maxDecimation,
                                              period, std::floor(powerOnNs * 0.8));
    post.setInRun = false;
    b.parameter(par, "PostTrg", post);
    if (decimates(s)) {
        // Builds eight choices, from DECIM_FACTOR_1 through DECIM_FACTOR_128 in powers of two.
        std::vector<std::string> factors;
        for (int f = 1; f <= 128; f *= 2)
            factors.push_back("DECIM_FACTOR_" + std::to_string(f));
        ParameterTraits decimation = ModelBuilder::choice("Decimation factor of the samples", factors, "DECIM_FACTOR_1");
        decimation.setInRun = false;
        b.parameter(par, "Decimation_Factor", decimation);
    }
}

// Clock_Source is read-only and only mirrors DT_Ext_Clock through the board's derived rule: "TRUE"
// gives CLK_SRC_FRONTPANEL and any other value gives CLK_SRC_INTERNAL.
void addClockTriggerAndStart(ModelBuilder& b, Node* par)
{
    ParameterTraits external = ModelBuilder::choice("Sampling clock from the front panel", trueFalse, "FALSE");
    external.setInRun = false;
    Parameter* extClock = b.parameter(par, "DT_Ext_Clock", external);
    ParameterTraits source
        = ModelBuilder::choice("Source of the sampling clock", { "CLK_SRC_INTERNAL", "CLK_SRC_FRONTPANEL" }, "CLK_SRC_INTERNAL");
    source.readOnly = true;
    Parameter* clockSource = b.parameter(par, "Clock_Source", source);
    b.board().addDerivedRule([extClock, clockSource] {
        clockSource->store(extClock->value() == "TRUE" ? "CLK_SRC_FRONTPANEL" : "CLK_SRC_INTERNAL");
    });
    b.parameter(par, "IOLevel",
                ModelBuilder::choice("Level of the front-panel signals", { "FPIOTYPE_NIM", "FPIOTYPE_TTL" }, "FPIOTYPE_NIM"));
    b.parameter(par, "Trg_Ext_Enable", ModelBuilder::choice("External trigger input enabled", trueFalse, "FALSE"));
    b.parameter(par, "Trg_Sw_Enable", ModelBuilder::choice("Software trigger enabled", trueFalse, "TRUE"));
    b.parameter(par, "Trg_Ext_Out_Propagate",
                ModelBuilder::choice("External trigger goes on to the trigger output", trueFalse, "FALSE"));
    b.parameter(par, "Trg_Sw_Out_Propagate",
                ModelBuilder::choice("Software trigger goes on to the trigger output", trueFalse, "FALSE"));
    b.parameter(par, "OUT_Selection",
                ModelBuilder::choice("Signal on the trigger output",
                                     { "OUT_PROPAGATION_TRIGGER", "OUT_PROPAGATION_SYNCIN", "OUT_PROPAGATION_RUN",
                                       "OUT_PROPAGATION_SAMPLE_CLK" },
                                     "OUT_PROPAGATION_TRIGGER"));
    b.parameter(par, "Ext_Trg_Inhibit", ModelBuilder::choice("External trigger input inhibited", trueFalse, "FALSE"));
    // IdleRunEngine reads this value: START_MODE_SW runs at arm, START_MODE_FIRST_TRG runs on the
    // first software trigger after arming.
    ParameterTraits start = ModelBuilder::choice("What starts an armed acquisition",
                                               { "START_MODE_SW", "START_MODE_S_IN", "START_MODE_FIRST_TRG" },
                                               "START_MODE_SW");
    start.setInRun = false;
    b.parameter(par, "StartMode", start);
    ParameterTraits delay = ModelBuilder::number("Delay of the start, in clock cycles", "", 0, 0, 65535, 1, 0);
    delay.integral = true;
    b.parameter(par, "Start_Delay", delay);
    b.parameter(par, "Self_Trigger_Edge", ModelBuilder::choice("Edge of the self-trigger", { "RISE", "FALL" }, "RISE"));
}

// The range covers every ADC code: 14 bits allow 0 to 16383, in whole counts.
ParameterTraits threshold(const BoardTraits& s, double powerOn)
{
    ParameterTraits t = ModelBuilder::number("Self-trigger threshold, absolute", "counts", 0, 0,
                                           std::pow(2.0, s.adcBits) - 1, 1, powerOn);
    t.integral = true;
    return t;
}

// On "XX320" (grouped), the offset, threshold, enable and trigger-out settings live on the groups
// instead of the channels. The power-on threshold is round(2^bits * 0.6): 9830 for 14 bits.
// Ch_ADC_Temperature reads 41.5 + 0.5 * channel, so channel 3 reads 43.
void addChannel(ModelBuilder& b, Node* par, int channel, bool grouped)
{
    const BoardTraits& s = b.traits();
    if (familyHas(s, "304") || familyHas(s, "305") || familyHas(s, "310") || familyHas(s, "331"))
        b.parameter(par, "Ch_InDyn", ModelBuilder::choice("Input range", inputRanges(s), inputRanges(s).back()));
    if (!grouped) {
        b.parameter(par, "Ch_DCOffset", ModelBuilder::number("DC offset of the baseline", "%", 0, 0, 100, 0.1, 50));
        b.parameter(par, "Ch_Threshold", threshold(s, std::round(std::pow(2.0, s.adcBits) * 0.6)));
        b.parameter(par, "Ch_Enabled", ModelBuilder::choice("Channel takes part in the acquisition", trueFalse, "TRUE"));
        b.parameter(par, "Ch_Out_Propagate",
                    ModelBuilder::choice("Self-trigger goes on to the trigger output", trueFalse, "FALSE"));
    }
    b.parameter(par, "Ch_Trg_Global_Gen", ModelBuilder::choice("Self-trigger triggers the board", trueFalse, "FALSE"));
    if (familyHas(s, "310") || familyHas(s, "305") || familyHas(s, "331"))
        b.parameter(par, "Ch_ADC_Temperature", ModelBuilder::reading("ADC temperature", "C", 0, 41.5 + 0.5 * channel));
    if (familyHas(s, "305"))
        b.parameter(par, "Ch_Couple_Trg_Mode",
                    ModelBuilder::choice("Self-trigger of channel pairs", { "DISABLED", "AND", "OR" }, "OR"));
}

// The group threshold powers on at round(2^bits * 0.8): 3277 for 12 bits.
void addGroup(ModelBuilder& b, Node* par)
{
    const BoardTraits& s = b.traits();
    b.parameter(par, "Gr_DCOffset", ModelBuilder::number("DC offset of the group's baselines", "%", 0, 0, 100, 0.1, 50));
    b.parameter(par, "Gr_Threshold", threshold(b.traits(), std::round(std::pow(2.0, s.adcBits) * 0.8)));
    b.parameter(par, "Gr_Enabled", ModelBuilder::choice("Group takes part in the acquisition", trueFalse, "TRUE"));
    b.parameter(par, "Gr_Trg_Global_Gen", ModelBuilder::choice("Group self-trigger triggers the board", trueFalse, "FALSE"));
    b.parameter(par, "Gr_Out_Propagate",
                ModelBuilder::choice("Group self-trigger goes on to the trigger output", trueFalse, "FALSE"));
}

// CalibrateADC is added only for families containing "305", "310" or "331".
void addCommands(ModelBuilder& b, Node* cmd)
{
    const BoardTraits& s = b.traits();
    b.command(cmd, "ArmAcquisition", Command::Arm, "Arms the acquisition");
    b.command(cmd, "DisarmAcquisition", Command::Disarm, "Disarms the acquisition");
    b.command(cmd, "SendSWTrigger", Command::SwTrigger, "Sends a software trigger");
    b.command(cmd, "ClearData", Command::ClearData, "Discards the data in the board's memory");
    b.command(cmd, "Reset", Command::Reset, "Restores the power-on settings");
    if (familyHas(s, "305") || familyHas(s, "310") || familyHas(s, "331"))
        b.command(cmd, "CalibrateADC", Command::CalibrateAdc, "Calibrates the ADCs");
}

} // namespace

// Grouping needs the exact family "XX320", unlike familyHas. Channels get folders "/ch/N/par" and,
// when grouped, groups get "/group/N/par" for groupCount groups. Endpoints and the browser's extra
// entries are added last, the extras under "/par".
void buildFirstGenerationModel(ModelBuilder& b)
{
    const BoardTraits& s = b.traits();
    const bool grouped = s.family == "XX320";
    Node* root = b.root();
    Node* par = b.folder(root, "par");
    addIdentity(b, par);
    addWindow(b, par);
    addClockTriggerAndStart(b, par);
    Node* ch = b.folder(root, "ch");
    for (int c = 0; c < s.channels; ++c)
        addChannel(b, b.folder(b.folder(ch, std::to_string(c)), "par"), c, grouped);
    if (grouped) {
        Node* group = b.folder(root, "group");
        for (int g = 0; g < s.groupCount; ++g)
            addGroup(b, b.folder(b.folder(group, std::to_string(g)), "par"));
    }
    addCommands(b, b.folder(root, "cmd"));
    addEndpoints(b);
    addBrowseExtras(b, par);
}

} // namespace nodra
