/*
 * Searches a function body for a call of the given name, walking the node tree with an explicit
 * stack. For a qualified name such as 'Point::norm', any MethodCall whose method is 'norm' also
 * counts, whatever its receiver.
 */
#include "engine/user_functions/declarations.h"

namespace zerith {

bool calls_function(const Node& body, const std::string& name) {
    auto separator = name.rfind("::");
    std::optional<std::string> method;
    if (separator != std::string::npos) method = name.substr(separator + 2);
    // Explicit stack: bodies can be tens of thousands of nodes deep.
    std::vector<const Node*> pending{&body};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (node->is<Call>() && node->as<Call>().name == name) return true;
        if (method && node->is<MethodCall>() && node->as<MethodCall>().method == *method) return true;
        for_each_child(node->data, [&](const NodePtr& child) {
            if (child) pending.push_back(child.get());
        });
    }
    return false;
}

}  // namespace zerith
