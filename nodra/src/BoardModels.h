// The board models: the node trees of the two generations' families.
#pragma once

namespace nodra {

class Board;
class Node;
class ModelBuilder;

// Builds the tree of board's family under its root.
void buildBoardModel(Board& board);
void buildSecondGenerationModel(ModelBuilder& builder);
void buildFirstGenerationModel(ModelBuilder& builder);
// The "/endpoint/" folder both generations share.
void addEndpoints(ModelBuilder& builder);
// Nodes both generations add for testing the parameter browser: /par/WideChoice (WideChoice
// allowed values) and ExtraRootFolders empty folders under the root.
void addBrowseExtras(ModelBuilder& builder, Node* par);

} // namespace nodra
