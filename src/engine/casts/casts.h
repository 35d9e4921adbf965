// The cast table: (source type text, lower-case target) -> result type and conversion.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/value.h"

namespace zerith {

using CastFunction = std::function<Result<Value>(const Value&)>;

struct CastRule {
    Type result;
    CastFunction convert;  // errors carry no position
};

// Looks up the rule; nullptr when the table has no entry.
const CastRule* lookup_cast(std::string_view source_type, std::string_view target);
// Every target some cast accepts, sorted, each once.
std::vector<std::string> cast_targets();

}  // namespace zerith
