// Node and attribute construction of the board models.
#include "ModelBuilder.h"

#include "BoardModels.h"
#include "Text.h"

namespace nodra {

// Turns a board's traits into its node tree. buildBoardModel wraps the board in a ModelBuilder and
// hands it to the first- or second-generation builder. Those builders call folder, parameter,
// command and endpoint, which add nodes to the board, and take their ParameterTraits from the
// static factories. parameter describes each parameter as attribute child nodes, then attaches the
// Parameter and registers it with the board. addBrowseExtras adds optional entries whose number
// the traits set.
void buildBoardModel(Board& board)
{
    ModelBuilder builder(board);
    // Generation 1 selects the first builder, and every other value builds a second-generation
    // tree.
    if (board.traits().generation == 1)
        buildFirstGenerationModel(builder);
    else
        buildSecondGenerationModel(builder);
}

void addBrowseExtras(ModelBuilder& builder, Node* par)
{
    const BoardTraits& s = builder.traits();
    // WideChoice exists only when wideChoice is positive, which also keeps allowed.front() valid.
    // Its values are Choice0, Choice1 and so on.
    if (s.wideChoice > 0) {
        std::vector<std::string> allowed;
        for (int i = 0; i < s.wideChoice; ++i)
            allowed.push_back("Choice" + std::to_string(i));
        builder.parameter(par, "WideChoice", ModelBuilder::choice("A choice of many values", allowed, allowed.front()));
    }
    // Adds extraRootFolders empty folders named extra0, extra1 and so on under the root.
    for (int i = 0; i < s.extraRootFolders; ++i)
        builder.folder(builder.root(), "extra" + std::to_string(i));
}

Node* ModelBuilder::folder(Node* parent, const std::string& name)
{
    return target.addNode(parent, name, NodeKind::Folder);
}

void ModelBuilder::attribute(Node* parameter, const std::string& name, const std::string& text)
{
    target.addNode(parameter, name, NodeKind::Attribute)->setAttributeText(text);
}

Parameter* ModelBuilder::parameter(Node* parent, const std::string& name, ParameterTraits traits)
{
    // Every attribute is written before traits is moved into the Parameter, because they all read
    // from it.
    Node* node = target.addNode(parent, name, NodeKind::Parameter);
    const bool isNumber = traits.kind == ValueKind::Number;
    attribute(node, "accessMode", traits.readOnly ? "READ_ONLY" : "READ_WRITE");
    attribute(node, "dataType", isNumber ? "NUMBER" : "STRING");
    attribute(node, "description", traits.description);
    attribute(node, "setInRun", traits.setInRun ? "true" : "false");
    // Unit, exponent and range appear only on numbers, so text and mask parameters carry just the
    // four common attributes.
    if (isNumber) {
        attribute(node, "UOM", traits.unit);
        attribute(node, "ExpUOM", std::to_string(traits.unitExponent));
        attribute(node, "minValue", text::formatNumber(traits.minimum));
        attribute(node, "maxValue", text::formatNumber(traits.maximum));
        attribute(node, "increment", text::formatNumber(traits.increment));
    }
    if (traits.kind == ValueKind::Choice || traits.kind == ValueKind::MultiChoice) {
        // allowedValues holds the count as text, e.g. "3" for three values, with one child per
        // value whose name and text are that value.
        Node* allowed = target.addNode(node, "allowedValues", NodeKind::Attribute);
        allowed->setAttributeText(std::to_string(traits.allowed.size()));
        for (const std::string& value : traits.allowed)
            target.addNode(allowed, value, NodeKind::Attribute)->setAttributeText(value);
    }
    if (traits.kind == ValueKind::MultiChoice)
        attribute(node, "multipleValue", "true");
    // The board's registry receives the same Parameter the node owns, and that pointer is
    // returned.
    node->setParameter(std::make_unique<Parameter>(std::move(traits)));
    target.registerParameter(node->parameter());
    return node->parameter();
}

void ModelBuilder::command(Node* parent, const std::string& name, Command command, const std::string& description)
{
    Node* node = target.addNode(parent, name, NodeKind::Command);
    node->setCommand(command);
    attribute(node, "description", description);
    // Commands are write-only and carry no Parameter.
    attribute(node, "accessMode", "WRITE_ONLY");
}

void ModelBuilder::endpoint(Node* parent, const std::string& name, Endpoint endpoint)
{
    target.addNode(parent, name, NodeKind::Endpoint)->setEndpoint(endpoint);
}

ParameterTraits ModelBuilder::info(const std::string& description, const std::string& value)
{
    ParameterTraits s;
    s.kind = ValueKind::Text;
    s.readOnly = true;
    s.description = description;
    s.powerOn = value;
    return s;
}

ParameterTraits ModelBuilder::reading(const std::string& description, const std::string& unit, int exponent,
                                    double value)
{
    // A reading is a read-only number whose minimum, maximum and power-on value are all the given
    // value.
    ParameterTraits s = number(description, unit, exponent, value, value, 1, value);
    s.readOnly = true;
    return s;
}

ParameterTraits ModelBuilder::number(const std::string& description, const std::string& unit, int exponent,
                                   double minimum, double maximum, double increment, double powerOn)
{
    ParameterTraits s;
    s.kind = ValueKind::Number;
    s.description = description;
    s.unit = unit;
    s.unitExponent = exponent;
    s.minimum = minimum;
    s.maximum = maximum;
    s.increment = increment;
    // Power-on is kept as text, formatted the same way as the range attributes.
    s.powerOn = text::formatNumber(powerOn);
    return s;
}

ParameterTraits ModelBuilder::choice(const std::string& description, std::vector<std::string> allowed,
                                   const std::string& powerOn)
{
    ParameterTraits s;
    s.kind = ValueKind::Choice;
    s.description = description;
    s.allowed = std::move(allowed);
    s.powerOn = powerOn;
    return s;
}

ParameterTraits ModelBuilder::list(const std::string& description, std::vector<std::string> allowed,
                                 const std::string& powerOn)
{
    // A list differs from a choice only in kind, which parameter marks with multipleValue.
    ParameterTraits s = choice(description, std::move(allowed), powerOn);
    s.kind = ValueKind::MultiChoice;
    return s;
}

ParameterTraits ModelBuilder::mask(const std::string& description, unsigned bits)
{
    ParameterTraits s;
    s.kind = ValueKind::Mask;
    s.description = description;
    s.maskBits = bits;
    // Masks power on with no bit set.
    s.powerOn = "0";
    return s;
}

ParameterTraits ModelBuilder::live(const std::string& description, LiveValue value, bool isNumber)
{
    // Numeric live values widen the reading to 0 to 4294967295 in steps of 1, and text ones are
    // plain info fields. Both keep the LiveValue tag.
    ParameterTraits s = isNumber ? reading(description, "", 0, 0) : info(description, "");
    if (isNumber) {
        s.maximum = 4294967295.0;
        s.increment = 1;
    }
    s.live = value;
    return s;
}

} // namespace nodra
