// ASCII case helpers for names, which the lexer keeps to ASCII letters.
#pragma once

#include <string>
#include <string_view>

namespace zerith {

std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
// True when the text equals its upper-case form (cast targets, not fields).
bool is_all_upper(std::string_view s);

}  // namespace zerith
