// Operators over literals computed once, when a script is compiled.
#pragma once

#include "engine/parser/syntax_tree.h"

namespace zerith {

// The checked node with every operator whose operands are (folded) literals
// replaced by a literal of its value, where that value is a small flat one (a
// number, a quantity, a date ...), computed by the rule the checker left on
// the operator. An operator that fails stays as it is, so it fails at run time
// exactly as before; nothing that reads the clock, a session or a function is
// touched. Only operator trees are walked: arguments of calls keep their
// written form, which some built-ins inspect.
NodePtr fold_constants(const NodePtr& node);

}  // namespace zerith
