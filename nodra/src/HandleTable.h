// Board and node handles. Each open makes a session; a handle names a session and a node of its
// board, so the same node has the same handle for as long as the session lasts, and every handle
// of a closed session (or 0, or a made-up number) is refused instead of reaching freed memory.
#pragma once

#include "Board.h"
#include "VEXA_Nodra.h"

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>

namespace nodra {

class HandleTable
{
public:
    struct Target {
        std::shared_ptr<Board> board;
        const Node* node = nullptr;
        uint32_t session = 0;
    };

    static HandleTable& instance();

    uint64_t open(const std::shared_ptr<Board>& board); // the new session's board handle
    VEXA_Nodra_ErrorCode close(uint64_t boardHandle);
    void closeAll();
    VEXA_Nodra_ErrorCode lookup(uint64_t handle, Target& target) const;
    static uint64_t handleOf(uint32_t session, const Node& node);
    int openSessions(const Board& board) const;

private:
    HandleTable() = default;

    mutable std::shared_mutex mutex;
    std::map<uint32_t, std::shared_ptr<Board>> sessions;
    uint32_t lastSession = 0;
};

} // namespace nodra
