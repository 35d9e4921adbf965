// Terminal rendering: tables as box-drawn grids, other values as their result
// text followed by their type, optionally coloured.
#pragma once

#include <string>

#include "engine/values/collection.h"

namespace zerith {

std::string render_table(const Table& table, bool colour);
std::string render_scalar(const Value& value, const Type& type, bool colour);
// A table value as a grid, anything else as a scalar.
std::string render_result(const Value& value, const Type& type, bool colour);

}  // namespace zerith
