// Spans between calendar values.
#pragma once

#include <cstdint>

#include "platform/civil_time.h"

namespace zerith {

// Whole seconds from `from` to `to`, truncated toward zero (negative when `to` is earlier).
int64_t whole_seconds_between(DateTime from, DateTime to);

}  // namespace zerith
