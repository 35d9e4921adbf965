// groupby's sum and avg of an int, decimal or amount lane, and min and max of
// a lane compared in place, every group's result gathered in one pass over
// the rows instead of dealing the lane out to the groups first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/values/cells.h"

namespace zerith {

// Each group's result, as sum, avg, min or max of the group's own rows gives
// it; nullopt for other lanes, and when a group's total leaves 64 bits (or an
// int total overflows): the caller then deals the lane out to its groups and
// aggregates each part, which also raises any error.
Result<std::optional<std::vector<Value>>> group_aggregates(std::string_view function, const Cells& lane,
                                                           std::span<const uint32_t> group_of_row,
                                                           std::span<const size_t> sizes);

}  // namespace zerith
