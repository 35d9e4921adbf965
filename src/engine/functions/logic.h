// if, and, or (lazy, so only needed arguments run), not, coalesce.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_logic(SpecMap& table);

}  // namespace zerith
