// Table verbs: select, append, setcell, droprow, rename, sort, groupby, lookup.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_table_verbs(SpecMap& table);

}  // namespace zerith
