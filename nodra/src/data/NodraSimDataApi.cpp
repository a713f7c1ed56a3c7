// Test controls of the simulated boards' data path (VEXA_NodraSimData.h).
#include "VEXA_NodraSimData.h"

#include "Board.h"
#include "DataRunEngine.h"
#include "LastError.h"
#include "SimRegistry.h"

#include <functional>
#include <string>

using namespace nodra;

namespace {

// Runs `change` on the data path of the board at url.
VEXA_Nodra_ErrorCode onDataPath(const char* url, const std::function<void(data::Board&)>& change)
{
    std::shared_ptr<Board> board;
    // A null url is looked up as the empty string, and a failed lookup returns the registry's own
    // error code unchanged.
    const VEXA_Nodra_ErrorCode found = SimRegistry::instance().board(url != nullptr ? url : "", board);
    if (found != NODRA_OK)
        return found;
    // Only a board whose engine is a DataRunEngine has a data path; any other engine makes every
    // call below fail with NODRA_NOT_SUPPORTED.
    auto* engine = dynamic_cast<DataRunEngine*>(&board->engine());
    if (!engine)
        return LastError::fail(NODRA_NOT_SUPPORTED, "the board has no simulated data path");
    // The change runs on the caller's thread before NODRA_OK is returned, so the board's fault
    // settings are in place when the call returns.
    change(engine->dataBoard());
    return NODRA_OK;
}

} // namespace

extern "C" {

VEXA_Nodra_ErrorCode nodraSimFailReadsAfter(const char* url, uint64_t events, VEXA_Nodra_ErrorCode code, int times)
{
    return onDataPath(url, [&](data::Board& data) { data.failReadsAfter(events, code, times); });
}

VEXA_Nodra_ErrorCode nodraSimStopAnsweringAfter(const char* url, uint64_t events)
{
    return onDataPath(url, [&](data::Board& data) { data.stopAnsweringAfter(events); });
}

VEXA_Nodra_ErrorCode nodraSimRaiseFlagsAfter(const char* url, uint64_t events, uint32_t flags)
{
    return onDataPath(url, [&](data::Board& data) { data.raiseFlagsAfter(events, flags); });
}

VEXA_Nodra_ErrorCode nodraSimLoseTriggersAfter(const char* url, uint64_t events, uint32_t count)
{
    return onDataPath(url, [&](data::Board& data) { data.loseTriggersAfter(events, count); });
}

VEXA_Nodra_ErrorCode nodraSimEndRunAfter(const char* url, uint64_t events)
{
    return onDataPath(url, [&](data::Board& data) { data.endRunAfter(events); });
}

VEXA_Nodra_ErrorCode nodraSimRunCounts(const char* url, uint64_t* produced, uint64_t* dropped)
{
    // Both out-pointers are optional: a null one is skipped, and neither is written when the
    // lookup or engine check fails.
    return onDataPath(url, [&](data::Board& data) {
        uint64_t stored = 0;
        uint64_t lost = 0;
        data.runCounts(stored, lost);
        if (produced)
            *produced = stored;
        if (dropped)
            *dropped = lost;
    });
}

VEXA_Nodra_ErrorCode nodraSimClearDataFaults(const char* url)
{
    return onDataPath(url, [](data::Board& data) { data.clearFaults(); });
}

// The clock calls are static on data::SimClock and name no board, so they take no url and report
// no error.
void nodraSimHoldClock(uint64_t startNs)
{
    data::SimClock::useManual(startNs);
}

void nodraSimAdvanceClock(uint64_t ns)
{
    data::SimClock::advance(ns);
}

void nodraSimReleaseClock(void)
{
    data::SimClock::useRealTime();
}

} // extern "C"
