// Chooses the run engine every simulated board gets.
#include "IdleRunEngine.h"

namespace nodra {

std::unique_ptr<RunEngine> createRunEngine(BoardContext& board)
{
    return std::make_unique<IdleRunEngine>(board);
}

} // namespace nodra
