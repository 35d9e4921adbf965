// Evaluation of one syntax-tree node against an environment.
#pragma once

#include <optional>

#include "engine/functions/registry.h"

namespace zerith {

// Evaluates the node; an error without a position gets the node's position.
Result<Value> evaluate_node(const Node& node, const Environment& env, const RowScope* row);
// The same, leaving the position to the caller (a statement's top expression).
Result<Value> evaluate_node_inner(const Node& node, const Environment& env, const RowScope* row);
// "=" between two values: no answer when the values are not comparable.
// `keep`, when given, takes the rule that answered (for operands of flat kinds).
Result<std::optional<bool>> equals(const Value& a, const Value& b, const OperatorRuleSlot* keep = nullptr);

}  // namespace zerith
