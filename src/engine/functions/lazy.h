// Lazy sequences: map and filter append pending transforms, take runs them.
#pragma once

#include "engine/functions/registry.h"
#include "engine/values/collection.h"

namespace zerith {

void register_lazy(SpecMap& table);

// A one-argument "<lazy transform>" around copies of the element expression,
// the environment and the enclosing row scope's outer names, taken now: later
// changes to variables never reach it.
LazyTransform build_transform(LazyTransformKind kind, NodePtr expression, const Environment& env,
                              const EvaluateCallback& evaluate, const RowScope* enclosing);

// The sequence with one more transform appended; a map changes its element type.
Result<Value> with_transform(const LazySequence& sequence, LazyTransformKind kind, const NodePtr& expression,
                             const Environment& env, const EvaluateCallback& evaluate, const RowScope* enclosing);

}  // namespace zerith
