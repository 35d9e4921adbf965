/*
 * Helpers shared by the table verbs, split into a check side that works on Type values and a run
 * side that works on Table values. Check-side errors carry the call's position. Column names match
 * ignoring ASCII case, both against a table type's labelled arguments and against a table's
 * schema, so check-time and run-time lookups agree on which column a name means. The run-side
 * "vouched" helpers rely on the checker having accepted the call. When that guarantee fails, they
 * throw std::logic_error through broken_invariant instead of returning an error result.
 */
#include "engine/functions/table_verb_support.h"

#include <stdexcept>

#include "platform/ascii_case.h"

namespace zerith {

namespace {

// Only ASCII letters are folded; other characters must match byte for byte.
bool same_name(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

}  // namespace

void broken_invariant(const std::string& what) { throw std::logic_error(what); }

// An unlabelled type argument compares as the empty name. The first match wins, so with columns
// "Qty" and "qty" the name "qty" always finds the first.
std::optional<size_t> find_column(const Type& table, std::string_view name) {
    const auto& columns = table.arg_list();
    for (size_t i = 0; i < columns.size(); ++i)
        if (same_name(columns[i].label.value_or(""), name)) return i;
    return std::nullopt;
}

std::optional<size_t> find_column(const Table& table, std::string_view name) {
    for (size_t i = 0; i < table.schema.size(); ++i)
        if (same_name(table.schema[i].first, name)) return i;
    return std::nullopt;
}

bool is_table_type(const Type& t) { return t.name == "table"; }

Type table_type(std::vector<TypeArg> columns) { return Type("table", std::move(columns)); }

// With call.name "select", this reads "select()'s first argument must be a table."
ExpressionError not_a_table(const Call& call) {
    return fail(call, call.name + "()'s first argument must be a table.");
}

ExpressionError not_a_column(const Call& call, std::string_view name) {
    return fail(call, call.name + "(): " + quote_name(name) + " is not a column of this table.");
}

// Only an argument node that is itself a text literal counts. A variable or other expression
// yields nullopt even if it would evaluate to text. index must be below call.args.size().
std::optional<std::string> literal_text_of(const Call& call, size_t index) {
    const Node& node = *call.args[index];
    if (!node.is<Literal>() || !node.as<Literal>().value.is<std::string>()) return std::nullopt;
    return node.as<Literal>().value.as<std::string>();
}

Result<std::string> literal_text(const Call& call, size_t index, std::string_view what) {
    if (auto text = literal_text_of(call, index)) return *text;
    return std::unexpected(fail(call, call.name + "'s " + std::string(what) + " must be literal text."));
}

Result<std::shared_ptr<const Table>> table_of(const Value& value, std::string_view what) {
    if (!value.is<std::shared_ptr<const Table>>()) return fail_with(std::string(what) + " requires a table.");
    return value.as<std::shared_ptr<const Table>>();
}

// A missing column here is not reported to the script as an error; it throws through
// broken_invariant.
size_t vouched_column(const Table& table, std::string_view name) {
    if (auto index = find_column(table, name)) return *index;
    broken_invariant("checked column " + quote_name(name) + " is missing at run time");
}

const std::string& vouched_text(const Value& value) {
    if (!value.is<std::string>()) broken_invariant("checked literal text is not text at run time");
    return value.as<std::string>();
}

// The negative test comes before the unsigned cast, so -1 is reported rather than wrapping. For
// example, in a 2-row table only rows 0 and 1 pass, and 2 is out of range.
Result<size_t> row_index(const Table& table, const Value& index, std::string_view function) {
    std::string name(function);
    if (!index.is_int()) return fail_with(name + "'s row index must be an int.");
    int64_t row = index.int_value();
    size_t count = table.row_count();
    if (row < 0 || static_cast<uint64_t>(row) >= count)
        return fail_with(name + ": row " + std::to_string(row) + " is out of range (table has " +
                         std::to_string(count) + " row(s)).");
    return static_cast<size_t>(row);
}

// This overload builds a table from boxed value vectors, for verbs that edited cells. The next one
// takes existing CellsPtr columns as they are. Both hand validation to Table::make.
Result<Value> table_value(std::vector<std::pair<std::string, Type>> schema, std::vector<std::vector<Value>> columns) {
    TRY(Table table, Table::make(std::move(schema), std::move(columns)));
    return make_value(std::move(table));
}

Result<Value> table_value(std::vector<std::pair<std::string, Type>> schema, std::vector<CellsPtr> columns) {
    TRY(Table table, Table::make(std::move(schema), std::move(columns)));
    return make_value(std::move(table));
}

// Each column is copied out as a full vector of values, so the cost grows with the whole table
// even when one cell changes.
std::vector<std::vector<Value>> boxed_columns(const Table& table) {
    std::vector<std::vector<Value>> columns;
    columns.reserve(table.columns.size());
    for (const auto& column : table.columns) columns.push_back(column->values());
    return columns;
}

}  // namespace zerith
