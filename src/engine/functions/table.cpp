/*
 * Defines the `filter` and `extend` built-ins, registered as row-scoped lazy functions so that one
 * argument is evaluated per row rather than once. Each has a result-type function used by the type
 * checker and an implementation run at evaluation time. The implementation re-checks the source's
 * kind, since it receives unevaluated nodes. `filter` keeps the rows or elements whose predicate
 * yields exactly boolean true, and on a lazy sequence it adds a filter transform instead. `extend`
 * adds a computed column to a table, or appends a value or an array's elements to an array.
 */
#include "engine/functions/table.h"

#include "platform/ascii_case.h"
#include "engine/bulk/bulk_calls.h"
#include "engine/bulk/bulk_rows.h"
#include "engine/functions/helpers.h"
#include "engine/functions/lazy.h"
#include "engine/functions/row_functions.h"
#include "engine/values/collection.h"

namespace zerith {

namespace {

// Tables and lazy sequences keep their own type, while arrays and columns both become arrays of
// their element type; for example, column{int} filters to array{int}. The predicate's type must
// render exactly as "boolean".
Result<Type> filter_result(const std::vector<Type>& args, const Call& call) {
    const Type& source = args[0];
    bool table = source.name == "table";
    bool lazy = source.name == "lazy";
    if (!table && !lazy && !is_element_sequence(source))
        return std::unexpected(
            fail(call, "filter()'s first argument must be a table, array, column, or lazy sequence."));
    if (as_str(args[1]) != "boolean") return std::unexpected(fail(call, "filter()'s row expression must be a boolean."));
    if (table || lazy) return source;
    return Type::of("array", source.element());
}

// `kept` holds row indices in ascending order, whether it comes from `bulk_selection` or from
// `for_each_row`. Each column then takes the same indices, so the columns stay aligned and the
// schema is reused unchanged.
Result<Value> filter_table(const std::shared_ptr<const Table>& source, const Node& predicate, const Environment& env,
                           const EvaluateCallback& evaluate, const RowScope* row) {
    const Table& table = *source;
    std::vector<size_t> kept;
    if (auto bulk = bulk_selection(table, predicate, env)) {
        kept = std::move(*bulk);
    } else {
        TRY_VOID(for_each_row(source, predicate, env, evaluate, row, [&](size_t r, Value result) {
            // A false, null or non-boolean result drops the row (see `is_true`).
            if (is_true(result)) kept.push_back(r);
        }));
    }
    std::vector<CellsPtr> columns;
    columns.reserve(table.columns.size());
    for (const auto& column : table.columns) columns.push_back(column->take(kept));
    TRY(Table out, Table::make(table.schema, std::move(columns)));
    return make_value(std::move(out));
}

// An unboxed source with a bulk selection is cut straight from its cells without boxing. A boxed
// source with a selection copies the chosen elements. Without a selection, each element is
// evaluated with `_` bound to it.
Result<Value> filter_elements(const Value& source, const Node& predicate, const Environment& env,
                              const EvaluateCallback& evaluate, const RowScope* row) {
    auto rows = bulk_selection(source, predicate, env);
    // This path needs both the selected indices and unboxed cells.
    if (const Cells* cells = unboxed_cells(source); rows && cells) {
        TRY(Array out, Array::make(cells->take(*rows), sequence_element_type(source)));
        return make_value(std::move(out));
    }
    // The caller checked `is_sequence`, so the element list is not null here.
    const std::vector<Value>& elements = *sequence_elements(source);
    std::vector<Value> kept;
    if (rows) {
        for (size_t r : *rows) kept.push_back(elements[r]);
    } else {
        TRY_VOID(for_each_element(elements, predicate, env, evaluate, row, [&](const Value& element, Value result) {
            if (is_true(result)) kept.push_back(element);
            // Returning true keeps the walk going, because `filter` never stops early.
            return true;
        }));
    }
    // The result keeps the source's recorded element type even when no element survives.
    TRY(Array out, Array::make(std::move(kept), sequence_element_type(source)));
    return make_value(std::move(out));
}

Result<Value> filter_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                          const RowScope* row) {
    // The bulk filter gets the whole call before the source is evaluated. When it declines, the
    // source is evaluated once and dispatched by kind.
    if (auto done = try_bulk_filter(args, env, evaluate, row)) return std::move(*done);
    TRY(Value source, evaluate(*args[0], env, row));
    if (source.is<std::shared_ptr<const Table>>())
        return filter_table(source.as<std::shared_ptr<const Table>>(), *args[1], env, evaluate, row);
    if (is_sequence(source)) return filter_elements(source, *args[1], env, evaluate, row);
    if (source.is<std::shared_ptr<const LazySequence>>())
        return with_transform(*source.as<std::shared_ptr<const LazySequence>>(), LazyTransformKind::Filter, args[1],
                              env, evaluate, row);
    return fail_with("filter() requires a table.");
}

constexpr std::string_view EXTEND_SOURCE_MESSAGE = "extend() requires a table or array.";

// The column name `extend` adds: user text made a column name that is new
// to the table, ignoring ASCII case.
Result<std::string> new_column_name(std::string_view text, const std::vector<std::string>& existing) {
    // Text that `to_snake_case` strips to nothing, such as text with only punctuation, fails here.
    std::string name = to_snake_case(text);
    if (name.empty())
        return fail_with("extend()'s new column name has no letters or digits to build a column name from.");
    // Both sides are lowercased for the comparison only, so "Qty" collides with an existing "qty",
    // while the returned name keeps its snake-case spelling.
    std::string lowered = ascii_lower(name);
    for (const auto& column : existing)
        if (ascii_lower(column) == lowered)
            return fail_with("extend() column name " + quote_name(name) + " already exists in this table.");
    return name;
}

// The name must be literal text here because the new column's label has to be known before
// evaluation. The per-row expression's type, `args[2]`, becomes that column's type.
Result<Type> extend_table_result(const std::vector<Type>& args, const Call& call) {
    if (args.size() != 3) return std::unexpected(fail(call, "extend() on a table takes a column name and expression."));
    const Node& name_node = *call.args[1];
    if (!name_node.is<Literal>() || !name_node.as<Literal>().value.is<std::string>())
        return std::unexpected(fail(call, "extend()'s second argument must be a literal text column name."));
    std::vector<TypeArg> columns = args[0].arg_list();
    std::vector<std::string> existing;
    // An unlabelled column compares as an empty name.
    for (const auto& column : columns) existing.push_back(column.label.value_or(""));
    auto name = new_column_name(name_node.as<Literal>().value.as<std::string>(), existing);
    // The error is re-wrapped through `fail` so that it carries the call's position.
    if (!name) return std::unexpected(fail(call, std::move(name).error().message));
    columns.push_back(TypeArg{std::move(*name), args[2]});
    return Type("table", std::move(columns));
}

// The second argument is either an array with the same element type, whose elements are appended,
// or a single value of that type. For example, array{int} accepts int or array{int}, but text
// fails. The result type is the source's type.
Result<Type> extend_array_result(const std::vector<Type>& args, const Call& call) {
    if (args.size() != 2) return std::unexpected(fail(call, "extend() on an array takes exactly one value or array."));
    if (args[0].arg_list().size() != 1) return std::unexpected(fail(call, "extend() requires a typed array."));
    const Type& element = args[0].element();
    if (args[1].name == "array") {
        if (!(args[1].element() == element))
            return std::unexpected(fail(call, "extend() cannot combine arrays with different element types."));
    } else if (!(args[1] == element)) {
        return std::unexpected(
            fail(call, "extend() cannot add " + as_str(args[1]) + " to an array of " + as_str(element) + "."));
    }
    return args[0];
}

Result<Type> extend_result(const std::vector<Type>& args, const Call& call) {
    if (args[0].name == "table") return extend_table_result(args, call);
    if (args[0].name == "array") return extend_array_result(args, call);
    // Columns, lazy sequences and other kinds fall through to this error.
    return std::unexpected(fail(call, std::string(EXTEND_SOURCE_MESSAGE)));
}

// At evaluation time the name is whatever the second argument evaluates to, checked again against
// the schema's column names.
Result<Value> extend_table(const Value& source, const std::vector<NodePtr>& args, const Environment& env,
                           const EvaluateCallback& evaluate, const RowScope* row) {
    const auto& shared = source.as<std::shared_ptr<const Table>>();
    const Table& table = *shared;
    TRY(Value text, evaluate(*args[1], env, row));
    if (!text.is<std::string>()) return fail_with("extend()'s second argument must be a text column name.");
    std::vector<std::string> existing;
    for (const auto& [column, type] : table.schema) existing.push_back(column);
    TRY(std::string name, new_column_name(text.as<std::string>(), existing));
    TRY(CellsPtr values, row_results(shared, *args[2], env, evaluate, row));
    // Only a non-empty result gives a sample cell, whose type then becomes the column's type.
    std::optional<Value> first = values->size() ? std::optional(values->at(0)) : std::nullopt;
    TRY(Type column_type, results_type(first ? &*first : nullptr, *args[2], env, source, "extend", row));
    // The schema and the column list are copied, and the source table is never modified.
    auto schema = table.schema;
    schema.emplace_back(std::move(name), std::move(column_type));
    auto columns = table.columns;
    columns.push_back(std::move(values));
    TRY(Table out, Table::make(std::move(schema), std::move(columns)));
    return make_value(std::move(out));
}

Result<Value> extend_array(const Array& array, const Node& addition, const Environment& env,
                           const EvaluateCallback& evaluate, const RowScope* row) {
    TRY(Value added, evaluate(addition, env, row));
    // `more` is null when the added value is not an array, and then it is appended as one element.
    const Array* more = payload_of<Array>(added);
    // The size is checked before anything is copied; for example, 3 elements plus an array of 2
    // checks 5, and 3 plus a single value checks 4.
    TRY_VOID(check_collection_size(array.size() + (more ? more->size() : 1)));
    std::vector<Value> values = array.values();
    if (more) {
        values.insert(values.end(), more->values().begin(), more->values().end());
    } else {
        values.push_back(std::move(added));
    }
    TRY(Array out, Array::make(std::move(values), array.element_type));
    return make_value(std::move(out));
}

Result<Value> extend_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                          const RowScope* row) {
    // The second argument is evaluated only inside the chosen branch.
    TRY(Value source, evaluate(*args[0], env, row));
    if (source.is<std::shared_ptr<const Table>>())
        return extend_table(source, args, env, evaluate, row);
    if (source.is<std::shared_ptr<const Array>>())
        return extend_array(*source.as<std::shared_ptr<const Array>>(), *args[1], env, evaluate, row);
    return fail_with(std::string(EXTEND_SOURCE_MESSAGE));
}

}  // namespace

