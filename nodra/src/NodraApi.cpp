// The device library's C interface over the simulated boards.
#include "VEXA_Nodra.h"

#include "HandleTable.h"
#include "LastError.h"
#include "SimRegistry.h"
#include "Text.h"

#include <cstdarg>
#include <string>

using namespace nodra;

namespace {

// Null C strings become empty text, so the board sees an empty path rather than a null pointer.
std::string textOf(const char* s)
{
    return s != nullptr ? std::string(s) : std::string();
}

// Records a detail text and returns NODRA_INVALID_PARAM. For example, missing("the value buffer")
// records "the value buffer is a null pointer".
VEXA_Nodra_ErrorCode missing(const char* what)
{
    return LastError::fail(NODRA_INVALID_PARAM, std::string(what) + " is a null pointer");
}

struct ErrorName {
    VEXA_Nodra_ErrorCode code;
    const char* name;
};

// Searched linearly by nodraErrorName; a code absent here reads back as "UnknownError".
const ErrorName errorNames[] = {
    { NODRA_OK, "Success" },
    { NODRA_GENERIC_ERROR, "GenericError" },
    { NODRA_INVALID_PARAM, "InvalidParam" },
    { NODRA_DEVICE_NOT_FOUND, "DeviceNotFound" },
    { NODRA_TOO_MANY_DEVICES, "TooManyDevices" },
    { NODRA_COMMUNICATION_ERROR, "CommunicationError" },
    { NODRA_INVALID_HANDLE, "InvalidHandle" },
    { NODRA_NOT_SUPPORTED, "NotSupported" },
    { NODRA_BAD_LIBRARY_STATE, "BadLibraryState" },
    { NODRA_MISSING_LIBRARY, "MissingLibrary" },
    { NODRA_TIMEOUT, "Timeout" },
    { NODRA_STOP, "Stop" },
    { NODRA_DISABLED, "Disabled" },
    { NODRA_OUTDATED_LIBRARY, "OutdatedLibrary" },
    { NODRA_INVALID_VALUE, "InvalidValue" },
    { NODRA_ACCESS_DENIED, "AccessDenied" },
};

// A handle of an open board that answers.
VEXA_Nodra_ErrorCode reach(uint64_t handle, HandleTable::Target& target)
{
    // Resolves the handle to its board, node and session. An unknown handle returns the lookup's
    // code before delayCall runs.
    const VEXA_Nodra_ErrorCode found = HandleTable::instance().lookup(handle, target);
    if (found != NODRA_OK)
        return found;
    // Runs delayCall before the answering check, so it applies even when the board then fails to
    // answer.
    target.board->delayCall();
    return target.board->checkAnswering();
}

// The node at path below a reachable handle's node.
VEXA_Nodra_ErrorCode reachNode(uint64_t handle, const char* path, HandleTable::Target& target, const Node*& found)
{
    const VEXA_Nodra_ErrorCode reached = reach(handle, target);
    // path is resolved relative to the handle's node, not from the root.
    return reached != NODRA_OK ? reached : target.board->resolve(*target.node, textOf(path), found);
}

// The node at path, as a lookup of a node handle or of children reaches it.
VEXA_Nodra_ErrorCode lookUpNode(uint64_t handle, const char* path, HandleTable::Target& target, const Node*& found)
{
    const VEXA_Nodra_ErrorCode reached = reachNode(handle, path, target, found);
    // A node that resolves can still fail through lookupFault. nodraNodeInfo skips this step: it
    // uses reachNode and checks browseFault instead.
    return reached != NODRA_OK ? reached : target.board->lookupFault(*found);
}

// A reachable handle that names a data endpoint.
VEXA_Nodra_ErrorCode reachEndpoint(uint64_t endpoint, HandleTable::Target& target)
{
    const VEXA_Nodra_ErrorCode reached = reach(endpoint, target);
    if (reached != NODRA_OK)
        return reached;
    // The handle must point at the endpoint node itself; there is no path argument to walk down
    // from a folder.
    if (target.node->kind() != NodeKind::Endpoint)
        return LastError::fail(NODRA_INVALID_HANDLE, target.node->path() + " is not an endpoint");
    return NODRA_OK;
}

} // namespace

