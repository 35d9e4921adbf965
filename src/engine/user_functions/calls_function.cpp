#include "engine/user_functions/declarations.h"

namespace zerith {

namespace {

void push_children(const Node& node, std::vector<const Node*>& out) {
    auto push = [&](const NodePtr& child) {
        if (child) out.push_back(child.get());
    };
    std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, UnaryOp>) {
                push(n.operand);
            } else if constexpr (std::is_same_v<T, BinaryOp>) {
                push(n.left);
                push(n.right);
            } else if constexpr (std::is_same_v<T, Call>) {
                for (const auto& a : n.args) push(a);
            } else if constexpr (std::is_same_v<T, Cast>) {
                push(n.value);
            } else if constexpr (std::is_same_v<T, MethodCall>) {
                push(n.receiver);
                for (const auto& a : n.args) push(a);
            } else if constexpr (std::is_same_v<T, StructLiteral>) {
                for (const auto& f : n.fields) push(f.second);
            } else if constexpr (std::is_same_v<T, Match>) {
                push(n.subject);
                for (const auto& arm : n.arms) {
                    push(arm.pattern);
                    push(arm.body);
                }
                push(n.default_arm);
            } else if constexpr (std::is_same_v<T, Closure>) {
                push(n.body);
            }
        },
        node.data);
}

}  // namespace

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
        push_children(*node, pending);
    }
    return false;
}

}  // namespace zerith
