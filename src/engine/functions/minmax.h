// min and max over arguments or one array/column.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_minmax(SpecMap& table);

}  // namespace zerith
