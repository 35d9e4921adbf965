#include "engine/bulk/bulk_rows.h"

#include "engine/bulk/bulk_budget.h"
#include "engine/bulk/bulk_switch.h"
#include "engine/bulk/row_expression.h"
#include "engine/bulk/typed_fold.h"

namespace zerith {

namespace {

// Runs `expression` over `columns` under the meter; `finish` turns the result
// vector into the answer, or nullopt to give up.
template <class Finish>
auto run_charged(RowColumns& columns, const Node& expression, const Environment& env, Finish finish)
    -> std::optional<Result<typename std::invoke_result_t<Finish, TypedVector&>::value_type>> {
    using Answer = typename std::invoke_result_t<Finish, TypedVector&>::value_type;
    BulkAttempt attempt;
    if (attempt.charge_steps(columns.rows() * row_steps(expression))) {
        if (auto result = run_row_expression(expression, env, columns)) {
            if (auto answer = finish(**result)) return Result<Answer>(std::move(*answer));
        }
    }
    if (attempt.stopped()) return Result<Answer>(std::unexpected(*attempt.stopped()));
    attempt.roll_back();
    return std::nullopt;
}

std::optional<std::vector<Value>> boxed(TypedVector& v) { return v.boxed_all(); }

// Only a true boolean keeps a row; a predicate of another type keeps none,
// which the element road reports with the type the checker gave.
std::optional<std::vector<size_t>> selected(TypedVector& v) {
    if (v.lane != Lane::Bool) return std::nullopt;
    std::vector<size_t> kept;
    for (size_t r = 0; r < v.rows; ++r)
        if (v.bools[r * v.stride()]) kept.push_back(r);
    return kept;
}

bool usable(const Node& expression, const Environment& env, size_t rows) {
    return rows > 0 && bulk_kernels_enabled() && is_pure_row_expression(expression, env);
}

std::optional<RowColumns> element_columns(const std::vector<Value>& elements) {
    auto gathered = TypedVector::gather(elements);
    if (!gathered) return std::nullopt;
    return RowColumns(std::make_shared<TypedVector>(std::move(*gathered)), elements.size());
}

}  // namespace

std::optional<Result<Value>> bulk_fold(const std::vector<Value>& elements, const Value& init, const Node& body,
                                       const Environment& env) {
    if (elements.empty() || !bulk_kernels_enabled() || !is_accumulating_body(body, env)) return std::nullopt;
    auto columns = element_columns(elements);
    if (!columns) return std::nullopt;
    BulkAttempt attempt;
    if (auto folded = fold_rows(*columns, init, body, env, attempt)) return Result<Value>(std::move(*folded));
    if (attempt.stopped()) return Result<Value>(std::unexpected(*attempt.stopped()));
    attempt.roll_back();
    return std::nullopt;
}

std::optional<Result<std::vector<Value>>> bulk_results(const std::vector<Value>& elements, const Node& expression,
                                                       const Environment& env) {
    if (!usable(expression, env, elements.size())) return std::nullopt;
    auto columns = element_columns(elements);
    if (!columns) return std::nullopt;
    return run_charged(*columns, expression, env, boxed);
}

std::optional<Result<std::vector<Value>>> bulk_results(const Table& table, const Node& expression,
                                                       const Environment& env) {
    if (!usable(expression, env, table.row_count())) return std::nullopt;
    RowColumns columns(table);
    return run_charged(columns, expression, env, boxed);
}

std::optional<Result<std::vector<size_t>>> bulk_selection(const std::vector<Value>& elements, const Node& predicate,
                                                          const Environment& env) {
    if (!usable(predicate, env, elements.size())) return std::nullopt;
    auto columns = element_columns(elements);
    if (!columns) return std::nullopt;
    return run_charged(*columns, predicate, env, selected);
}

std::optional<Result<std::vector<size_t>>> bulk_selection(const Table& table, const Node& predicate,
                                                          const Environment& env) {
    if (!usable(predicate, env, table.row_count())) return std::nullopt;
    RowColumns columns(table);
    return run_charged(columns, predicate, env, selected);
}

}  // namespace zerith
