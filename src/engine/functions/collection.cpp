#include "engine/functions/collection.h"

namespace zerith {

void register_collection(SpecMap&) {}

}  // namespace zerith
