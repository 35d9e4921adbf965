// Keys that fit int64 put in order by a radix sort: linear in the keys,
// stable by construction, over only the bits where the keys differ.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/functions/sort_keys.h"
#include "platform/huge_pages.h"

namespace zerith {

namespace radix_detail {

// `count` entries ordered by `key_of(entry)`, whose set bits all lie below
// `bits`: a least-significant-digit radix sort, linear in the entries and
// stable by construction, in as few passes of at most 11 bits (a count table
// that stays in cache) as the bits need. Every pass is counted in one read; a
// digit on which all keys agree is skipped. The passes move the entries
// between `data` and `spare`, and the last writes their positions to `out`.
template <class Entry, class KeyOf, class PositionOf>
void lsd_sort(Entry* data, Entry* spare, size_t count, unsigned bits, KeyOf key_of, PositionOf position_of,
              size_t* out, std::vector<size_t>& counts) {
    const unsigned passes = (bits + 10) / 11, width = passes == 0 ? 0 : (bits + passes - 1) / passes;
    const size_t buckets = size_t{1} << width;
    const uint64_t mask = buckets - 1;
    // Many entries to a table: every other one is counted in a second table,
    // summed in after, so a run of equal keys does not wait on one counter
    // from entry to entry.
    const size_t tables = count >= 4 * buckets ? 2 : 1;
    counts.assign(tables * passes * buckets, 0);
    size_t* const odd = counts.data() + (tables - 1) * passes * buckets;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t key = key_of(data[i]);
        size_t* const table = i % 2 ? odd : counts.data();
        for (unsigned p = 0; p < passes; ++p) ++table[p * buckets + ((key >> (p * width)) & mask)];
    }
    if (tables == 2)
        for (size_t b = 0; b < passes * buckets; ++b) counts[b] += odd[b];
    std::array<unsigned, 6> differing;  // 64 bits take at most six digits
    unsigned left = 0;
    for (unsigned p = 0; p < passes; ++p) {
        const size_t* start = &counts[p * buckets];
        if (std::find(start, start + buckets, count) == start + buckets) differing[left++] = p;
    }
    for (unsigned n = 0; n < left; ++n) {
        size_t* start = &counts[differing[n] * buckets];
        size_t total = 0;
        for (size_t d = 0; d < buckets; ++d) total += std::exchange(start[d], total);
        const unsigned shift = differing[n] * width;
        if (n + 1 == left) {
            for (size_t i = 0; i < count; ++i) out[start[(key_of(data[i]) >> shift) & mask]++] = position_of(data[i]);
            return;
        }
        for (size_t i = 0; i < count; ++i) spare[start[(key_of(data[i]) >> shift) & mask]++] = data[i];
        std::swap(data, spare);
    }
    for (size_t i = 0; i < count; ++i) out[i] = position_of(data[i]);
}

// Entries dealt out by their highest digit into partitions, read once: each
// partition is a chain of blocks taken from one pool as its last one fills,
// so no pass counts the partitions first.
template <class Entry>
class Partitions {
public:
    Partitions(size_t count, size_t parts)
        : pool_(std::make_unique_for_overwrite<Entry[]>((count / BLOCK + parts) * BLOCK)),
          next_((count / BLOCK + parts)), first_(parts), last_(parts), at_(parts), end_(parts) {}

    void add(size_t part, const Entry& e) {
        if (at_[part] == end_[part]) take_block(part);
        *at_[part]++ = e;
    }
    // Calls use(entries, spare, size) for each partition in turn, its entries
    // gathered into one buffer and a second as large to sort them with.
    template <class Use>
    void each(Use use) const {
        std::vector<size_t> sizes(at_.size());
        for (size_t p = 0; p < at_.size(); ++p) {
            if (!at_[p]) continue;
            for (uint32_t b = first_[p]; b != last_[p]; b = next_[b]) sizes[p] += BLOCK;
            sizes[p] += at_[p] - (pool_.get() + size_t{last_[p]} * BLOCK);
        }
        const size_t largest = *std::max_element(sizes.begin(), sizes.end());
        auto gathered = std::make_unique_for_overwrite<Entry[]>(largest);
        auto spare = std::make_unique_for_overwrite<Entry[]>(largest);
        for (size_t p = 0; p < at_.size(); ++p) {
            if (sizes[p] == 0) continue;
            Entry* to = gathered.get();
            for (uint32_t b = first_[p];; b = next_[b]) {
                const Entry* from = pool_.get() + size_t{b} * BLOCK;
                to = std::copy(from, b == last_[p] ? at_[p] : from + BLOCK, to);
                if (b == last_[p]) break;
            }
            use(gathered.get(), spare.get(), sizes[p]);
        }
    }

private:
    // Entries a block holds: not a power of two, so the blocks being filled at
    // once do not all fall on the same few sets of the cache.
    static constexpr size_t BLOCK = 504;

