// Date and time functions, period bounds and the public-holiday calendar.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_datetime(SpecMap& table);

}  // namespace zerith
