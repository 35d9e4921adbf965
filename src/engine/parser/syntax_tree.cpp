#include "engine/parser/syntax_tree.h"

#include <algorithm>

namespace zerith {

namespace {

// Moves the children a node owns into `out`, leaving it childless.
void take_children(NodeData& data, std::vector<NodePtr>& out) {
    auto push = [&](NodePtr& p) {
        if (p) out.push_back(std::move(p));
    };
    auto push_all = [&](std::vector<NodePtr>& list) {
        for (auto& p : list) push(p);
        list.clear();
    };
    std::visit(
        [&](auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, UnaryOp>) {
                push(n.operand);
            } else if constexpr (std::is_same_v<T, BinaryOp>) {
                push(n.left);
                push(n.right);
            } else if constexpr (std::is_same_v<T, Call>) {
                push_all(n.args);
            } else if constexpr (std::is_same_v<T, Cast>) {
                push(n.value);
            } else if constexpr (std::is_same_v<T, MethodCall>) {
                push(n.receiver);
                push_all(n.args);
            } else if constexpr (std::is_same_v<T, StructLiteral>) {
                for (auto& f : n.fields) push(f.second);
            } else if constexpr (std::is_same_v<T, Match>) {
                push(n.subject);
                for (auto& arm : n.arms) {
                    push(arm.pattern);
                    push(arm.body);
                }
                push(n.default_arm);
            } else if constexpr (std::is_same_v<T, Closure>) {
                push(n.body);
            }
        },
        data);
}

void collect_variables(const Node& root, std::vector<std::string>& out) {
    // Explicit stack: trees can be tens of thousands of nodes deep.
    struct Frame {
        const Node* node;
        size_t closure_mark;  // closures: names found below are filtered on exit
        bool exiting;
    };
    std::vector<Frame> stack{{&root, 0, false}};
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        const Node& node = *frame.node;
        if (frame.exiting) {
            const auto& params = node.as<Closure>().params;
            auto is_param = [&](const std::string& name) {
                return std::any_of(params.begin(), params.end(),
                                   [&](const LambdaParam& p) { return p.name == name; });
            };
            out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(frame.closure_mark),
                                     out.end(), is_param),
                      out.end());
            continue;
        }
        auto visit = [&](const NodePtr& child) {
            if (child) stack.push_back({child.get(), 0, false});
        };
        std::visit(
            [&](const auto& n) {
                using T = std::decay_t<decltype(n)>;
                if constexpr (std::is_same_v<T, Identifier>) {
                    out.push_back(n.name);
                } else if constexpr (std::is_same_v<T, UnaryOp>) {
                    visit(n.operand);
                } else if constexpr (std::is_same_v<T, BinaryOp>) {
                    visit(n.right);
                    visit(n.left);
                } else if constexpr (std::is_same_v<T, Call>) {
                    for (const auto& a : n.args) visit(a);
                } else if constexpr (std::is_same_v<T, Cast>) {
                    visit(n.value);
                } else if constexpr (std::is_same_v<T, MethodCall>) {
                    visit(n.receiver);
                    for (const auto& a : n.args) visit(a);
                } else if constexpr (std::is_same_v<T, StructLiteral>) {
                    for (const auto& f : n.fields) visit(f.second);
                } else if constexpr (std::is_same_v<T, Match>) {
                    visit(n.subject);
                    for (const auto& arm : n.arms) {
                        visit(arm.pattern);
                        visit(arm.body);
                    }
                    visit(n.default_arm);
                } else if constexpr (std::is_same_v<T, Closure>) {
                    stack.push_back({&node, out.size(), true});
                    visit(n.body);
                }
            },
            node.data);
    }
}

}  // namespace

Node::~Node() {
    std::vector<NodePtr> pending;
    take_children(data, pending);
    while (!pending.empty()) {
        NodePtr child = std::move(pending.back());
        pending.pop_back();
        // Only a node we hold the last reference to is released here, so its
        // children are detached first and its own destructor recurses no deeper.
        if (child.use_count() == 1) take_children(const_cast<Node&>(*child).data, pending);
    }
}

std::vector<std::string> variables_in(const Node& node) {
    std::vector<std::string> names;
    collect_variables(node, names);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace zerith
