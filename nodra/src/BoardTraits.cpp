// Family facts of the simulated boards and the registry settings that change them.
#include "BoardTraits.h"

#include "Text.h"

#include <cmath>

namespace nodra {

namespace {

// One row of facts per family code, copied into BoardTraits by applyFamilyDefaults. In the table,
// vgaCount is non-zero only for G325 and groupCount only for XX320.
struct FamilyFacts {
    const char* code;
    int generation;
    int channels;
    double sampleRateMHz;
    int adcBits;
    int vgaCount;
    int groupCount;
    const char* modelName;
};

// Channel counts, rates and resolutions of the boards each family stands for.
const FamilyFacts families[] = {
    { "G310", 2, 16, 500, 14, 0, 0, "VX-G310" },
    { "G320", 2, 64, 125, 14, 0, 0, "VX-G320" },
    { "G325", 2, 64, 125, 14, 4, 0, "VX-G325" },
    { "G331", 2, 16, 1000, 12, 0, 0, "VX-G331" },
    { "XX320", 1, 64, 62.5, 12, 0, 8, "VXX320" },
    { "XX331", 1, 8, 1000, 10, 0, 0, "VXX331" },
    { "XX304", 1, 8, 250, 16, 0, 0, "VXX304" },
    { "XX305", 1, 8, 500, 14, 0, 0, "VXX305" },
    { "XX310", 1, 8, 250, 14, 0, 0, "VXX310" },
    { "XX300", 1, 8, 100, 12, 0, 0, "VXX300" },
};

// Parses a whole number within [minimum, maximum]. The text is first tried as a number and,
// failing that, as an unsigned value through text::parseUnsigned. Either way it must be integral,
// so "12.0" gives 12 and "12.5" is refused; out changes only on success.
bool parseInt(const std::string& value, long long minimum, long long maximum, long long& out)
{
    double v = 0;
    if (!text::parseNumber(value, v)) {
        uint64_t u = 0;
        if (!text::parseUnsigned(value, u))
            return false;
        v = static_cast<double>(u);
    }
    if (v != std::floor(v) || v < static_cast<double>(minimum) || v > static_cast<double>(maximum))
        return false;
    out = static_cast<long long>(v);
    return true;
}

// Accepts four spellings each for true and false, in any letter case and with surrounding blanks.
// Anything else leaves out unchanged and returns false.
bool parseBool(const std::string& value, bool& out)
{
    const std::string v = text::lower(text::trim(value));
    if (v == "true" || v == "1" || v == "yes" || v == "on")
        out = true;
    else if (v == "false" || v == "0" || v == "no" || v == "off")
        out = false;
    else
        return false;
    return true;
}

// Splits a comma-separated list into trimmed paths and drops empty entries, so "a, ,b" gives two
// paths.
std::vector<std::string> pathList(const std::string& value)
{
    std::vector<std::string> paths;
    for (const std::string& part : text::split(value, ',')) {
        const std::string path = text::trim(part);
        if (!path.empty())
            paths.push_back(path);
    }
    return paths;
}

} // namespace

// Matches the family code without regard to case and stores the table's own spelling, so "g325"
// becomes "G325". Besides the table facts, it resets the release texts, the input range and the
// raw-data limit (8u << 20, which is 8 MiB), and leaves serial, fwType and formFactor as they
// were. An unknown family changes nothing and returns false.
bool applyFamilyDefaults(BoardTraits& traits, const std::string& family)
{
    for (const FamilyFacts& f : families) {
        if (!text::equalsNoCase(family, f.code))
            continue;
        traits.family = f.code;
        traits.generation = f.generation;
        traits.channels = f.channels;
        traits.sampleRateMHz = f.sampleRateMHz;
        traits.adcBits = f.adcBits;
        traits.vgaCount = f.vgaCount;
        traits.groupCount = f.groupCount;
        traits.modelName = f.modelName;
        // The release texts depend only on the generation.
        traits.firmwareRelease = f.generation == 2 ? "2024.03.1" : "4.22";
        traits.rocRelease = f.generation == 2 ? "" : "4.25";
        traits.inputRangeVpp = 2.0;
        traits.maxRawDataSize = 8u << 20;
        return true;
    }
    return false;
}

bool applySetting(BoardTraits& traits, const std::string& rawKey, const std::string& rawValue, std::string& problem)
{
    // Keys are trimmed and lower-cased, so "Channels" and " channels " name the same setting;
    // problem quotes the key and value as written.
    const std::string key = text::lower(text::trim(rawKey));
    const std::string value = text::trim(rawValue);
    long long n = 0;
    double d = 0;
    const auto bad = [&](const std::string& expected) {
        problem = "setting " + rawKey + "=" + rawValue + ": " + expected;
        return false;
    };
    // Each recognised key validates its value, and on failure the trait keeps its previous value.
    if (key == "family") {
        if (!applyFamilyDefaults(traits, value))
            return bad("unknown family (G310, G320, G325, G331, XX320, XX331, XX304, XX305, XX310, XX300)");
    } else if (key == "modelname") {
        traits.modelName = value;
    } else if (key == "serial") {
        if (!parseInt(value, 0, 4294967295LL, n))
            return bad("expected an unsigned 32-bit number");
        // The serial is kept as the decimal text of the parsed number, so "007" is stored as "7".
        traits.serial = std::to_string(n);
    } else if (key == "fwtype") {
        traits.fwType = value;
    } else if (key == "formfactor") {
        traits.formFactor = value;
    } else if (key == "firmwarerelease") {
        traits.firmwareRelease = value;
    } else if (key == "rocrelease") {
        traits.rocRelease = value;
    } else if (key == "sfplinkprotocol") {
        traits.sfpLinkProtocol = value;
    } else if (key == "channels") {
        if (!parseInt(value, 1, 64, n))
            return bad("expected 1 to 64");
        traits.channels = static_cast<int>(n);
    } else if (key == "sampleratemhz") {
        if (!text::parseNumber(value, d) || d < 1 || d > 10000)
            return bad("expected 1 to 10000 (MHz)");
        traits.sampleRateMHz = d;
    } else if (key == "adcbits") {
        if (!parseInt(value, 8, 16, n))
            return bad("expected 8 to 16");
        traits.adcBits = static_cast<int>(n);
    } else if (key == "inputrange") {
        if (!text::parseNumber(value, d) || d <= 0 || d > 100)
            return bad("expected a range in Vpp");
        traits.inputRangeVpp = d;
    } else if (key == "vgas") {
        if (!parseInt(value, 0, 64, n))
            return bad("expected 0 to 64");
        traits.vgaCount = static_cast<int>(n);
    } else if (key == "groups") {
        if (!parseInt(value, 0, 64, n))
            return bad("expected 0 to 64");
        traits.groupCount = static_cast<int>(n);
    } else if (key == "maxrawdatasize") {
        if (!parseInt(value, 4096, 1LL << 32, n))
            return bad("expected 4096 to 4294967296 bytes");
        traits.maxRawDataSize = static_cast<uint64_t>(n);
    } else if (key == "openresult") {
        if (!parseInt(value, -1000, 0, n))
            return bad("expected 0 or a negative result code");
        traits.openResult = static_cast<VEXA_Nodra_ErrorCode>(n);
    } else if (key == "answering") {
        // parseBool writes into traits.answering only when the text is one of its spellings.
        if (!parseBool(value, traits.answering))
            return bad("expected true or false");
    } else if (key == "errorflags") {
        uint64_t flags = 0;
        // The mask takes whatever text::parseUnsigned accepts, as long as it fits in 32 bits.
        if (!text::parseUnsigned(value, flags) || flags > 0xFFFFFFFFu)
            return bad("expected a 32-bit decimal or 0x mask");
        traits.errorFlags = static_cast<uint32_t>(flags);
    } else if (key == "failread") {
        // The fail lists replace any earlier list of the same key rather than adding to it.
        traits.failRead = pathList(value);
    } else if (key == "failwrite") {
        traits.failWrite = pathList(value);
    } else if (key == "failcommand") {
        traits.failCommand = pathList(value);
    } else if (key == "faillookup") {
        traits.failLookup = pathList(value);
    } else if (key == "failcode") {
        // The failure code must be negative, whereas openresult also allows 0.
        if (!parseInt(value, -1000, -1, n))
            return bad("expected a negative result code");
        traits.failCode = static_cast<VEXA_Nodra_ErrorCode>(n);
    } else if (key == "rebootms") {
        if (!parseInt(value, 0, 600000, n))
            return bad("expected 0 to 600000 ms");
        traits.rebootMs = static_cast<int>(n);
    } else if (key == "calldelayus") {
        if (!parseInt(value, 0, 1000000, n))
            return bad("expected 0 to 1000000 us");
        traits.callDelayUs = static_cast<int>(n);
    } else if (key == "extrarootfolders") {
        if (!parseInt(value, 0, 4096, n))
            return bad("expected 0 to 4096");
        traits.extraRootFolders = static_cast<int>(n);
    } else if (key == "widechoice") {
        if (!parseInt(value, 0, 1024, n))
            return bad("expected 0 to 1024");
        traits.wideChoice = static_cast<int>(n);
    } else if (key == "url" || key.empty()) {
        // The registry reads the address itself.
    } else {
        // Unrecognised keys are kept, with trimmed values, in extra, where simSetting finds them.
        // This is how settings such as raiseflagsafterms and stopansweringafterms reach the board.
        traits.extra[key] = value;
    }
    return true;
}

// Parses ';'-separated key=value pairs, skipping blank parts, and applies them in order. The first
// bad setting stops the rest, and the settings before it stay applied to traits.
bool applySettings(BoardTraits& traits, const std::string& settings, std::string& problem)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& part : text::split(settings, ';')) {
        if (text::trim(part).empty())
            continue;
        // The split is at the first '=', so a value may itself contain '='.
        const std::size_t equals = part.find('=');
        if (equals == std::string::npos) {
            problem = "setting \"" + part + "\" has no '='";
            return false;
        }
        const std::string key = part.substr(0, equals);
        const std::string value = part.substr(equals + 1);
        // A family setting is moved to the front because applyFamilyDefaults overwrites channels,
        // rates and other facts. With "Channels=8;Family=G310", the family is applied first and
        // the 8 channels are kept.
        if (text::equalsNoCase(text::trim(key), "family"))
            pairs.insert(pairs.begin(), { key, value });
        else
            pairs.emplace_back(key, value);
    }
    for (const auto& pair : pairs) {
        if (!applySetting(traits, pair.first, pair.second, problem))
            return false;
    }
    return true;
}

bool checkTraits(const BoardTraits& traits, std::string& problem)
{
    // vgaCount < 1 is tested first, so the modulo never divides by zero. For example, 64 channels
    // with 4 amplifiers pass and 64 with 3 fail; XX320 groups follow the same rule.
    if (traits.family == "G325" && (traits.vgaCount < 1 || traits.channels % traits.vgaCount != 0)) {
        problem = "a G325 board needs a number of amplifiers (Vgas) that divides its channels";
        return false;
    }
    if (traits.family == "XX320" && (traits.groupCount < 1 || traits.channels % traits.groupCount != 0)) {
        problem = "an XX320 board needs a number of groups (Groups) that divides its channels";
        return false;
    }
    // These three texts must not be empty. formFactor and the release texts may be empty, and four
    // of the texts, serial not among them, are length-limited below.
    if (traits.fwType.empty() || traits.modelName.empty() || traits.serial.empty()) {
        problem = "firmware type, model name and serial number must not be empty";
        return false;
    }
    if (traits.fwType.size() > 255 || traits.modelName.size() > 255 || traits.formFactor.size() > 255
        || traits.firmwareRelease.size() > 255) {
        problem = "identity texts are limited to 255 characters";
        return false;
    }
    return true;
}

} // namespace nodra
