#include "engine/functions/text.h"

namespace zerith {

void register_text(SpecMap&) {}

}  // namespace zerith
