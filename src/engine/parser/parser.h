// The script and expression parser.
#pragma once

#include <string_view>
#include <vector>

#include "engine/parser/syntax_tree.h"

namespace zerith {

// Parses a whole script: statements separated by line breaks or ';'.
Result<std::vector<Statement>> parse_script(std::string_view source);

}  // namespace zerith
