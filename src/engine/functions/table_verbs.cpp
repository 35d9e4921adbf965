#include "engine/functions/table_verbs.h"

namespace zerith {

void register_table_verbs(SpecMap&) {}

}  // namespace zerith
