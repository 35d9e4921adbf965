// Row scopes as frames: what [name] reads inside a row-scoped call. A level
// is a table row (the table and a row index) or an element (and, in reduce,
// the accumulator), and points one level out, where "_^1" and "acc^1" read.
// A closure's parameters are slots of the level its body runs in.
// The loops set a row index or an element pointer per row, so a row costs no
// map, no copied cell and no allocation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/evaluator/type_checker.h"
#include "engine/parser/syntax_tree.h"
#include "engine/values/collection.h"

namespace zerith {

// The types of an enclosing scope's names as seen one level in: "_" as "_^1",
// "acc^1" as "acc^2"; columns are not carried inward.
TypeMap seen_one_level_in(const TypeMap& enclosing);

// A table as the rows of one call see it: the column names lower-cased once.
class TableRows {
public:
    explicit TableRows(std::shared_ptr<const Table> table);

    const Table& table() const { return *table_; }
    // The column a reference names, through the reference's hint when it
    // last met these rows.
    std::optional<size_t> column_of(const ColumnRef& ref) const;
    // The last column of that lower-case name (later columns win, as in the checker).
    std::optional<size_t> column_named(std::string_view lowered) const;
    // True when some column is named like "_" or "acc", so outer slots must
    // look at this level's columns by name.
    bool shadows_slots() const { return shadows_slots_; }
    // A column's cells as values, boxed on first use in this call.
    const std::vector<Value>& cells(size_t column) const {
        const std::vector<Value>* values = boxed_[column].load(std::memory_order_acquire);
        if (!values) {
            values = &table_->columns[column]->values();
            boxed_[column].store(values, std::memory_order_release);
        }
        return *values;
    }

private:
    std::shared_ptr<const Table> table_;
    std::vector<std::string> lowered_;
    // Rows captured by a lazy sequence may be read from several threads.
    mutable std::vector<std::atomic<const std::vector<Value>*>> boxed_;
    uint64_t id_;
    bool shadows_slots_ = false;
};

class RowScope {
public:
    RowScope(std::shared_ptr<const TableRows> rows, size_t row, const RowScope* outer)
        : rows_(std::move(rows)), row_(row), outer_(outer) {}
    RowScope(const Value* element, const Value* accumulator, const RowScope* outer)
        : element_(element), accumulator_(accumulator), outer_(outer) {}
    // A closure's call: the scope it was made in (or none) with its arguments
    // as parameters. A level of its own for nothing else, so "_^1" in the
    // body still reads what it read where the closure was made.
    static RowScope for_call(const RowScope* made_in, const std::vector<Value>& arguments);

    void set_row(size_t row) { row_ = row; }
    // The parameters of the closure call this level runs (none outside one).
    const std::vector<Value>* parameters() const { return parameters_; }
    void set_element(const Value* element) { element_ = element; }

    // What the reference reads here, or null when this scope has no such name.
    const Value* find(const ColumnRef& ref) const;
    // The same by lower-case name (a call of a function held in the scope).
    const Value* find(std::string_view lowered) const;
    // The static types of every name the scope holds, for checking code that
    // runs inside it (a closure made here, an empty result's element type).
    TypeMap types() const;

private:
    friend class CapturedRowScope;
    const Value* cell(size_t column) const { return &rows_->cells(column)[row_]; }
    const Value* find_slot(RowSlot slot) const;

    std::shared_ptr<const TableRows> rows_;
    size_t row_ = 0;
    const Value* element_ = nullptr;
    const Value* accumulator_ = nullptr;
    const RowScope* outer_ = nullptr;
    const std::vector<Value>* parameters_ = nullptr;
};

// A row scope that owns what it reads, for a closure or a lazy step that
// outlives the loop it was made in.
class CapturedRowScope {
public:
    // Null when there is no scope to keep.
    static std::shared_ptr<const CapturedRowScope> of(const RowScope* scope);
    const RowScope* scope() const { return &frames_.front(); }

    explicit CapturedRowScope(const RowScope& scope);
    CapturedRowScope(const CapturedRowScope&) = delete;
    CapturedRowScope& operator=(const CapturedRowScope&) = delete;

private:
    struct Level {
        std::optional<Value> element;
        std::optional<Value> accumulator;
        std::optional<std::vector<Value>> parameters;
    };
    std::vector<Level> levels_;     // innermost first; the frames point into them
    std::vector<RowScope> frames_;
};

}  // namespace zerith
