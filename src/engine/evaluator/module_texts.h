// The standard library modules that ship inside the engine.
#pragma once

#include <optional>
#include <string_view>

namespace zerith {

// How messages list the built-in modules, in this order.
inline constexpr std::string_view BUILTIN_MODULE_NAMES = "math, stats, finance, calendar";

// The text of a built-in module (names are case-sensitive), or none.
std::optional<std::string_view> builtin_module_text(std::string_view name);

}  // namespace zerith
