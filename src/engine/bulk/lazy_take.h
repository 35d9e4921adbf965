// take() of a lazy int sequence whose map and filter steps are all pure row
// expressions, a window of source values at a time through the column road.
// nullopt leaves the call to the element road, from the same work-meter reading.
#pragma once

#include <optional>

#include "engine/functions/registry.h"
#include "engine/values/collection.h"

namespace zerith {

struct PureTransform {
    NodePtr expression;
    std::shared_ptr<const Environment> env;
};

// What build_transform keeps for the column road: nothing when the
// expression is not pure or reads an enclosing row scope.
std::shared_ptr<const PureTransform> pure_transform(const NodePtr& expression,
                                                    const std::shared_ptr<const Environment>& env,
                                                    const RowScope* enclosing);

std::optional<Value> try_bulk_take(const LazySequence& sequence, uint64_t wanted, uint64_t examination_limit);

}  // namespace zerith
