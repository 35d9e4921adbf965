/*
 * Stores a column of values in a single typed lane: a per-kind store for ints, bools, dates,
 * datetimes and times, a DecimalStore for decimals and quantity amounts, packed characters with
 * offsets for text, or boxed Values when the values share no lane. Cells::of picks the lane from
 * the values. The of_* constructors adopt prebuilt lane data through shell, which sets only the
 * lane, row count and quantity kind. at rebuilds one Value from its lane, values boxes all rows
 * once on demand, and take and split copy chosen rows into new Cells of the same lane and kind.
 */
#include "engine/values/cells.h"

#include <optional>

#include "engine/bulk/text_gather.h"
#include "engine/values/lane_moves.h"
#include "platform/huge_pages.h"

namespace zerith {

namespace {

// Numbers split into Int or Decimal by is_int; any kind not listed has no lane, which forces
// Boxed.
std::optional<CellLane> lane_of(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Number: return v.is_int() ? CellLane::Int : CellLane::Decimal;
        case ValueKind::Boolean: return CellLane::Bool;
        case ValueKind::Quantity: return CellLane::Quantity;
        case ValueKind::Date: return CellLane::Date;
        case ValueKind::DateTime: return CellLane::DateTime;
        case ValueKind::Time: return CellLane::Time;
        case ValueKind::Text: return CellLane::Text;
        default: return std::nullopt;
    }
}

// The lane every value can be stored in, or Boxed.
CellLane common_lane(const std::vector<Value>& values) {
    if (values.empty()) return CellLane::Boxed;
    auto lane = lane_of(values.front());
    if (!lane) return CellLane::Boxed;
    const auto kind = *lane == CellLane::Quantity ? values.front().as<Quantity>().kind : QuantityKind::Currency;
    for (const Value& v : values) {
        if (lane_of(v) != lane) return CellLane::Boxed;
        if (*lane == CellLane::Quantity && v.as<Quantity>().kind != kind) return CellLane::Boxed;
    }
    return *lane;
}

}  // namespace

CellsPtr Cells::of(std::vector<Value> values) {
    auto cells = std::make_shared<Cells>();
    // The count is taken before the Boxed case moves values away.
    cells->rows_ = values.size();
    cells->lane_ = common_lane(values);
    switch (cells->lane_) {
        case CellLane::Boxed: cells->boxed_ = std::move(values); break;
        case CellLane::Int:
            reserve_large(cells->ints_, values.size());
            for (const Value& v : values) cells->ints_.push_back(v.int_value());
            break;
        case CellLane::Decimal:
            cells->decimals_.reserve(values.size());
            for (const Value& v : values) cells->decimals_.push_back(v.decimal_value());
            break;
        case CellLane::Bool:
            reserve_large(cells->bools_, values.size());
            // Bools are stored as bytes, 1 for true and 0 for false.
            for (const Value& v : values) cells->bools_.push_back(v.as<bool>() ? 1 : 0);
            break;
        case CellLane::Quantity:
            // Taken from the first value; common_lane has ensured that all rows share it.
            cells->kind_ = values.front().as<Quantity>().kind;
            cells->decimals_.reserve(values.size());
            for (const Value& v : values) cells->decimals_.push_back(v.as<Quantity>().amount);
            break;
        case CellLane::Date:
            reserve_large(cells->days_, values.size());
            for (const Value& v : values) cells->days_.push_back(v.as<Date>().days);
            break;
        case CellLane::DateTime:
            reserve_large(cells->datetimes_, values.size());
            for (const Value& v : values) cells->datetimes_.push_back(v.as<DateTime>());
            break;
        case CellLane::Time:
            reserve_large(cells->times_, values.size());
            for (const Value& v : values) cells->times_.push_back(v.as<Time>());
            break;
        // Total bytes are summed first so chars_ is allocated once. offsets_ holds rows+1 entries
        // starting at 0, and row i spans offsets_[i] to offsets_[i+1]. For example, 'ab', '' and
        // 'c' give chars 'abc' and offsets 0, 2, 2, 3.
        case CellLane::Text: {
            size_t bytes = 0;
            for (const Value& v : values) bytes += v.as<std::string>().size();
            cells->chars_.reserve(bytes);
            reserve_large(cells->offsets_, values.size() + 1);
            cells->offsets_.push_back(0);
            for (const Value& v : values) {
                cells->chars_ += v.as<std::string>();
                cells->offsets_.push_back(cells->chars_.size());
            }
            break;
        }
    }
    return cells;
}

// Lane stores are left empty; each caller fills the store that matches lane.
std::shared_ptr<Cells> Cells::shell(CellLane lane, size_t rows, QuantityKind kind) {
    auto cells = std::make_shared<Cells>();
    cells->lane_ = lane;
    cells->rows_ = rows;
    cells->kind_ = kind;
    return cells;
}

CellsPtr Cells::of_ints(std::vector<int64_t> ints) {
    auto cells = shell(CellLane::Int, ints.size());
    cells->ints_ = std::move(ints);
    return cells;
}

CellsPtr Cells::of_decimals(DecimalStore decimals) {
    auto cells = shell(CellLane::Decimal, decimals.size());
    cells->decimals_ = std::move(decimals);
    return cells;
}

CellsPtr Cells::of_bools(std::vector<uint8_t> bools) {
    auto cells = shell(CellLane::Bool, bools.size());
    cells->bools_ = std::move(bools);
    return cells;
}

