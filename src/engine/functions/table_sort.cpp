// sort: the rows of a table by a row expression, or the elements of an array
// or column.
#include "platform/ascii_case.h"
#include "engine/functions/helpers.h"
#include "engine/functions/row_functions.h"
#include "engine/functions/sort_keys.h"
#include "engine/functions/table_verb_support.h"

namespace zerith {

namespace {

// A type counts as sortable only when its printed form is exactly one of these flat names, so any
// other printed form, including every parameterised type, is refused.
bool is_sortable(const Type& t) {
    return one_of(as_str(t), {"int", "decimal", "date", "datetime", "time", "text", "currency", "tonnage", "percent"});
}

// The direction is accepted only when it is written as a text literal, in any ASCII case. A
// direction computed by an expression fails at check time even if it would evaluate to "desc".
bool is_direction_literal(const Call& call, size_t index) {
    auto text = literal_text_of(call, index);
    return text && one_of(ascii_lower(*text), {"asc", "desc"});
}

// For an array or column, a third argument, or a second one that is not a literal direction, means
// the caller passed a row expression. So sort(xs, "DESC") passes, but sort(xs, [x]) is refused
// with a hint toward the table form.
Result<Type> sort_sequence_result(const std::vector<Type>& args, const Call& call) {
    if (args.size() == 3 || (args.size() == 2 && !is_direction_literal(call, 1)))
        return std::unexpected(fail(call,
                                    "sort() on an array or column takes an optional \"asc\"/\"desc\" direction, not a "
                                    "row expression — sort a table's row expression with sort(t, [col], ...)."));
    // sort_result has already confirmed exactly one type argument, so element() names the element
    // type.
    const Type& element = args[0].element();
    if (!is_sortable(element))
        return std::unexpected(fail(call,
                                    "sort() requires an array/column of a sortable type (a number, date, datetime, "
                                    "time, currency, tonnage, percent, or text)."));
    // The result is an array of the same element type even when the input was a column.
    return Type::of("array", element);
}

// In the table form, argument 1 is the row expression's result type. Sorting only reorders rows,
// so the table type passes through unchanged.
Result<Type> sort_table_result(const std::vector<Type>& args, const Call& call) {
    if (args.size() == 1) return std::unexpected(fail(call, "sort() on a table needs a row expression to sort by."));
    if (!is_sortable(args[1]))
        return std::unexpected(fail(call,
                                    "sort()'s row expression must produce a sortable value (a number, date, datetime, "
                                    "time, currency, tonnage, percent, or text)."));
    if (args.size() == 3 && !is_direction_literal(call, 2))
        return std::unexpected(fail(call, "sort()'s third argument must be \"asc\" or \"desc\"."));
    return args[0];
}

// A subject is a sequence only when it is an array or column with exactly one type argument.
// Anything that is neither a sequence nor a table gets the not-a-table message.
Result<Type> sort_result(const std::vector<Type>& args, const Call& call) {
    const Type& subject = args[0];
    bool sequence = (subject.name == "array" || subject.name == "column") && subject.arg_list().size() == 1;
    if (sequence) return sort_sequence_result(args, call);
    if (is_table_type(subject)) return sort_table_result(args, call);
    return std::unexpected(not_a_table(call));
}

// Any value other than text equal to "desc" in some ASCII case means ascending. The checker has
// already limited the argument to a literal "asc" or "desc".
bool is_descending(const Value& direction) {
    return direction.is<std::string>() && ascii_lower(direction.as<std::string>()) == "desc";
}

// The output has one entry per index in order, copied from values at that position. Every index
// must be in range for values.
std::vector<Value> reordered(const std::vector<Value>& values, const RowOrder& order) {
    std::vector<Value> out;
    out.reserve(order.size());
    for (size_t i : order) out.push_back(values[i]);
    return out;
}

// A missing direction argument means ascending. The argument is evaluated in the caller's
// environment and row scope: index 2 for a table, 1 for an array or column.
Result<bool> descending_argument(const std::vector<NodePtr>& args, size_t index, const Environment& env,
                                 const EvaluateCallback& evaluate, const RowScope* row) {
    if (index >= args.size()) return false;
    TRY(Value direction, evaluate(*args[index], env, row));
    return is_descending(direction);
}

Result<Value> sort_elements(const Value& source, bool descending) {
    // sort_impl calls this only after sequence_elements returned non-null, so the dereference
    // holds. stable_order keeps equal elements in their input order.
    const std::vector<Value>& elements = *sequence_elements(source);
    std::vector<Value> sorted = reordered(elements, stable_order(elements, descending));
    TRY(Array array, Array::make(std::move(sorted), sequence_element_type(source)));
    return make_value(std::move(array));
}

// The key expression runs once per row, in a scope nested in the caller's.
Result<Value> sort_rows(const std::shared_ptr<const Table>& source, const std::vector<NodePtr>& args,
                        const Environment& env, const EvaluateCallback& evaluate, const RowScope* row) {
    const Table& table = *source;
    // The direction is evaluated before any key, so a failing direction expression stops the sort
    // before the row expression runs.
    TRY(bool descending, descending_argument(args, 2, env, evaluate, row));
    TRY(CellsPtr keys, row_results(source, *args[1], env, evaluate, row));
    // One key per row yields a single permutation of row indices. Applying that same permutation
    // to every column through take keeps each row's cells aligned. The schema is reused as is.
    RowOrder order = stable_order(*keys, descending);
    std::vector<CellsPtr> columns;
    columns.reserve(table.columns.size());
    for (const auto& column : table.columns) columns.push_back(column->take(order));
    return table_value(table.schema, std::move(columns));
}

Result<Value> sort_impl(const std::vector<NodePtr>& args, const Environment& env, const EvaluateCallback& evaluate,
                        const RowScope* row) {
    // The subject is evaluated once. A table value goes to the row sort, a value with sequence
    // elements goes to the element sort, and anything else fails at run time.
    TRY(Value subject, evaluate(*args[0], env, row));
    if (subject.is<std::shared_ptr<const Table>>())
        return sort_rows(subject.as<std::shared_ptr<const Table>>(), args, env, evaluate, row);
    if (sequence_elements(subject)) {
        TRY(bool descending, descending_argument(args, 1, env, evaluate, row));
        return sort_elements(subject, descending);
    }
    return fail_with("sort() requires a table, array, or column.");
}

}  // namespace

// Registered apart from the family's table: its row expression starts at argument 1.
void register_sort(SpecMap& table) {
    // The trailing 1 marks argument 1 as the row expression. The minimum of one argument lets
    // sort_result itself report a table sorted with no row expression. In the example, qty 45
    // sorts ahead of 120, so nuts comes first.
    register_row_scoped(table, "Tables", {
        {"sort", 1, 3, sort_result, sort_impl, 1,
         {"sort(t: table, key: row expression, direction?: text) -> table; sort(xs: array | column, direction?: text) -> array",
          "Sorted ascending, or descending with \"desc\"; a table by a row expression.",
          "let t = table(column(\"item\", \"bolts\", \"nuts\"), column(\"qty\", 120, 45)); sort(t, [qty])",
          "╭───────┬─────╮\n│ item  │ qty │\n├───────┼─────┤\n│ nuts  │  45 │\n│ bolts │ 120 │\n╰───────┴─────╯"}},
    });
}

}  // namespace zerith