void register_table(SpecMap& table) {
    // Both functions go under the "Tables" family. `filter` takes exactly 2 arguments and
    // evaluates argument 1 per row. `extend` takes 2 or 3 and evaluates argument 2 per row, so its
    // column name is evaluated once. The result-type functions then tie the 3-argument form to
    // tables and the 2-argument form to arrays.
    register_row_scoped(table, "Tables", {
        {"filter", 2, 2, filter_result, filter_impl, 1,
         {"filter(t: table, predicate: row expression) -> table; filter(xs: array | column | lazy, predicate) -> array | lazy",
          "The rows (or elements) for which the predicate is true.",
          "let t = table(column(\"item\", \"bolts\", \"nuts\"), column(\"qty\", 120, 45)); filter(t, [qty] > 100)",
          "╭───────┬─────╮\n│ item  │ qty │\n├───────┼─────┤\n│ bolts │ 120 │\n╰───────┴─────╯"}},
        {"extend", 2, 3, extend_result, extend_impl, 2,
         {"extend(t: table, name: text, value: row expression) -> table; extend(a: array{T}, more: T | array{T}) -> array{T}",
          "A table with one more column computed per row, or an array with more elements.",
          "let t = table(column(\"item\", \"bolts\", \"nuts\"), column(\"qty\", 120, 45)); extend(t, \"double\", [qty] * 2)",
          "╭───────┬─────┬────────╮\n│ item  │ qty │ double │\n├───────┼─────┼────────┤\n│ bolts │ 120 │    240 │\n│ nuts  │  45 │     90 │\n╰───────┴─────┴────────╯"}},
    });
}

}  // namespace zerith
