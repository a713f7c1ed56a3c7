// The registry of simulated boards: which board a device URL reaches. Built-in boards answer every
// well-formed URL (second generation: host "sim-g310", "sim-g320", "sim-g325" or "sim-g331" gives
// that family, any other address a "G320"; first generation: link numbers 0 to 5 give "XX320",
// "XX310", "XX331", "XX304", "XX305", "XX300", any other link an "XX320"). The INI file named by
// NODRA_SIM_CONFIG, and tests, define boards of their own at given addresses, and may wire the
// external and GPIO inputs of several boards to one named pulser. A board keeps its state from one
// open to the next, as a powered board would, until the registry is reset.
#pragma once

#include "Board.h"
#include "BoardTraits.h"
#include "DeviceUrl.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace nodra {

class SimRegistry
{
public:
    static SimRegistry& instance();

    // The board an open of url reaches, and the result the open gives (0, -14 or a failure code).
    VEXA_Nodra_ErrorCode boardForOpen(const std::string& url, std::shared_ptr<Board>& board,
                                      VEXA_Nodra_ErrorCode& openResult);
    // The board at url for the test controls (created when no open reached it yet).
    VEXA_Nodra_ErrorCode board(const std::string& url, std::shared_ptr<Board>& board);

    VEXA_Nodra_ErrorCode define(const std::string& url, const std::string& settings);
    VEXA_Nodra_ErrorCode setOpenResult(const std::string& url, VEXA_Nodra_ErrorCode result);
    // Forgets every board and definition and reads the file at path ("" = none).
    VEXA_Nodra_ErrorCode reload(const std::string& configPath);
    // The same with the file named by NODRA_SIM_CONFIG.
    VEXA_Nodra_ErrorCode reloadFromEnvironment();

    // The traits of a board the registry does not define.
    static BoardTraits builtInTraits(const DeviceUrl& url);

private:
    SimRegistry() = default;
    void loadOnce(); // with the mutex held
    VEXA_Nodra_ErrorCode reloadLocked(const std::string& configPath);
    VEXA_Nodra_ErrorCode boardLocked(const std::string& url, std::shared_ptr<Board>& board);
    VEXA_Nodra_ErrorCode traitsFor(const std::string& url, BoardTraits& traits, std::string& problem) const;
    // A board whose setting SharedTrigger names a pulser gets the pulser's rate: that of the first
    // board defined with the name.
    void wireSharedTrigger(BoardTraits& traits);

    std::mutex mutex;
    bool loaded = false;
    std::string configProblem; // a broken NODRA_SIM_CONFIG: every open fails with it
    std::map<std::string, BoardTraits> definitions; // by address
    std::map<std::string, std::shared_ptr<Board>> boards; // by address
    std::map<std::string, VEXA_Nodra_ErrorCode> openResults; // by address
    std::map<std::string, std::string> sharedTriggerRates; // pulser name (lower case) -> rate text
};

} // namespace nodra
