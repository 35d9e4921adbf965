// sum and avg over arguments or one array/column.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

class Cells;

void register_aggregate(SpecMap& table);
// sum() over values already evaluated (the built-in itself takes its argument
// nodes, so a pipeline argument can run a column at a time).
Result<Value> sum_values(std::vector<Value>& args);

// What sum and avg make of a lane's totals, shared with groupby's one pass.
Result<Decimal> mean_of(const Decimal& total, size_t count);
// An int lane's 128-bit total as a decimal.
Decimal int_total_decimal(__int128 sum);
// A decimal, or an amount of the lane's kind when the lane holds amounts.
Result<Value> lane_value(const Decimal& amount, const Cells& lane);

}  // namespace zerith
