// Parameter texts of both board generations turned into a data-path run configuration.
#include "RunSettingsReader.h"

#include "Text.h"

#include <algorithm>
#include <cmath>

namespace nodra {

using namespace data;

namespace {

constexpr double kMemoryMegabytes = 256.0; // event memory of a simulated board
constexpr double kReferenceRangeVpp = 2.0; // first generation: gain 1 at this input range

std::string channelPath(int channel, const char* name)
{
    // channelPath(3, "ChEnable") gives "/ch/3/par/ChEnable".
    return "/ch/" + std::to_string(channel) + "/par/" + name;
}

std::string groupPath(int group, const char* name)
{
    return "/group/" + std::to_string(group) + "/par/" + name;
}

bool hasWord(const std::string& text, const char* word)
{
    // Each '|'-separated part is trimmed and compared whole and case-insensitively, so "SwTrg |
    // TrgIn" contains "trgin" but "ITLA_AND_ITLB" does not contain "ITLA".
    for (const std::string& part : text::split(text, '|')) {
        if (text::equalsNoCase(text::trim(part), word))
            return true;
    }
    return false;
}

// "INDYN_2_25_VPP" -> 2.25
double inputRangeVpp(const std::string& value)
{
    std::string digits = value;
    const std::string prefix = "INDYN_";
    // The text needs the prefix and at least one character before the last four, which are dropped
    // unchecked; any failure returns 0, which the caller treats as gain 1.
    if (digits.size() <= prefix.size() + 4 || !text::equalsNoCase(digits.substr(0, prefix.size()), prefix))
        return 0.0;
    // For "INDYN_2_25_VPP", size 14 leaves substr(6, 4) = "2_25", which becomes "2.25".
    digits = digits.substr(prefix.size(), digits.size() - prefix.size() - 4);
    std::replace(digits.begin(), digits.end(), '_', '.');
    double range = 0.0;
    return text::parseNumber(digits, range) ? range : 0.0;
}

} // namespace

uint64_t RunSettingsReader::mask(const std::string& path) const
{
    uint64_t value = 0;
    // Empty or unparseable mask text gives 0, selecting no channels.
    return text::parseUnsigned(text::trim(text(path)), value) ? value : 0;
}

double RunSettingsReader::setting(const char* key, double fallback) const
{
    double value = fallback;
    // Registry settings are text; a missing or non-numeric value keeps the fallback.
    return text::parseNumber(board.simSetting(key), value) ? value : fallback;
}

RunConfig RunSettingsReader::read() const
{
    // Per-channel defaults are sized first, the generation reader overwrites them, and the
    // registry is read last so its values, the seed included, win.
    RunConfig config;
    config.family = board.family();
    config.channels = board.channelCount();
    config.adcBits = board.adcBits();
    config.samplePeriodNs = board.samplePeriodNs();
    config.clockTickNs = board.clockTickNs();
    // The board's raw size is capped at 1 GiB before narrowing to 32 bits.
    config.maxRawBlockBytes = static_cast<uint32_t>(std::min<uint64_t>(board.maxRawDataSize(), 1u << 30));
    config.seed = text::hash64(board.family() + "/" + board.serial());
    config.dcOffsetPercent.assign(static_cast<size_t>(config.channels), 50.0);
    config.gain.assign(static_cast<size_t>(config.channels), 1.0);
    config.threshold.assign(static_cast<size_t>(config.channels), 0);
    // Generation 1 reads first-generation parameters; any other value is read as second
    // generation.
    if (board.generation() == 1)
        readFirstGeneration(config);
    else
        readSecondGeneration(config);
    readRegistry(config);
    return config;
}

void RunSettingsReader::readSecondGeneration(RunConfig& config) const
{
    config.generation = Generation::Second;
    config.recordLength = static_cast<uint32_t>(std::max(1.0, number("/par/RecordLengthS", 1000)));
    config.preTrigger = static_cast<uint32_t>(std::max(0.0, number("/par/PreTriggerS", 0)));
    // G310 and G331 never decimate and take gain from ChGain; G325 takes it from its VGAs; other
    // families keep gain 1.
    const bool decimates = config.family != "G310" && config.family != "G331";
    config.decimation = decimates ? static_cast<uint32_t>(std::max(1.0, number("/par/DecimationFactor", 1))) : 1;

    config.enabledMask = 0;
    const int vgas = board.vgaCount();
    // 64 channels on 4 VGAs give 16 per VGA, so channel 20 reads VGA 1.
    const int perVga = vgas > 0 ? std::max(1, config.channels / vgas) : 1;
    for (int c = 0; c < config.channels; ++c) {
        const size_t i = static_cast<size_t>(c);
        // Only the exact text "True" enables a channel.
        if (text(channelPath(c, "ChEnable")) == "True")
            config.enabledMask |= 1ULL << c;
        config.dcOffsetPercent[i] = number(channelPath(c, "DCOffset"), 50);
        config.threshold[i] = static_cast<int32_t>(number(channelPath(c, "TriggerThr"), 0));
        double decibels = 0;
        if (config.family == "G325")
            decibels = number("/vga/" + std::to_string(c / perVga) + "/par/VgaGain", 0);
        else if (!decimates)
            decibels = number(channelPath(c, "ChGain"), 0);
        // Decibels become an amplitude factor: 0 dB gives 1 and 20 dB gives 10.
        config.gain[i] = std::pow(10.0, decibels / 20.0);
    }
    // Only channel 0's mode is read and applies to all channels; anything but "Absolute" means
    // relative thresholds.
    config.thresholdRelative = !text::equalsNoCase(text(channelPath(0, "TriggerThrMode")), "Absolute");

    const std::string sources = text("/par/AcqTriggerSource");
    const uint64_t itla = mask("/par/ITLAMask");
    const uint64_t itlb = mask("/par/ITLBMask");
    config.triggerSources = 0;
    config.selfTriggerMask = 0;
    if (hasWord(sources, "SwTrg"))
        config.triggerSources |= TriggerSoftware;
    if (hasWord(sources, "TrgIn"))
        config.triggerSources |= TriggerExternal;
    if (hasWord(sources, "GPIO"))
        config.triggerSources |= TriggerGpio;
    if (hasWord(sources, "TestPulse"))
        config.triggerSources |= TriggerTestPulse;
    // Either combined mode adds both masks; AND and OR are not told apart here.
    if (hasWord(sources, "ITLA") || hasWord(sources, "ITLA_AND_ITLB") || hasWord(sources, "ITLA_OR_ITLB"))
        config.selfTriggerMask |= itla;
    if (hasWord(sources, "ITLB") || hasWord(sources, "ITLA_AND_ITLB") || hasWord(sources, "ITLA_OR_ITLB"))
        config.selfTriggerMask |= itlb;
    // Self-triggering is a source only when some channel bit results, so ITLA with an empty mask
    // adds nothing.
    if (config.selfTriggerMask)
        config.triggerSources |= TriggerSelf;
    config.testPulsePeriodNs = number("/par/TestPulsePeriod", 1e6);

    const std::string start = text("/par/StartSource");
    config.startSources = 0;
    if (hasWord(start, "SWcmd"))
        config.startSources |= StartOnCommand;
    if (hasWord(start, "SINLevel"))
        config.startSources |= StartOnRunLevel;
    if (hasWord(start, "EncodedClkIn"))
        config.startSources |= StartOnEncodedClock;
    if (hasWord(start, "FirstTrigger"))
        config.startSources |= StartOnFirstTrigger;
    // Auto-disarm is on unless the text is "False".
    config.autoDisarm = !text::equalsNoCase(text("/par/EnAutoDisarmAcq"), "False");

    const std::string trgOut = text("/par/TRGOUTMode");
    const std::string gpio = text("/par/GPIOMode");
    // Any of the three outputs set to "Run" makes the board drive the run level.
    config.driveRunLevel = text::equalsNoCase(trgOut, "Run") || text::equalsNoCase(gpio, "Run")
                           || text::equalsNoCase(text("/par/SyncOutMode"), "Run");
    config.trgOutSources = 0;
    config.trgOutSelfMask = 0;
    if (text::equalsNoCase(trgOut, "TrgIn") || text::equalsNoCase(gpio, "TrgIn"))
        config.trgOutSources |= TriggerExternal;
    if (text::equalsNoCase(trgOut, "GPIO"))
        config.trgOutSources |= TriggerGpio;
    if (text::equalsNoCase(trgOut, "ITLB"))
        config.trgOutSelfMask |= itlb;
    if (text::equalsNoCase(gpio, "ITLA"))
        config.trgOutSelfMask |= itla;
}

void RunSettingsReader::readFirstGeneration(RunConfig& config) const
{
    config.generation = Generation::First;
    // A zero or negative period falls back to 1 ns so the divisions below stay finite.
    const double period = config.samplePeriodNs > 0 ? config.samplePeriodNs : 1.0;
    const std::string decimationText = text("/par/Decimation_Factor");
    double decimation = 1;
    // The number is taken from the 14th character on; shorter or unparseable text keeps decimation
    // 1.
    if (decimationText.size() > 13)
        text::parseNumber(decimationText.substr(13), decimation);
    config.decimation = static_cast<uint32_t>(std::max(1.0, decimation));
    const double recordNs = number("/par/RecLen", 8000);
    // RecLen is in nanoseconds: 8000 ns at a 4 ns period gives 2000 samples.
    config.recordLength = static_cast<uint32_t>(std::max(1.0, recordNs / period));
    const double preNs = recordNs * config.decimation - number("/par/PostTrg", 0);
    // With RecLen 8000, decimation 1, PostTrg 2000 and period 4, pre-trigger is 6000 / 4 = 1500
    // samples; a negative result becomes 0.
    config.preTrigger = static_cast<uint32_t>(std::max(0.0, preNs / (period * config.decimation)));

    const int groups = board.groupCount();
    // 16 channels in 2 groups give 8 per group; a board with no groups gives 0 and reads
    // per-channel paths.
    const int perGroup = groups > 0 ? std::max(1, config.channels / groups) : 0;
    config.enabledMask = 0;
    config.selfTriggerMask = 0;
    config.trgOutSelfMask = 0;
    for (int c = 0; c < config.channels; ++c) {
        const size_t i = static_cast<size_t>(c);
        const int group = perGroup > 0 ? c / perGroup : 0;
        const bool grouped = perGroup > 0;
        const std::string enabled = grouped ? text(groupPath(group, "Gr_Enabled")) : text(channelPath(c, "Ch_Enabled"));
        // Only the exact text "TRUE" counts as enabled here.
        if (enabled == "TRUE")
            config.enabledMask |= 1ULL << c;
        config.dcOffsetPercent[i] = grouped ? number(groupPath(group, "Gr_DCOffset"), 50)
                                            : number(channelPath(c, "Ch_DCOffset"), 50);
        config.threshold[i] = static_cast<int32_t>(grouped ? number(groupPath(group, "Gr_Threshold"), 0)
                                                           : number(channelPath(c, "Ch_Threshold"), 0));
        const double range = inputRangeVpp(text(channelPath(c, "Ch_InDyn")));
        // Gain is relative to 2 Vpp, so a 0.5 Vpp range gives 4; an unreadable range gives 1.
        config.gain[i] = range > 0 ? kReferenceRangeVpp / range : 1.0;
        // A channel self-triggers if its own flag or its group's flag is set.
        if (text(channelPath(c, "Ch_Trg_Global_Gen")) == "TRUE"
            || (grouped && text(groupPath(group, "Gr_Trg_Global_Gen")) == "TRUE"))
            config.selfTriggerMask |= 1ULL << c;
        const bool outChannel = grouped ? text(groupPath(group, "Gr_Out_Propagate")) == "TRUE"
                                        : text(channelPath(c, "Ch_Out_Propagate")) == "TRUE";
        if (outChannel)
            config.trgOutSelfMask |= 1ULL << c;
    }
    config.thresholdRelative = false;

    config.triggerSources = 0;
    if (text("/par/Trg_Sw_Enable") == "TRUE")
        config.triggerSources |= TriggerSoftware;
    if (text("/par/Trg_Ext_Enable") == "TRUE")
        config.triggerSources |= TriggerExternal;
    if (config.selfTriggerMask)
        config.triggerSources |= TriggerSelf;
    config.trgInInhibit = text("/par/Ext_Trg_Inhibit") == "TRUE";

    const std::string start = text("/par/StartMode");
    // Any other start mode text starts the run on arming.
    config.startSources = text::equalsNoCase(start, "START_MODE_S_IN")       ? StartOnRunLevel
                          : text::equalsNoCase(start, "START_MODE_FIRST_TRG") ? StartOnFirstTrigger
                                                                              : StartOnArm;
    config.autoDisarm = true;

    const std::string out = text("/par/OUT_Selection");
    config.driveRunLevel = text::equalsNoCase(out, "OUT_PROPAGATION_RUN");
    config.trgOutSources = 0;
    if (text::equalsNoCase(out, "OUT_PROPAGATION_TRIGGER")) {
        if (text("/par/Trg_Sw_Out_Propagate") == "TRUE")
            config.trgOutSources |= TriggerSoftware;
        if (text("/par/Trg_Ext_Out_Propagate") == "TRUE")
            config.trgOutSources |= TriggerExternal;
    } else {
        // Channel trigger-out bits apply only when triggers propagate; every other output mode
        // clears them.
        config.trgOutSelfMask = 0;
    }
}

void RunSettingsReader::readRegistry(RunConfig& config) const
{
    config.selfRateHz = setting("selftriggerrate", 1000.0);
    config.externalRateHz = setting("externaltriggerrate", 0.0);
    config.gpioRateHz = setting("gpiotriggerrate", 0.0);
    config.sharedTrigger = board.simSetting("sharedtrigger");
    config.noiseCounts = setting("noisecounts", 2.0);
    config.jitterNs = setting("jitterns", 0.0);
    config.timeOffsetNs = setting("timeoffsetns", 0.0);
    // The default keeps 48 bits of the hash so it passes through a double without losing bits.
    config.seed = static_cast<uint64_t>(setting("seed", double(config.seed & 0xFFFFFFFFFFFFULL)));
    // An XX300 sends five 12-bit samples per 64-bit word in its raw data.
    config.packed300 = setting("packedrawdata", 0.0) != 0.0;

    // The event memory: a fixed number of events, or what the board's memory holds.
    const double eventBytes = 2.0 * config.channels * config.recordLength + 32.0;
    // 256 MB with 4 channels of 1000 samples gives 8032-byte events and 33420 events after
    // truncation.
    const double fitting = setting("memorymb", kMemoryMegabytes) * 1048576.0 / eventBytes;
    // An explicit memoryevents setting overrides the size estimate.
    const double events = setting("memoryevents", fitting);
    // The event count is clamped to between 1 and 65536 before narrowing.
    config.memoryEvents = static_cast<uint32_t>(std::clamp(events, 1.0, 65536.0));
}

} // namespace nodra
