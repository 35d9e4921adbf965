/*
 * Provides the built-ins that build collections (array, matrix, column, table) and the
 * rowcount/colcount queries. Each comes as a result-type function the checker runs on argument
 * types, plus an evaluator run on values. The checkers require element types to agree up front.
 * The evaluators repeat checks that depend on runtime values, such as equal row lengths in matrix
 * and equal column lengths in table, and build through each type's make function, whose failures
 * pass through TRY. table has two forms: a list of columns, or a literal schema text optionally
 * followed by an array of structs. range and range_inclusive are registered here from range.h.
 */
#include "engine/functions/collection.h"

#include <unordered_set>

#include "platform/ascii_case.h"
#include "engine/functions/helpers.h"
#include "engine/functions/range.h"
#include "table_workbench/schema_text_table.h"

namespace zerith {

namespace {

// Types are compared whole (name and arguments): array(1, 2.0) is refused
// rather than widened, because arrays never hold mixed numbers.
bool all_same_type(const std::vector<Type>& types, size_t from) {
    // from marks the first value argument: 0 for array, and 1 for column, whose argument 0 is the
    // name. Types are compared against types[from], and a list with nothing after from counts as
    // all the same.
    for (size_t i = from + 1; i < types.size(); ++i)
        if (!(types[i] == types[from])) return false;
    return true;
}

// The minimum count of 1 makes args[0] always present, and it becomes the element type.
Result<Type> array_result(const std::vector<Type>& args, const Call& call) {
    if (!all_same_type(args, 0)) return std::unexpected(fail(call, "array()'s values must all be the same type."));
    return Type::of("array", args[0]);
}

// The element type is taken from the first value. The values are moved out of args into
// Array::make.
Result<Value> array_impl(std::vector<Value>& args) {
    Type element = type_of(args.front());
    TRY(Array array, Array::make(std::move(args), std::move(element)));
    return make_value(std::move(array));
}

constexpr std::string_view MATRIX_ARGUMENTS = "matrix()'s arguments must all be array().";

// There are two passes. First every argument must be an array, then every element type must equal
// the first's. So matrix(array(1), array(2.0)) fails at checking.
Result<Type> matrix_result(const std::vector<Type>& args, const Call& call) {
    for (const auto& t : args)
        if (t.name != "array") return std::unexpected(fail(call, std::string(MATRIX_ARGUMENTS)));
    for (const auto& t : args)
        if (!(t.element() == args[0].element()))
            return std::unexpected(fail(call, "matrix()'s rows must all have the same element type."));
    return Type::of("matrix", args[0].element());
}

// Row lengths are only known at evaluation: matrix(array(1, 2), array(3)) fails with "(2 vs 1)".
// Each row's values are copied out of its array before Matrix::make.
Result<Value> matrix_impl(std::vector<Value>& args) {
    std::vector<const Array*> arrays;
    for (const auto& v : args) {
        const Array* array = payload_of<Array>(v);
        if (!array) return fail_with(std::string(MATRIX_ARGUMENTS));
        arrays.push_back(array);
    }
    size_t width = arrays[0]->size();
    for (const Array* array : arrays) {
        if (array->size() != width)
            return fail_with("matrix()'s rows must all have the same number of elements (" + std::to_string(width) +
                             " vs " + std::to_string(array->size()) + ").");
    }
    std::vector<std::vector<Value>> rows;
    rows.reserve(arrays.size());
    for (const Array* array : arrays) rows.push_back(array->values());
    TRY(Matrix matrix, Matrix::make(arrays[0]->element_type, std::move(rows)));
    return make_value(std::move(matrix));
}

// The name must be written in the call, so the static type can carry it as
// the column's label.
const std::string* literal_text(const Node& node) {
    // Returns a pointer into the call node's literal, so it stays valid only while that node does.
    // Anything other than a text literal gives null.
    if (!node.is<Literal>()) return nullptr;
    const Value& v = node.as<Literal>().value;
    return v.is<std::string>() ? &v.as<std::string>() : nullptr;
}

// Argument 0 must be a text literal in the call itself, converted by to_snake_case. A name with
// nothing left after conversion is refused. The result carries the name as the label of its single
// type argument: column("qty", 120, 45) has type column{qty: int}.
Result<Type> column_result(const std::vector<Type>& args, const Call& call) {
    const std::string* written = literal_text(*call.args[0]);
    if (!written)
        return std::unexpected(fail(call, "column()'s first argument must be a literal text column name."));
    std::string name = to_snake_case(*written);
    if (name.empty())
        return std::unexpected(fail(call, "column()'s name " + quote_name(*written) +
                                              " has no letters or digits to build a column name from."));
    if (!all_same_type(args, 1)) return std::unexpected(fail(call, "column()'s values must all be the same type."));
    return Type("column", {TypeArg{std::move(name), args[1]}});
}

// The same snake-case conversion is repeated at run time, so the value's name matches the checked
// label. The minimum count of 2 makes values.front() always present.
Result<Value> column_impl(std::vector<Value>& args) {
    if (!args[0].is<std::string>()) return fail_with("column()'s first argument must be a text column name.");
    std::string name = to_snake_case(args[0].as<std::string>());
    std::vector<Value> values(std::make_move_iterator(args.begin() + 1), std::make_move_iterator(args.end()));
    Type element = type_of(values.front());
    TRY(Column column, Column::make(std::move(name), std::move(values), std::move(element)));
    return make_value(std::move(column));
}

constexpr std::string_view TABLE_ARGUMENTS = "table()'s arguments must all be column().";
constexpr std::string_view TABLE_SCHEMA_ARITY = "table() with a schema text takes the schema and at most one array of rows.";

std::string table_rows_message(const Type& given) {
    return "table()'s second argument must be an array of rows shaped like the first argument's fields; got " +
           given.text() + ".";
}

// table("name:text, qty:tonnage") and table(schema, rows): the schema is known
// when checking, so the result type is the schema's own table type.
Result<Type> schema_table_result(const std::string& schema_text, const std::vector<Type>& args, const Call& call) {
    // The schema text is parsed during checking, and the type of the empty table it builds is the
    // result. A second argument must be an array with one type argument whose element's fields
    // match that table type. Any more arguments are refused.
    TRY(Table empty, table_from_schema_text(schema_text));
    Type table_type = type_of(make_value(std::move(empty)));
    if (args.size() > 2) return std::unexpected(fail(call, std::string(TABLE_SCHEMA_ARITY)));
    if (args.size() == 2) {
        const Type& rows = args[1];
        if (rows.name != "array" || rows.arg_list().size() != 1 || !fields_match(table_type, rows.element().arg_list()))
            return std::unexpected(fail(call, table_rows_message(rows)));
    }
    return table_type;
}

// Each struct of the array is one row, its fields taken by position.
Result<Value> schema_table_impl(const std::string& schema_text, const std::vector<Value>& args) {
    // With the schema alone, the result is an empty table. Each row must be a struct with exactly
    // as many fields as the schema has columns. Each field's value must have the type of the
    // column at the same position. Field names are not compared.
    TRY(Table table, table_from_schema_text(schema_text));
    if (args.size() > 2) return fail_with(std::string(TABLE_SCHEMA_ARITY));
    if (args.size() == 1) return make_value(std::move(table));
    const Array* rows = payload_of<Array>(args[1]);
    if (!rows) return fail_with(table_rows_message(type_of(args[1])));
    // Cells are gathered by column, with one vector per schema entry, each reserved to the row
    // count.
    std::vector<std::vector<Value>> columns(table.schema.size());
    for (auto& column : columns) column.reserve(rows->size());
    for (const Value& row : rows->values()) {
        const auto* record = std::get_if<std::shared_ptr<const StructValue>>(&row);
        if (!record || (*record)->fields.size() != table.schema.size())
            return fail_with(table_rows_message(type_of(args[1])));
        for (size_t i = 0; i < table.schema.size(); ++i) {
            const Value& cell = (*record)->fields[i].second;
            if (!(type_of(cell) == table.schema[i].second)) return fail_with(table_rows_message(type_of(args[1])));
            columns[i].push_back(cell);
        }
    }
    TRY(Table filled, Table::make(std::move(table.schema), std::move(columns)));
    return make_value(std::move(filled));
}

Result<Type> table_result(const std::vector<Type>& args, const Call& call) {
    // A text literal as the first argument selects the schema form. Otherwise each argument must
    // be a column type with one labelled argument. Names are compared in ASCII lower case, so
    // "Qty" and "qty" clash, and a missing label counts as "".
    if (const std::string* schema_text = literal_text(*call.args[0])) return schema_table_result(*schema_text, args, call);
    std::vector<TypeArg> columns;
    std::unordered_set<std::string> seen;
    for (const auto& t : args) {
        if (t.name != "column" || t.arg_list().size() != 1)
            return std::unexpected(fail(call, std::string(TABLE_ARGUMENTS)));
        const TypeArg& column = t.arg_list()[0];
        std::string label = column.label.value_or("");
        if (!seen.insert(ascii_lower(label)).second)
            return std::unexpected(fail(call, "table() has a duplicate column name: " + quote_name(label) + "."));
        columns.push_back(column);
    }
    return Type("table", std::move(columns));
}

Result<Value> table_impl(std::vector<Value>& args) {
    // A string first value selects the schema form, as the checker's literal test does at check
    // time.
    if (args[0].is<std::string>()) return schema_table_impl(args[0].as<std::string>(), args);
    std::vector<const Column*> columns;
    for (const auto& v : args) {
        const Column* column = payload_of<Column>(v);
        if (!column) return fail_with(std::string(TABLE_ARGUMENTS));
        columns.push_back(column);
    }
    const Column& first = *columns[0];
    std::vector<std::pair<std::string, Type>> schema;
    std::vector<CellsPtr> data;
    for (const Column* column : columns) {
        // Every column is compared with the first one's cell count, and the error names both
        // columns with their counts.
        if (column->cells->size() != first.cells->size())
            return fail_with("table()'s columns must all have the same number of rows (" + quote_name(first.name) +
                             " has " + std::to_string(first.cells->size()) + ", " + quote_name(column->name) +
                             " has " + std::to_string(column->cells->size()) + ").");
        schema.emplace_back(column->name, column->element_type);
        // Each column's CellsPtr goes to Table::make, not its boxed values.
        data.push_back(column->cells);
    }
    TRY(Table table, Table::make(std::move(schema), std::move(data)));
    return make_value(std::move(table));
}

// The name is captured so one checker serves both rowcount and colcount, each with its own error
// message.
ResultTypeFn count_result_named(std::string name) {
    return [name = std::move(name)](const std::vector<Type>& args, const Call& call) -> Result<Type> {
        if (args[0].name != "table" && args[0].name != "matrix")
            return std::unexpected(fail(call, name + "() requires a table or matrix."));
        return Type::flat("int");
    };
}

struct Shape {
    size_t rows = 0;
    size_t columns = 0;
};

// A table's column count is its schema size. A matrix takes its column count from the first row,
// or 0 when it has no rows.
std::optional<Shape> shape_of(const Value& v) {
    if (const Table* table = payload_of<Table>(v)) return Shape{table->row_count(), table->schema.size()};
    if (const Matrix* matrix = payload_of<Matrix>(v))
        return Shape{matrix->rows.size(), matrix->rows.empty() ? 0 : matrix->rows.front().size()};
    return std::nullopt;
}

Result<Value> rowcount_impl(std::vector<Value>& args) {
    auto shape = shape_of(args[0]);
    if (!shape) return fail_with("rowcount() requires a table or matrix.");
    return Value::integer(static_cast<int64_t>(shape->rows));
}

Result<Value> colcount_impl(std::vector<Value>& args) {
    auto shape = shape_of(args[0]);
    if (!shape) return fail_with("colcount() requires a table or matrix.");
    return Value::integer(static_cast<int64_t>(shape->columns));
}

}  // namespace

// Each entry gives the name, minimum and maximum argument counts (nullopt for no maximum), the
// result-type function, the evaluator, and the doc strings: signature, description, example and
// shown result.
void register_collection(SpecMap& table) {
    register_entries(table, "Collections", {
        {"column", 2, std::nullopt, column_result, column_impl,
         {"column(name: text, values: T...) -> column{name: T}",
          "A named column of values of one type.",
          "column(\"qty\", 120, 45)",
          "qty: [120, 45]  (column{qty: int})"}},
        {"table", 1, std::nullopt, table_result, table_impl,
         {"table(columns: column...) -> table{...}",
          "A table of the given columns.",
          "table(column(\"item\", \"bolts\", \"nuts\"), column(\"qty\", 120, 45))",
          "╭───────┬─────╮\n│ item  │ qty │\n├───────┼─────┤\n│ bolts │ 120 │\n│ nuts  │  45 │\n╰───────┴─────╯"}},
        {"rowcount", 1, 1, count_result_named("rowcount"), rowcount_impl,
         {"rowcount(x: table | matrix) -> int",
          "The number of rows.",
          "rowcount(matrix(array(1, 2), array(3, 4), array(5, 6)))",
          "3  (int)"}},
        {"colcount", 1, 1, count_result_named("colcount"), colcount_impl,
         {"colcount(x: table | matrix) -> int",
          "The number of columns.",
          "colcount(table(column(\"item\", \"bolts\"), column(\"qty\", 120)))",
          "2  (int)"}},
        {"array", 1, std::nullopt, array_result, array_impl,
         {"array(values: T...) -> array{T}",
          "An array of values of one type.",
          "array(1, 2, 3)",
          "[1, 2, 3]  (array{int})"}},
        {"matrix", 1, std::nullopt, matrix_result, matrix_impl,
         {"matrix(rows: array{T}...) -> matrix{T}",
          "A matrix whose rows are the given arrays.",
          "matrix(array(1, 2), array(3, 4))",
          "[1  2\n3  4]\nint  (matrix{int})"}},
        {"range", 1, 3, range_result, range_impl,
         {"range(stop: int) / range(start: int, stop: int, step?: int) -> array{int}",
          "Whole numbers from start (default 0) up to but excluding stop, by step (default 1); stop ∞ gives a lazy sequence; two chars give chars.",
          "range(1, 10, 3)",
          "[1, 4, 7]  (array{int})"}},
        {"range_inclusive", 2, 2, range_inclusive_result, range_inclusive_impl,
         {"range_inclusive(a: int | char, b: int | char) -> array{int | char}",
          "Whole numbers or characters from a to b, both included.",
          "range_inclusive('a', 'e')",
          "[a, b, c, d, e]  (array{char})"}},
    });
}

}  // namespace zerith
