/*
 * Builds a Table from the editor's schema triples and text rows, or returns the problems found at
 * the first stage that has any. check_schema and check_row_shapes check names, types and row
 * widths. convert_input_columns turns each input cell into a Value, either through a text cast
 * rule or by evaluating the text. The input columns become a literal table. Each formula column is
 * then added in schema order by one extend() call run on that table as data. Finally the columns
 * are taken from the extended table in schema order, and the result table is made.
 */
#include "table_workbench/editor_state.h"

#include <unordered_set>

#include "engine/casts/casts.h"
#include "engine/evaluator/script_runner.h"
#include "engine/functions/helpers.h"
#include "engine/parser/parser.h"
#include "platform/unicode.h"
#include "table_workbench/formula_text.h"

namespace zerith {

namespace {

// index selects the column's cell in each row and is the column reported in its problems.
struct EditorColumn {
    size_t index;  // in the schema
    std::string name;
    Type type;
    std::string formula;
    // A formula that trims to empty marks an input column.
    bool is_input() const { return formula.empty(); }
};

using Problems = std::vector<ValidationError>;

// A problem with no row, which the Python side shows as row -1; the column defaults to 0.
ValidationError table_problem(std::string message, uint64_t column = 0) {
    return ValidationError{std::nullopt, std::move(message), column};
}

std::vector<EditorColumn> check_schema(const std::vector<SchemaEntry>& schema, Problems& problems) {
    std::vector<EditorColumn> columns;
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < schema.size(); ++i) {
        std::string name(trim_text(schema[i].name));
        // The type is trimmed and lowercased before lookup, so its case and surrounding spaces
        // never matter.
        std::string type = unicode::to_lower(trim_text(schema[i].type));
        // Each entry yields at most one problem: the first of empty name, duplicate name, or
        // unknown type.
        if (name.empty()) {
            problems.push_back(table_problem("Column name cannot be empty.", i));
        } else if (!seen.insert(unicode::to_lower(name)).second) {
            problems.push_back(table_problem("Duplicate column name " + quote_name(name) + ".", i));
        } else if (!is_editor_type(type)) {
            problems.push_back(table_problem("Unknown Zerith type " + quote_name(type) + ".", i));
        } else {
            columns.push_back(EditorColumn{i, std::move(name), Type::flat(std::move(type)),
                                           std::string(trim_text(schema[i].formula))});
        }
    }
    return columns;
}

void check_row_shapes(const TableEditorState& state, Problems& problems) {
    for (size_t r = 0; r < state.rows.size(); ++r) {
        if (state.rows[r].size() == state.schema.size()) continue;
        // A row of the wrong width is one problem at column 0, such as "Expected 3 values, got
        // 2.".
        problems.push_back(ValidationError{r,
                                           "Expected " + std::to_string(state.schema.size()) + " values, got " +
                                               std::to_string(state.rows[r].size()) + ".",
                                           0});
    }
}

// A failed constructor ends the build as one problem of the whole table.
BuildOutcome make_table(std::vector<std::pair<std::string, Type>> schema, std::vector<std::vector<Value>> data) {
    auto table = Table::make(std::move(schema), std::move(data));
    // Table::make's message is kept, with no row and column 0.
    if (!table) return Problems{table_problem(table.error().message)};
    return std::move(*table);
}

// Cast rules read text exactly; types without one are written as expressions ("$12.50", "3d").
Result<Value> convert_cell(const std::string& text, const Type& type) {
    const std::string& type_name = type.name;
    // When a text cast rule exists, it parses the cell, and its output must match the result type
    // the rule declares.
    if (const CastRule* rule = lookup_cast("text", type_name)) {
        TRY(Value value, rule->convert(Value::text(text)));
        Type produced = type_of(value);
        if (!(produced == rule->result))
            return fail_with("Cast to " + type_name + " produced " + produced.text() + ", expected " +
                             rule->result.text() + ".");
        return value;
    }
    // Without a rule, the cell is evaluated as source with no variables and the default functions,
    // and its type must equal the column's type exactly.
    auto evaluated = run_script_with(text, {}, default_functions(), nullptr);
    if (!evaluated) return fail_with("Cannot cast text to " + type_name + ": " + evaluated.error().message);
    Type produced = type_of(evaluated->value);
    if (!(produced == type)) return fail_with("Expected " + type_name + ", got " + produced.text() + ".");
    return std::move(evaluated->value);
}

std::vector<std::vector<Value>> convert_input_columns(const std::vector<EditorColumn>& columns,
                                                      const TableEditorState& state, Problems& problems) {
    std::vector<std::vector<Value>> data;
    for (const EditorColumn& column : columns) {
        if (!column.is_input()) continue;
        std::vector<Value> values;
        values.reserve(state.rows.size());
        for (size_t r = 0; r < state.rows.size(); ++r) {
            // Rows were already width-checked, so column.index is in range.
            auto value = convert_cell(state.rows[r][column.index], column.type);
            if (value) {
                values.push_back(std::move(*value));
            } else {
                problems.push_back(ValidationError{r, column.name + ": " + value.error().message, column.index});
            }
        }
        // data holds only the input columns, in schema order, matching the input_schema the caller
        // builds.
        data.push_back(std::move(values));
    }
    return data;
}

std::vector<std::string> column_names(const Table& table) {
    std::vector<std::string> names;
    for (const auto& [name, type] : table.schema) names.push_back(name);
    return names;
}

// The formula is pasted into the call as text, so `0); select(data, "a"`
// would run something other than one extend() of the column.
bool is_one_extend_call(std::string_view source) {
    auto statements = parse_script(source);
    if (!statements) return true;  // the run reports the parse failure itself
    if (statements->size() != 1) return false;
    const auto* statement = std::get_if<ExpressionStmt>(&statements->front());
    if (!statement || !statement->expr->is<Call>()) return false;
    const Call& call = statement->expr->as<Call>();
    // The text must remain one extend call with three arguments; a formula that closes the call
    // early adds arguments or statements and fails here.
    return call.name == "extend" && call.args.size() == 3;
}

// The current table with the formula column added by extend(), or the column's one problem.
Result<Table> add_formula_column(const Table& current, const EditorColumn& column) {
    // Column casts in the formula are rewritten against the current table's names, which include
    // earlier formula columns.
    std::string formula = rewrite_column_casts(column.formula, column_names(current));
    std::string source = extend_source(column.name, formula);
    if (!is_one_extend_call(source)) return fail_with(column.name + ": formula must be a single expression.");
    VariableFrame variables;
    // The table built so far is bound as data for the run.
    variables.insert_or_assign("data", make_value(current));
    auto evaluated = run_script_with(source, std::move(variables), default_functions(), nullptr);
    if (!evaluated) return fail_with(column.name + ": " + evaluated.error().message);
    const Table* table = payload_of<Table>(evaluated->value);
    if (!table || table->schema.empty())
        return fail_with(column.name + ": formula did not produce a table column.");
    // extend() adds the new column, and the last column of the result is taken as that column.
    const Type& produced = table->schema.back().second;
    if (!(produced == column.type))
        return fail_with(column.name + ": formula returns " + produced.text() + ", but the column is declared " +
                         column.type.text() + ".");
    return *table;
}

// extend() names a column by its snake-case form, so "Unit Price" is found as unit_price.
const std::vector<Value>* values_of(const Table& table, const EditorColumn& column) {
    // The name is matched ignoring case first, then by its snake-case form.
    for (const std::string& wanted : {unicode::to_lower(column.name), to_snake_case(column.name)}) {
        for (size_t i = 0; i < table.schema.size(); ++i)
            if (unicode::to_lower(table.schema[i].first) == wanted) return &table.columns[i]->values();
    }
    return nullptr;
}

}  // namespace

