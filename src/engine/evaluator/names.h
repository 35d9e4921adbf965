// Small name helpers shared by the evaluator and the type checker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/functions/registry.h"

namespace zerith {

std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
// True when the text equals its upper-case form (cast targets, not fields).
bool is_all_upper(std::string_view s);
// The type a struct or enum marker stands for when named as a value.
std::optional<Type> marker_type(const FunctionSpec& spec);

}  // namespace zerith
