// Calendar arithmetic with durations: months first, then days, then seconds,
// so a month is always a calendar month and a day a calendar day.
#pragma once

#include <cstdint>

#include "engine/values/value.h"

namespace zerith {

// The last day of a month stays the last day ("Jan 31 + 1 month" is Feb 28/29);
// any other day is clamped to the target month's length.
Result<Date> add_months(Date d, int64_t months);
Result<Date> add_duration_to_date(Date d, const Duration& u);
// Wraps at midnight; whole days leave the time unchanged.
Result<Time> add_duration_to_time(Time t, const Duration& u);
Result<DateTime> add_duration_to_datetime(DateTime x, const Duration& u);

}  // namespace zerith
