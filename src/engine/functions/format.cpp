#include "engine/functions/format.h"

namespace zerith {

void register_format(SpecMap&) {}

}  // namespace zerith
