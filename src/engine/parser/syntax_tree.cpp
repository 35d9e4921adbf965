#include "engine/parser/syntax_tree.h"

#include <algorithm>
#include <charconv>

#include "platform/ascii_case.h"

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

RowSlot row_slot_of(std::string_view lowered) {
    for (auto [base, kind] : {std::pair{std::string_view("_"), RowSlot::Kind::Element},
                              std::pair{std::string_view("acc"), RowSlot::Kind::Accumulator}}) {
        if (!lowered.starts_with(base)) continue;
        std::string_view rest = lowered.substr(base.size());
        if (rest.empty()) return {kind, 0};
        // "^" and a depth from 1, written without leading zeros
        if (rest.size() < 2 || rest[0] != '^' || rest[1] == '0') continue;
        uint32_t depth = 0;
        auto [end, error] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), depth);
        if (error == std::errc() && end == rest.data() + rest.size()) return {kind, depth};
    }
    return {};
}

std::string slot_name(RowSlot slot) {
    std::string base = slot.kind == RowSlot::Kind::Accumulator ? "acc" : "_";
    return slot.depth == 0 ? base : base + "^" + std::to_string(slot.depth);
}

ColumnRef::ColumnRef(std::string written)
    : name(std::move(written)), lowered(ascii_lower(name)), slot(row_slot_of(lowered)) {}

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
