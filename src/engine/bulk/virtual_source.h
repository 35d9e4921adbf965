// Sources the column road builds itself, so the element road never boxes
// them: an int, decimal or boolean array or column variable, the built-in
// range(a, b[, step]) as a sequence, map() or filter() of a pure expression
// over such a source, and arithmetic lifted over such sources and numbers.
#pragma once

#include <optional>

#include "engine/bulk/bulk_budget.h"
#include "engine/bulk/row_expression.h"

namespace zerith {

// Decided from the tree alone, before anything is evaluated.
bool is_virtual_source(const Node& node, const Environment& env);
// Charges what the element road would for building the source (its steps and
// the bytes of every collection it would make); nullopt gives up. The result
// has rows (an empty source has no element to tell its type by).
std::optional<VectorPtr> build_virtual_source(const Node& node, const Environment& env,
                                              const EvaluateCallback& evaluate, const RowScope* row,
                                              BulkAttempt& attempt);
// How many elements the source has, charged as building it; the elements an
// outermost filter() keeps are only counted.
std::optional<size_t> count_virtual_source(const Node& node, const Environment& env, const EvaluateCallback& evaluate,
                                           const RowScope* row, BulkAttempt& attempt);

// map() and filter() of a pure expression over a built source (which has
// rows), charging their steps; filter's result may be empty.
std::optional<VectorPtr> bulk_map(const VectorPtr& source, const Node& expression, const Environment& env,
                                  BulkAttempt& attempt);
std::optional<VectorPtr> bulk_filter(const VectorPtr& source, const Node& predicate, const Environment& env,
                                     BulkAttempt& attempt);
// How many elements filter() would keep.
std::optional<size_t> bulk_count(const VectorPtr& source, const Node& predicate, const Environment& env,
                                 BulkAttempt& attempt);

}  // namespace zerith
