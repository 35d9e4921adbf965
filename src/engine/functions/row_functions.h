// Pieces the row-scoped built-ins share: their registration line, which names
// the argument evaluated per row, and the walk over an array's or column's
// elements with `_` bound in a scope nested in the caller's.
#pragma once

#include <string_view>
#include <vector>

#include "engine/evaluator/row_frame.h"
#include "engine/evaluator/row_scope.h"
#include "engine/functions/helpers.h"
#include "engine/functions/registry.h"
#include "engine/values/collection.h"

namespace zerith {

struct RowScopedEntry {
    std::string_view name;
    uint32_t min_args;
    std::optional<uint32_t> max_args;
    ResultTypeFn result_type;
    LazyImpl impl;
    uint32_t row_scope_from;
    FunctionDoc doc;
};
void register_row_scoped(SpecMap& table, std::string_view family, std::vector<RowScopedEntry> entries);

// An array or column type that names its element type.
bool is_element_sequence(const Type& t);
// An array or column value.
inline bool is_sequence(const Value& v) {
    return v.is<std::shared_ptr<const Array>>() || v.is<std::shared_ptr<const Column>>();
}
// The elements of an array or column value, boxed; null for anything else.
const std::vector<Value>* sequence_elements(const Value& v);
// The recorded element type of an array or column value (one that
// `sequence_elements` accepts).
const Type& sequence_element_type(const Value& v);
// The checked type of a row-scoped call's per-row `expression` over a source
// of type `source` in the caller's scope: what a result that has no element or
// row to take a type from carries, so it matches what the checker gave it.
Result<Type> row_expression_type(const Node& expression, const Environment& env, const Type& source,
                                 const std::string& function, const RowScope* enclosing);
// The type of the results `expression` gave per element or row of `source`:
// the first one's, or with none, the expression's checked type.
Result<Type> results_type(const Value* first, const Node& expression, const Environment& env,
                          const Value& source, const std::string& function, const RowScope* enclosing);
// The results of `expression` for every row of `table`, in order: a column at
// a time when the column road takes the expression, else row by row.
Result<CellsPtr> row_results(const std::shared_ptr<const Table>& table, const Node& expression,
                             const Environment& env, const EvaluateCallback& evaluate, const RowScope* enclosing);
// Row expressions keep a row only for the boolean true; anything else drops it.
inline bool is_true(const Value& v) { return v.is<bool>() && v.as<bool>(); }

// Evaluates `expression` once per element, in order, with `_` bound to the
// element in a scope nested in `enclosing`, and hands each result to `visit`,
// which returns false to stop early. The first failure ends the walk.
template <class Visit>
Result<void> for_each_element(const std::vector<Value>& elements, const Node& expression, const Environment& env,
                              const EvaluateCallback& evaluate, const RowScope* enclosing, Visit visit) {
    RowScope scope(nullptr, nullptr, enclosing);
    for (const Value& element : elements) {
        scope.set_element(&element);
        TRY(Value result, evaluate(expression, env, &scope));
        if (!visit(element, std::move(result))) break;
    }
    return {};
}

// The same per table row: [column] reads the row's cells, beside the
// caller's outer names (a column wins, as in the type checker). `visit` gets
// the row's index and the result.
template <class Visit>
Result<void> for_each_row(const std::shared_ptr<const Table>& table, const Node& expression, const Environment& env,
                          const EvaluateCallback& evaluate, const RowScope* enclosing, Visit visit) {
    RowScope scope(std::make_shared<const TableRows>(table), 0, enclosing);
    for (size_t r = 0, rows = table->row_count(); r < rows; ++r) {
        scope.set_row(r);
        TRY(Value result, evaluate(expression, env, &scope));
        visit(r, std::move(result));
    }
    return {};
}

}  // namespace zerith
