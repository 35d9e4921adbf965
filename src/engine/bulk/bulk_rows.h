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

std::optional<std::vector<Value>> bulk_results(const std::vector<Value>& elements, const Node& expression,
                                               const Environment& env);
// A table's results stay a typed column.
std::optional<CellsPtr> bulk_results(const Table& table, const Node& expression, const Environment& env);
// Indexes of the elements or rows whose predicate is true, in order.
std::optional<std::vector<size_t>> bulk_selection(const std::vector<Value>& elements, const Node& predicate,
                                                  const Environment& env);
std::optional<std::vector<size_t>> bulk_selection(const Table& table, const Node& predicate,
                                                  const Environment& env);

// reduce() of an accumulating body (see typed_fold.h) from `init`.
std::optional<Value> bulk_fold(const std::vector<Value>& elements, const Value& init, const Node& body,
                               const Environment& env);

}  // namespace zerith
