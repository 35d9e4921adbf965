// sum and avg over arguments or one array/column.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_aggregate(SpecMap& table);

}  // namespace zerith
