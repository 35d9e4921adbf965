// Column-aligned layouts of tables and matrices.
#pragma once

#include <string>

#include "engine/values/collection.h"

namespace zerith {

std::string format_table_grid(const Table& table);
std::string format_matrix(const Matrix& matrix);

}  // namespace zerith
