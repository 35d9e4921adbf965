// The empty table a schema text ("name:text, qty:tonnage") describes, as the
// built-in table() reads it.
#pragma once

#include <string_view>

#include "engine/values/collection.h"

namespace zerith {

// Parse failures are the schema parser's own; a build problem becomes
// "table(): row R, column C: ..." or "table(): column C: ..." (1-based).
Result<Table> table_from_schema_text(std::string_view schema_text);

}  // namespace zerith
