// What the table verbs share: column matching, the check-time demands on
// literal arguments, and the run-time unpacking of tables and row indices.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/functions/registry.h"
#include "engine/values/collection.h"

namespace zerith {

// The family's other files, registered by register_table_verbs.
void register_sort(SpecMap& table);
void register_groupby(SpecMap& table);
void register_lookup(SpecMap& table);

// The first column whose name equals `name` ignoring ASCII case.
std::optional<size_t> find_column(const Type& table, std::string_view name);
std::optional<size_t> find_column(const Table& table, std::string_view name);

// Check side; messages carry the call's position.
bool is_table_type(const Type& t);
Type table_type(std::vector<TypeArg> columns);
// "f()'s first argument must be a table."
ExpressionError not_a_table(const Call& call);
// "f(): "name" is not a column of this table."
ExpressionError not_a_column(const Call& call, std::string_view name);
// The text of argument `index` when it is written as a text literal.
std::optional<std::string> literal_text_of(const Call& call, size_t index);
// The same, or "f's {what} must be literal text." (the name as called, without
// parentheses).
Result<std::string> literal_text(const Call& call, size_t index, std::string_view what);

// Run side.
// A guarantee of the checker found broken: an internal fault, which the Python
// boundary reports as such, never an error of the user's script.
[[noreturn]] void broken_invariant(const std::string& what);
// The table a value holds, or "{what} requires a table.".
Result<std::shared_ptr<const Table>> table_of(const Value& value, std::string_view what);
// A column or text argument the checker vouched for.
size_t vouched_column(const Table& table, std::string_view name);
const std::string& vouched_text(const Value& value);
// The row an index names, with the out-of-range message of droprow/setcell.
Result<size_t> row_index(const Table& table, const Value& index, std::string_view function);
Result<Value> table_value(std::vector<std::pair<std::string, Type>> schema, std::vector<std::vector<Value>> columns);
Result<Value> table_value(std::vector<std::pair<std::string, Type>> schema, std::vector<CellsPtr> columns);
// Every column as boxed values, for verbs that edit cells.
std::vector<std::vector<Value>> boxed_columns(const Table& table);

}  // namespace zerith
