// Evaluation of one syntax-tree node against an environment.
#pragma once

#include <optional>

#include "engine/functions/registry.h"

namespace zerith {

// Evaluates the node; an error without a position gets the node's position.
Result<Value> evaluate_node(const Node& node, const Environment& env, const RowScope* row);
// The same, leaving the position to the caller (a statement's top expression).
Result<Value> evaluate_node_inner(const Node& node, const Environment& env, const RowScope* row);
// "=" or "<>", which answer through the "=" rule. Told by length and bytes:
// a comparison with a literal would call memcmp.
inline bool is_equality(const std::string& op) {
    return op.size() == 1 ? op[0] == '=' : op.size() == 2 && op[0] == '<' && op[1] == '>';
}
// "=" between two values: no answer when the values are not comparable.
// `keep`, when given, takes the rule that answered (for operands of flat kinds).
Result<std::optional<bool>> equals(const Value& a, const Value& b, const OperatorRuleSlot* keep = nullptr);

}  // namespace zerith
