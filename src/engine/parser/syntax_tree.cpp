#include "engine/parser/syntax_tree.h"

#include <algorithm>

namespace zerith {

namespace {

// Moves the children a node owns into `out`, leaving it childless.
void take_children(NodeData& data, std::vector<NodePtr>& out) {
    for_each_child(data, [&](NodePtr& child) {
        if (child) out.push_back(std::move(child));
    });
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
        if (node.is<Identifier>()) out.push_back(node.as<Identifier>().name);
        if (node.is<Closure>()) stack.push_back({&node, out.size(), true});
        for_each_child(node.data, [&](const NodePtr& child) {
            if (child) stack.push_back({child.get(), 0, false});
        });
    }
}

}  // namespace

namespace {

bool has_children(const Node& node) {
    bool any = false;
    for_each_child(node.data, [&](const NodePtr& child) { any = any || child != nullptr; });
    return any;
}

// Whether releasing this node's children could recurse: one of them is ours
// alone and has children of its own.
bool releases_subtrees(const NodeData& data) {
    bool deep = false;
    for_each_child(data, [&](const NodePtr& child) {
        deep = deep || (child && child.use_count() == 1 && has_children(*child));
    });
    return deep;
}

}  // namespace

Node::~Node() {
    // Leaves and shared children go with the members, without a queue.
    if (!releases_subtrees(data)) return;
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
