// Node and attribute construction of the board models.
#include "ModelBuilder.h"

#include "BoardModels.h"
#include "Text.h"

namespace nodra {

void buildBoardModel(Board& board)
{
    ModelBuilder builder(board);
    if (board.spec().generation == 1)
        buildFirstGenerationModel(builder);
    else
        buildSecondGenerationModel(builder);
}

Node* ModelBuilder::folder(Node* parent, const std::string& name)
{
    return target.addNode(parent, name, NodeKind::Folder);
}

void ModelBuilder::attribute(Node* parameter, const std::string& name, const std::string& text)
{
    target.addNode(parameter, name, NodeKind::Attribute)->setAttributeText(text);
}

Parameter* ModelBuilder::parameter(Node* parent, const std::string& name, ParameterSpec spec)
{
    Node* node = target.addNode(parent, name, NodeKind::Parameter);
    const bool isNumber = spec.kind == ValueKind::Number;
    attribute(node, "accessMode", spec.readOnly ? "READ_ONLY" : "READ_WRITE");
    attribute(node, "dataType", isNumber ? "NUMBER" : "STRING");
    attribute(node, "description", spec.description);
    attribute(node, "setInRun", spec.setInRun ? "true" : "false");
    if (isNumber) {
        attribute(node, "UOM", spec.unit);
        attribute(node, "ExpUOM", std::to_string(spec.unitExponent));
        attribute(node, "minValue", text::formatNumber(spec.minimum));
        attribute(node, "maxValue", text::formatNumber(spec.maximum));
        attribute(node, "increment", text::formatNumber(spec.increment));
    }
    if (spec.kind == ValueKind::Choice || spec.kind == ValueKind::MultiChoice) {
        Node* allowed = target.addNode(node, "allowedValues", NodeKind::Attribute);
        allowed->setAttributeText(std::to_string(spec.allowed.size()));
        for (const std::string& value : spec.allowed)
            target.addNode(allowed, value, NodeKind::Attribute)->setAttributeText(value);
    }
    if (spec.kind == ValueKind::MultiChoice)
        attribute(node, "multipleValue", "true");
    node->setParameter(std::make_unique<Parameter>(std::move(spec)));
    target.registerParameter(node->parameter());
    return node->parameter();
}

void ModelBuilder::command(Node* parent, const std::string& name, Command command, const std::string& description)
{
    Node* node = target.addNode(parent, name, NodeKind::Command);
    node->setCommand(command);
    attribute(node, "description", description);
    attribute(node, "accessMode", "WRITE_ONLY");
}

void ModelBuilder::endpoint(Node* parent, const std::string& name, Endpoint endpoint)
{
    target.addNode(parent, name, NodeKind::Endpoint)->setEndpoint(endpoint);
}

ParameterSpec ModelBuilder::info(const std::string& description, const std::string& value)
{
    ParameterSpec s;
    s.kind = ValueKind::Text;
    s.readOnly = true;
    s.description = description;
    s.powerOn = value;
    return s;
}

ParameterSpec ModelBuilder::reading(const std::string& description, const std::string& unit, int exponent,
                                    double value)
{
    ParameterSpec s = number(description, unit, exponent, value, value, 1, value);
    s.readOnly = true;
    return s;
}

ParameterSpec ModelBuilder::number(const std::string& description, const std::string& unit, int exponent,
                                   double minimum, double maximum, double increment, double powerOn)
{
    ParameterSpec s;
    s.kind = ValueKind::Number;
    s.description = description;
    s.unit = unit;
    s.unitExponent = exponent;
    s.minimum = minimum;
    s.maximum = maximum;
    s.increment = increment;
    s.powerOn = text::formatNumber(powerOn);
    return s;
}

ParameterSpec ModelBuilder::choice(const std::string& description, std::vector<std::string> allowed,
                                   const std::string& powerOn)
{
    ParameterSpec s;
    s.kind = ValueKind::Choice;
    s.description = description;
    s.allowed = std::move(allowed);
    s.powerOn = powerOn;
    return s;
}

ParameterSpec ModelBuilder::list(const std::string& description, std::vector<std::string> allowed,
                                 const std::string& powerOn)
{
    ParameterSpec s = choice(description, std::move(allowed), powerOn);
    s.kind = ValueKind::MultiChoice;
    return s;
}

ParameterSpec ModelBuilder::mask(const std::string& description, unsigned bits)
{
    ParameterSpec s;
    s.kind = ValueKind::Mask;
    s.description = description;
    s.maskBits = bits;
    s.powerOn = "0";
    return s;
}

ParameterSpec ModelBuilder::live(const std::string& description, LiveValue value, bool isNumber)
{
    ParameterSpec s = isNumber ? reading(description, "", 0, 0) : info(description, "");
    if (isNumber) {
        s.maximum = 4294967295.0;
        s.increment = 1;
    }
    s.live = value;
    return s;
}

} // namespace nodra
