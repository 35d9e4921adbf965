// Pure row expressions run a node at a time over whole columns: literals, the
// caller's int, decimal and boolean variables, `_` or a table's columns,
// arithmetic and comparison operators, unary minus, casts, and the built-in
// not(), and(), or() and if(). and(), or() and if() evaluate every operand on
// every row; a row the element road would have skipped can only make the
// attempt give up, never change a result.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/bulk/typed_vector.h"
#include "engine/functions/registry.h"
#include "engine/values/collection.h"

namespace zerith {

using VectorPtr = std::shared_ptr<TypedVector>;

// Rows are taken a window at a time, so every intermediate vector stays in cache.
inline constexpr size_t WINDOW_ROWS = 2048;

// What `[name]` reads: the element (`_`) of an array or column, or the
// columns of a table; each read gives the rows of the current window. Lanes
// are read a window at a time into buffers kept from the last window; only
// boxed elements or cells are gathered whole (to know that all have one type).
class RowColumns {
public:
    RowColumns(VectorPtr element, size_t rows);
    // The element read from an array's or column's lane (not Boxed), a window at a time.
    explicit RowColumns(const Cells& element);
    explicit RowColumns(const Table& table);

    size_t rows() const { return rows_; }
    size_t window_rows() const { return window_rows_; }
    void set_window(size_t offset, size_t count);
    VectorPtr read(std::string_view name);
    // The table's column that `[name]` reads.
    std::optional<size_t> column_index(std::string_view name) const;

private:
    VectorPtr window_of(size_t column);
    const Cells& cells_of(size_t column) const { return table_ ? *table_->columns[column] : *element_cells_; }

    size_t rows_;
    size_t offset_ = 0;
    size_t window_rows_;
    const Table* table_ = nullptr;
    const Cells* element_cells_ = nullptr;
    std::vector<VectorPtr> gathered_;  // the element, or a table's boxed column
    std::vector<VectorPtr> windows_;
    std::vector<uint8_t> current_;  // whether windows_[c] holds the current window
};

// The built-in under `name`, when the call names it (built-in names cannot be
// shadowed, but a session table could hold anything).
bool calls_builtin(const Call& call, std::string_view name, const Environment& env);

// True when every node of `expression` is one the column road covers; checked
// before any work. `[acc]` never is.
bool is_pure_row_expression(const Node& expression, const Environment& env);
// The steps the element road charges for one row of `expression`, or more.
uint64_t row_steps(const Node& expression);
// The expression's value for every row of the current window; nullopt when
// some row fails or a value has no kernel. With `result`, the last kernel may
// append the window's rows to it instead (a decimal or quantity kernel does
// when the lanes agree), and what comes back is marked in_result.
std::optional<VectorPtr> run_row_expression(const Node& expression, const Environment& env, RowColumns& columns,
                                            TypedVector* result = nullptr);

// Runs `expression` over all rows a window at a time, handing each result and
// its first row to `take`; false when a window fails or `take` gives up.
// `result` as for run_row_expression.
template <class Take>
bool run_windows(const Node& expression, const Environment& env, RowColumns& columns, Take take,
                 TypedVector* result = nullptr) {
    for (size_t offset = 0; offset < columns.rows(); offset += WINDOW_ROWS) {
        columns.set_window(offset, std::min(WINDOW_ROWS, columns.rows() - offset));
        auto result_window = run_row_expression(expression, env, columns, result);
        if (!result_window || !take(**result_window, offset)) return false;
    }
    return true;
}

}  // namespace zerith
