// format(): numbers, dates and durations by pattern.
#pragma once

#include "engine/functions/registry.h"

namespace zerith {

void register_format(SpecMap& table);

}  // namespace zerith
