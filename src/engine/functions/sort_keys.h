// The order sort() puts its keys in, found on a key column made once: keys
// that all order as integers (numbers and quantities at one common scale,
// dates, date-times and times) are compared as 128-bit integers instead of
// value by value.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/values/cells.h"
#include "engine/values/value.h"
#include "platform/no_fill_allocator.h"

namespace zerith {

// Row positions in their new order, sized without being written first.
using RowOrder = std::vector<size_t, NoFillAllocator<size_t>>;

// Positions 0..n-1 in key order (compare_values). Pairs that are not
// comparable count as equal, and the sort is stable both ways, so ties keep
// their input order.
RowOrder stable_order(const std::vector<Value>& keys, bool descending);
// The same for a column of keys, unboxed lanes read as they are.
RowOrder stable_order(const Cells& keys, bool descending);

}  // namespace zerith
