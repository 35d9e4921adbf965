// reduce() bodies that only add to their accumulator, `concat(acc, ...)` on
// text and `extend(acc, ...)` on an array, run as appends to the accumulator
// the fold holds, so building a result step by step costs linear time, not
// quadratic.
#pragma once

#include <optional>

#include "engine/functions/registry.h"

namespace zerith {

class FoldInPlace {
public:
    // The body's append step, or nothing when the body is not one.
    static std::optional<FoldInPlace> of(const Node& body, const Environment& env);

    // Appends the body's other arguments to `accumulator` as the call would.
    // False, with nothing changed, when this step must run as written (the
    // accumulator is shared, or the values make a different call).
    Result<bool> step(Value& accumulator, const Environment& env, const EvaluateCallback& evaluate,
                      const RowScope* scope) const;

private:
    enum class Kind { Concat, Extend };
    FoldInPlace(Kind kind, const Call& call) : kind_(kind), call_(&call) {}

    Kind kind_;
    const Call* call_;
};

}  // namespace zerith
