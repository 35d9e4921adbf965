// A table editor's state turned into a table, or into every problem found,
// each with its row and column so the editor can mark all offending cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/values/collection.h"
#include "table_workbench/schema_spec.h"

namespace zerith {

struct TableEditorState {
    std::vector<SchemaEntry> schema;
    std::vector<std::vector<std::string>> rows;  // one text per schema entry
};

struct ValidationError {
    std::optional<uint64_t> row;  // absent for problems of the schema or the whole table
    std::string message;
    uint64_t column = 0;          // schema index; 0 when not tied to one column
};

using BuildOutcome = std::variant<Table, std::vector<ValidationError>>;

BuildOutcome table_from_editor_state(const TableEditorState& state);

}  // namespace zerith
