// Sessions and the encoding of handles: a fixed tag in the top 16 bits, the session in the next 24
// and the node id + 1 in the low 24.
#include "HandleTable.h"

#include "LastError.h"

#include <cstdio>
#include <vector>

namespace nodra {

namespace {

// The tag fills bits 48-63. The session fills bits 24-47 and node id + 1 fills bits 0-23, which is
// why sessions are masked to 24 bits.
constexpr uint64_t handleTag = 0x4E0Dull << 48;
constexpr uint32_t sessionMask = 0xFFFFFF;

std::string hex(uint64_t handle)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(handle));
    return text;
}

} // namespace

HandleTable& HandleTable::instance()
{
    // Never destroyed, like the registry: calls made while the process ends find their sessions.
    static HandleTable* const table = new HandleTable;
    return *table;
}

// The +1 keeps the low field non-zero, so lookup can refuse any number whose low 24 bits are 0.
// For session 1 and node id 0 the handle is 0x4E0D000001000001.
uint64_t HandleTable::handleOf(uint32_t session, const Node& node)
{
    return handleTag | (static_cast<uint64_t>(session) << 24) | (static_cast<uint64_t>(node.id()) + 1);
}

uint64_t HandleTable::open(const std::shared_ptr<Board>& board)
{
    uint32_t session = 0;
    {
        std::unique_lock<std::shared_mutex> lock(mutex);
        // The counter wraps within 24 bits and skips 0 and any session still open, so a number is
        // reused only after its session has closed.
        do
            session = lastSession = (lastSession + 1) & sessionMask;
        while (session == 0 || sessions.count(session) != 0);
        sessions[session] = board;
    }
    // Called after the lock is released, so the board's own handling runs without the table's
    // mutex held.
    board->sessionOpened();
    return handleOf(session, board->root());
}

VEXA_Nodra_ErrorCode HandleTable::close(uint64_t boardHandle)
{
    Target target;
    const VEXA_Nodra_ErrorCode found = lookup(boardHandle, target);
    if (found != NODRA_OK)
        return found;
    // Only the root's handle closes a session; a node handle of the same session is refused.
    if (target.node != &target.board->root())
        return LastError::fail(NODRA_INVALID_HANDLE, hex(boardHandle) + " is a node handle, not a board handle");
    {
        std::unique_lock<std::shared_mutex> lock(mutex);
        // Erase returns 0 when another close removed the session between the lookup and this lock.
        if (sessions.erase(target.session) == 0)
            return LastError::fail(NODRA_INVALID_HANDLE, "handle " + hex(boardHandle) + " is already closed");
    }
    target.board->sessionClosed();
    return NODRA_OK;
}

void HandleTable::closeAll()
{
    // The whole map is swapped out under the lock, and sessionClosed then runs for each board
    // without the mutex held.
    std::map<uint32_t, std::shared_ptr<Board>> closing;
    {
        std::unique_lock<std::shared_mutex> lock(mutex);
        closing.swap(sessions);
    }
    for (auto& session : closing)
        session.second->sessionClosed();
}

VEXA_Nodra_ErrorCode HandleTable::lookup(uint64_t handle, Target& target) const
{
    if (handle == 0)
        return LastError::fail(NODRA_INVALID_HANDLE, "handle 0 names no board");
    // Unpacks the fields laid out by handleOf and checks the tag and the non-zero node field
    // before taking the shared lock. Concurrent lookups only read the map.
    const uint32_t session = static_cast<uint32_t>(handle >> 24) & sessionMask;
    const uint64_t nodeNumber = handle & 0xFFFFFF;
    if ((handle & (0xFFFFull << 48)) != handleTag || nodeNumber == 0)
        return LastError::fail(NODRA_INVALID_HANDLE, hex(handle) + " is not a handle of this library");
    std::shared_lock<std::shared_mutex> lock(mutex);
    const auto found = sessions.find(session);
    if (found == sessions.end())
        return LastError::fail(NODRA_INVALID_HANDLE, "handle " + hex(handle) + " belongs to a closed board");
    const Node* node = found->second->nodeById(static_cast<uint32_t>(nodeNumber - 1));
    if (node == nullptr)
        return LastError::fail(NODRA_INVALID_HANDLE, hex(handle) + " names no node of its board");
    // Target holds a shared_ptr, so the board stays alive while the caller uses it even if its
    // session is closed meanwhile.
    target.board = found->second;
    target.node = node;
    target.session = session;
    return NODRA_OK;
}

// Counts the sessions whose map entry points at this same Board object.
int HandleTable::openSessions(const Board& board) const
{
    std::shared_lock<std::shared_mutex> lock(mutex);
    int count = 0;
    for (const auto& session : sessions)
        count += session.second.get() == &board ? 1 : 0;
    return count;
}

} // namespace nodra
