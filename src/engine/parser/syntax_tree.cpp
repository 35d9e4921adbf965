#include "engine/parser/syntax_tree.h"

#include <algorithm>
#include <charconv>

#include "platform/small_vector.h"
#include "platform/ascii_case.h"

namespace zerith {

namespace {

// Nodes waiting to be released.
using PendingNodes = SmallVector<NodePtr, 16>;

// Moves the children a node owns into `out`, leaving it childless.
void take_children(NodeData& data, PendingNodes& out) {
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
    SmallVector<Frame, 32> stack;
    stack.push_back({&root, 0, false});
    while (!stack.empty()) {
        Frame frame = stack.take_last();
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

// A whole number from 0 written without leading zeros, or nothing.
std::optional<uint32_t> plain_number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    uint32_t n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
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

RowSlot row_slot_of(std::string_view lowered) {
    RowSlot slot;
    std::string_view base = lowered.substr(0, lowered.find('^'));
    if (base == "_") {
        slot.kind = RowSlot::Kind::Element;
    } else if (base == "acc") {
        slot.kind = RowSlot::Kind::Accumulator;
    } else if (auto index = base.starts_with('%') ? plain_number(base.substr(1)) : std::nullopt) {
        slot.kind = RowSlot::Kind::Parameter;
        slot.index = *index;
    } else {
        return {};
    }
    if (base.size() == lowered.size()) return slot;
    // "^" and a depth from 1
    auto depth = plain_number(lowered.substr(base.size() + 1));
    if (!depth || *depth == 0) return {};
    slot.depth = *depth;
    return slot;
}

std::string slot_name(RowSlot slot) {
    std::string base = slot.kind == RowSlot::Kind::Accumulator ? "acc"
                       : slot.kind == RowSlot::Kind::Parameter ? "%" + std::to_string(slot.index)
                                                               : "_";
    return slot.depth == 0 ? base : base + "^" + std::to_string(slot.depth);
}

ColumnRef::ColumnRef(std::string written)
    : name(std::move(written)), lowered(ascii_lower(name)), slot(row_slot_of(lowered)) {}

Node::~Node() {
    // Leaves and shared children go with the members, without a queue.
    if (!releases_subtrees(data)) return;
    PendingNodes pending;
    take_children(data, pending);
    while (!pending.empty()) {
        NodePtr child = pending.take_last();
        // Only a node we hold the last reference to is released here, so its
        // children are detached first and its own destructor recurses no deeper.
        if (child.use_count() == 1) take_children(const_cast<Node&>(*child).data, pending);
    }
}

std::vector<std::string> variables_in(const Node& node) {
    std::vector<std::string> names;
    names.reserve(8);
    collect_variables(node, names);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace zerith
