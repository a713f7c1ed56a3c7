// The run engine of a board without a data path: it follows arm, start, stop and disarm so the
// status parameters read as a board's would, and its reads deliver no event (time-out while a run
// is on, "acquisition ended" once it is over).
#pragma once

#include "RunEngine.h"

#include <condition_variable>
#include <mutex>

namespace nodra {

class IdleRunEngine : public RunEngine
{
public:
    explicit IdleRunEngine(BoardContext& board);

    void armed() override;
    void disarmed() override;
    void softwareStarted() override;
    void softwareStopped() override;
    void cleared() override;
    void softwareTrigger() override;
    void reset() override;
    void disconnected() override;
    void parameterChanged(const std::string& fullPath) override;
    uint32_t status() const override;
    VEXA_Nodra_ErrorCode setReadFormat(Endpoint endpoint, const std::string& json,
                                       const std::vector<ReadField>& fields) override;
    VEXA_Nodra_ErrorCode readData(Endpoint endpoint, int timeoutMs, va_list* args) override;

private:
    void endRun(); // with the lock held
    bool startsOnFirstTrigger() const;

    BoardContext& board;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool isArmed = false;
    bool isRunning = false;
    bool runEnded = false; // a run was on and is over: reads answer NODRA_STOP until the next arm
    unsigned long long disconnections = 0;
};

} // namespace nodra
