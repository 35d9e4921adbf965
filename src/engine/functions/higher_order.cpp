#include "engine/functions/higher_order.h"

namespace zerith {

void register_higher_order(SpecMap&) {}

}  // namespace zerith
