// One simulated board: its node tree, parameter values, commands, faults and call record, behind
// the operations of the device library. Thread-safe: the tree's shape is fixed once built, values,
// faults and the record are guarded by one mutex, commands are executed one at a time, and the
// run engine is called without the value mutex held.
#pragma once

#include "BoardContext.h"
#include "BoardTraits.h"
#include "Node.h"
#include "RunEngine.h"
#include "VEXA_Nodra.h"

#include <atomic>
#include <cstdarg>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nodra {

// Operations a provoked path fault applies to (the NODRA_SIM_* bits of the control header).
enum FaultOperation : int { FaultRead = 1, FaultWrite = 2, FaultCommand = 4, FaultLookup = 8, FaultBrowse = 16 };

class Board : public BoardContext
{
public:
    explicit Board(BoardTraits traits);
    ~Board() override;
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const BoardTraits& traits() const { return boardTraits; }
    const Node& root() const { return *rootNode; }
    const Node* nodeById(uint32_t id) const { return id < nodes.size() ? nodes[id] : nullptr; }

    // Library operations on paths relative to a node of this board. Each failure sets the
    // calling thread's last-error text.
    VEXA_Nodra_ErrorCode checkAnswering() const;
    // Waits the board's configured call delay (CallDelayUs) before a call is served.
    void delayCall() const;
    // A provoked fault of listing or naming the node (NODRA_SIM_BROWSE).
    VEXA_Nodra_ErrorCode browseFault(const Node& node) const { return pathFault(node, FaultBrowse); }
    VEXA_Nodra_ErrorCode resolve(const Node& base, const std::string& path, const Node*& found) const;
    // A provoked lookup fault of the node or of one above it.
    VEXA_Nodra_ErrorCode lookupFault(const Node& node) const;
    VEXA_Nodra_ErrorCode getValue(const Node& base, const std::string& path, std::string& value) const;
    VEXA_Nodra_ErrorCode setValue(const Node& base, const std::string& path, const std::string& value);
    VEXA_Nodra_ErrorCode sendCommand(const Node& base, const std::string& path);
    VEXA_Nodra_ErrorCode setReadFormat(const Node& endpoint, const std::string& json);
    VEXA_Nodra_ErrorCode readData(const Node& endpoint, int timeoutMs, va_list* args);

    // Open handles on the board; the engine hears when the last one closes.
    void sessionOpened();
    void sessionClosed();

    // Simulation control.
    std::vector<std::string> callRecord() const;
    void clearCallRecord();
    void setAnswering(bool answering);
    void setErrorFlags(uint32_t flags);
    uint32_t errorFlags() const { return flags.load(); }
    void setPathFault(const std::string& path, int operations, VEXA_Nodra_ErrorCode code);
    // What a read-only reading returns until the next reset.
    VEXA_Nodra_ErrorCode setReading(const std::string& path, const std::string& value);
    RunEngine& engine() { return *runEngine; }

    // BoardContext.
    std::string value(const std::string& path) const override;
    double number(const std::string& path, double fallback) const override;
    int generation() const override { return boardTraits.generation; }
    std::string family() const override { return boardTraits.family; }
    std::string serial() const override { return boardTraits.serial; }
    std::string address() const override { return boardTraits.address; }
    int channelCount() const override { return boardTraits.channels; }
    int groupCount() const override { return boardTraits.family == "XX320" ? boardTraits.groupCount : 0; }
    int vgaCount() const override { return boardTraits.family == "G325" ? boardTraits.vgaCount : 0; }
    double samplePeriodNs() const override { return boardTraits.samplePeriodNs(); }
    int adcBits() const override { return boardTraits.adcBits; }
    double clockTickNs() const override;
    uint64_t maxRawDataSize() const override { return boardTraits.maxRawDataSize; }
    bool answering() const override;
    std::string simSetting(const std::string& key) const override;
    void raiseErrorFlags(uint32_t raised) override { flags.fetch_or(raised); }

    // Model building, before the board is used.
    Node* addNode(Node* parent, const std::string& name, NodeKind kind);
    Node* rootForBuilding() { return rootNode; }
    void registerParameter(Parameter* parameter) { parameters.push_back(parameter); }
    // A parameter in samples and its twin in ns: writing either sets both, aligned as the samples
    // parameter aligns.
    void addSampleTimePair(Parameter* samples, Parameter* time);
    // Recomputed under the value lock after every write and reset (volts per count from gains...).
    void addDerivedRule(std::function<void()> rule);

private:
    struct Target {
        const Node* node;
        std::string shownPath; // the full path as the record shows it
    };
    VEXA_Nodra_ErrorCode resolveTargets(const Node& base, const std::string& path, std::vector<Target>& targets) const;
    VEXA_Nodra_ErrorCode writeTargets(const std::vector<Target>& targets, const std::string& value);
    void storeLocked(Parameter& parameter, const std::string& canonical);
    bool writeSampleTimeTwin(Parameter& parameter, const std::string& value, std::string& problem);
    void refreshDerivedLocked();
    void restorePowerOn();
    bool rebooting() const;
    VEXA_Nodra_ErrorCode pathFault(const Node& node, FaultOperation operation) const;
    std::string liveValue(LiveValue live) const;
    void record(const std::string& line, VEXA_Nodra_ErrorCode result);
    void execute(Command command);
    // Faults of the registry entry timed from the first open (RaiseFlagsAfterMs with RaiseFlags,
    // StopAnsweringAfterMs): armed by the open, applied by the first call once they are due.
    void armTimedFaults();
    void applyTimedFaults() const;

    BoardTraits boardTraits;
    std::vector<Node*> nodes; // by id
    std::unique_ptr<Node> ownedRoot;
    Node* rootNode = nullptr;
    std::vector<Parameter*> parameters;
    struct SampleTimePair {
        Parameter* samples;
        Parameter* time;
    };
    std::vector<SampleTimePair> sampleTimePairs;
    std::vector<std::function<void()>> derivedRules;

    mutable std::mutex valueMutex; // values, path faults, call record
    std::mutex commandMutex; // one command at a time
    std::map<std::string, VEXA_Nodra_ErrorCode> readFaults, writeFaults, commandFaults, lookupFaults,
        browseFaults; // lower-case paths
    std::vector<std::string> calls;

    // Mutable: a timed fault falls due inside a read.
    mutable std::atomic<bool> answers { true };
    std::atomic<long long> unavailableUntilMs { 0 }; // steady-clock ms, while a reboot runs
    mutable std::atomic<uint32_t> flags { 0 };
    mutable std::atomic<long long> flagsDueAtMs { 0 }; // steady-clock ms; 0 none pending
    mutable std::atomic<long long> silenceDueAtMs { 0 };
    std::atomic<int> openSessions { 0 };
    std::unique_ptr<RunEngine> runEngine;
};

} // namespace nodra
