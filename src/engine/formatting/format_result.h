// The plain result text of every value.
#pragma once

#include <string>

#include "engine/values/value.h"

namespace zerith {

std::string format_result(const Value& value);

}  // namespace zerith
