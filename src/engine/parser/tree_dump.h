// A compact text of syntax trees for tests and debugging, such as
// (binary "+" (int 1) (call sum (id x))). With positions every form carries
// its byte offset: (binary@2 "+" (int@0 1) (int@4 2)).
#pragma once

#include <string>

#include "engine/parser/syntax_tree.h"

namespace zerith {

std::string dump_tree(const Node& node, bool with_positions = false);
std::string dump_statement(const Statement& statement, bool with_positions = false);

}  // namespace zerith
