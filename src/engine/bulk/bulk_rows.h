// The column road for row-scoped built-ins whose source is already a value:
// the results of a pure expression per element or table row, or the rows a
// pure predicate keeps. nullopt leaves the call to the element road, from the
// same work-meter reading.
#pragma once

#include <optional>
#include <vector>

#include "engine/functions/registry.h"
#include "engine/values/collection.h"

namespace zerith {

// The results of a pure expression for every element of an array or column
// value, or every row of a table, held in a lane where they allow.
std::optional<CellsPtr> bulk_results(const Value& source, const Node& expression, const Environment& env);
std::optional<CellsPtr> bulk_results(const Table& table, const Node& expression, const Environment& env);
// Indexes of the elements or rows whose predicate is true, in order.
std::optional<std::vector<size_t>> bulk_selection(const Value& source, const Node& predicate, const Environment& env);
std::optional<std::vector<size_t>> bulk_selection(const Table& table, const Node& predicate,
                                                  const Environment& env);

// reduce() of an accumulating body (see typed_fold.h) over an array or column value from `init`.
std::optional<Value> bulk_fold(const Value& source, const Value& init, const Node& body, const Environment& env);

}  // namespace zerith
