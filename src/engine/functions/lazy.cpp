#include "engine/functions/lazy.h"

namespace zerith {

void register_lazy(SpecMap&) {}

}  // namespace zerith
