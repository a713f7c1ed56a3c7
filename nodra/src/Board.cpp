// Operations of one simulated board.
#include "Board.h"

#include "BoardModels.h"
#include "LastError.h"
#include "ReadFormat.h"
#include "Text.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace nodra {

namespace {

// Upper bound on the nodes one component of a range path may expand to. resolveTargets checks it
// after each child it adds, so the frontier of a later step never holds more than this many nodes.
constexpr std::size_t maxRangeTargets = 4096;

// Milliseconds on the monotonic steady clock, so reboot windows and timed faults are not moved by
// changes of wall-clock time.
long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Builds the key the fault maps use: each component that text::pathComponents yields, lower-cased
// and prefixed with "/", or "/" when there are none. pathFault and lookupFault then find the key
// with the lower-cased node path.
std::string normalisedPath(const std::string& path)
{
    std::string out;
    for (const std::string& component : text::pathComponents(path))
        out += "/" + text::lower(component);
    return out.empty() ? "/" : out;
}

// Joins a base path and a relative path for the call record when no node was resolved. A base of
// "/" starts from empty so the result does not begin with two slashes.
std::string joined(const std::string& base, const std::string& rest)
{
    std::string out = base == "/" ? "" : base;
    for (const std::string& component : text::pathComponents(rest))
        out += "/" + component;
    return out.empty() ? "/" : out;
}

// Kind names for error texts; the return after the switch covers values outside the enumerators.
const char* kindName(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Parameter:
        return "parameter";
    case NodeKind::Command:
        return "command";
    case NodeKind::Attribute:
        return "attribute";
    case NodeKind::Endpoint:
        return "endpoint";
    case NodeKind::Folder:
        return "folder";
    }
    return "node";
}

} // namespace

Board::Board(BoardTraits traits)
    : boardTraits(std::move(traits))
{
    // The root is created and pushed first so it gets id 0, and every node addNode adds later gets
    // the index it is stored at.
    ownedRoot = std::make_unique<Node>("", NodeKind::Folder, nullptr, 0);
    rootNode = ownedRoot.get();
    nodes.push_back(rootNode);
    // The model is built before the derived rules run, since the rules it registers read
    // parameters it creates.
    buildBoardModel(*this);
    refreshDerivedLocked();
    answers = boardTraits.answering;
    flags = boardTraits.errorFlags;
    // Faults named in the registry entry all take the one failCode, and their keys are normalised
    // like those of setPathFault.
    for (const std::string& path : boardTraits.failRead)
        readFaults[normalisedPath(path)] = boardTraits.failCode;
    for (const std::string& path : boardTraits.failWrite)
        writeFaults[normalisedPath(path)] = boardTraits.failCode;
    for (const std::string& path : boardTraits.failCommand)
        commandFaults[normalisedPath(path)] = boardTraits.failCode;
    for (const std::string& path : boardTraits.failLookup)
        lookupFaults[normalisedPath(path)] = boardTraits.failCode;
    // The engine is created last, once the tree, values and faults exist, since it may query the
    // board through BoardContext.
    runEngine = createRunEngine(*this);
}

Board::~Board()
{
    // Destroys the engine explicitly at the start of destruction, while every other member of the
    // board still exists.
    runEngine.reset();
}

Node* Board::addNode(Node* parent, const std::string& name, NodeKind kind)
{
    // The new node's id is the size of nodes before it is appended, so nodeById(id) returns it;
    // the parent takes ownership of the node.
    Node* added = parent->addChild(std::make_unique<Node>(name, kind, parent, static_cast<uint32_t>(nodes.size())));
    nodes.push_back(added);
    return added;
}

void Board::addSampleTimePair(Parameter* samples, Parameter* time)
{
    sampleTimePairs.push_back({ samples, time });
}

void Board::addDerivedRule(std::function<void()> rule)
{
    derivedRules.push_back(std::move(rule));
}

double Board::clockTickNs() const
{
    // Time-stamp unit: 8 ns on second-generation boards; otherwise 20 ns for a family name
    // containing "304" (such as XX304) and 16 ns for the others.
    if (boardTraits.generation == 2)
        return 8;
    return boardTraits.family.find("304") != std::string::npos ? 20 : 16;
}

bool Board::rebooting() const
{
    // The clock is read only once a reboot was asked for: data reads pass here every event.
    const long long until = unavailableUntilMs.load();
    // A value of 0 means no reboot was asked for. A past deadline also reads as not rebooting, so
    // the window ends without anyone clearing it.
    return until != 0 && steadyMs() < until;
}

