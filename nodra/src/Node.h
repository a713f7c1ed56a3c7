// One node of a simulated board's tree: a folder, parameter, command, endpoint or attribute, with
// its children found by name in any letter case. The tree's shape never changes once built.
#pragma once

#include "Parameter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace nodra {

// Kinds as nodraNodeInfo reports them.
enum class NodeKind : int { Parameter = 0, Command = 1, Attribute = 3, Endpoint = 6, Folder = 7 };

enum class Command { Arm, Disarm, SwStart, SwStop, ClearData, SwTrigger, Reset, Reboot, CalibrateAdc };

enum class Endpoint { Scope, Raw, RawUdp };

class Node
{
public:
    Node(std::string name, NodeKind kind, Node* parent, uint32_t id);

    const std::string& name() const { return nodeName; }
    NodeKind kind() const { return nodeKind; }
    const Node* parent() const { return parentNode; }
    uint32_t id() const { return nodeId; }
    std::string path() const; // "/" for the root, "/ch/3/par/DCOffset" below it

    const Node* child(const std::string& name) const; // any letter case
    const std::vector<std::unique_ptr<Node>>& children() const { return childNodes; }
    Node* addChild(std::unique_ptr<Node> child);

    // Payloads, one by kind.
    Parameter* parameter() const { return parameterPayload.get(); }
    void setParameter(std::unique_ptr<Parameter> parameter) { parameterPayload = std::move(parameter); }
    const std::string& attributeText() const { return attributePayload; }
    void setAttributeText(std::string text) { attributePayload = std::move(text); }
    Command command() const { return commandPayload; }
    void setCommand(Command command) { commandPayload = command; }
    Endpoint endpoint() const { return endpointPayload; }
    void setEndpoint(Endpoint endpoint) { endpointPayload = endpoint; }

private:
    std::string nodeName;
    NodeKind nodeKind;
    Node* parentNode;
    uint32_t nodeId;
    std::vector<std::unique_ptr<Node>> childNodes;
    std::unordered_map<std::string, Node*> childrenByLowerName;
    std::unique_ptr<Parameter> parameterPayload;
    std::string attributePayload;
    Command commandPayload = Command::Reset;
    Endpoint endpointPayload = Endpoint::Scope;
};

} // namespace nodra
