// Built-ins that belong to no library family: clock, constants, blank, type_of
// and the DuplicateKeys / JoinKind enum markers.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_core(SpecMap& table);

// 28-digit constants, parsed once.
const Decimal& PI();
const Decimal& E();

}  // namespace zerith