bool Board::answering() const
{
    // Timed faults are applied first so one that fell due is seen by this very call.
    applyTimedFaults();
    return answers.load() && !rebooting();
}

VEXA_Nodra_ErrorCode Board::checkAnswering() const
{
    applyTimedFaults();
    // A silenced board is reported before a rebooting one; both use NODRA_COMMUNICATION_ERROR with
    // different texts.
    if (!answers.load())
        return LastError::fail(NODRA_COMMUNICATION_ERROR, "the board at " + boardTraits.address + " does not answer");
    if (rebooting())
        return LastError::fail(NODRA_COMMUNICATION_ERROR, "the board at " + boardTraits.address + " is rebooting");
    return NODRA_OK;
}

void Board::delayCall() const
{
    if (boardTraits.callDelayUs > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(boardTraits.callDelayUs));
}

// Walks one child per component from base, and found is left untouched on failure. Range
// components are refused, since only setValue expands them, through resolveTargets.
VEXA_Nodra_ErrorCode Board::resolve(const Node& base, const std::string& path, const Node*& found) const
{
    const Node* node = &base;
    for (const std::string& component : text::pathComponents(path)) {
        unsigned first = 0;
        unsigned last = 0;
        if (text::parseRange(component, first, last))
            return LastError::fail(NODRA_INVALID_PARAM, "range path \"" + path + "\" can only be written");
        const Node* next = node->child(component);
        if (next == nullptr)
            return LastError::fail(NODRA_INVALID_PARAM,
                                   "no node \"" + component + "\" under " + node->path() + " (path \"" + path + "\")");
        node = next;
    }
    found = node;
    return NODRA_OK;
}

