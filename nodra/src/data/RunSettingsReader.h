// Reads a simulated board's parameters into the run configuration of its data path: record
// length, pre-trigger, channels, offsets, gains and thresholds, trigger sources, start mode and
// what the board sends to or takes from the other boards; the registry entry adds the signal's
// rates, the pulser the external and GPIO inputs are wired to, the memory size and the clock
// offsets.
#pragma once

#include "BoardContext.h"
#include "VEXA_NodraData.h"

namespace nodra {

class RunSettingsReader
{
public:
    explicit RunSettingsReader(const BoardContext& board) : board(board) {}

    data::RunConfig read() const;

private:
    void readSecondGeneration(data::RunConfig& config) const;
    void readFirstGeneration(data::RunConfig& config) const;
    void readRegistry(data::RunConfig& config) const;

    std::string text(const std::string& path) const { return board.value(path); }
    double number(const std::string& path, double fallback) const { return board.number(path, fallback); }
    uint64_t mask(const std::string& path) const;
    double setting(const char* key, double fallback) const;

    const BoardContext& board;
};

} // namespace nodra
