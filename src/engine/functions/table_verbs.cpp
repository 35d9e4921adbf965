/*
 * Implements select, append, setcell, droprow and rename. Each verb pairs a result function, which
 * checks argument types and computes the result table type, with an implementation that builds the
 * new table at run time. No verb changes its input; each returns a new value made by table_value.
 * select and rename pass the source's CellsPtr columns through, while append, droprow and setcell
 * copy every column into boxed values, edit them and rebuild. register_table_verbs adds these five
 * entries and then the sort, groupby and lookup registrations.
 */
#include "engine/functions/table_verbs.h"

#include <algorithm>

#include "platform/ascii_case.h"
#include "engine/functions/helpers.h"
#include "engine/functions/table_verb_support.h"

namespace zerith {

namespace {

// Duplicates are caught by column index, not spelling, so "qty" and "QTY" on the same column count
// as a duplicate. The result type lists the columns in the order written.
Result<Type> select_result(const std::vector<Type>& args, const Call& call) {
    if (!is_table_type(args[0])) return std::unexpected(not_a_table(call));
    std::vector<size_t> chosen;
    std::vector<TypeArg> columns;
    for (size_t i = 1; i < args.size(); ++i) {
        auto written = literal_text_of(call, i);
        if (!written) return std::unexpected(fail(call, "select()'s column names must be literal text."));
        const std::string& name = *written;
        auto index = find_column(args[0], name);
        if (!index) return std::unexpected(not_a_column(call, name));
        if (std::find(chosen.begin(), chosen.end(), *index) != chosen.end())
            return std::unexpected(fail(call, "select() has a duplicate column name: " + quote_name(name) + "."));
        chosen.push_back(*index);
        columns.push_back(args[0].arg_list()[*index]);
    }
    return table_type(std::move(columns));
}

// The run side checks only that each name is text and leaves the lookup to vouched_column. The
// chosen columns' CellsPtr handles are pushed as they are.
Result<Value> select_impl(std::vector<Value>& args) {
    TRY(auto table, table_of(args[0], "select()"));
    std::vector<std::pair<std::string, Type>> schema;
    std::vector<CellsPtr> columns;
    for (size_t i = 1; i < args.size(); ++i) {
        if (!args[i].is<std::string>()) return fail_with("select()'s column names must be text.");
        size_t index = vouched_column(*table, args[i].as<std::string>());
        schema.push_back(table->schema[index]);
        columns.push_back(table->columns[index]);
    }
    return table_value(std::move(schema), std::move(columns));
}

Result<Type> rename_result(const std::vector<Type>& args, const Call& call) {
    if (!is_table_type(args[0])) return std::unexpected(not_a_table(call));
    // The checker demands literal old and new names, which lets rename_impl treat both as vouched
    // text.
    TRY(std::string old_name, literal_text(call, 1, "second argument (the old column name)"));
    TRY(std::string written, literal_text(call, 2, "third argument (the new column name)"));
    // The stored label is the snake-cased form, not the text as written. An empty result is
    // refused, since a column would have no name.
    std::string new_name = to_snake_case(written);
    if (new_name.empty())
        return std::unexpected(
            fail(call, "rename()'s new name has no letters or digits to build a column name from."));
    auto index = find_column(args[0], old_name);
    if (!index) return std::unexpected(not_a_column(call, old_name));
    // A change of spelling only is no clash with the column itself.
    if (new_name != ascii_lower(old_name) && find_column(args[0], new_name))
        return std::unexpected(fail(call, "rename(): this table already has a column " + quote_name(new_name) + "."));
    // Only the matched column's label changes; types and column order stay as they were.
    std::vector<TypeArg> columns = args[0].arg_list();
    columns[*index].label = std::move(new_name);
    return table_type(std::move(columns));
}

// Only the first matching column is renamed, as the checker's type says; a
// table whose names differ only in case would otherwise end up with two
// columns of one name.
Result<Value> rename_impl(std::vector<Value>& args) {
    TRY(auto table, table_of(args[0], "rename()"));
    size_t index = vouched_column(*table, vouched_text(args[1]));
    auto schema = table->schema;
    // to_snake_case is applied here exactly as in rename_result, so the run-time name equals the
    // label in the checked type.
    schema[index].first = to_snake_case(vouched_text(args[2]));
    return table_value(std::move(schema), table->columns);
}

// A struct whose fields are the table's columns is appended as one row. Tables
// and columns carry labelled type arguments too, but are never records.
bool is_record_for(const Type& record, const Type& table) {
    // fields_match compares the record's fields against the table's labelled column types.
    return record.has_args() && record.name != "table" && record.name != "column" &&
           fields_match(record, table.arg_list());
}

// For example, "append() expected 2 row values, got 3."
std::string row_count_message(size_t expected, size_t got) {
    return "append() expected " + std::to_string(expected) + " row values, got " + std::to_string(got) + ".";
}

Result<Type> append_result(const std::vector<Type>& args, const Call& call) {
    if (!is_table_type(args[0])) return std::unexpected(not_a_table(call));
    // The record form is tried first: exactly one extra argument whose type is a matching record.
    // Otherwise the values are positional.
    if (args.size() == 2 && is_record_for(args[1], args[0])) return args[0];
    const auto& columns = args[0].arg_list();
    // For positional values, the count must equal the column count and each type must equal its
    // column's type exactly. For a table of item: text and qty: int, append(t, "screws", 300)
    // passes.
    if (args.size() - 1 != columns.size())
        return std::unexpected(fail(call, row_count_message(columns.size(), args.size() - 1)));
    for (size_t i = 0; i < columns.size(); ++i) {
        if (args[i + 1] == columns[i].type) continue;
        return std::unexpected(fail(call, "append() value for column " + quote_name(columns[i].label.value_or("")) +
                                              " must be " + as_str(columns[i].type) + ", got " + as_str(args[i + 1]) +
                                              "."));
    }
    return args[0];
}

Result<Value> append_impl(std::vector<Value>& args) {
    TRY(auto table, table_of(args[0], "append()"));
    // The row defaults to the positional values. For a matching struct, it is replaced by the
    // struct's field values in their stored order.
    std::vector<Value> row(args.begin() + 1, args.end());
    if (args.size() == 2 && args[1].is<std::shared_ptr<const StructValue>>() &&
        is_record_for(type_of(args[1]), type_of(args[0]))) {
        row.clear();
        for (const auto& [name, value] : args[1].as<std::shared_ptr<const StructValue>>()->fields)
            row.push_back(value);
    }
    // The count is checked again at run time before any column is copied.
    if (row.size() != table->columns.size()) return fail_with(row_count_message(table->columns.size(), row.size()));
    auto columns = boxed_columns(*table);
    // Each column gains its new cell at the end, so the new row is last.
    for (size_t i = 0; i < columns.size(); ++i) columns[i].push_back(std::move(row[i]));
    return table_value(table->schema, std::move(columns));
}

Result<Type> droprow_result(const std::vector<Type>& args, const Call& call) {
    if (!is_table_type(args[0])) return std::unexpected(not_a_table(call));
    // The index type must print exactly as "int".
    if (as_str(args[1]) != "int")
        return std::unexpected(fail(call, "droprow()'s second argument (a row index) must be an int."));
    return args[0];
}

Result<Value> droprow_impl(std::vector<Value>& args) {
    TRY(auto table, table_of(args[0], "droprow()"));
    // row_index refuses negative or past-the-end indices, so the erase below always has a valid
    // position.
    TRY(size_t row, row_index(*table, args[1], "droprow()"));
    auto columns = boxed_columns(*table);
    // The same position is erased from every column, which keeps the remaining rows aligned.
    for (auto& column : columns) column.erase(column.begin() + static_cast<std::ptrdiff_t>(row));
    return table_value(table->schema, std::move(columns));
}

// Checks run in argument order: table, int row index, literal column name, then a value type
// exactly equal to that column's type.
Result<Type> setcell_result(const std::vector<Type>& args, const Call& call) {
    if (!is_table_type(args[0])) return std::unexpected(not_a_table(call));
    if (as_str(args[1]) != "int")
        return std::unexpected(fail(call, "setcell()'s second argument (a row index) must be an int."));
    TRY(std::string name, literal_text(call, 2, "third argument (a column name)"));
    auto index = find_column(args[0], name);
    if (!index) return std::unexpected(not_a_column(call, name));
    const Type& column_type = args[0].arg_list()[*index].type;
    if (!(args[3] == column_type))
        return std::unexpected(fail(call, "setcell(): the value for column " + quote_name(name) + " must be " +
                                              as_str(column_type) + ", got " + as_str(args[3]) + "."));
    return args[0];
}

Result<Value> setcell_impl(std::vector<Value>& args) {
    TRY(auto table, table_of(args[0], "setcell()"));
    // The row is checked at run time because it can be any int expression. The column name was
    // checked as literal text.
    TRY(size_t row, row_index(*table, args[1], "setcell()"));
    size_t column = vouched_column(*table, vouched_text(args[2]));
    auto columns = boxed_columns(*table);
    // The new value is moved out of args into the copied column.
    columns[column][row] = std::move(args[3]);
    return table_value(table->schema, std::move(columns));
}

}  // namespace

// The two numbers after each name bound the argument count, with std::nullopt leaving no upper
// bound. append's minimum of 1 lets append_result itself report a missing value count.
void register_table_verbs(SpecMap& table) {
    register_entries(table, "Tables", {
        {"select", 2, std::nullopt, select_result, select_impl,
         {"select(t: table, names: text...) -> table",
          "A table of the named columns, in the order given.",
          "let t = table(column(\"item\", \"bolts\", \"nuts\"), column(\"qty\", 120, 45)); select(t, \"qty\", \"item\")",
          "╭─────┬───────╮\n│ qty │ item  │\n├─────┼───────┤\n│ 120 │ bolts │\n│  45 │ nuts  │\n╰─────┴───────╯"}},
        {"append", 1, std::nullopt, append_result, append_impl,
         {"append(t: table, values...) -> table",
          "The table with one more row: one value per column, or one struct whose fields match the columns.",
          "let t = table(column(\"item\", \"bolts\", \"nuts\"), column(\"qty\", 120, 45)); append(t, \"screws\", 300)",
          "╭────────┬─────╮\n│ item   │ qty │\n├────────┼─────┤\n│ bolts  │ 120 │\n│ nuts   │  45 │\n│ screws │ 300 │\n╰────────┴─────╯"}},
        {"setcell", 4, 4, setcell_result, setcell_impl,
         {"setcell(t: table, row: int, name: text, value: T) -> table",
          "The table with one cell replaced (0-based row, column by name).",
          "let t = table(column(\"item\", \"bolts\", \"nuts\"), column(\"qty\", 120, 45)); setcell(t, 1, \"qty\", 50)",
          "╭───────┬─────╮\n│ item  │ qty │\n├───────┼─────┤\n│ bolts │ 120 │\n│ nuts  │  50 │\n╰───────┴─────╯"}},
        {"droprow", 2, 2, droprow_result, droprow_impl,
         {"droprow(t: table, row: int) -> table",
          "The table without the row at the 0-based index.",
          "let t = table(column(\"item\", \"bolts\", \"nuts\"), column(\"qty\", 120, 45)); droprow(t, 0)",
          "╭──────┬─────╮\n│ item │ qty │\n├──────┼─────┤\n│ nuts │  45 │\n╰──────┴─────╯"}},
        {"rename", 3, 3, rename_result, rename_impl,
         {"rename(t: table, old: text, new: text) -> table",
          "The table with one column renamed.",
          "let t = table(column(\"item\", \"bolts\", \"nuts\"), column(\"qty\", 120, 45)); rename(t, \"qty\", \"count\")",
          "╭───────┬───────╮\n│ item  │ count │\n├───────┼───────┤\n│ bolts │   120 │\n│ nuts  │    45 │\n╰───────┴───────╯"}},
    });
    // These registrations run after the five entries above, adding to the same table.
    register_sort(table);
    register_groupby(table);
    register_lookup(table);
}

}  // namespace zerith
