// The seam between a simulated board's parameter model and its data path. Every board owns one
// RunEngine: the board tells it about the commands it executes and the values written, and hands
// it the endpoint calls (read format, data reads). The engine drives the run status the board
// reports ("/par/AcquisitionStatus", "/par/AcqRunning"). createRunEngine picks the engine.
#pragma once

#include "BoardContext.h"
#include "Node.h"
#include "VEXA_Nodra.h"

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nodra {

// One field of a read format, as given in the JSON text: name and type in upper case.
struct ReadField {
    std::string name;
    std::string type;
    int dim = 0;
};

// Status-word bits (the second generation's "/par/AcquisitionStatus").
enum RunStatusBit : uint32_t { RunArmed = 0x1, RunRunning = 0x2, RunBusy = 0x10 };

class RunEngine
{
public:
    virtual ~RunEngine() = default;

    // Commands, after the board executed them successfully. Never called with the board's
    // parameter lock held; one at a time per board.
    virtual void armed() = 0;
    virtual void disarmed() = 0;
    virtual void softwareStarted() = 0;
    virtual void softwareStopped() = 0;
    virtual void cleared() = 0;
    virtual void softwareTrigger() = 0;
    // Reset and reboot: the parameters are back at their power-on values; the run is over and
    // its data gone.
    virtual void reset() = 0;
    // The last handle to the board was closed, or the simulator is being reset: wake blocked reads.
    virtual void disconnected() = 0;

    // After every successful write, with the node's full path (any thread, no board lock held).
    virtual void parameterChanged(const std::string& fullPath) = 0;

    // RunStatusBit bits; called whenever a status parameter is read, with no board lock held.
    virtual uint32_t status() const = 0;

    // json is the caller's text, already checked to be a list of fields known for the endpoint.
    virtual VEXA_Nodra_ErrorCode setReadFormat(Endpoint endpoint, const std::string& json,
                                               const std::vector<ReadField>& fields)
        = 0;
    // One out pointer per format field in args. Blocks at most timeoutMs without holding any lock
    // that commands or parameter calls need: 0 data, NODRA_TIMEOUT, NODRA_STOP, other failures.
    virtual VEXA_Nodra_ErrorCode readData(Endpoint endpoint, int timeoutMs, va_list* args) = 0;
};

// The engine of a new board (RunEngineFactory.cpp).
std::unique_ptr<RunEngine> createRunEngine(BoardContext& board);

} // namespace nodra
