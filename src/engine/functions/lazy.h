// take: materialise the first elements of a lazy sequence.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_lazy(SpecMap& table);

}  // namespace zerith