CellsPtr Cells::of_quantities(DecimalStore amounts, QuantityKind kind) {
    auto cells = shell(CellLane::Quantity, amounts.size(), kind);
    cells->decimals_ = std::move(amounts);
    return cells;
}

CellsPtr Cells::of_datetimes(std::vector<DateTime> datetimes) {
    auto cells = shell(CellLane::DateTime, datetimes.size());
    cells->datetimes_ = std::move(datetimes);
    return cells;
}

// The row count is the offset count minus one, so offsets of just {0} and empty offsets both mean
// zero rows.
CellsPtr Cells::of_texts(std::vector<size_t> offsets, std::string chars) {
    auto cells = shell(CellLane::Text, offsets.empty() ? 0 : offsets.size() - 1);
    cells->offsets_ = std::move(offsets);
    cells->chars_ = std::move(chars);
    return cells;
}

// Builds a new Value from the lane on each call; a text row is copied out of its slice into a new
// string.
Value Cells::at(size_t row) const {
    switch (lane_) {
        case CellLane::Boxed: return boxed_[row];
        case CellLane::Int: return Value::integer(ints_[row]);
        case CellLane::Decimal: return Value::decimal(decimals_[row]);
        case CellLane::Bool: return Value(bools_[row] != 0);
        case CellLane::Quantity: return Value(Quantity{decimals_[row], kind_});
        case CellLane::Date: return Value(Date{days_[row]});
        case CellLane::DateTime: return Value(datetimes_[row]);
        case CellLane::Time: return Value(times_[row]);
        case CellLane::Text: return Value::text(std::string(text(row)));
    }
    return Value();
}

// A Boxed lane returns its stored vector. Any other lane fills boxed_ lazily under call_once, so
// concurrent callers build it only once and later calls reuse it.
const std::vector<Value>& Cells::values() const {
    if (lane_ == CellLane::Boxed) return boxed_;
    std::call_once(boxed_once_, [this] {
        reserve_large(boxed_, rows_);
        for (size_t row = 0; row < rows_; ++row) boxed_.push_back(at(row));
    });
    return boxed_;
}

// The result has rows.size() rows and keeps this lane and kind; decimals and quantities share the
// DecimalStore path.
CellsPtr Cells::take(std::span<const size_t> rows) const {
    auto cells = shell(lane_, rows.size(), kind_);
    switch (lane_) {
        case CellLane::Boxed: cells->boxed_ = picked(boxed_, rows); break;
        case CellLane::Int: cells->ints_ = picked(ints_, rows); break;
        case CellLane::Decimal:
        case CellLane::Quantity: cells->decimals_ = decimals_.take(rows); break;
        case CellLane::Bool: cells->bools_ = picked(bools_, rows); break;
        case CellLane::Date: cells->days_ = picked(days_, rows); break;
        case CellLane::DateTime: cells->datetimes_ = picked(datetimes_, rows); break;
        case CellLane::Time: cells->times_ = picked(times_, rows); break;
        case CellLane::Text: gather_texts(offsets_, chars_, rows, cells->offsets_, cells->chars_); break;
    }
    return cells;
}

// part_of gives each row's part index and sizes gives each part's row count, so the parts are
// preallocated before the rows are dealt out. Text rows are appended in row order, with offsets
// starting at 0 in every part. For example, part_of 0, 1, 0 with sizes 2, 1 puts rows 0 and 2 in
// part 0 and row 1 in part 1.
std::vector<CellsPtr> Cells::split(std::span<const uint32_t> part_of, std::span<const size_t> sizes) const {
    std::vector<std::shared_ptr<Cells>> parts;
    parts.reserve(sizes.size());
    for (size_t size : sizes) parts.push_back(shell(lane_, size, kind_));
    switch (lane_) {
        case CellLane::Boxed: deal(boxed_, part_of, sizes, [&](size_t p) -> auto& { return parts[p]->boxed_; }); break;
        case CellLane::Int: deal(ints_, part_of, sizes, [&](size_t p) -> auto& { return parts[p]->ints_; }); break;
        case CellLane::Decimal:
        case CellLane::Quantity: {
            std::vector<DecimalStore> dealt = decimals_.split(part_of, sizes);
            for (size_t p = 0; p < parts.size(); ++p) parts[p]->decimals_ = std::move(dealt[p]);
            break;
        }
        case CellLane::Bool: deal(bools_, part_of, sizes, [&](size_t p) -> auto& { return parts[p]->bools_; }); break;
        case CellLane::Date: deal(days_, part_of, sizes, [&](size_t p) -> auto& { return parts[p]->days_; }); break;
        case CellLane::DateTime:
            deal(datetimes_, part_of, sizes, [&](size_t p) -> auto& { return parts[p]->datetimes_; });
            break;
        case CellLane::Time: deal(times_, part_of, sizes, [&](size_t p) -> auto& { return parts[p]->times_; }); break;
        case CellLane::Text: {
            for (size_t p = 0; p < sizes.size(); ++p) {
                parts[p]->offsets_.reserve(sizes[p] + 1);
                parts[p]->offsets_.push_back(0);
            }
            for (size_t row = 0; row < rows_; ++row) {
                Cells& part = *parts[part_of[row]];
                part.chars_ += text(row);
                part.offsets_.push_back(part.chars_.size());
            }
            break;
        }
    }
    // Parts are built as mutable Cells and converted to CellsPtr only on return.
    return {parts.begin(), parts.end()};
}

}  // namespace zerith
