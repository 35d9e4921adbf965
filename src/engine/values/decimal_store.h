// The decimals (or quantity amounts) of a lane, in one of two forms. Narrow
// while every magnitude fits 64 bits: a packed 9-byte row each (magnitude,
// scale and sign; see decimal_narrow.h), so a pass over a lane larger than
// the cache moves little more than half the bytes of 16-byte decimals, and
// a row fetched at random is still one line (two parallel vectors would be
// two). Wide otherwise. Readers take a row, a window (in
// place when wide, else widened into their own buffer, which stays in
// cache), or the narrow vectors for loops that want them; only the store
// knows its form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/decimal.h"
#include "platform/decimal_narrow.h"
#include "platform/no_fill_allocator.h"

namespace zerith {

// Decimals sized without being written first, since whoever sizes one writes
// every row right after.
using DecimalLane = std::vector<Decimal, NoFillAllocator<Decimal>>;

class DecimalStore {
public:
    // Empty and narrow.
    DecimalStore() = default;
    // These rows, narrow when every one fits (one pass), else as they are.
    DecimalStore(DecimalLane rows);  // NOLINT: a lane is a store in its own right
    // Empty, in the form of `like`: takes and splits keep their source's form.
    static DecimalStore shaped_like(const DecimalStore& like);

    size_t size() const { return wide_ ? rows_.size() : narrow_.size(); }
    bool empty() const { return size() == 0; }
    Decimal operator[](size_t row) const { return wide_ ? rows_[row] : widened(narrow_[row]); }
    // Rows [offset, offset + count): in place when wide, else widened into
    // `buffer`, which has room for them.
    const Decimal* window(size_t offset, size_t count, Decimal* buffer) const;
    // use(count, row) over the rows in the store's own form: row(i) is row i
    // as a Decimal, a narrow row widened where it is read (inlined, its high
    // word is known zero), so the loop is compiled once for each form.
    template <class Use>
    auto read_rows(Use use) const {
        if (wide_) return use(rows_.size(), [rows = rows_.data()](size_t i) { return rows[i]; });
        return use(narrow_.size(), [rows = narrow_.data()](size_t i) { return widened(rows[i]); });
    }
    // The narrow rows; nullopt when the store is wide.
    std::optional<std::span<const NarrowDecimal>> narrow() const;
    // The rows; nullopt when the store is narrow.
    std::optional<std::span<const Decimal>> wide() const;

    void reserve(size_t rows);
    // Rows added at the end: kept narrow while they fit; the first that does
    // not widens the whole store, once.
    void push_back(const Decimal& d);
    void append(const Decimal* rows, size_t count);
    // Room for `count` rows at the end, written by the caller right after:
    // narrow rows (null when the store is wide), or rows of a wide store.
    NarrowDecimal* narrow_room(size_t count);
    Decimal* room(size_t count);
    // The last `count` rows (a narrow room some row did not fit) dropped,
    // and the store turned wide.
    void widen_dropping(size_t count);

    // The rows named, in that order, in this form.
    DecimalStore take(std::span<const size_t> rows) const;
    // The rows of each part, in order, in this form (see Cells::split).
    std::vector<DecimalStore> split(std::span<const uint32_t> part_of, std::span<const size_t> sizes) const;

private:
    void widen_all();

    bool wide_ = false;
    std::vector<NarrowDecimal, NoFillAllocator<NarrowDecimal>> narrow_;
    DecimalLane rows_;  // when wide
};

}  // namespace zerith
