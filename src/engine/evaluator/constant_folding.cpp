#include "engine/evaluator/constant_folding.h"

#include "engine/evaluator/evaluator.h"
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

bool is_foldable_literal(const NodePtr& node) {
    return node->is<Literal>() && foldable(node->as<Literal>().value);
}

// The operator node over the given operands, as a literal when it evaluates.
NodePtr fold_applied(NodePtr built, const Environment& env) {
    auto value = evaluate_node(*built, env, nullptr);
    if (!value || !foldable(*value)) return built;
    return make_node(Literal{std::move(*value)}, built->position);
}

NodePtr fold(const NodePtr& node, const Environment& env) {
    NestingGuard guard;
    if (guard.too_deep()) return node;
    if (node->is<UnaryOp>()) {
        const auto& op = node->as<UnaryOp>();
        NodePtr operand = fold(op.operand, env);
        if (!is_foldable_literal(operand)) {
            if (operand == op.operand) return node;
            return make_node(UnaryOp{op.op, std::move(operand)}, node->position);
        }
        return fold_applied(make_node(UnaryOp{op.op, std::move(operand)}, node->position), env);
    }
    if (!node->is<BinaryOp>()) return node;
    // Left chains fold in a loop, like every other walk of them. An operator
    // whose operands did not change stays the written node, keeping the rule
    // it may have learnt.
    LeftSpine spine(*node);
    NodePtr acc = fold(spine.applied(0).as<BinaryOp>().left, env);
    bool changed = acc != spine.applied(0).as<BinaryOp>().left;
    for (size_t i = 0; i < spine.size(); ++i) {
        const auto& op = spine.applied(i).as<BinaryOp>();
        const NodePtr& written = i + 1 < spine.size() ? spine.applied(i + 1).as<BinaryOp>().left : node;
        NodePtr right = fold(op.right, env);
        bool literals = is_foldable_literal(acc) && is_foldable_literal(right);
        if (!changed && !literals && right == op.right) {
            acc = written;
            continue;
        }
        changed = true;
        NodePtr built = make_node(BinaryOp{op.op, std::move(acc), std::move(right)}, written->position);
        acc = literals ? fold_applied(std::move(built), env) : std::move(built);
    }
    return acc;
}

}  // namespace

NodePtr fold_constants(const NodePtr& node, const Environment& env) { return fold(node, env); }

}  // namespace zerith
