// Integer, character and unbounded ranges: range() and range_inclusive(),
// which also carry the "..", "..=" syntax.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

// No range may build more elements than this.
inline constexpr int64_t RANGE_LIMIT = 10'000'000;

Result<Type> range_result(const std::vector<Type>& args, const Call& call);
Result<Value> range_impl(std::vector<Value>& args);
Result<Type> range_inclusive_result(const std::vector<Type>& args, const Call& call);
Result<Value> range_inclusive_impl(std::vector<Value>& args);

}  // namespace zerith
