// The public-holiday calendar.
#pragma once

#include "platform/civil_time.h"

namespace zerith {

// Each year's holidays are computed on its first query and cached for the
// life of the process.
bool is_public_holiday(Date d);

}  // namespace zerith
