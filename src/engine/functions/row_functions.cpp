/*
 * Shared helpers for the row-scoped built-ins. They register those built-ins into a spec map,
 * recognise array and column values and types, and type and evaluate a per-row expression.
 * `results_type` takes the type of a real result when there is one. Only when there are no results
 * does it re-check the expression against the row scope, so an empty source still gets the type
 * the checker predicted. `row_results` tries the column-at-a-time bulk path first, and walks rows
 * through the evaluator callback only when that path declines.
 */
#include "engine/functions/row_functions.h"

#include "engine/bulk/bulk_rows.h"
#include "engine/evaluator/type_checker.h"
#include "engine/values/collection.h"

namespace zerith {

// Each entry's doc gets the family before `new_lazy` stores it. Map assignment overwrites, so a
// later entry with the same name replaces an earlier one.
void register_row_scoped(SpecMap& table, std::string_view family, std::vector<RowScopedEntry> entries) {
    for (auto& entry : entries) {
        std::string name(entry.name);
        entry.doc.family = family;
        table[name] = new_lazy(name, entry.min_args, entry.max_args, std::move(entry.result_type),
                               std::move(entry.impl), entry.row_scope_from, entry.doc);
    }
}

// Exactly one type argument is required, so a bare "array" or "column" that names no element type
// is rejected.
bool is_element_sequence(const Type& t) {
    return (t.name == "array" || t.name == "column") && t.arg_list().size() == 1;
}

const std::vector<Value>* sequence_elements(const Value& v) {
    if (v.is<std::shared_ptr<const Array>>()) return &v.as<std::shared_ptr<const Array>>()->values();
    if (v.is<std::shared_ptr<const Column>>()) return &v.as<std::shared_ptr<const Column>>()->values();
    return nullptr;
}

// Anything that is not an Array is read as a Column, so callers must pass only values that
// `sequence_elements` accepts.
const Type& sequence_element_type(const Value& v) {
    if (v.is<std::shared_ptr<const Array>>()) return v.as<std::shared_ptr<const Array>>()->element_type;
    return v.as<std::shared_ptr<const Column>>()->element_type;
}

Result<Type> row_expression_type(const Node& expression, const Environment& env, const Type& source,
                                 const std::string& function, const RowScope* enclosing) {
    // The checker sees each session variable by the type of its current value.
    TypeMap variables;
    for (const auto& [name, value] : env.variables) variables.emplace(name, type_of(value));
    std::optional<TypeMap> outer;
    // The enclosing scope's types are copied only when there is one, so a row-scoped call nested
    // in another can still resolve the outer row's names.
    if (enclosing) outer = enclosing->types();
    TRY(TypeMap row, row_scope_types(source, function, nullptr, expression.position, outer ? &*outer : nullptr));
    return check_types(expression, variables, env.functions, &row);
}

Result<Type> results_type(const Value* first, const Node& expression, const Environment& env,
                          const Value& source, const std::string& function, const RowScope* enclosing) {
    // With zero results, for example `extend` on a table with no rows, the expression is checked
    // instead.
    if (first) return type_of(*first);
    return row_expression_type(expression, env, type_of(source), function, enclosing);
}

Result<CellsPtr> row_results(const std::shared_ptr<const Table>& table, const Node& expression,
                             const Environment& env, const EvaluateCallback& evaluate, const RowScope* enclosing) {
    // When the bulk path yields a column, no row is evaluated one by one.
    if (auto bulk = bulk_results(*table, expression, env)) return std::move(*bulk);
    std::vector<Value> results;
    // One slot is reserved per row, since `for_each_row` visits each row once in order.
    results.reserve(table->row_count());
    // The first failing row ends the walk, and its error is returned in place of any partial
    // results.
    TRY_VOID(for_each_row(table, expression, env, evaluate, enclosing,
                          [&](size_t, Value result) { results.push_back(std::move(result)); }));
    return Cells::of(std::move(results));
}

}  // namespace zerith
