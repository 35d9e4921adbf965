#include "engine/evaluator/constant_folding.h"

#include "engine/evaluator/nesting_guard.h"
#include "engine/parser/left_spine.h"

namespace zerith {

namespace {

// Texts stay short so a folded literal never holds more than its source did by much.
constexpr size_t LONGEST_FOLDED_TEXT = 256;

bool foldable(const Value& v) {
    if (!flat_kind(v)) return false;
    return !v.is<std::string>() || v.as<std::string>().size() <= LONGEST_FOLDED_TEXT;
}

const Value* foldable_literal(const NodePtr& node) {
    if (!node->is<Literal>()) return nullptr;
    const Value& value = node->as<Literal>().value;
    return foldable(value) ? &value : nullptr;
}

// The literal of a value the written operator node computes, through the rule
// the checker left on it; null when there is none or it fails.
NodePtr literal_of(Result<Value> value, uint64_t position) {
    if (!value || !foldable(*value)) return nullptr;
    return make_node(Literal{std::move(*value)}, position);
}

NodePtr fold_unary(const Node& written, const Value& operand) {
    const auto& op = written.as<UnaryOp>();
    const OperatorRule* rule = op.rule.get();
    if (!rule || rule->left_kind != flat_kind(operand)) return nullptr;
    return literal_of(rule->unary(operand), written.position);
}

NodePtr fold_binary(const Node& written, const Value& left, const Value& right) {
    const auto& op = written.as<BinaryOp>();
    // Equality answers through its own road first; its slot holds the "=" rule for both.
    if (op.op == "=" || op.op == "<>") return nullptr;
    const OperatorRule* rule = op.rule.get();
    if (!rule || rule->left_kind != flat_kind(left) || rule->right_kind != flat_kind(right)) return nullptr;
    return literal_of(rule->apply(left, right), written.position);
}

// An operator rebuilt over folded operands keeps the rule the checker left on
// the written one (a made node starts with an empty slot), so neither a run
// nor a lowering resolves it again.
template <class Op>
NodePtr rebuilt(Op op, const Op& written, uint64_t position) {
    NodePtr node = make_node(std::move(op), position);
    if (const OperatorRule* rule = written.rule.get()) node->as<Op>().rule.offer(*rule);
    return node;
}

NodePtr fold(const NodePtr& node) {
    // Anything but an operator stays as written, and walks no further.
    if (!node->is<UnaryOp>() && !node->is<BinaryOp>()) return node;
    NestingGuard guard;
    if (guard.too_deep()) return node;
    if (node->is<UnaryOp>()) {
        const auto& op = node->as<UnaryOp>();
        NodePtr operand = fold(op.operand);
        if (const Value* value = foldable_literal(operand))
            if (NodePtr folded = fold_unary(*node, *value)) return folded;
        if (operand == op.operand) return node;
        return rebuilt(UnaryOp{op.op, std::move(operand)}, op, node->position);
    }
    // Left chains fold in a loop, like every other walk of them. An operator
    // whose operands did not change stays the written node.
    LeftSpine spine(*node);
    NodePtr acc = fold(spine.applied(0).as<BinaryOp>().left);
    bool changed = acc != spine.applied(0).as<BinaryOp>().left;
    for (size_t i = 0; i < spine.size(); ++i) {
        const Node& written_node = spine.applied(i);
        const auto& op = written_node.as<BinaryOp>();
        const NodePtr& written = i + 1 < spine.size() ? spine.applied(i + 1).as<BinaryOp>().left : node;
        NodePtr right = fold(op.right);
        const Value* left_value = foldable_literal(acc);
        const Value* right_value = left_value ? foldable_literal(right) : nullptr;
        if (right_value) {
            if (NodePtr folded = fold_binary(written_node, *left_value, *right_value)) {
                acc = std::move(folded);
                changed = true;
                continue;
            }
        }
        if (!changed && right == op.right) {
            acc = written;
            continue;
        }
        changed = true;
        acc = rebuilt(BinaryOp{op.op, std::move(acc), std::move(right)}, op, written_node.position);
    }
    return acc;
}

}  // namespace

NodePtr fold_constants(const NodePtr& node) { return fold(node); }

}  // namespace zerith
