// Complex parts and conjugate, and ceil to a multiple.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_math(SpecMap& table);

}  // namespace zerith
