#include "engine/functions/table.h"

namespace zerith {

void register_table(SpecMap&) {}

}  // namespace zerith
