// The script and expression parser.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/parser/syntax_tree.h"

namespace zerith {

// Parses a whole script: statements separated by line breaks or ';'.
Result<std::vector<Statement>> parse_script(std::string_view source);

// The words no name may take ("let", "fn", "match", ...).
std::span<const std::string_view> reserved_words();

}  // namespace zerith
