// The node tree of second-generation boards ("G310", "G320", "G325", "G331"): identity and status,
// acquisition window, start and trigger sources, front-panel I/O, clocking, analog monitor and test
// pulse, per-channel input settings, the "G325" amplifiers, commands and data endpoints.
#include "BoardModels.h"
#include "ModelBuilder.h"
#include "Text.h"

#include <algorithm>
#include <cmath>

namespace nodra {

namespace {

// Builds the node tree of a second-generation board from its traits. buildSecondGenerationModel
// creates the par, ch, optional vga, cmd and endpoint folders under the root and fills them
// through helpers that each read the board's traits. The family picks the variant. G310 and G331
// get a ChGain per channel and no decimation. G325 gets decimation plus gains shared by
// amplifiers. Any other family gets decimation and no gain. addChannel hands back each channel's
// gain, gain-factor and volts-per-count parameters, and one derived rule registered on the board
// recomputes the last two from the gain. The shared trueFalse list backs the True/False choices.
const std::vector<std::string> trueFalse { "True", "False" };

// Record lengths: a multiple of 4 samples, and one event of every channel fits half a raw block.
constexpr double recordIncrementSamples = 4;

// Longest record in samples: half of maxRawDataSize divided by 2 bytes for each sample of every
// channel, capped at 65536 and rounded down to a multiple of 4. For example, 2,000,000 bytes and
// 16 channels give 1,000,000 / 32 = 31250, which rounds down to 31248.
double maxRecordSamples(const BoardTraits& s)
{
    const double fits = static_cast<double>(s.maxRawDataSize / 2) / (2.0 * s.channels);
    const double samples = std::min(65536.0, fits);
    return std::floor(samples / recordIncrementSamples) * recordIncrementSamples;
}

void addIdentity(ModelBuilder& b, Node* par)
{
    const BoardTraits& s = b.traits();
    // Text identity fields are read-only, with the trait value as their power-on text.
    b.parameter(par, "FwType", ModelBuilder::info("Type of the firmware loaded on the board", s.fwType));
    b.parameter(par, "FamilyCode", ModelBuilder::info("Family of the board", s.family));
    b.parameter(par, "ModelName", ModelBuilder::info("Model of the board", s.modelName));
    b.parameter(par, "SerialNum", ModelBuilder::info("Serial number of the board", s.serial));
    b.parameter(par, "CupVer", ModelBuilder::info("Release of the firmware bundle", s.firmwareRelease));
    b.parameter(par, "SFPLinkProtocol", ModelBuilder::info("Protocol of the optical link", s.sfpLinkProtocol));
    // Numeric identity fields are readings: their minimum, maximum and power-on value all equal
    // the trait.
    b.parameter(par, "NumCh", ModelBuilder::reading("Number of channels", "", 0, s.channels));
    // The unit is Hz with exponent 6, so the value stays in MHz as the trait holds it.
    b.parameter(par, "ADC_SamplRate", ModelBuilder::reading("ADC sampling rate", "Hz", 6, s.sampleRateMHz));
    b.parameter(par, "ADC_Nbit", ModelBuilder::reading("ADC resolution in bits", "", 0, s.adcBits));
    b.parameter(par, "InputRange", ModelBuilder::reading("Input range, peak to peak", "V", 0, s.inputRangeVpp));
    b.parameter(par, "MaxRawDataSize",
                ModelBuilder::reading("Largest raw data block", "B", 0, static_cast<double>(s.maxRawDataSize)));
    // Live values are read-only numbers from 0 to 4294967295 in steps of 1, tagged with the
    // LiveValue that supplies their content.
    b.parameter(par, "ErrorFlags", ModelBuilder::live("Error flags, one bit per failure", LiveValue::ErrorFlags, true));
    b.parameter(par, "AcquisitionStatus",
                ModelBuilder::live("Acquisition status: 1 armed, 2 running, 16 busy", LiveValue::AcquisitionStatus, true));
    // Each sensor is a fixed reading at the listed temperature, built like the identity readings
    // and not as a live value.
    const struct {
        const char* name;
        double celsius;
    } sensors[] = { { "TempSensAirIn", 31.5 }, { "TempSensAirOut", 38.2 }, { "TempSensCore", 55.4 },
                    { "TempSensDCDC", 47.1 }, { "TempSensFirstADC", 50.3 }, { "TempSensLastADC", 51.6 } };
    for (const auto& sensor : sensors)
        b.parameter(par, sensor.name, ModelBuilder::reading("Temperature sensor", "C", 0, sensor.celsius));
}

void addWindow(ModelBuilder& b, Node* par, bool decimates)
{
    const BoardTraits& s = b.traits();
    // The time twins are the sample values times the sample period in ns, matching their unit
    // exponent of -9.
    const double period = s.samplePeriodNs();
    const double maxSamples = maxRecordSamples(s);
    // The shortest record is 16 samples, four increments.
    const double minSamples = 4 * recordIncrementSamples;

    // Power-on is 1024 samples, so with an 8 ns period the time twin powers on at 8192 ns. alignUp
    // is set only on the sample side, and neither side can change during a run.
    ParameterTraits samples = ModelBuilder::number("Record length in samples", "samples", 0, minSamples, maxSamples,
                                                 recordIncrementSamples, 1024);
    samples.alignUp = true;
    samples.setInRun = false;
    ParameterTraits ns = ModelBuilder::number("Record length in time", "s", -9, minSamples * period,
                                            maxSamples * period, recordIncrementSamples * period, 1024 * period);
    ns.setInRun = false;
    // The sample and time parameters are registered together as a pair on the board.
    b.board().addSampleTimePair(b.parameter(par, "RecordLengthS", samples), b.parameter(par, "RecordLengthT", ns));

    // Pre-trigger goes up to one increment below the longest record, in steps of one sample, so
    // the 31248-sample example allows up to 31244.
    ParameterTraits preSamples
        = ModelBuilder::number("Pre-trigger in samples", "samples", 0, 0, maxSamples - recordIncrementSamples, 1, 100);
    preSamples.integral = true;
    preSamples.setInRun = false;
    ParameterTraits preNs = ModelBuilder::number("Pre-trigger in time", "s", -9, 0,
                                               (maxSamples - recordIncrementSamples) * period, period, 100 * period);
    preNs.setInRun = false;
    b.board().addSampleTimePair(b.parameter(par, "PreTriggerS", preSamples), b.parameter(par, "PreTriggerT", preNs));

    // The caller passes true for every family without ChGain, G325 included.
    if (decimates) {
        ParameterTraits decimation = ModelBuilder::choice("Decimation factor of the samples",
                                                        { "1", "2", "4", "8", "16", "32", "64", "128" }, "1");
        decimation.setInRun = false;
        b.parameter(par, "DecimationFactor", decimation);
    }
}

void addTriggerAndStart(ModelBuilder& b, Node* par)
{
    const BoardTraits& s = b.traits();
    // StartSource and the other list parameters are multi-choice, so several sources may be chosen
    // together.
    ParameterTraits start = ModelBuilder::list("Sources that start the acquisition",
                                             { "SwCmd", "EncodedClkIn", "SINLevel", "FirstTrigger" }, "SwCmd");
    start.setInRun = false;
    b.parameter(par, "StartSource", start);
    b.parameter(par, "EnAutoDisarmAcq", ModelBuilder::choice("Disarm when the acquisition stops", trueFalse, "True"));
    // Steps of 8 ns up to 524280 ns, which is 65535 steps of 8.
    ParameterTraits delay = ModelBuilder::number("Delay of the start", "s", -9, 0, 524280, 8, 0);
    delay.integral = true;
    b.parameter(par, "RunDelay", delay);
    b.parameter(par, "AcqTriggerSource",
                ModelBuilder::list("Sources of the acquisition trigger",
                                   { "SwTrg", "TrgIn", "ITLA", "ITLB", "ITLA_AND_ITLB", "ITLA_OR_ITLB", "EncodedClkIn",
                                     "GPIO", "TestPulse", "LVDS", "P0" },
                                   "SwTrg"));
    b.parameter(par, "TstampResetSource",
                ModelBuilder::list("Sources that reset the time stamp", { "Start", "SIN", "GPIO", "EncodedClkIn" },
                                   "Start"));
    // Both self-trigger logics get the same four parameters, named by prefixing ITLA or ITLB.
    for (const char* logic : { "ITLA", "ITLB" }) {
        const std::string l(logic);
        // The mask has one bit per channel of the board.
        b.parameter(par, l + "Mask", ModelBuilder::mask("Channels of the self-trigger logic " + l,
                                                        static_cast<unsigned>(s.channels)));
        b.parameter(par, l + "MainLogic",
                    ModelBuilder::choice("Main logic of " + l, { "OR", "AND", "Majority" }, "OR"));
        b.parameter(par, l + "PairLogic",
                    ModelBuilder::choice("Logic of channel pairs of " + l, { "None", "AND", "OR" }, "None"));
        // The gate uses 8 ns steps up to 524280 ns and is 16 ns at power-on.
        b.parameter(par, l + "GateWidth",
                    ModelBuilder::number("Coincidence gate of " + l, "s", -9, 0, 524280, 8, 16));
    }
}

void addFrontPanel(ModelBuilder& b, Node* par)
{
    // TRGOUT, GPIO and SYNC each pick one signal, while VetoSource, a list, may combine several
    // sources.
    b.parameter(par, "TRGOUTMode",
                ModelBuilder::choice("Signal on the TRGOUT connector",
                                     { "Disabled", "TrgIn", "SIN", "SwTrg", "ITLA", "ITLB", "GPIO", "TestPulse", "Run",
                                       "RefClk" },
                                     "Disabled"));
    b.parameter(par, "GPIOMode",
                ModelBuilder::choice("Signal on the GPIO connector",
                                     { "Disabled", "TrgIn", "SIN", "SwTrg", "ITLA", "ITLB", "Busy", "Run" }, "Disabled"));
    b.parameter(par, "SyncOutMode",
                ModelBuilder::choice("Signal on the SYNC output", { "Disabled", "SyncIn", "TestPulse", "IntClk", "Run" },
                                     "Disabled"));
    b.parameter(par, "VetoSource",
                ModelBuilder::list("Sources of the trigger veto", { "Disabled", "SIN", "GPIO", "LVDS" }, "Disabled"));
    b.parameter(par, "VetoWidth", ModelBuilder::number("Stretch of the veto signal", "s", -9, 0, 524280, 8, 0));
    b.parameter(par, "VetoPolarity",
                ModelBuilder::choice("Active level of the veto", { "ActiveHigh", "ActiveLow" }, "ActiveHigh"));
    b.parameter(par, "IOLevel", ModelBuilder::choice("Level of the front-panel signals", { "NIM", "TTL" }, "NIM"));
    // The sampling clock source is the only front-panel setting that is locked during a run.
    ParameterTraits clock = ModelBuilder::choice("Source of the sampling clock", { "Internal", "FPClkIn" }, "Internal");
    clock.setInRun = false;
    b.parameter(par, "ClockSource", clock);
    b.parameter(par, "EnClockOutFP", ModelBuilder::choice("Clock on the front-panel output", trueFalse, "True"));
    // With exponent -12 both clock-out delays are in ps, from -100000 to 100000 in steps of 1. The
    // volatile one lasts until power-off and the permanent one is kept.
    b.parameter(par, "VolatileClockOutDelay",
                ModelBuilder::number("Delay of the clock output, until power-off", "s", -12, -100000, 100000, 1, 0));
    b.parameter(par, "PermanentClockOutDelay",
                ModelBuilder::number("Delay of the clock output, kept", "s", -12, -100000, 100000, 1, 0));
    b.parameter(par, "SelectWave",
                ModelBuilder::choice("Waveform source of the open firmware", { "Standard", "User" }, "Standard"));
}

void addMonitorAndTestPulse(ModelBuilder& b, Node* par)
{
    const BoardTraits& s = b.traits();
    b.parameter(par, "DACOutMode",
                ModelBuilder::choice("Signal of the analog monitor", { "Static", "Sin5Mhz", "Ramp", "Square", "ChInput" },
                                     "Static"));
    // The 14-bit range runs from 0 to 16383, with the midpoint 8192 at power-on.
    ParameterTraits level = ModelBuilder::number("Static level of the analog monitor", "counts", 0, 0, 16383, 1, 8192);
    level.integral = true;
    level.wrapsSigned32 = true;
    b.parameter(par, "DACOutStaticLevel", level);
    // Any channel index from 0 to channels - 1, starting at channel 0.
    ParameterTraits channel = ModelBuilder::number("Channel of the analog monitor", "", 0, 0, s.channels - 1, 1, 0);
    channel.integral = true;
    b.parameter(par, "DACOutChSelect", channel);
    // Test pulse timing uses 8 ns steps up to 34359738360 ns, which is 8 × 4294967295.
    b.parameter(par, "TestPulsePeriod",
                ModelBuilder::number("Period of the test pulse", "s", -9, 0, 34359738360.0, 8, 100000));
    b.parameter(par, "TestPulseWidth", ModelBuilder::number("Width of the test pulse", "s", -9, 0, 34359738360.0, 8, 1000));
    // The high and low levels share the range 0 to 65535 and differ only in name and power-on
    // code, 49151 and 32767.
    for (const auto& pulse : { std::make_pair("TestPulseHighLevel", 49151.0), std::make_pair("TestPulseLowLevel", 32767.0) }) {
        ParameterTraits code = ModelBuilder::number("Level of the test pulse", "counts", 0, 0, 65535, 1, pulse.second);
        code.integral = true;
        code.wrapsSigned32 = true;
        b.parameter(par, pulse.first, code);
    }
}

// Parameters of one channel that the derived rule reads and rewrites. gainDb points at the
// channel's own ChGain or at the shared VgaGain of a G325, and otherwise stays null.
struct ChannelNodes {
    Parameter* gainDb = nullptr;
    Parameter* gainFactor = nullptr;
    Parameter* adcToVolts = nullptr;
};

ChannelNodes addChannel(ModelBuilder& b, Node* par, bool hasChannelGain)
{
    const BoardTraits& s = b.traits();
    // Largest ADC code, e.g. 16383 for 14 bits.
    const double fullScale = std::pow(2.0, s.adcBits) - 1;
    ChannelNodes nodes;
    b.parameter(par, "ChEnable", ModelBuilder::choice("Channel takes part in the acquisition", trueFalse, "True"));
    b.parameter(par, "DCOffset", ModelBuilder::number("DC offset of the baseline", "%", 0, 0, 100, 0.1, 50));
    b.parameter(par, "TriggerThrMode",
                ModelBuilder::choice("Threshold relative to the baseline or absolute", { "Relative", "Absolute" },
                                     "Relative"));
    // The threshold spans -fullScale to +fullScale. Power-on is 20% of 2^bits, rounded, so 14 bits
    // give 16384 × 0.2 = 3276.8, which rounds to 3277.
    ParameterTraits threshold = ModelBuilder::number("Self-trigger threshold", "counts", 0, -fullScale, fullScale, 1,
                                                   std::round(std::pow(2.0, s.adcBits) * 0.2));
    threshold.integral = true;
    b.parameter(par, "TriggerThr", threshold);
    b.parameter(par, "SelfTriggerEdge", ModelBuilder::choice("Edge of the self-trigger", { "RISE", "FALL" }, "RISE"));
    ParameterTraits over = ModelBuilder::number("Samples over threshold for a self-trigger", "samples", 0, 1, 255, 1, 1);
    over.integral = true;
    b.parameter(par, "SamplesOverThreshold", over);
    // Without ChGain, gainDb stays null here, and on a G325 the caller later points it at the
    // amplifier gain.
    if (hasChannelGain)
        nodes.gainDb = b.parameter(par, "ChGain", ModelBuilder::number("Gain of the channel", "dB", 0, -6, 40, 0.5, 0));
    // GainFactor and ADCToVolts start at their 0 dB values, 1 and range / fullScale, until the
    // derived rule in buildSecondGenerationModel overwrites both.
    nodes.gainFactor = b.parameter(par, "GainFactor", ModelBuilder::reading("Gain as a factor", "", 0, 1));
    nodes.adcToVolts = b.parameter(par, "ADCToVolts", ModelBuilder::reading("Volts per ADC count", "V", 0, s.inputRangeVpp / fullScale));
    return nodes;
}

// Eight commands, each bound to its Command code with a description.
void addCommands(ModelBuilder& b, Node* cmd)
{
    b.command(cmd, "ArmAcquisition", Command::Arm, "Arms the acquisition");
    b.command(cmd, "DisarmAcquisition", Command::Disarm, "Disarms the acquisition");
    b.command(cmd, "SwStartAcquisition", Command::SwStart, "Starts an armed acquisition");
    b.command(cmd, "SwStopAcquisition", Command::SwStop, "Stops the acquisition");
    b.command(cmd, "SendSWTrigger", Command::SwTrigger, "Sends a software trigger");
    b.command(cmd, "ClearData", Command::ClearData, "Discards the data in the board's memory");
    b.command(cmd, "Reset", Command::Reset, "Restores the power-on settings");
    b.command(cmd, "Reboot", Command::Reboot, "Restarts the board");
}

} // namespace

void buildSecondGenerationModel(ModelBuilder& b)
{
    const BoardTraits& s = b.traits();
    // G325 shares gain through amplifiers, and G310 and G331 have a ChGain per channel and no
    // decimation. Any other family gets neither kind of gain.
    const bool vgaBoard = s.family == "G325";
    const bool channelGain = s.family == "G310" || s.family == "G331";
    Node* root = b.root();
    Node* par = b.folder(root, "par");
    addIdentity(b, par);
    addWindow(b, par, !channelGain);
    addTriggerAndStart(b, par);
    addFrontPanel(b, par);
    addMonitorAndTestPulse(b, par);

    Node* ch = b.folder(root, "ch");
    std::vector<ChannelNodes> channels;
    // Each channel's parameters go under ch/<index>/par, and the channel's nodes are kept in index
    // order so the amplifier loop below can reach them by channel number.
    for (int c = 0; c < s.channels; ++c)
        channels.push_back(addChannel(b, b.folder(b.folder(ch, std::to_string(c)), "par"), channelGain));
    if (vgaBoard) {
        Node* vga = b.folder(root, "vga");
        // Channels are split evenly over the amplifiers. For example, 64 channels and 4 amplifiers
        // give 16 each, so amplifier 2 covers channels 32 to 47 and names that range in its
        // description.
        const int perVga = s.channels / s.vgaCount;
        for (int v = 0; v < s.vgaCount; ++v) {
            Parameter* gain = b.parameter(b.folder(b.folder(vga, std::to_string(v)), "par"), "VgaGain",
                                          ModelBuilder::number("Gain of the amplifier of channels "
                                                                   + std::to_string(v * perVga) + " to "
                                                                   + std::to_string(v * perVga + perVga - 1),
                                                               "dB", 0, 0, 40, 0.5, 0));
            // Every channel of an amplifier points at the same VgaGain, so one setting drives all
            // their gain factors.
            for (int c = v * perVga; c < (v + 1) * perVga; ++c)
                channels[static_cast<std::size_t>(c)].gainDb = gain;
        }
    }
    // Commands, endpoints and the optional browse entries come after the channels, so they follow
    // them in the tree.
    addCommands(b, b.folder(root, "cmd"));
    addEndpoints(b);
    addBrowseExtras(b, par);

    // Gains set the gain factors and the volts per count.
    const double fullScale = std::pow(2.0, s.adcBits) - 1;
    const double range = s.inputRangeVpp;
    // The lambda captures the pointer vector and the ADC constants by value, so it does not depend
    // on this function's locals after it returns.
    b.board().addDerivedRule([channels, fullScale, range] {
        for (const ChannelNodes& c : channels) {
            double db = 0;
            if (c.gainDb != nullptr)
                text::parseNumber(c.gainDb->value(), db);
            // The factor is 10^(db/20), so 20 dB gives 10 and 0 dB gives 1. Volts per count is
            // range / fullScale / factor, e.g. 2 V / 16383 / 10 ≈ 12.2 µV.
            const double factor = std::pow(10.0, db / 20.0);
            c.gainFactor->store(text::formatNumber(factor));
            c.adcToVolts->store(text::formatNumber(range / fullScale / factor));
        }
    });
}

// Endpoints of both generations: decoded events, raw blocks and the choice between them.
void addEndpoints(ModelBuilder& b)
{
    Node* endpoint = b.folder(b.root(), "endpoint");
    b.endpoint(endpoint, "scope", Endpoint::Scope);
    b.endpoint(endpoint, "raw", Endpoint::Raw);
    b.endpoint(endpoint, "rawudp", Endpoint::RawUdp);
    // Scope is active at power-on. The choice is locked during a run and sits in endpoint/par.
    ParameterTraits active = ModelBuilder::choice("Endpoint the data is read from", { "scope", "raw", "rawudp" }, "scope");
    active.setInRun = false;
    b.parameter(b.folder(endpoint, "par"), "ActiveEndpoint", active);
}

} // namespace nodra