// Expands a path that may hold range components into every node it names, breadth first: each
// component maps the whole frontier to children, and a range takes the children named first to
// last. For example, a range of 0 to 3 at a frontier of one folder gives four nodes, and the next
// plain component is then looked up under each of them. Any missing child fails the whole call and
// leaves targets unfilled.
VEXA_Nodra_ErrorCode Board::resolveTargets(const Node& base, const std::string& path, std::vector<Target>& targets) const
{
    std::vector<const Node*> frontier { &base };
    // shown is the full path as the record prints it; a root base starts it empty so it does not
    // begin with "//".
    std::string shown = base.path() == "/" ? "" : base.path();
    for (const std::string& component : text::pathComponents(path)) {
        std::vector<const Node*> next;
        unsigned first = 0;
        unsigned last = 0;
        const bool range = text::parseRange(component, first, last);
        if (range && first > last)
            return LastError::fail(NODRA_INVALID_PARAM, "range \"" + component + "\" runs backwards");
        for (const Node* node : frontier) {
            const unsigned from = range ? first : 0;
            // A plain component runs the inner loop once, from 0 to 0, with its own name.
            const unsigned to = range ? last : 0;
            for (unsigned i = from; i <= to; ++i) {
                const std::string name = range ? std::to_string(i) : component;
                const Node* child = node->child(name);
                if (child == nullptr)
                    return LastError::fail(NODRA_INVALID_PARAM, "no node \"" + name + "\" under " + node->path()
                                                                    + " (path \"" + path + "\")");
                next.push_back(child);
                if (next.size() > maxRangeTargets)
                    return LastError::fail(NODRA_INVALID_PARAM, "range path \"" + path + "\" names too many nodes");
            }
        }
        // The recorded path keeps a range component as written and otherwise takes the child's own
        // name from the first node found.
        shown += "/" + (range ? component : next.front()->name());
        frontier.swap(next);
    }
    // Every target carries the same shown path, and the record prints only the first.
    for (const Node* node : frontier)
        targets.push_back({ node, shown.empty() ? "/" : shown });
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode Board::pathFault(const Node& node, FaultOperation operation) const
{
    // Only read, write, command and browse faults come here; lookup faults go through lookupFault,
    // which also checks the parents.
    const auto& faults = operation == FaultRead       ? readFaults
                         : operation == FaultWrite    ? writeFaults
                         : operation == FaultCommand  ? commandFaults
                                                      : browseFaults;
    // The lock is needed because setPathFault edits the maps from other threads. Callers must not
    // already hold valueMutex, since std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(valueMutex);
    const auto found = faults.find(text::lower(node.path()));
    if (found == faults.end())
        return NODRA_OK;
    return LastError::fail(found->second, "simulated failure of " + node.path());
}

VEXA_Nodra_ErrorCode Board::lookupFault(const Node& node) const
{
    std::lock_guard<std::mutex> lock(valueMutex);
    // Quick exit, taken under the lock, for the common case of no lookup faults.
    if (lookupFaults.empty())
        return NODRA_OK;
    // Walks from the node up to the root, so a fault set on a folder fails the lookup of
    // everything below it; the error names the node asked for, not the folder.
    for (const Node* above = &node; above != nullptr; above = above->parent()) {
        const auto found = lookupFaults.find(text::lower(above->path()));
        if (found != lookupFaults.end())
            return LastError::fail(found->second, "simulated lookup failure of " + node.path());
    }
    return NODRA_OK;
}

// Computes a live parameter at each read from the engine status and the error flags rather than
// from a stored value. The flag bits are loaded once, so all readings within one call agree.
std::string Board::liveValue(LiveValue live) const
{
    const uint32_t f = flags.load();
    switch (live) {
    case LiveValue::AcquisitionStatus:
        return std::to_string(runEngine->status());
    case LiveValue::AcqRunning:
        return (runEngine->status() & (RunArmed | RunRunning)) != 0 ? "TRUE" : "FALSE";
    case LiveValue::ErrorFlags:
        return std::to_string(f);
    case LiveValue::PllLocked:
        // A set 0x2 bit gives "FALSE", so this reading is inverted compared with the other flag
        // readings.
        return (f & 0x2) != 0 ? "FALSE" : "TRUE";
    case LiveValue::ChannelShutDown:
        return (f & 0x1) != 0 ? "TRUE" : "FALSE";
    case LiveValue::ChannelOverTemp:
        return (f & 0x4) != 0 ? "TRUE" : "FALSE";
    case LiveValue::None:
        break;
    }
    return std::string();
}

VEXA_Nodra_ErrorCode Board::getValue(const Node& base, const std::string& path, std::string& value) const
{
    const Node* node = nullptr;
    // Order of checks: the board must answer, the path must resolve, then a provoked read fault
    // applies; each step runs only if the earlier ones passed.
    VEXA_Nodra_ErrorCode result = checkAnswering();
    if (result == NODRA_OK)
        result = resolve(base, path, node);
    if (result == NODRA_OK)
        result = pathFault(*node, FaultRead);
    if (result != NODRA_OK)
        return result;
    // Attribute text and live values are returned without taking valueMutex; only stored parameter
    // values need it.
    if (node->kind() == NodeKind::Attribute) {
        value = node->attributeText();
        return NODRA_OK;
    }
    if (node->kind() != NodeKind::Parameter)
        return LastError::fail(NODRA_NOT_SUPPORTED,
                               node->path() + " is a " + kindName(node->kind()) + " and has no value");
    const Parameter& parameter = *node->parameter();
    if (parameter.traits().live != LiveValue::None) {
        // liveValue calls the engine, so it runs before the lock is taken: the engine is called
        // without the value mutex held.
        value = liveValue(parameter.traits().live);
        return NODRA_OK;
    }
    std::lock_guard<std::mutex> lock(valueMutex);
    value = parameter.value();
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode Board::setValue(const Node& base, const std::string& path, const std::string& value)
{
    VEXA_Nodra_ErrorCode result = checkAnswering();
    if (result != NODRA_OK)
        return result;
    std::vector<Target> targets;
    result = resolveTargets(base, path, targets);
    // The length check runs only after resolution succeeded, so a bad path is reported before a
    // value that is too long.
    if (result == NODRA_OK && value.size() >= NODRA_VALUE_SIZE)
        result = LastError::fail(NODRA_INVALID_VALUE, "values are limited to 255 characters");
    if (result == NODRA_OK)
        result = writeTargets(targets, value);
    // Every attempt is recorded, failed ones too. When no target was resolved, the record falls
    // back to the joined base and path as given.
    const std::string shown = targets.empty() ? joined(base.path(), path) : targets.front().shownPath;
    record("SET " + shown + " " + value, result);
    if (result != NODRA_OK)
        return result;
    // The engine hears of each written path only after success, and outside valueMutex.
    for (const Target& target : targets)
        runEngine->parameterChanged(target.node->path());
    return NODRA_OK;
}

// Writes value to every target in two phases. First each target is checked for kind, read-only
// status and a provoked write fault before any value changes, so one refused target of a range
// stops the whole write. These checks call pathFault, which takes valueMutex, so they must run
// before the lock below. In the second phase, a value a parameter refuses stops the loop with
// NODRA_INVALID_VALUE, and targets stored before it keep the new value.
VEXA_Nodra_ErrorCode Board::writeTargets(const std::vector<Target>& targets, const std::string& value)
{
    for (const Target& target : targets) {
        const Node& node = *target.node;
        if (node.kind() == NodeKind::Attribute)
            return LastError::fail(NODRA_ACCESS_DENIED, "attribute " + node.path() + " cannot be written");
        if (node.kind() != NodeKind::Parameter)
            return LastError::fail(NODRA_NOT_SUPPORTED, node.path() + " is a " + kindName(node.kind())
                                                            + ", not a parameter");
        if (node.parameter()->traits().readOnly)
            return LastError::fail(NODRA_ACCESS_DENIED, "parameter " + node.path() + " is read-only");
        const VEXA_Nodra_ErrorCode fault = pathFault(node, FaultWrite);
        if (fault != NODRA_OK)
            return fault;
    }
    std::lock_guard<std::mutex> lock(valueMutex);
    for (const Target& target : targets) {
        Parameter& parameter = *target.node->parameter();
        std::string problem;
        // A samples/ns twin handles its own store and returns true. When it returns false with
        // problem set, the check below reports the problem without calling accept.
        if (writeSampleTimeTwin(parameter, value, problem))
            continue;
        std::string canonical;
        if (!problem.empty() || !parameter.accept(value, canonical, problem)) {
            // Derived values are recomputed even on failure, because earlier targets of this write
            // may already be stored.
            refreshDerivedLocked();
            return LastError::fail(NODRA_INVALID_VALUE, target.node->path() + ": " + problem);
        }
        parameter.store(canonical);
    }
    refreshDerivedLocked();
    return NODRA_OK;
}

// Returns true when parameter is one of a samples/ns pair and the write was made (problem empty)
// or refused (problem set: the caller reports it).
bool Board::writeSampleTimeTwin(Parameter& parameter, const std::string& value, std::string& problem)
{
    // Worked conversion: with a period of 8 ns, writing 100 to the ns twin gives the samples text
    // 12.5. If accept makes that 12, samples stores 12 and the ns twin stores 96.
    const double period = boardTraits.samplePeriodNs();
    // A parameter that belongs to no pair falls through to return false with problem empty, so the
    // caller stores it normally.
    for (const SampleTimePair& pair : sampleTimePairs) {
        if (&parameter != pair.samples && &parameter != pair.time)
            continue;
        std::string samplesText = value;
        if (&parameter == pair.time) {
            double ns = 0;
            if (!text::parseNumber(value, ns)) {
                problem = "\"" + value + "\" is not a number";
                return false;
            }
            samplesText = text::formatNumber(ns / period);
        }
        std::string canonical;
        if (!pair.samples->accept(samplesText, canonical, problem))
            return false;
        pair.samples->store(canonical);
        // The time twin is derived from the canonical samples text, not from the value written.
        double samples = 0;
        text::parseNumber(canonical, samples);
        pair.time->store(text::formatNumber(samples * period));
        return true;
    }
    return false;
}

// Runs each registered rule in order. Callers hold valueMutex, except the constructor, which runs
// before any other thread can reach the board.
void Board::refreshDerivedLocked()
{
    for (const auto& rule : derivedRules)
        rule();
}

// Puts every registered parameter back to its power-on value, which also discards readings set by
// setReading, then recomputes the derived values.
void Board::restorePowerOn()
{
    std::lock_guard<std::mutex> lock(valueMutex);
    for (Parameter* parameter : parameters)
        parameter->restorePowerOn();
    refreshDerivedLocked();
}

VEXA_Nodra_ErrorCode Board::sendCommand(const Node& base, const std::string& path)
{
    const Node* node = nullptr;
    VEXA_Nodra_ErrorCode result = checkAnswering();
    if (result != NODRA_OK)
        return result;
    result = resolve(base, path, node);
    // node is examined only after a successful resolve; on failure it stays null.
    if (result == NODRA_OK && node->kind() != NodeKind::Command)
        result = LastError::fail(NODRA_NOT_SUPPORTED, node->path() + " is a " + kindName(node->kind())
                                                          + ", not a command");
    if (result == NODRA_OK)
        result = pathFault(*node, FaultCommand);
    // The record line uses the resolved node's path when there is one, and otherwise the joined
    // text as given.
    record("CMD " + (node != nullptr ? node->path() : joined(base.path(), path)), result);
    if (result != NODRA_OK)
        return result;
    // commandMutex runs commands one at a time. It is taken after the record, and valueMutex is
    // not held here, since Reset and Reboot take it inside restorePowerOn.
    std::lock_guard<std::mutex> serial(commandMutex);
    execute(node->command());
    return NODRA_OK;
}

void Board::execute(Command command)
{
    switch (command) {
    case Command::Arm:
        runEngine->armed();
        break;
    case Command::Disarm:
        runEngine->disarmed();
        break;
    case Command::SwStart:
        runEngine->softwareStarted();
        break;
    case Command::SwStop:
        runEngine->softwareStopped();
        break;
    case Command::ClearData:
        runEngine->cleared();
        break;
    case Command::SwTrigger:
        runEngine->softwareTrigger();
        break;
    // Reset restores power-on values and resets the engine. Reboot does the same after clearing
    // the error flags, and when rebootMs is positive it also opens a window during which
    // checkAnswering reports the board as rebooting.
    case Command::Reset:
        restorePowerOn();
        runEngine->reset();
        break;
    case Command::Reboot:
        flags = 0;
        if (boardTraits.rebootMs > 0)
            unavailableUntilMs = steadyMs() + boardTraits.rebootMs;
        restorePowerOn();
        runEngine->reset();
        break;
    // Calibration changes nothing in the simulation and is accepted as a success.
    case Command::CalibrateAdc:
        break;
    }
}

VEXA_Nodra_ErrorCode Board::setReadFormat(const Node& endpoint, const std::string& json)
{
    VEXA_Nodra_ErrorCode result = checkAnswering();
    if (result != NODRA_OK)
        return result;
    std::vector<ReadField> fields;
    std::string problem;
    // The format text is parsed against the endpoint before the engine sees it; the engine then
    // receives both the original text and the parsed fields.
    if (!parseReadFormat(json, endpoint.endpoint(), fields, problem))
        return LastError::fail(NODRA_INVALID_VALUE, "read format for " + endpoint.path() + ": " + problem);
    return runEngine->setReadFormat(endpoint.endpoint(), json, fields);
}

VEXA_Nodra_ErrorCode Board::readData(const Node& endpoint, int timeoutMs, va_list* args)
{
    const VEXA_Nodra_ErrorCode result = checkAnswering();
    if (result != NODRA_OK)
        return result;
    const VEXA_Nodra_ErrorCode read = runEngine->readData(endpoint.endpoint(), timeoutMs, args);
    // Timeout and stop results pass through without setting the last-error text; other failures
    // get a message naming the endpoint.
    if (read != NODRA_OK && read != NODRA_TIMEOUT && read != NODRA_STOP)
        return LastError::fail(read, "reading " + endpoint.path() + " failed");
    return read;
}

void Board::sessionOpened()
{
    // The post-increment compares the old count, so only the open that takes the count from 0 to 1
    // arms the timed faults.
    if (openSessions++ == 0)
        armTimedFaults();
}

void Board::armTimedFaults()
{
    const long long now = steadyMs();
    // Due time for one setting: now plus its ms when it parses to a non-negative number, else 0
    // (nothing pending). For example, stopansweringafterms=500 armed at 10000 ms gives 10500, and
    // a value of 0 falls due at the first call.
    const auto dueAt = [this, now](const char* key) {
        double ms = -1;
        return text::parseNumber(simSetting(key), ms) && ms >= 0 ? now + static_cast<long long>(ms) : 0LL;
    };
    flagsDueAtMs = dueAt("raiseflagsafterms");
    silenceDueAtMs = dueAt("stopansweringafterms");
}

void Board::applyTimedFaults() const
{
    long long flagsDue = flagsDueAtMs.load();
    long long silenceDue = silenceDueAtMs.load();
    // Data reads pass here every event: the clock is read only while a fault is pending.
    if (flagsDue == 0 && silenceDue == 0)
        return;
    const long long now = steadyMs();
    // compare_exchange_strong clears the due time only if no other thread did, so exactly one
    // caller applies each fault, and it is never applied again.
    if (flagsDue != 0 && now >= flagsDue && flagsDueAtMs.compare_exchange_strong(flagsDue, 0)) {
        // 0x800 is the mask raised unless the raiseflags setting parses into raised; the bits are
        // added to any flags already set.
        uint64_t raised = 0x800;
        text::parseUnsigned(simSetting("raiseflags"), raised);
        flags.fetch_or(static_cast<uint32_t>(raised));
    }
    // Silence lasts until setAnswering turns answers back on.
    if (silenceDue != 0 && now >= silenceDue && silenceDueAtMs.compare_exchange_strong(silenceDue, 0))
        answers = false;
}

void Board::sessionClosed()
{
    // Only the close that brings the count to 0 tells the engine the board was disconnected.
    if (--openSessions == 0)
        runEngine->disconnected();
}

void Board::record(const std::string& line, VEXA_Nodra_ErrorCode result)
{
    std::lock_guard<std::mutex> lock(valueMutex);
    // Failed calls keep their line with the result code appended, as "[failed <code>]".
    calls.push_back(result == NODRA_OK ? line : line + " [failed " + std::to_string(result) + "]");
}

std::vector<std::string> Board::callRecord() const
{
    std::lock_guard<std::mutex> lock(valueMutex);
    // Returns a copy taken under the lock, so the caller can read it while calls continue.
    return calls;
}

void Board::clearCallRecord()
{
    std::lock_guard<std::mutex> lock(valueMutex);
    calls.clear();
}

void Board::setAnswering(bool answering)
{
    answers = answering;
}

void Board::setErrorFlags(uint32_t newFlags)
{
    flags = newFlags;
}

void Board::setPathFault(const std::string& path, int operations, VEXA_Nodra_ErrorCode code)
{
    // The key is normalised before locking. operations is a mask of FaultOperation bits, and each
    // selected map gets the code, or loses the entry when code is NODRA_OK. For example, FaultRead
    // | FaultWrite with NODRA_OK clears the read and write faults of the path and leaves the
    // others.
    const std::string key = normalisedPath(path);
    std::lock_guard<std::mutex> lock(valueMutex);
    const std::pair<int, std::map<std::string, VEXA_Nodra_ErrorCode>*> sets[] = {
        { FaultRead, &readFaults }, { FaultWrite, &writeFaults }, { FaultCommand, &commandFaults },
        { FaultBrowse, &browseFaults }, { FaultLookup, &lookupFaults }
    };
    for (const auto& set : sets) {
        if ((operations & set.first) == 0)
            continue;
        if (code == NODRA_OK)
            set.second->erase(key);
        else
            (*set.second)[key] = code;
    }
}

VEXA_Nodra_ErrorCode Board::setReading(const std::string& path, const std::string& value)
{
    const Node* node = nullptr;
    // Paths are resolved from the root, without the answering or fault checks of the library
    // operations.
    const VEXA_Nodra_ErrorCode found = resolve(*rootNode, path, node);
    if (found != NODRA_OK)
        return found;
    // Only stored read-only parameters qualify: live ones are computed at each read, so a stored
    // reading would never be returned.
    if (node->kind() != NodeKind::Parameter || !node->parameter()->traits().readOnly
        || node->parameter()->traits().live != LiveValue::None)
        return LastError::fail(NODRA_INVALID_PARAM, node->path() + " is no read-only reading");
    std::lock_guard<std::mutex> lock(valueMutex);
    node->parameter()->store(value);
    return NODRA_OK;
}

// Looks a path up from the root for the engine, without the answering checks, faults or call
// record. Any missing component, or a node that is neither attribute nor parameter, gives an empty
// string.
std::string Board::value(const std::string& path) const
{
    const Node* node = rootNode;
    for (const std::string& component : text::pathComponents(path)) {
        node = node->child(component);
        if (node == nullptr)
            return std::string();
    }
    if (node->kind() == NodeKind::Attribute)
        return node->attributeText();
    if (node->kind() != NodeKind::Parameter)
        return std::string();
    if (node->parameter()->traits().live != LiveValue::None)
        return liveValue(node->parameter()->traits().live);
    std::lock_guard<std::mutex> lock(valueMutex);
    return node->parameter()->value();
}

// A value that is empty or does not parse gives fallback.
double Board::number(const std::string& path, double fallback) const
{
    double v = 0;
    return text::parseNumber(value(path), v) ? v : fallback;
}

std::string Board::simSetting(const std::string& key) const
{
    // Keys are lower-cased here because applySetting lower-cases them when it stores them in
    // extra.
    const auto found = boardTraits.extra.find(text::lower(key));
    return found == boardTraits.extra.end() ? std::string() : found->second;
}

} // namespace nodra
