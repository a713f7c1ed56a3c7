// The board models: the node trees of the two generations' families.
#pragma once

namespace nodra {

class Board;
class ModelBuilder;

// Builds the tree of board's family under its root.
void buildBoardModel(Board& board);
void buildSecondGenerationModel(ModelBuilder& builder);
void buildFirstGenerationModel(ModelBuilder& builder);
// The "/endpoint/" folder both generations share.
void addEndpoints(ModelBuilder& builder);

} // namespace nodra
