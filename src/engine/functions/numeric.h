// abs and round.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_numeric(SpecMap& table);

}  // namespace zerith