extern "C" {

VEXA_Nodra_ErrorCode nodraOpen(const char* url, uint64_t* handle)
{
    // *handle is zeroed before anything else can fail, so every failed open leaves it 0.
    if (handle == nullptr)
        return missing("the handle pointer");
    *handle = 0;
    std::shared_ptr<Board> board;
    VEXA_Nodra_ErrorCode openResult = NODRA_OK;
    const VEXA_Nodra_ErrorCode found = SimRegistry::instance().boardForOpen(textOf(url), board, openResult);
    if (found != NODRA_OK)
        return found;
    // Order matters: a missing-library result fails first, and any other failure except outdated
    // firmware fails before the answering check.
    if (openResult == NODRA_MISSING_LIBRARY)
        return LastError::fail(openResult, "the first-generation library is missing");
    if (openResult != NODRA_OK && openResult != NODRA_OUTDATED_LIBRARY)
        return LastError::fail(openResult, "simulated open failure of " + board->traits().address);
    // A registered board that is set not to answer fails here and gets no handle.
    if (!board->answering())
        return LastError::fail(NODRA_DEVICE_NOT_FOUND, "no answer from " + board->traits().address);
    *handle = HandleTable::instance().open(board);
    // An outdated-library result still opens: the handle is already written, yet the call returns
    // NODRA_OUTDATED_LIBRARY, so the caller must close the handle even on that code.
    if (openResult == NODRA_OUTDATED_LIBRARY)
        return LastError::fail(openResult, "the board's firmware is newer than this library");
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode nodraClose(uint64_t handle)
{
    return HandleTable::instance().close(handle);
}

VEXA_Nodra_ErrorCode nodraGetValue(uint64_t handle, const char* path, char* value)
{
    if (value == nullptr)
        return missing("the value buffer");
    HandleTable::Target target;
    const VEXA_Nodra_ErrorCode reached = reach(handle, target);
    if (reached != NODRA_OK)
        return reached;
    std::string read;
    const VEXA_Nodra_ErrorCode result = target.board->getValue(*target.node, textOf(path), read);
    // The buffer is written only on success, bounded by NODRA_VALUE_SIZE.
    if (result == NODRA_OK)
        text::copyOut(value, NODRA_VALUE_SIZE, read);
    return result;
}

VEXA_Nodra_ErrorCode nodraSetValue(uint64_t handle, const char* path, const char* value)
{
    if (value == nullptr)
        return missing("the value");
    HandleTable::Target target;
    const VEXA_Nodra_ErrorCode reached = reach(handle, target);
    if (reached != NODRA_OK)
        return reached;
    // value is passed on as is; only path goes through textOf, since a null value was already
    // refused.
    return target.board->setValue(*target.node, textOf(path), value);
}

VEXA_Nodra_ErrorCode nodraSendCommand(uint64_t handle, const char* path)
{
    HandleTable::Target target;
    const VEXA_Nodra_ErrorCode reached = reach(handle, target);
    if (reached != NODRA_OK)
        return reached;
    return target.board->sendCommand(*target.node, textOf(path));
}

VEXA_Nodra_ErrorCode nodraNodeHandle(uint64_t handle, const char* path, uint64_t* node)
{
    if (node == nullptr)
        return missing("the node pointer");
    HandleTable::Target target;
    const Node* found = nullptr;
    const VEXA_Nodra_ErrorCode result = lookUpNode(handle, path, target, found);
    // The node handle belongs to the same session as the handle it was found from.
    if (result == NODRA_OK)
        *node = HandleTable::handleOf(target.session, *found);
    return result;
}

int nodraListChildren(uint64_t handle, const char* path, uint64_t* children, int capacity)
{
    // A null array with capacity 0 is allowed, as a query of the count alone.
    if (capacity < 0 || (children == nullptr && capacity > 0))
        return LastError::fail(NODRA_INVALID_PARAM, "the children array is missing or its capacity negative");
    HandleTable::Target target;
    const Node* found = nullptr;
    VEXA_Nodra_ErrorCode result = lookUpNode(handle, path, target, found);
    if (result == NODRA_OK)
        result = target.board->browseFault(*found);
    if (result != NODRA_OK)
        return result;
    const auto& list = found->children();
    // Writes at most capacity handles but returns the full child count. For example, 5 children
    // and capacity 3 fill 3 slots and return 5, telling the caller the array was too small.
    for (std::size_t i = 0; i < list.size() && i < static_cast<std::size_t>(capacity); ++i)
        children[i] = HandleTable::handleOf(target.session, *list[i]);
    return static_cast<int>(list.size());
}

VEXA_Nodra_ErrorCode nodraNodePath(uint64_t node, char* path)
{
    if (path == nullptr)
        return missing("the path buffer");
    HandleTable::Target target;
    const VEXA_Nodra_ErrorCode reached = reach(node, target);
    if (reached != NODRA_OK)
        return reached;
    // There is no path argument; this is the path of the handle's own node.
    text::copyOut(path, NODRA_PATH_SIZE, target.node->path());
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode nodraNodeInfo(uint64_t node, const char* path, char* name, int* kind)
{
    if (name == nullptr || kind == nullptr)
        return missing("the name buffer or the kind pointer");
    HandleTable::Target target;
    const Node* found = nullptr;
    // Uses reachNode, not lookUpNode, so a node whose lookup fails can still be described when
    // browsing it is allowed.
    VEXA_Nodra_ErrorCode result = reachNode(node, path, target, found);
    if (result == NODRA_OK)
        result = target.board->browseFault(*found);
    if (result != NODRA_OK)
        return result;
    text::copyOut(name, NODRA_NAME_SIZE, found->name());
    *kind = static_cast<int>(found->kind());
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode nodraSetReadFormat(uint64_t endpoint, const char* format)
{
    if (format == nullptr)
        return missing("the format");
    HandleTable::Target target;
    const VEXA_Nodra_ErrorCode reached = reachEndpoint(endpoint, target);
    if (reached != NODRA_OK)
        return reached;
    return target.board->setReadFormat(*target.node, format);
}

VEXA_Nodra_ErrorCode nodraReadData(uint64_t endpoint, int timeoutMs, ...)
{
    HandleTable::Target target;
    const VEXA_Nodra_ErrorCode reached = reachEndpoint(endpoint, target);
    if (reached != NODRA_OK)
        return reached;
    va_list args;
    va_start(args, timeoutMs);
    // The variadic out pointers go on as a va_list, one per field of the endpoint's read format;
    // va_end runs whatever the result.
    const VEXA_Nodra_ErrorCode result = target.board->readData(*target.node, timeoutMs, &args);
    va_end(args);
    return result;
}

VEXA_Nodra_ErrorCode nodraErrorName(VEXA_Nodra_ErrorCode code, char* name)
{
    if (name == nullptr)
        return missing("the name buffer");
    for (const ErrorName& known : errorNames) {
        if (known.code == code) {
            text::copyOut(name, NODRA_ERROR_NAME_SIZE, known.name);
            return NODRA_OK;
        }
    }
    // Unknown codes still succeed, with the name "UnknownError".
    text::copyOut(name, NODRA_ERROR_NAME_SIZE, "UnknownError");
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode nodraLastErrorText(char* detail)
{
    // Returns the code without calling LastError::fail, so the last error text stays as it was.
    if (detail == nullptr)
        return NODRA_INVALID_PARAM;
    text::copyOut(detail, NODRA_ERROR_TEXT_SIZE, LastError::text());
    return NODRA_OK;
}

VEXA_Nodra_ErrorCode nodraDiscover(char* list, int timeoutS)
{
    if (list == nullptr)
        return missing("the list buffer");
    // The time-out is checked only for sign; nothing waits, since no board is ever discovered.
    if (timeoutS < 0)
        return LastError::fail(NODRA_INVALID_PARAM, "negative discovery time-out");
    // Simulated boards are reached by address; none announces itself.
    text::copyOut(list, NODRA_ERROR_TEXT_SIZE, "");
    // Always an empty list, whatever the time-out.
    return NODRA_OK;
}

} // extern "C"
