/*
 * Builds the typed collections only after checking them: the element count is admitted against a
 * fixed limit and its memory charged, element types are checked, and only then is the value built,
 * so a failed make builds nothing. Vectors of values are checked element by element, while unboxed
 * cells are checked through their first cell alone. Tables and columns turn value vectors into
 * Cells, which pick a lane per column; the makers that take CellsPtr share the cells given.
 * Array::append runs the same checks and then gives up an unboxed lane for plain values.
 */
#include "engine/values/collection.h"

#include <utility>

#include "engine/error/work_meter.h"
#include "platform/unicode.h"

namespace zerith {

namespace {

// Doubling a collection in a loop (reduce with extend) would otherwise grow
// until the process runs out of memory; this bound is five ranges' worth.
constexpr size_t MAX_COLLECTION_ELEMENTS = 50'000'000;

// Within the limit, and charged to the call's memory budget.
Result<void> admit(size_t elements) {
    // The count is checked before it is multiplied, so the charge is at most the limit times
    // sizeof(Value) and cannot wrap.
    TRY_VOID(check_collection_size(elements));
    return charge_memory(elements * sizeof(Value));
}

// No widening: an element must have exactly the recorded type.
Result<void> check_type(const Value& v, const Type& element_type) {
    if (!has_type(v, element_type))
        return fail_with("Expected " + element_type.text() + ", got " + type_of(v).text() + ".");
    return {};
}

Result<void> check_types(const std::vector<Value>& values, const Type& element_type) {
    // A flat element type is told by each value's flat kind alone, which names
    // no type; the first value that differs takes the general road for its message.
    size_t i = 0;
    // flat_kind_of gives zero for a type that is not flat, leaving i at 0 so every value goes
    // through check_type. Example: if the first two values share the type's flat kind and the
    // third does not, i stops at 2 and check_type fails on the third, naming both types.
    if (uint32_t kind = flat_kind_of(element_type))
        while (i < values.size() && flat_kind(values[i]) == kind) ++i;
    for (; i < values.size(); ++i) TRY_VOID(check_type(values[i], element_type));
    return {};
}

Result<void> check_elements(const std::vector<Value>& values, const Type& element_type) {
    // Size and memory come before the per-element pass, so an oversized vector fails without being
    // scanned.
    TRY_VOID(admit(values.size()));
    return check_types(values, element_type);
}

// Every cell of an unboxed lane has the type of the first.
Result<void> check_cells(const Cells& cells, const Type& element_type) {
    TRY_VOID(admit(cells.size()));
    if (cells.lane() == CellLane::Boxed) return check_types(cells.values(), element_type);
    // An empty unboxed lane passes with nothing to check.
    if (cells.size() > 0) return check_type(cells.at(0), element_type);
    return {};
}

}  // namespace

Result<void> check_collection_size(size_t elements) {
    // The limit itself is allowed: exactly MAX_COLLECTION_ELEMENTS passes, one more fails.
    if (elements > MAX_COLLECTION_ELEMENTS)
        return fail_with("A collection can hold at most " + std::to_string(MAX_COLLECTION_ELEMENTS) +
                         " elements; this one would hold " + std::to_string(elements) + ".");
    return {};
}

Result<Array> Array::make(std::vector<Value> values, Type element_type) {
    TRY_VOID(check_elements(values, element_type));
    // An array built from values holds no cells, so cells() is null for it.
    return Array(std::move(values), nullptr, std::move(element_type));
}

Result<Array> Array::make(CellsPtr cells, Type element_type) {
    // cells must be non-null; it is dereferenced before anything else.
    TRY_VOID(check_cells(*cells, element_type));
    return admitted(std::move(cells), std::move(element_type));
}

Array Array::admitted(CellsPtr cells, Type element_type) {
    // No size, memory or type check here; the boxed vector stays empty because the cells hold the
    // elements.
    return Array(std::vector<Value>(), std::move(cells), std::move(element_type));
}

Result<void> Array::append(const std::vector<Value>& more) {
    // Every check and the charge come before any change, so a failed append leaves the array as it
    // was. The size check counts old plus new elements, but only the new ones are typed and
    // charged.
    TRY_VOID(check_collection_size(size() + more.size()));
    TRY_VOID(check_types(more, element_type));
    TRY_VOID(charge_memory(more.size() * sizeof(Value)));
    // Growing goes through values: the lane is given up for them.
    if (cells_) boxed_ = std::exchange(cells_, nullptr)->values();
    boxed_.insert(boxed_.end(), more.begin(), more.end());
    return {};
}

const Cells* unboxed_cells(const Value& v) {
    const Cells* cells = nullptr;
    if (v.is<std::shared_ptr<const Array>>()) cells = v.as<std::shared_ptr<const Array>>()->cells().get();
    if (v.is<std::shared_ptr<const Column>>()) cells = v.as<std::shared_ptr<const Column>>()->cells.get();
    // Values other than arrays and columns, and arrays held as values, end as null.
    return cells && cells->lane() != CellLane::Boxed ? cells : nullptr;
}

Result<Matrix> Matrix::make(Type element_type, std::vector<std::vector<Value>> rows) {
    for (const auto& row : rows) {
        // Each row is compared with the first; with no rows the loop is skipped, so front() is
        // never read on an empty vector. Example: rows of lengths 4, 4, 3 fail at the third.
        if (row.size() != rows.front().size()) return fail_with("All rows must have the same length.");
    }
    // Admitted as rows times row length: three rows of four admit twelve elements.
    TRY_VOID(admit(rows.empty() ? 0 : rows.size() * rows.front().size()));
    for (const auto& row : rows) TRY_VOID(check_types(row, element_type));
    return Matrix{std::move(element_type), std::move(rows)};
}

Result<Table> Table::make(std::vector<std::pair<std::string, Type>> schema, std::vector<std::vector<Value>> columns) {
    for (const auto& column : columns) {
        // Column lengths are checked before the schema count, so when both disagree the length
        // message is the one returned.
        if (column.size() != columns.front().size()) return fail_with("All columns must have the same length.");
    }
    if (schema.size() != columns.size()) return fail_with("Schema and columns must have the same length.");
    TRY_VOID(admit(columns.empty() ? 0 : columns.size() * columns.front().size()));
    std::vector<CellsPtr> cells;
    cells.reserve(columns.size());
    // Each column is moved into Cells::of, which picks its lane from its values.
    for (auto& column : columns) cells.push_back(Cells::of(std::move(column)));
    return Table{std::move(schema), std::move(cells)};
}

Result<Table> Table::make(std::vector<std::pair<std::string, Type>> schema, std::vector<CellsPtr> columns) {
    for (const auto& column : columns) {
        // Every column pointer is dereferenced, so none may be null; the cells are kept as given,
        // shared with their other holders.
        if (column->size() != columns.front()->size()) return fail_with("All columns must have the same length.");
    }
    if (schema.size() != columns.size()) return fail_with("Schema and columns must have the same length.");
    TRY_VOID(admit(columns.empty() ? 0 : columns.size() * columns.front()->size()));
    return Table{std::move(schema), std::move(columns)};
}

Result<Column> Column::make(std::string name, std::vector<Value> values, Type element_type) {
    TRY_VOID(check_elements(values, element_type));
    return Column{std::move(name), Cells::of(std::move(values)), std::move(element_type)};
}

Result<Column> Column::make(std::string name, CellsPtr cells, Type element_type) {
    TRY_VOID(check_cells(*cells, element_type));
    return Column{std::move(name), std::move(cells), std::move(element_type)};
}

std::string to_snake_case(std::string_view text) {
    std::string out;
    bool after_separator = true;
    size_t i = 0;
    // Letters and digits are lowered and kept; any run of other characters becomes one underscore,
    // and none precedes the first alphanumeric because after_separator starts true. Example: "Unit
    // Price ($)" gives "unit", "_", "price", then "_" for the space while "($)" adds nothing, and
    // the trailing "_" is dropped below.
    while (i < text.size()) {
        size_t start = i;
        auto c = unicode::decode_next(text, i);
        // Setting i one byte past start guarantees progress whatever decode_next left in i on
        // failure.
        if (!c) i = start + 1;  // a stray byte is not alphanumeric
        if (c && unicode::is_alphanumeric(*c)) {
            unicode::append_lower(out, *c);
            after_separator = false;
        } else if (!after_separator) {
            out += '_';
            after_separator = true;
        }
    }
    if (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

}  // namespace zerith
