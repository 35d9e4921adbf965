// filter and extend: row expressions evaluated per table row.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_table(SpecMap& table);

}  // namespace zerith
