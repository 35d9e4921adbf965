#include "engine/functions/datetime.h"

namespace zerith {

void register_datetime(SpecMap&) {}

}  // namespace zerith
