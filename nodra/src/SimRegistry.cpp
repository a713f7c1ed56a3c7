// Built-in and configured simulated boards.
#include "SimRegistry.h"

#include "HandleTable.h"
#include "IniFile.h"
#include "LastError.h"
#include "Text.h"

#include <cstdlib>

namespace nodra {

namespace {

// Folds each byte into the value with an xor and then a multiply, so one address always gives one
// number, from one run of the process to the next.
uint32_t fnv1a(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Indexed by the link number of a first-generation URL; builtInTraits reads it only for link
// numbers 0 to 5 and never on the EthernetR8201 link.
const char* const firstGenerationByLink[] = { "XX320", "XX310", "XX331", "XX304", "XX305", "XX300" };

// The rate a board gives the pulser it names first: its external trigger rate, or the GPIO rate
// of a board wired by its GPIO input.
std::string pulserRateOf(const BoardTraits& traits)
{
    // The external rate is tried before the GPIO rate. A key counts only when its text parses as a
    // number above zero, and then the text is returned as written, so "1e3" stays "1e3".
    for (const char* key : { "externaltriggerrate", "gpiotriggerrate" }) {
        const auto found = traits.extra.find(key);
        double rate = 0;
        if (found != traits.extra.end() && text::parseNumber(found->second, rate) && rate > 0)
            return found->second;
    }
    // When neither rate is set, or each is zero or unreadable, the pulser gets the text "0".
    return "0";
}

} // namespace

SimRegistry& SimRegistry::instance()
{
    // Never destroyed, and with it every board it holds: when the process ends, threads may still
    // be inside library calls and the program's own exit handlers may still close boards, so the
    // boards, the handle table and the trigger bus all stay valid until the process is gone.
    static SimRegistry* const registry = new SimRegistry;
    return *registry;
}

BoardTraits SimRegistry::builtInTraits(const DeviceUrl& url)
{
    BoardTraits traits;
    if (url.generation() == 2) {
        std::string family = "G320";
        // Only an Ethernet URL whose host is exactly "sim-" plus the lower-case family name picks
        // that family; every other second-generation address keeps "G320".
        for (const char* candidate : { "G310", "G320", "G325", "G331" }) {
            if (url.link() == DeviceUrl::Link::Ethernet && url.host() == "sim-" + text::lower(candidate))
                family = candidate;
        }
        applyFamilyDefaults(traits, family);
    } else {
        // Any other first-generation URL, every EthernetR8201 one and link numbers 6 and up
        // included, falls back to "XX320", which also keeps the table index below 6.
        const bool linked = url.link() != DeviceUrl::Link::EthernetR8201 && url.linkNumber() < 6;
        applyFamilyDefaults(traits, linked ? firstGenerationByLink[url.linkNumber()] : "XX320");
        if (url.vmeBaseAddress() != 0)
            traits.formFactor = "VME64";
    }
    traits.address = url.address();
    uint64_t pid = 0;
    // Only a decimal PID that fits in 32 bits becomes the serial; a "0x..." text parses but fails
    // the digit check and takes the hashed serial below.
    if (url.generation() == 2 && url.link() == DeviceUrl::Link::Usb && text::parseUnsigned(url.usbPid(), pid)
        && url.usbPid().find_first_not_of("0123456789") == std::string::npos && pid <= 0xFFFFFFFFu)
        traits.serial = std::to_string(pid); // a USB board is named by its serial number
    else
        traits.serial = std::to_string(10000 + fnv1a(traits.address) % 90000);
    return traits;
}

void SimRegistry::loadOnce()
{
    // After the first call only reload changes what is loaded, so a later change of
    // NODRA_SIM_CONFIG is not seen here.
    if (loaded)
        return;
    const char* path = std::getenv("NODRA_SIM_CONFIG");
    reloadLocked(path != nullptr ? path : "");
}

VEXA_Nodra_ErrorCode SimRegistry::reloadFromEnvironment()
{
    const char* path = std::getenv("NODRA_SIM_CONFIG");
    return reload(path != nullptr ? path : "");
}

VEXA_Nodra_ErrorCode SimRegistry::reload(const std::string& configPath)
{
    // Every open handle is closed before the registry mutex is taken, so the close runs without
    // that mutex held.
    HandleTable::instance().closeAll();
    std::lock_guard<std::mutex> lock(mutex);
    return reloadLocked(configPath);
}

VEXA_Nodra_ErrorCode SimRegistry::reloadLocked(const std::string& configPath)
{
    // Set before anything can fail, so a broken file is read once and its problem stays in
    // configProblem instead of being read again on each lookup.
    loaded = true;
    configProblem.clear();
    definitions.clear();
    boards.clear();
    openResults.clear();
    sharedTriggerRates.clear();
    // With no file only built-in boards answer, and there is no problem to report.
    if (configPath.empty())
        return NODRA_OK;
    IniFile ini;
    std::string problem;
    if (ini.load(configPath, problem)) {
        for (const IniFile::Section& section : ini.sections()) {
            std::string url;
            std::string settings;
            // The Url key matches in any letter case; every other entry is passed on as
            // "key=value;", so entries Family=G310 and Channels=8 give "Family=G310;Channels=8;".
            for (const auto& entry : section.entries) {
                if (text::equalsNoCase(entry.first, "url"))
                    url = entry.second;
                else
                    settings += entry.first + "=" + entry.second + ";";
            }
            const std::string where = configPath + ", section [" + section.name + "]: ";
            DeviceUrl parsed;
            BoardTraits traits;
            if (url.empty()) {
                problem = where + "no Url=";
                // Reading stops at the first bad section; sections before it stay defined, but the
                // configProblem set below makes every board lookup fail anyway.
                break;
            }
            if (!parsed.parse(url, problem)) {
                problem = where + problem;
                break;
            }
            traits = builtInTraits(parsed);
            if (!applySettings(traits, settings, problem) || !checkTraits(traits, problem)) {
                problem = where + problem;
                break;
            }
            // Unlike define, the file may name each address only once.
            if (definitions.count(traits.address) != 0) {
                problem = where + "a second board at " + traits.address;
                break;
            }
            wireSharedTrigger(traits);
            openResults[traits.address] = traits.openResult;
            definitions[traits.address] = traits;
            // Cleared so that an empty problem after the loop means every section passed; a failed
            // ini.load leaves its own text here instead.
            problem.clear();
        }
    }
    if (problem.empty())
        return NODRA_OK;
    configProblem = "simulated boards (NODRA_SIM_CONFIG): " + problem;
    return LastError::fail(NODRA_BAD_LIBRARY_STATE, configProblem);
}

VEXA_Nodra_ErrorCode SimRegistry::traitsFor(const std::string& url, BoardTraits& traits, std::string& problem) const
{
    DeviceUrl parsed;
    if (!parsed.parse(url, problem))
        return NODRA_INVALID_PARAM;
    const auto defined = definitions.find(parsed.address());
    // A defined board wins; any other well-formed URL gets built-in traits, so a lookup fails only
    // on URL syntax.
    traits = defined != definitions.end() ? defined->second : builtInTraits(parsed);
    return NODRA_OK;
}

void SimRegistry::wireSharedTrigger(BoardTraits& traits)
{
    const auto wired = traits.extra.find("sharedtrigger");
    if (wired == traits.extra.end())
        return;
    // Lowered so "PulserA" and "pulsera" name one pulser; an empty name removes the setting and
    // the board keeps its own rate.
    const std::string name = text::lower(wired->second);
    if (name.empty()) {
        traits.extra.erase(wired);
        return;
    }
    wired->second = name;
    auto pulser = sharedTriggerRates.find(name);
    if (pulser == sharedTriggerRates.end())
        pulser = sharedTriggerRates.emplace(name, pulserRateOf(traits)).first;
    traits.extra["externaltriggerrate"] = pulser->second;
}

VEXA_Nodra_ErrorCode SimRegistry::boardLocked(const std::string& url, std::shared_ptr<Board>& board)
{
    loadOnce();
    // A broken configuration blocks every board, built-in ones too, until a reload succeeds.
    if (!configProblem.empty())
        return LastError::fail(NODRA_BAD_LIBRARY_STATE, configProblem);
    BoardTraits traits;
    std::string problem;
    const VEXA_Nodra_ErrorCode result = traitsFor(url, traits, problem);
    if (result != NODRA_OK)
        return LastError::fail(result, problem);
    // operator[] makes an empty slot on the first lookup of an address; the board is built then,
    // and every later lookup of that address returns the same board with its state.
    std::shared_ptr<Board>& existing = boards[traits.address];
    if (!existing)
        existing = std::make_shared<Board>(traits);
    board = existing;
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode SimRegistry::board(const std::string& url, std::shared_ptr<Board>& board)
{
    std::lock_guard<std::mutex> lock(mutex);
    return boardLocked(url, board);
}

VEXA_Nodra_ErrorCode SimRegistry::boardForOpen(const std::string& url, std::shared_ptr<Board>& board,
                                               VEXA_Nodra_ErrorCode& openResult)
{
    std::lock_guard<std::mutex> lock(mutex);
    const VEXA_Nodra_ErrorCode result = boardLocked(url, board);
    if (result != NODRA_OK)
        return result;
    const auto configured = openResults.find(board->traits().address);
    // An address with no recorded result opens with NODRA_OK.
    openResult = configured == openResults.end() ? NODRA_OK : configured->second;
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode SimRegistry::define(const std::string& url, const std::string& settings)
{
    std::lock_guard<std::mutex> lock(mutex);
    loadOnce();
    DeviceUrl parsed;
    std::string problem;
    if (!parsed.parse(url, problem))
        return LastError::fail(NODRA_INVALID_PARAM, problem);
    BoardTraits traits = builtInTraits(parsed);
    if (!applySettings(traits, settings, problem) || !checkTraits(traits, problem))
        return LastError::fail(NODRA_INVALID_VALUE, problem);
    wireSharedTrigger(traits);
    // A redefinition replaces the earlier one, and the open result from its settings replaces any
    // that setOpenResult stored.
    definitions[traits.address] = traits;
    openResults[traits.address] = traits.openResult;
    boards.erase(traits.address); // the next open meets the new board
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode SimRegistry::setOpenResult(const std::string& url, VEXA_Nodra_ErrorCode result)
{
    std::lock_guard<std::mutex> lock(mutex);
    loadOnce();
    BoardTraits traits;
    std::string problem;
    // Goes through traitsFor, so any URL with the same address reaches the same entry; the board
    // itself is kept, and the result applies from the next boardForOpen.
    const VEXA_Nodra_ErrorCode parsed = traitsFor(url, traits, problem);
    if (parsed != NODRA_OK)
        return LastError::fail(parsed, problem);
    openResults[traits.address] = result;
    return NODRA_OK;
}

} // namespace nodra
