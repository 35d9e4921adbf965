// min and max over arguments or one array/column.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/functions/registry.h"

namespace zerith {

class Cells;

void register_minmax(SpecMap& table);

// The least (or greatest) cell of each part of a lane compared in place
// (parts as Cells::split deals them), as min and max of the part choose it;
// nullopt for lanes whose cells are compared boxed.
std::optional<std::vector<Value>> lane_extremes(const Cells& cells, std::span<const uint32_t> part_of, size_t parts,
                                                bool want_max);

}  // namespace zerith