    void take_block(size_t part) {
        const uint32_t b = used_++;
        if (at_[part]) next_[last_[part]] = b;
        else first_[part] = b;
        last_[part] = b;
        at_[part] = pool_.get() + size_t{b} * BLOCK;
        end_[part] = at_[part] + BLOCK;
    }

    std::unique_ptr<Entry[]> pool_;
    std::vector<uint32_t> next_, first_, last_;  // a block's successor; each partition's first and last block
    std::vector<Entry*> at_, end_;                // where each partition's next entry goes; its last block's end
    uint32_t used_ = 0;
};

// The positions of entries entry_of(0..count-1) in key order. Larger than
// the cache and wider than one digit: one pass deals the entries out by their
// highest 11 bits to partitions that each fit the cache, each then sorted on
// its lower bits; otherwise the passes run over all of them. The entries are
// made as they are read, so only the dealt ones are ever held.
template <class Entry, class EntryOf, class KeyOf, class PositionOf>
RowOrder radix_sort(size_t count, unsigned bits, EntryOf entry_of, KeyOf key_of, PositionOf position_of) {
    constexpr unsigned DIGIT = 11;
    constexpr size_t IN_CACHE = size_t{256} << 10;  // bytes
    RowOrder order;
    reserve_large(order, count);
    order.resize(count);
    std::vector<size_t> counts;
    if (bits <= DIGIT || count * sizeof(Entry) <= IN_CACHE) {
        auto entries = std::make_unique_for_overwrite<Entry[]>(count);
        auto spare = std::make_unique_for_overwrite<Entry[]>(count);
        for (size_t i = 0; i < count; ++i) entries[i] = entry_of(i);
        lsd_sort(entries.get(), spare.get(), count, bits, key_of, position_of, order.data(), counts);
        return order;
    }
    const unsigned low = bits - DIGIT;
    Partitions<Entry> parts(count, size_t{1} << DIGIT);
    for (size_t i = 0; i < count; ++i) {
        const Entry e = entry_of(i);
        parts.add(key_of(e) >> low, e);
    }
    const uint64_t low_mask = (uint64_t{1} << low) - 1;
    auto low_key = [&](const Entry& e) { return key_of(e) & low_mask; };
    size_t done = 0;
    parts.each([&](Entry* entries, Entry* spare, size_t size) {
        lsd_sort(entries, spare, size, low, low_key, position_of, order.data() + done, counts);
        done += size;
    });
    return order;
}

}  // namespace radix_detail

// Keys key(i), i < count, that lie in [low, high] inside int64, taken as
// their distance from the smallest (from the largest, descending), so only the
// bits where they differ are sorted. While those bits and a 32-bit position fit
// one word, an entry is that word.
template <class Key>
std::optional<RowOrder> radix_order(size_t count, __int128 low, __int128 high, bool descending, Key key) {
    if (count == 0 || count > UINT32_MAX || low < INT64_MIN || high > INT64_MAX) return std::nullopt;
    auto distance = [&](size_t i) { return static_cast<uint64_t>(descending ? high - key(i) : key(i) - low); };
    const uint64_t span = static_cast<uint64_t>(high - low);
    const unsigned bits = span == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(span));
    if (bits <= 32)
        return radix_detail::radix_sort<uint64_t>(
            count, bits, [&](size_t i) { return distance(i) << 32 | i; }, [](uint64_t e) { return e >> 32; },
            [](uint64_t e) { return e & UINT32_MAX; });
    struct Entry {
        uint64_t key;
        uint32_t position;
    };
    return radix_detail::radix_sort<Entry>(
        count, bits, [&](size_t i) { return Entry{distance(i), static_cast<uint32_t>(i)}; },
        [](const Entry& e) { return e.key; }, [](const Entry& e) { return e.position; });
}

// The same over all of key(i), its bounds found first.
template <class Key>
std::optional<RowOrder> radix_order(size_t count, bool descending, Key key) {
    if (count == 0) return std::nullopt;
    __int128 low = key(0), high = key(0);
    for (size_t i = 1; i < count; ++i) low = std::min<__int128>(low, key(i)), high = std::max<__int128>(high, key(i));
    return radix_order(count, low, high, descending, key);
}

}  // namespace zerith
