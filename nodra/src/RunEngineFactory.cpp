// Chooses the run engine every simulated board gets: the data path of nodra/src/data.
#include "Board.h"
#include "data/DataRunEngine.h"

namespace nodra {

std::unique_ptr<RunEngine> createRunEngine(BoardContext& context)
{
    // The engine lives inside its board and is destroyed first, so it may keep the reference.
    Board* board = dynamic_cast<Board*>(&context);
    auto silence = [board] {
        if (board)
            board->setAnswering(false);
    };
    return std::make_unique<DataRunEngine>(context, silence);
}

} // namespace nodra
