// Closure expressions: checked, captured by value, turned into function values.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

Result<Value> make_closure(const Closure& closure, const Environment& env, const RowScope* row);

}  // namespace zerith
