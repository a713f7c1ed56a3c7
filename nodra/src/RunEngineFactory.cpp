// Chooses the run engine every simulated board gets: the data path of nodra/src/data.
#include "data/DataRunEngine.h"

namespace nodra {

std::unique_ptr<RunEngine> createRunEngine(BoardContext& board)
{
    return std::make_unique<DataRunEngine>(board);
}

} // namespace nodra
