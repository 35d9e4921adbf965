// Collection constructors: array, matrix, column, table, ranges, counts.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_collection(SpecMap& table);

}  // namespace zerith
