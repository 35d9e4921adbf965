/*
 * Builds an empty table from a schema text by parsing it and passing the schema with no rows to
 * the editor-state builder. Only the first build problem is reported.
 */
#include "table_workbench/schema_text_table.h"

#include "table_workbench/editor_state.h"

namespace zerith {

namespace {

// Indices are 0-based, so row 0, column 2 reads "table(): row 1, column 3: message".
std::string located_message(const ValidationError& problem) {
    std::string where = "column " + std::to_string(problem.column + 1) + ": ";
    if (problem.row) where = "row " + std::to_string(*problem.row + 1) + ", " + where;
    return "table(): " + where + problem.message;
}

}  // namespace

Result<Table> table_from_schema_text(std::string_view schema_text) {
    TRY(auto schema, parse_schema_spec(schema_text));
    BuildOutcome outcome = table_from_editor_state(TableEditorState{std::move(schema), {}});
    if (auto* problems = std::get_if<std::vector<ValidationError>>(&outcome))
        return fail_with(located_message(problems->front()));
    return std::get<Table>(std::move(outcome));
}

}  // namespace zerith
