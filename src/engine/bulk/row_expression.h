// Pure row expressions run a node at a time over whole columns: literals, the
// caller's int, decimal and boolean variables, `_` or a table's columns,
// arithmetic and comparison operators, unary minus, casts, and the built-in
// not(), and(), or() and if(). and(), or() and if() evaluate every operand on
// every row; a row the element road would have skipped can only make the
// attempt give up, never change a result.
#pragma once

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

// What `[name]` reads: the element (`_`) of an array or column, or the
// columns of a table, gathered on first use.
class RowColumns {
public:
    RowColumns(VectorPtr element, size_t rows) : rows_(rows), element_(std::move(element)) {}
    RowColumns(const Table& table) : rows_(table.row_count()), table_(&table), gathered_(table.columns.size()) {}

    size_t rows() const { return rows_; }
    VectorPtr read(std::string_view name);

private:
    size_t rows_;
    VectorPtr element_;
    const Table* table_ = nullptr;
    std::vector<VectorPtr> gathered_;
};

// The built-in under `name`, when the call names it (built-in names cannot be
// shadowed, but a session table could hold anything).
bool calls_builtin(const Call& call, std::string_view name, const Environment& env);

// True when every node of `expression` is one the column road covers; checked
// before any work. `[acc]` never is.
bool is_pure_row_expression(const Node& expression, const Environment& env);
// The steps the element road charges for one row of `expression`, or more.
uint64_t row_steps(const Node& expression);
// The expression's value for every row; nullopt when some row fails or a value
// has no kernel.
std::optional<VectorPtr> run_row_expression(const Node& expression, const Environment& env, RowColumns& columns);

}  // namespace zerith
