// sum and avg over arguments or one array/column.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_aggregate(SpecMap& table);
// sum() over values already evaluated (the built-in itself takes its argument
// nodes, so a pipeline argument can run a column at a time).
Result<Value> sum_values(std::vector<Value>& args);

}  // namespace zerith