BuildOutcome table_from_editor_state(const TableEditorState& state) {
    Problems problems;
    std::vector<EditorColumn> columns = check_schema(state.schema, problems);
    // Schema problems end the build before any row is checked.
    if (!problems.empty()) return problems;
    check_row_shapes(state, problems);
    if (!problems.empty()) return problems;

    std::vector<std::pair<std::string, Type>> schema;
    for (const EditorColumn& column : columns) schema.emplace_back(column.name, column.type);
    // With no rows, nothing is converted or evaluated; every column, formula columns included, is
    // an empty vector.
    if (state.rows.empty()) return make_table(schema, std::vector<std::vector<Value>>(columns.size()));

    const EditorColumn* first_formula = nullptr;
    bool has_input = false;
    for (const EditorColumn& column : columns) {
        if (column.is_input()) has_input = true;
        else if (!first_formula) first_formula = &column;
    }
    // With rows but only formula columns there is no input table to extend, so the first formula
    // column is reported.
    if (first_formula && !has_input)
        return Problems{table_problem("A computed table needs at least one input column.", first_formula->index)};

    std::vector<std::vector<Value>> input_data = convert_input_columns(columns, state, problems);
    // All bad cells are reported together.
    if (!problems.empty()) return problems;
    std::vector<std::pair<std::string, Type>> input_schema;
    for (const EditorColumn& column : columns)
        if (column.is_input()) input_schema.emplace_back(column.name, column.type);
    BuildOutcome literal = make_table(std::move(input_schema), std::move(input_data));
    // A failed literal table is returned as its problems.
    if (!std::holds_alternative<Table>(literal)) return literal;
    Table current = std::get<Table>(std::move(literal));

    // Formula columns run in schema order, each on a table holding the inputs and every earlier
    // formula column.
    for (const EditorColumn& column : columns) {
        if (column.is_input()) continue;
        auto extended = add_formula_column(current, column);
        // The first failing formula ends the build with that one problem.
        if (!extended) return Problems{table_problem(std::move(extended.error().message), column.index)};
        current = std::move(*extended);
    }

    // current holds the inputs first and the formula columns after them; this puts the columns
    // back in the schema's own order.
    std::vector<std::vector<Value>> data;
    for (const EditorColumn& column : columns) {
        const std::vector<Value>* values = values_of(current, column);
        if (!values)
            return Problems{table_problem(column.name + ": formula did not produce a table column.", column.index)};
        // Copied, since current still owns its columns.
        data.push_back(*values);
    }
    return make_table(std::move(schema), std::move(data));
}

}  // namespace zerith
