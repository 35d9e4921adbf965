// Text functions: case, slicing, search, split, replace, padding.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_text(SpecMap& table);

}  // namespace zerith
