// map, reduce, any, all and reverse over arrays, columns and lazy sequences.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_higher_order(SpecMap& table);

}  // namespace zerith
