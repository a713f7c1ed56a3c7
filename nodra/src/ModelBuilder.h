// Builds a board's node tree: folders, parameters with their attribute nodes ("accessMode",
// "dataType", "description", "setInRun", limits and units of numbers, allowed values of
// enumerations, "multipleValue" of lists), commands and endpoints.
#pragma once

#include "Board.h"

#include <string>
#include <vector>

namespace nodra {

// Holds only a reference to the board, so the board must outlive the builder; the builder keeps no
// tree of its own.
class ModelBuilder
{
public:
    explicit ModelBuilder(Board& board)
        : target(board)
    {
    }

    Board& board() { return target; }
    const BoardTraits& traits() const { return target.traits(); }
    // The root node as the board hands it out for building. The folder, parameter, command and
    // endpoint calls take a node like this one as their parent.
    Node* root() { return target.rootForBuilding(); }

    Node* folder(Node* parent, const std::string& name);
    Parameter* parameter(Node* parent, const std::string& name, ParameterTraits traits);
    void command(Node* parent, const std::string& name, Command command, const std::string& description);
    void endpoint(Node* parent, const std::string& name, Endpoint endpoint);

    // Traits shortcuts.
    static ParameterTraits info(const std::string& description, const std::string& value);
    // Like the other shortcuts, this is static and only fills in a ParameterTraits value. Nothing
    // joins the tree until that value is passed to parameter().
    static ParameterTraits reading(const std::string& description, const std::string& unit, int exponent,
                                 double value);
    static ParameterTraits number(const std::string& description, const std::string& unit, int exponent,
                                double minimum, double maximum, double increment, double powerOn);
    static ParameterTraits choice(const std::string& description, std::vector<std::string> allowed,
                                const std::string& powerOn);
    static ParameterTraits list(const std::string& description, std::vector<std::string> allowed,
                              const std::string& powerOn);
    static ParameterTraits mask(const std::string& description, unsigned bits);
    static ParameterTraits live(const std::string& description, LiveValue value, bool isNumber);

private:
    void attribute(Node* parameter, const std::string& name, const std::string& text);

    // Not owned. The static shortcuts cannot reach it, so only the member calls change the board.
    Board& target;
};

} // namespace nodra
