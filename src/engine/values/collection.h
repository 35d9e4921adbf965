// Typed collections: every element's type equals the recorded element type
// exactly. The checked constructors are the only way the engine builds them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/values/cells.h"
#include "engine/values/value.h"

namespace zerith {

// Fails when a collection of this many elements would pass the limit; called
// before building one whose size is known in advance.
Result<void> check_collection_size(size_t elements);

// Elements of one lane (ints, decimals, dates ...) may be stored unboxed, as
// a column's cells are: readers that need general values get them boxed on
// first demand, once (thread-safe, since arrays are shared across threads),
// and kept; others read the lane through cells().
class Array {
public:
    Type element_type;

    static Result<Array> make(std::vector<Value> values, Type element_type);
    // Shares the cells; checked as a column's are.
    static Result<Array> make(CellsPtr cells, Type element_type);
    // Cells the caller has admitted as make would (size and memory) and whose
    // elements it knows to have the element type (the column road's results).
    static Array admitted(CellsPtr cells, Type element_type);

    // Every element boxed; for an unboxed array, made on first demand and kept.
    const std::vector<Value>& values() const { return cells_ ? cells_->values() : boxed_; }
    size_t size() const { return cells_ ? cells_->size() : boxed_.size(); }
    // One element, without boxing the others.
    Value at(size_t i) const { return cells_ ? cells_->at(i) : boxed_[i]; }
    // The unboxed storage; null when the elements are held as values.
    const CellsPtr& cells() const { return cells_; }

    // Adds checked elements to an array no one else holds yet.
    Result<void> append(const std::vector<Value>& more);

private:
    Array(std::vector<Value>&& boxed, CellsPtr&& cells, Type&& element_type)
        : element_type(std::move(element_type)), boxed_(std::move(boxed)), cells_(std::move(cells)) {}

    std::vector<Value> boxed_;  // the elements, unless cells_ holds them
    CellsPtr cells_;
};

// The cells of an array or column value when they are held in a lane other
// than Boxed; null otherwise.
const Cells* unboxed_cells(const Value& v);

struct Matrix {
    Type element_type;
    std::vector<std::vector<Value>> rows;
    static Result<Matrix> make(Type element_type, std::vector<std::vector<Value>> rows);
};

struct Table {
    std::vector<std::pair<std::string, Type>> schema;
    std::vector<CellsPtr> columns;  // column-major, never null
    // Stores each column unboxed where its values allow.
    static Result<Table> make(std::vector<std::pair<std::string, Type>> schema,
                              std::vector<std::vector<Value>> columns);
    static Result<Table> make(std::vector<std::pair<std::string, Type>> schema, std::vector<CellsPtr> columns);
    size_t row_count() const { return columns.empty() ? 0 : columns.front()->size(); }
};

struct Column {
    std::string name;
    CellsPtr cells;  // never null
    Type element_type;
    static Result<Column> make(std::string name, std::vector<Value> values, Type element_type);
    // A table's column as it is: the cells are shared, not copied.
    static Result<Column> make(std::string name, CellsPtr cells, Type element_type);
    const std::vector<Value>& values() const { return cells->values(); }
};

enum class LazyTransformKind : uint8_t { Map = 0, Filter = 1 };

// A transform's expression and the environment it was made in, kept when the
// column road can run it (see engine/bulk/lazy_take).
struct PureTransform;

struct LazyTransform {
    Type slot;  // recorded as "blank"
    std::shared_ptr<const FunctionSpec> function;
    LazyTransformKind kind = LazyTransformKind::Map;
    std::shared_ptr<const PureTransform> pure;  // null when the element road must run it
};

struct LazySequence {
    int64_t start = 0;
    std::optional<int64_t> end;  // exclusive; absent = unbounded
    int64_t step = 1;            // never 0
    Type element_type;
    std::vector<LazyTransform> transforms;
};

// Value wrappers for the boxed collections.
inline Value make_value(Array a) { return Value(std::make_shared<const Array>(std::move(a))); }
inline Value make_value(Matrix m) { return Value(std::make_shared<const Matrix>(std::move(m))); }
inline Value make_value(Table t) { return Value(std::make_shared<const Table>(std::move(t))); }
inline Value make_value(Column c) { return Value(std::make_shared<const Column>(std::move(c))); }
inline Value make_value(LazySequence l) { return Value(std::make_shared<const LazySequence>(std::move(l))); }

// User text to column name: "Unit Price ($)" -> "unit_price".
std::string to_snake_case(std::string_view text);

}  // namespace zerith
