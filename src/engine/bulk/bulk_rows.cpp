#include "engine/bulk/bulk_rows.h"

#include <array>
#include <type_traits>

#include "engine/bulk/bulk_budget.h"
#include "engine/bulk/bulk_switch.h"
#include "engine/bulk/row_expression.h"
#include "engine/bulk/typed_fold.h"
#include "engine/functions/row_functions.h"
#include "platform/huge_pages.h"

namespace zerith {

namespace {

// Runs `expression` over `columns` under the meter, handing each window's
// result and first row to `take` (false gives up), which fills `answer`.
// Results gathered in a lane are handed to the kernels too, so the last one
// can write its rows there itself.
template <class Answer, class Take>
std::optional<Answer> run_charged(RowColumns& columns, const Node& expression, const Environment& env, Answer answer,
                                  Take take) {
    TypedVector* result = nullptr;
    if constexpr (std::is_same_v<Answer, TypedVector>) result = &answer;
    BulkAttempt attempt;
    bool ran = attempt.charge_steps(columns.rows() * row_steps(expression)) &&
               run_windows(
                   expression, env, columns,
                   [&](TypedVector& window, size_t offset) { return take(answer, window, offset); }, result);
    if (!ran) return std::nullopt;
    attempt.commit();
    return answer;
}

// Only a true boolean keeps a row; a predicate of another type keeps none,
// which the element road reports with the type the checker gave.
bool selected(std::vector<size_t>& kept, TypedVector& window, size_t offset) {
    if (window.lane != Lane::Bool) return false;
    std::array<uint32_t, WINDOW_ROWS> positions;
    size_t n = true_positions(window, positions.data());
    for (size_t i = 0; i < n; ++i) kept.push_back(offset + positions[i]);
    return true;
}

template <class T>
std::vector<T> room_for(size_t rows) {
    std::vector<T> out;
    reserve_large(out, rows);
    return out;
}

bool usable(const Node& expression, const Environment& env) {
    return bulk_kernels_enabled() && is_pure_row_expression(expression, env);
}

// The elements of an array or column value: its lane read a window at a
// time, or its values gathered whole when all have one argument-free type;
// nullopt otherwise, and when there are none.
std::optional<RowColumns> element_columns(const Value& source) {
    if (const Cells* cells = unboxed_cells(source)) {
        if (cells->size() == 0) return std::nullopt;
        return RowColumns(*cells);
    }
    const std::vector<Value>& elements = *sequence_elements(source);
    auto gathered = TypedVector::gather(elements);
    if (!gathered) return std::nullopt;
    return RowColumns(std::make_shared<TypedVector>(std::move(*gathered)), elements.size());
}

// The expression's results over every row, in one lane where they allow.
std::optional<CellsPtr> lane_results(RowColumns& columns, const Node& expression, const Environment& env) {
    const size_t rows = columns.rows();
    TypedVector gathering;
    gathering.gathering = true;
    auto results = run_charged(columns, expression, env, std::move(gathering), [rows](TypedVector& all, TypedVector& window, size_t offset) {
        // A window in_result is on the end of `all` already.
        if (!window.in_result && !all.append(window)) return false;
        // The first window fixes the lane: room for every row at once, not by doubling.
        if (offset == 0) all.reserve(rows);
        return true;
    });
    if (!results) return std::nullopt;
    return to_cells(std::move(*results));
}

// `[name]` of a column held in a lane is that column: its cells are shared, not copied.
std::optional<CellsPtr> lane_column(const Table& table, const Node& expression, const RowColumns& columns) {
    if (!expression.is<ColumnRef>()) return std::nullopt;
    auto c = columns.column_index(expression.as<ColumnRef>().name);
    if (!c || table.columns[*c]->lane() == CellLane::Boxed) return std::nullopt;
    BulkAttempt attempt;
    if (!attempt.charge_steps(table.row_count() * row_steps(expression))) return std::nullopt;
    attempt.commit();
    return table.columns[*c];
}

}  // namespace

std::optional<Value> bulk_fold(const Value& source, const Value& init, const Node& body, const Environment& env) {
    if (!bulk_kernels_enabled() || !is_accumulating_body(body, env)) return std::nullopt;
    auto columns = element_columns(source);
    if (!columns) return std::nullopt;
    BulkAttempt attempt;
    auto folded = fold_rows(*columns, init, body, env, attempt);
    if (folded) attempt.commit();
    return folded;
}

std::optional<CellsPtr> bulk_results(const Value& source, const Node& expression, const Environment& env) {
    if (!usable(expression, env)) return std::nullopt;
    auto columns = element_columns(source);
    if (!columns) return std::nullopt;
    return lane_results(*columns, expression, env);
}

std::optional<CellsPtr> bulk_results(const Table& table, const Node& expression, const Environment& env) {
    if (table.row_count() == 0 || !usable(expression, env)) return std::nullopt;
    RowColumns columns(table);
    if (auto shared = lane_column(table, expression, columns)) return shared;
    return lane_results(columns, expression, env);
}

std::optional<std::vector<size_t>> bulk_selection(const Value& source, const Node& predicate, const Environment& env) {
    if (!usable(predicate, env)) return std::nullopt;
    auto columns = element_columns(source);
    if (!columns) return std::nullopt;
    // Room for every row at once: growing by doubling would copy the kept rows again and again.
    return run_charged(*columns, predicate, env, room_for<size_t>(columns->rows()), selected);
}

std::optional<std::vector<size_t>> bulk_selection(const Table& table, const Node& predicate,
                                                  const Environment& env) {
    if (table.row_count() == 0 || !usable(predicate, env)) return std::nullopt;
    RowColumns columns(table);
    return run_charged(columns, predicate, env, room_for<size_t>(table.row_count()), selected);
}

}  // namespace zerith
