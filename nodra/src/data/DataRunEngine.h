// The run engine of a simulated board with a data path: it turns the board's parameters into a
// run configuration for its data::Board, passes the board's commands on, and serves the scope
// and raw endpoints' reads.
#pragma once

#include "RunEngine.h"
#include "VEXA_NodraData.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace nodra {

class DataRunEngine : public RunEngine
{
public:
    // `silence` makes the whole board stop answering (the data path's fault reaches every call).
    DataRunEngine(BoardContext& board, std::function<void()> silence);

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

    data::Board& dataBoard() { return data; }

private:
    // The board's settings as a run configuration (reads the parameters through the context).
    data::RunConfig currentRun() const;
    void applyRegistryFaults();
    // Writes since the last look reach the run (a burst of writes costs one reading).
    void applyChangedSettings();
    void forwardFaults();

    BoardContext& board;
    data::Board data;
    std::atomic<bool> runConfigured{false}; // armed since the last reset: writes reach the run
    std::atomic<bool> settingsChanged{false};
    std::atomic<uint32_t> forwardedFlags{0};
    std::function<void()> silence;

    mutable std::mutex formatMutex;
    data::ReadFormat scopeFormat;
};

} // namespace nodra
