// A column's cells, stored unboxed when they all share one lane: 64-bit
// ints, decimals, booleans, amounts of one quantity kind (decimals and
// amounts narrow or wide, see DecimalStore), dates (days), date-times, times
// of day or texts (one byte buffer with offsets). Anything else keeps a Value
// per cell.
// Cells are immutable once made and shared between tables, so selecting or
// renaming columns copies nothing; the boxed form is made on first demand
// and kept.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/values/decimal_store.h"
#include "engine/values/value.h"

namespace zerith {

enum class CellLane : uint8_t { Boxed, Int, Decimal, Bool, Quantity, Date, Text, DateTime, Time };

// The vector a lane of T is held in.
template <class T>
using LaneVector = std::conditional_t<std::is_same_v<T, Decimal>, DecimalLane, std::vector<T>>;

class Cells;
using CellsPtr = std::shared_ptr<const Cells>;

class Cells {
public:
    // Unboxed when every value falls in one lane; the values as they are otherwise.
    static CellsPtr of(std::vector<Value> values);
    static CellsPtr of_ints(std::vector<int64_t> ints);
    static CellsPtr of_decimals(DecimalStore decimals);
    static CellsPtr of_bools(std::vector<uint8_t> bools);
    static CellsPtr of_quantities(DecimalStore amounts, QuantityKind kind);
    static CellsPtr of_datetimes(std::vector<DateTime> datetimes);
    // Row r is chars[offsets[r], offsets[r + 1]); the caller vouches for UTF-8.
    static CellsPtr of_texts(std::vector<size_t> offsets, std::string chars);

    CellLane lane() const { return lane_; }
    size_t size() const { return rows_; }
    Value at(size_t row) const;
    // Every cell boxed: made once, on first demand, then shared.
    const std::vector<Value>& values() const;
    // `use(values)` over every cell boxed, without keeping the boxed form of
    // an unboxed lane (a one-off pass over a large column, such as a conversion).
    template <class Use>
    auto with_values(Use use) const {
        if (lane_ == CellLane::Boxed) return use(boxed_);
        std::vector<Value> scratch;
        scratch.reserve(rows_);
        for (size_t row = 0; row < rows_; ++row) scratch.push_back(at(row));
        return use(scratch);
    }

    // The unboxed lanes; empty for other lanes.
    const std::vector<int64_t>& ints() const { return ints_; }
    const DecimalStore& decimals() const { return decimals_; }  // decimals or amounts
    const std::vector<uint8_t>& bools() const { return bools_; }
    const std::vector<int32_t>& days() const { return days_; }
    const std::vector<DateTime>& datetimes() const { return datetimes_; }
    const std::vector<Time>& times() const { return times_; }
    QuantityKind kind() const { return kind_; }
    std::string_view text(size_t row) const {
        return std::string_view(chars_).substr(offsets_[row], offsets_[row + 1] - offsets_[row]);
    }

    // The rows named, in that order, in this lane.
    CellsPtr take(std::span<const size_t> rows) const;
    // The rows of each part, in order, in this lane: row r belongs to part
    // part_of[r], and part p has sizes[p] rows. One pass over the rows, so a
    // part's rows are not fetched from all over a large column.
    std::vector<CellsPtr> split(std::span<const uint32_t> part_of, std::span<const size_t> sizes) const;

    Cells() = default;
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;

private:
    static std::shared_ptr<Cells> shell(CellLane lane, size_t rows, QuantityKind kind = QuantityKind::Currency);

    CellLane lane_ = CellLane::Boxed;
    size_t rows_ = 0;
    QuantityKind kind_ = QuantityKind::Currency;
    std::vector<int64_t> ints_;
    DecimalStore decimals_;
    std::vector<uint8_t> bools_;
    std::vector<int32_t> days_;
    std::vector<DateTime> datetimes_;
    std::vector<Time> times_;
    std::vector<size_t> offsets_;  // rows + 1 of them, into chars_
    std::string chars_;
    mutable std::once_flag boxed_once_;
    mutable std::vector<Value> boxed_;
};

}  // namespace zerith
