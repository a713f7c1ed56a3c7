// Tree nodes of a simulated board.
#include "Node.h"

#include "Text.h"

namespace nodra {

Node::Node(std::string name, NodeKind kind, Node* parent, uint32_t id)
    : nodeName(std::move(name))
    , nodeKind(kind)
    , parentNode(parent)
    , nodeId(id)
{
}

std::string Node::path() const
{
    if (parentNode == nullptr)
        return "/";
    const std::string above = parentNode->path();
    // Joining with "/" only below the root avoids a double slash: a child "ch" of the root gives
    // "/ch", and its child "3" gives "/ch/3".
    return (above == "/" ? above : above + "/") + nodeName;
}

const Node* Node::child(const std::string& name) const
{
    const auto found = childrenByLowerName.find(text::lower(name));
    return found == childrenByLowerName.end() ? nullptr : found->second;
}

Node* Node::addChild(std::unique_ptr<Node> child)
{
    // Taken before the move, since child is empty afterwards.
    Node* added = child.get();
    // Keyed by the lowered name so child() finds it in any case. If two children share a lowered
    // name, emplace keeps the first, while both stay in childNodes.
    childrenByLowerName.emplace(text::lower(added->name()), added);
    childNodes.push_back(std::move(child));
    return added;
}

} // namespace nodra
