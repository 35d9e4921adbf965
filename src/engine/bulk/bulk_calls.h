// The column road at the top of map(), filter(), reduce(), sum() and len() when the
// source is one the column road builds itself (see virtual_source.h), e.g.
// sum(map(range(0, n), [_] * 2)). nullopt leaves the call to the element road,
// from the same work-meter reading.
#pragma once

#include <optional>

#include "engine/functions/registry.h"

namespace zerith {

std::optional<Value> try_bulk_map(const std::vector<NodePtr>& args, const Environment& env,
                                  const EvaluateCallback& evaluate, const RowScope* row);
std::optional<Value> try_bulk_filter(const std::vector<NodePtr>& args, const Environment& env,
                                     const EvaluateCallback& evaluate, const RowScope* row);
std::optional<Value> try_bulk_reduce(const std::vector<NodePtr>& args, const Environment& env,
                                     const EvaluateCallback& evaluate, const RowScope* row);
std::optional<Value> try_bulk_sum(const std::vector<NodePtr>& args, const Environment& env,
                                  const EvaluateCallback& evaluate, const RowScope* row);
// The count of a range(), map() or filter() call's elements (always an array).
std::optional<Value> try_bulk_len(const std::vector<NodePtr>& args, const Environment& env,
                                  const EvaluateCallback& evaluate, const RowScope* row);

}  // namespace zerith
