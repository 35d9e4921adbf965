// Column schemas as the table editor keeps them, and the short schema texts
// ("name:type, qty:tonnage") that seed an empty table.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.h"

namespace zerith {

struct SchemaEntry {
    std::string name;
    std::string type;
    std::string formula;  // empty for a literal column
};

// The column types the editor offers, in its dropdown order.
inline constexpr std::array<std::string_view, 14> EDITOR_TYPES = {
    "text", "int", "decimal", "boolean", "duration", "date", "datetime",
    "time", "currency", "tonnage", "percent", "char", "container", "complex",
};
bool is_editor_type(std::string_view type);

// The entries of a schema text, each with an empty formula; errors carry no position.
Result<std::vector<SchemaEntry>> parse_schema_spec(std::string_view spec);

// Leading and trailing Unicode white space removed.
std::string_view trim_text(std::string_view text);

}  // namespace zerith
