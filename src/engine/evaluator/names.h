// Small name helpers shared by the evaluator and the type checker.
#pragma once

#include <optional>

#include "engine/functions/registry.h"
#include "platform/ascii_case.h"

namespace zerith {

// The type a struct or enum marker stands for when named as a value.
std::optional<Type> marker_type(const FunctionSpec& spec);

}  // namespace zerith
