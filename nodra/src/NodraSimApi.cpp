// Test controls of the simulated boards.
#include "VEXA_NodraSim.h"

#include "HandleTable.h"
#include "LastError.h"
#include "SimRegistry.h"
#include "Text.h"

#include <string>

using namespace nodra;

namespace {

std::string textOf(const char* s)
{
    return s != nullptr ? std::string(s) : std::string();
}

} // namespace

extern "C" {

VEXA_Nodra_ErrorCode nodraSimResetRegistry(void)
{
    // Delegates entirely to the registry and returns the registry's code.
    return SimRegistry::instance().reloadFromEnvironment();
}

VEXA_Nodra_ErrorCode nodraSimLoadConfig(const char* path)
{
    return SimRegistry::instance().reload(textOf(path));
}

VEXA_Nodra_ErrorCode nodraSimDefineBoard(const char* url, const char* settings)
{
    return SimRegistry::instance().define(textOf(url), textOf(settings));
}

VEXA_Nodra_ErrorCode nodraSimBoardUrl(uint64_t handle, char* url)
{
    if (url == nullptr)
        return LastError::fail(NODRA_INVALID_PARAM, "the URL buffer is a null pointer");
    HandleTable::Target target;
    // Uses the handle table directly instead of going through the answering and delay path. It
    // therefore works on a board that does not answer, and it adds no call delay.
    const VEXA_Nodra_ErrorCode found = HandleTable::instance().lookup(handle, target);
    if (found == NODRA_OK)
        text::copyOut(url, NODRA_PATH_SIZE, target.board->traits().address);
    return found;
}

int nodraSimOpenCount(const char* url)
{
    std::shared_ptr<Board> board;
    const VEXA_Nodra_ErrorCode found = SimRegistry::instance().board(textOf(url), board);
    // An unknown board returns its error code in place of a count.
    return found != NODRA_OK ? found : HandleTable::instance().openSessions(*board);
}

VEXA_Nodra_ErrorCode nodraSimSetOpenResult(const char* url, VEXA_Nodra_ErrorCode result)
{
    return SimRegistry::instance().setOpenResult(textOf(url), result);
}

VEXA_Nodra_ErrorCode nodraSimFailPath(const char* url, const char* path, int operations, VEXA_Nodra_ErrorCode result)
{
    std::shared_ptr<Board> board;
    const VEXA_Nodra_ErrorCode found = SimRegistry::instance().board(textOf(url), board);
    // A fault is set only on a registered board. The path, count and result are passed on as
    // given, with no check here that the path exists.
    if (found == NODRA_OK)
        board->setPathFault(textOf(path), operations, result);
    return found;
}

VEXA_Nodra_ErrorCode nodraSimSetErrorFlags(const char* url, uint32_t flags)
{
    std::shared_ptr<Board> board;
    const VEXA_Nodra_ErrorCode found = SimRegistry::instance().board(textOf(url), board);
    if (found == NODRA_OK)
        board->setErrorFlags(flags);
    return found;
}

VEXA_Nodra_ErrorCode nodraSimSetAnswering(const char* url, int answering)
{
    std::shared_ptr<Board> board;
    const VEXA_Nodra_ErrorCode found = SimRegistry::instance().board(textOf(url), board);
    // Any non-zero int means answering.
    if (found == NODRA_OK)
        board->setAnswering(answering != 0);
    return found;
}

VEXA_Nodra_ErrorCode nodraSimSetReading(const char* url, const char* path, const char* value)
{
    std::shared_ptr<Board> board;
    const VEXA_Nodra_ErrorCode found = SimRegistry::instance().board(textOf(url), board);
    return found != NODRA_OK ? found : board->setReading(textOf(path), textOf(value));
}

int nodraSimCallRecord(const char* url, char* text, int capacity)
{
    // A null buffer with capacity 0 asks only for the length.
    if (capacity < 0 || (text == nullptr && capacity > 0))
        return LastError::fail(NODRA_INVALID_PARAM, "the record buffer is missing or its capacity negative");
    std::shared_ptr<Board> board;
    const VEXA_Nodra_ErrorCode found = SimRegistry::instance().board(textOf(url), board);
    if (found != NODRA_OK)
        return found;
    std::string all;
    for (const std::string& line : board->callRecord())
        all += line + "\n";
    if (capacity > 0)
        text::copyOut(text, static_cast<std::size_t>(capacity), all);
    // Returns the length of the whole record, independent of capacity, so a call with capacity 0
    // sizes the buffer.
    return static_cast<int>(all.size());
}

VEXA_Nodra_ErrorCode nodraSimClearCallRecord(const char* url)
{
    std::shared_ptr<Board> board;
    const VEXA_Nodra_ErrorCode found = SimRegistry::instance().board(textOf(url), board);
    if (found == NODRA_OK)
        board->clearCallRecord();
    return found;
}

} // extern "C"
