/*
 * Resolves what a name reads inside nested row scopes. TableRows lower-cases a table's column
 * names once and answers column lookups, remembering each answer in the reference's hint word
 * tagged with its own id. RowScope chains levels through outer_ pointers: a column reference reads
 * a cell of the current row, while "_", "acc" and parameter slots walk outward by their depth, and
 * a level's same-named column wins when its table shadows slots. types() rebuilds the static names
 * from the outermost level inward, and CapturedRowScope copies each level's values so the chain
 * survives its loop.
 */
#include "engine/evaluator/row_frame.h"

#include <atomic>

#include "platform/ascii_case.h"

namespace zerith {

namespace {

// A hint word is the rows' id above the column index; an index of all ones
// records that no column has the name.
constexpr unsigned INDEX_BITS = 16;
// With 16 index bits this is 65535; it is both the mask that takes the column index out of a hint
// word and the index that means "no such column".
constexpr uint64_t NO_COLUMN = (uint64_t{1} << INDEX_BITS) - 1;

// Ids start at 1, so an empty hint matches no rows.
uint64_t next_rows_id() {
    // Only uniqueness is needed, so relaxed ordering is enough; fetch_add returns the previous
    // value, so the first id handed out is 1.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// Each TableRows gets its own id, so a hint written while reading one table does not match another
// table's rows; boxed_ starts with one null pointer per column.
TableRows::TableRows(std::shared_ptr<const Table> table)
    : table_(std::move(table)), boxed_(table_->columns.size()), id_(next_rows_id()) {
    lowered_.reserve(table_->schema.size());
    for (const auto& [name, type] : table_->schema) {
        lowered_.push_back(ascii_lower(name));
        RowSlot::Kind kind = row_slot_of(lowered_.back()).kind;
        // A column whose lowered name is a slot name, e.g. "Acc" lowered to "acc", sets the flag
        // that makes find_slot check this level's columns by name.
        shadows_slots_ = shadows_slots_ || kind == RowSlot::Kind::Element || kind == RowSlot::Kind::Accumulator;
    }
}

std::optional<size_t> TableRows::column_named(std::string_view lowered) const {
    // Scanning from the last column backwards makes the later of two same-named columns win, and
    // the bound keeps the scan within both the names and the columns actually present.
    for (size_t c = std::min(lowered_.size(), table_->columns.size()); c-- > 0;)
        if (lowered_[c] == lowered) return c;
    return std::nullopt;
}

std::optional<size_t> TableRows::column_of(const ColumnRef& ref) const {
    uint64_t word = ref.hint.load();
    // The bits above the index hold the id of the rows that last wrote the hint; e.g. rows with id
    // 3 resolving column 2 store 3 << 16 | 2 = 196610, and only rows with id 3 trust it.
    if (word >> INDEX_BITS == id_) {
        uint64_t index = word & NO_COLUMN;
        return index == NO_COLUMN ? std::nullopt : std::optional<size_t>(index);
    }
    std::optional<size_t> column = column_named(ref.lowered);
    // Misses are recorded too, as NO_COLUMN; the hint is written only when every index fits below
    // 65535, so a real index can never be taken for the sentinel.
    if (lowered_.size() < NO_COLUMN) ref.hint.store(id_ << INDEX_BITS | (column ? *column : NO_COLUMN));
    return column;
}

const Value* RowScope::find(const ColumnRef& ref) const {
    if (ref.slot.kind != RowSlot::Kind::Column) return find_slot(ref.slot);
    if (!rows_) return nullptr;
    std::optional<size_t> column = rows_->column_of(ref);
    return column ? cell(*column) : nullptr;
}

const Value* RowScope::find(std::string_view lowered) const {
    RowSlot slot = row_slot_of(lowered);
    if (slot.kind != RowSlot::Kind::Column) return find_slot(slot);
    if (!rows_) return nullptr;
    std::optional<size_t> column = rows_->column_named(lowered);
    return column ? cell(*column) : nullptr;
}

// "_^2" is "_^1" one level out and "_" two levels out; at each level a column
// of the name that level sees comes first, as a table row's columns do
// (parameters were never columns).
const Value* RowScope::find_slot(RowSlot slot) const {
    bool parameter = slot.kind == RowSlot::Kind::Parameter;
    const RowScope* level = this;
    // seen.depth counts down as level moves out, so each level is asked for the column under the
    // name the slot has as seen from that level, and the walk stops at the level where the depth
    // reaches 0.
    for (RowSlot seen = slot;; --seen.depth) {
        if (!parameter && level->rows_ && level->rows_->shadows_slots()) {
            if (auto column = level->rows_->column_named(slot_name(seen))) return level->cell(*column);
        }
        if (seen.depth == 0) break;
        level = level->outer_;
        // Running out of levels before the depth reaches 0 means the slot names nothing here.
        if (!level) return nullptr;
    }
    if (parameter) {
        const auto* values = level->parameters_;
        // An index past the argument count reads as absent rather than out of range.
        return values && slot.index < values->size() ? &(*values)[slot.index] : nullptr;
    }
    return slot.kind == RowSlot::Kind::Element ? level->element_ : level->accumulator_;
}

RowScope RowScope::for_call(const RowScope* made_in, const std::vector<Value>& arguments) {
    // The copy keeps the made-in level's rows, row, element, accumulator and outer pointer, so the
    // call adds no level and only the parameters change.
    RowScope scope = made_in ? *made_in : RowScope(nullptr, nullptr, nullptr);
    scope.parameters_ = &arguments;
    return scope;
}

TypeMap seen_one_level_in(const TypeMap& enclosing) {
    TypeMap out;
    for (const auto& [name, type] : enclosing) {
        RowSlot slot = row_slot_of(name);
        // Columns are dropped; each remaining slot's depth grows by one, so "_" becomes "_^1".
        if (slot.kind == RowSlot::Kind::Column) continue;
        ++slot.depth;
        out.emplace(slot_name(slot), type);
    }
    return out;
}

TypeMap RowScope::types() const {
    std::vector<const RowScope*> levels;
    // Levels are collected innermost first and then walked from the outermost, so each inner level
    // sees outer names one level deeper and its own names overwrite them.
    for (const RowScope* level = this; level; level = level->outer_) levels.push_back(level);
    TypeMap types;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        TypeMap inner = seen_one_level_in(types);
        const RowScope& level = **it;
        if (level.rows_) {
            const Table& table = level.rows_->table();
            // Column types come from the current row's cells, keyed by lowered name; a later
            // duplicate column overwrites an earlier one.
            for (size_t c = 0; c < table.schema.size() && c < table.columns.size(); ++c)
                inner.insert_or_assign(ascii_lower(table.schema[c].first), type_of(*level.cell(c)));
        }
        if (level.element_) inner.insert_or_assign("_", type_of(*level.element_));
        if (level.accumulator_) inner.insert_or_assign("acc", type_of(*level.accumulator_));
        if (level.parameters_) {
            for (uint32_t i = 0; i < level.parameters_->size(); ++i)
                inner.insert_or_assign(slot_name({RowSlot::Kind::Parameter, 0, i}), type_of((*level.parameters_)[i]));
        }
        types = std::move(inner);
    }
    return types;
}

std::shared_ptr<const CapturedRowScope> CapturedRowScope::of(const RowScope* scope) {
    if (!scope) return nullptr;
    return std::make_shared<const CapturedRowScope>(*scope);
}

CapturedRowScope::CapturedRowScope(const RowScope& scope) {
    for (const RowScope* level = &scope; level; level = level->outer_) {
        // Each level's element, accumulator and parameters are copied into storage this object
        // owns.
        levels_.push_back({level->element_ ? std::optional<Value>(*level->element_) : std::nullopt,
                           level->accumulator_ ? std::optional<Value>(*level->accumulator_) : std::nullopt,
                           level->parameters_ ? std::optional(*level->parameters_) : std::nullopt});
        // The frame copied here still points at the original values and outer levels until the
        // loop below repoints it.
        frames_.push_back(*level);
    }
    // Pointers are taken only now that neither vector grows any more.
    for (size_t i = 0; i < frames_.size(); ++i) {
        RowScope& frame = frames_[i];
        frame.element_ = levels_[i].element ? &*levels_[i].element : nullptr;
        frame.accumulator_ = levels_[i].accumulator ? &*levels_[i].accumulator : nullptr;
        frame.parameters_ = levels_[i].parameters ? &*levels_[i].parameters : nullptr;
        // The outer chain is rebuilt inside frames_, so the innermost frame (returned by scope())
        // reaches every copied level and the last has none; rows_ stays shared with the original
        // scope.
        frame.outer_ = i + 1 < frames_.size() ? &frames_[i + 1] : nullptr;
    }
}

}  // namespace zerith
