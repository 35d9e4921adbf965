/*
 * Converts decimal rows between the packed narrow form and the 16-byte wide form. A store starts
 * narrow and turns wide at most once, through widen_all, when a row that does not fit narrow
 * arrives; after that rows are kept as given. Reads of a narrow store widen rows as they go with
 * one table lookup per tag, and takes and splits copy rows in the source's form through the
 * lane_moves helpers.
 */
#include "engine/values/decimal_store.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "engine/values/lane_moves.h"
#include "platform/huge_pages.h"

namespace zerith {

namespace {

// Widening writes a Decimal as two little-endian words, so the second word holds hi in its low 32
// bits, the scale in bits 32 to 39 and the sign in bits 40 to 47; these asserts pin that layout.
static_assert(std::endian::native == std::endian::little && sizeof(Decimal) == 16 && offsetof(Decimal, hi) == 8 &&
              offsetof(Decimal, scale) == 12 && offsetof(Decimal, negative) == 13);

// The second word of a widened decimal for each tag (the high word zero,
// the scale and sign in their bytes): a row is widened by two loads and two
// stores.
constexpr auto TAG_WORDS = [] {
    std::array<uint64_t, 256> words{};
    for (size_t tag = 0; tag < words.size(); ++tag)
        words[tag] = static_cast<uint64_t>(tag & NARROW_SCALE_BITS) << 32 | static_cast<uint64_t>(tag >> 7) << 40;
    return words;
}();

void widen(const NarrowDecimal* from, size_t count, Decimal* to) {
#pragma GCC unroll 4
    for (size_t i = 0; i < count; ++i) {
        const uint64_t words[2] = {from[i].magnitude, TAG_WORDS[from[i].tag]};
        // to must have room for count rows; both words are copied as raw bytes.
        std::memcpy(static_cast<void*>(to + i), words, sizeof words);
    }
}

}  // namespace

DecimalStore::DecimalStore(DecimalLane rows) {
    uint32_t high = 0;
    // One OR over all rows: zero means every high word is zero.
    for (const Decimal& d : rows) high |= d.hi;
    if (high != 0) {
        wide_ = true;
        // The vector is moved in, not copied.
        rows_ = std::move(rows);
        return;
    }
    reserve(rows.size());
    // Every high word is zero here, so append stays narrow.
    append(rows.data(), rows.size());
}

DecimalStore DecimalStore::shaped_like(const DecimalStore& like) {
    DecimalStore out;
    out.wide_ = like.wide_;
    return out;
}

const Decimal* DecimalStore::window(size_t offset, size_t count, Decimal* buffer) const {
    // A wide store ignores buffer and points into its own rows, valid until the store changes.
    if (wide_) return rows_.data() + offset;
    widen(narrow_.data() + offset, count, buffer);
    return buffer;
}

std::optional<std::span<const NarrowDecimal>> DecimalStore::narrow() const {
    if (wide_) return std::nullopt;
    return std::span<const NarrowDecimal>(narrow_);
}

std::optional<std::span<const Decimal>> DecimalStore::wide() const {
    if (!wide_) return std::nullopt;
    return std::span<const Decimal>(rows_);
}

void DecimalStore::reserve(size_t rows) {
    if (wide_) reserve_large(rows_, rows);
    else reserve_large(narrow_, rows);
}

void DecimalStore::widen_all() {
    DecimalLane wide;
    // Reserving the narrow capacity keeps any room reserved earlier.
    reserve_large(wide, narrow_.capacity());
    wide.resize(narrow_.size());
    widen(narrow_.data(), narrow_.size(), wide.data());
    rows_ = std::move(wide);
    wide_ = true;
    // The narrow vector's memory is released, not just cleared.
    narrow_ = {};
}

void DecimalStore::push_back(const Decimal& d) {
    if (!wide_ && fits_narrow(d)) {
        narrow_.push_back(narrowed(d));
        return;
    }
    // Once wide the store never turns narrow again.
    if (!wide_) widen_all();
    rows_.push_back(d);
}

void DecimalStore::append(const Decimal* rows, size_t count) {
    if (!wide_) {
        // Written narrow while checking they fit; taken back in the rare case one does not.
        const size_t start = narrow_.size();
        narrow_.resize(start + count);
        NarrowDecimal* to = narrow_.data() + start;
        uint32_t high = 0;
        for (size_t i = 0; i < count; ++i) {
            to[i] = narrowed(rows[i]);
            high |= rows[i].hi;
        }
        // Example: with 100 narrow rows and 10 appended, one of them with a high word, narrow_
        // returns to 100 rows, those are widened, and all 10 are inserted wide, leaving 110 wide
        // rows.
        if (high == 0) return;
        narrow_.resize(start);
        widen_all();
    }
    rows_.insert(rows_.end(), rows, rows + count);
}

NarrowDecimal* DecimalStore::narrow_room(size_t count) {
    // Null tells the caller to write through room instead.
    if (wide_) return nullptr;
    const size_t start = narrow_.size();
    narrow_.resize(start + count);
    return narrow_.data() + start;
}

Decimal* DecimalStore::room(size_t count) {
    // Grows rows_ only, so it serves a wide store.
    const size_t start = rows_.size();
    rows_.resize(start + count);
    return rows_.data() + start;
}

void DecimalStore::widen_dropping(size_t count) {
    // The dropped rows are not carried into the wide form, so they must be written again.
    narrow_.resize(narrow_.size() - count);
    widen_all();
}

DecimalStore DecimalStore::take(std::span<const size_t> rows) const {
    DecimalStore out = shaped_like(*this);
    // Each index must be below size(); a repeated index copies the row again. A wide source gives
    // a wide result even if every picked row would fit narrow.
    if (wide_) out.rows_ = picked(rows_, rows);
    else out.narrow_ = picked(narrow_, rows);
    return out;
}

std::vector<DecimalStore> DecimalStore::split(std::span<const uint32_t> part_of, std::span<const size_t> sizes) const {
    std::vector<DecimalStore> parts(sizes.size(), shaped_like(*this));
    // part_of needs one entry per row, each below sizes.size(); rows go straight onto the parts'
    // vectors, so no part checks again whether its rows fit narrow.
    if (wide_) deal(rows_, part_of, sizes, [&](size_t p) -> auto& { return parts[p].rows_; });
    else deal(narrow_, part_of, sizes, [&](size_t p) -> auto& { return parts[p].narrow_; });
    return parts;
}

}  // namespace zerith
