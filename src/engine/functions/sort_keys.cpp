#include "engine/functions/sort_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/functions/helpers.h"
#include "platform/huge_pages.h"

namespace zerith {

namespace {

using i128 = __int128;

// A number or a quantity's amount as sign, mantissa and scale.
struct Scaled {
    bool negative = false;
    u128 mantissa = 0;
    uint32_t scale = 0;
};

std::optional<Scaled> scaled(const Value& v) {
    const Decimal* d = nullptr;
    if (v.is_int()) {
        int64_t n = v.int_value();
        u128 magnitude = n < 0 ? static_cast<u128>(-(n + 1)) + 1 : static_cast<u128>(n);
        return Scaled{n < 0, magnitude, 0};
    }
    if (v.is_decimal()) d = &v.decimal_value();
    if (v.is<Quantity>()) d = &v.as<Quantity>().amount;
    if (!d) return std::nullopt;
    return Scaled{d->negative, d->mantissa(), d->scale};
}

Scaled scaled(const Decimal& d) { return Scaled{d.negative, d.mantissa(), d.scale}; }

// Numbers (or quantities) at the largest scale among them, while every one
// fits; `part(i)` is key i.
template <class Part>
std::optional<std::vector<i128>> aligned_keys(size_t count, Part part) {
    uint32_t scale = 0;
    for (size_t i = 0; i < count; ++i) scale = std::max(scale, part(i).scale);
    constexpr u128 LARGEST = (u128{1} << 127) - 1;  // the largest i128
    // tens[p] and the largest mantissa that 10^p keeps inside an i128.
    std::array<u128, 39> tens{1}, fitting{LARGEST};
    for (size_t p = 1; p < tens.size(); ++p) tens[p] = tens[p - 1] * 10, fitting[p] = LARGEST / tens[p];
    std::vector<i128> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const Scaled key = part(i);
        const uint32_t shift = scale - key.scale;
        if (shift >= tens.size() || key.mantissa > fitting[shift]) return std::nullopt;
        const i128 magnitude = static_cast<i128>(key.mantissa * tens[shift]);
        out.push_back(key.negative ? -magnitude : magnitude);
    }
    return out;
}

// `pick(key)` of every key, or nullopt when a key has none.
template <class Pick>
auto picked_all(const std::vector<Value>& keys, Pick pick)
    -> std::optional<std::vector<typename std::invoke_result_t<Pick, const Value&>::value_type>> {
    std::vector<typename std::invoke_result_t<Pick, const Value&>::value_type> out;
    out.reserve(keys.size());
    for (const Value& key : keys) {
        auto k = pick(key);
        if (!k) return std::nullopt;
        out.push_back(*k);
    }
    return out;
}

std::optional<std::vector<i128>> amount_keys(const std::vector<Value>& keys) {
    auto parts = picked_all(keys, [](const Value& key) { return scaled(key); });
    if (!parts) return std::nullopt;
    return aligned_keys(parts->size(), [&](size_t i) { return (*parts)[i]; });
}

// Calendar values ordered as their fields are, most significant first.
std::optional<i128> calendar_key(const Value& v) {
    auto time = [](const Time& t) { return static_cast<i128>(t.seconds) << 32 | t.nanos; };
    if (v.is<Date>()) return v.as<Date>().days;
    if (v.is<Time>()) return time(v.as<Time>());
    if (v.is<DateTime>()) {
        const DateTime& at = v.as<DateTime>();
        return static_cast<i128>(at.date.days) * (i128{1} << 64) + time(at.time);
    }
    return std::nullopt;
}

std::optional<std::vector<i128>> integer_keys(const std::vector<Value>& keys) {
    if (keys.empty()) return std::vector<i128>();
    // compare_values orders only values of one kind; mixed kinds take the general road.
    for (const Value& key : keys)
        if (key.index() != keys.front().index()) return std::nullopt;
    if (keys.front().is<Number>() || keys.front().is<Quantity>()) return amount_keys(keys);
    return picked_all(keys, calendar_key);
}

// The keys of an unboxed column, read without boxing a cell.
std::optional<std::vector<i128>> lane_keys(const Cells& keys) {
    switch (keys.lane()) {
        case CellLane::Int: return std::vector<i128>(keys.ints().begin(), keys.ints().end());
        case CellLane::Date: return std::vector<i128>(keys.days().begin(), keys.days().end());
        case CellLane::Decimal:
        case CellLane::Quantity: return aligned_keys(keys.size(), [&](size_t i) { return scaled(keys.decimals()[i]); });
        default: return std::nullopt;
    }
}

template <class Less>
RowOrder stable_by(size_t count, Less less) {
    RowOrder order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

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

// Keys key(i), i < count, that lie in [low, high] inside int64, taken as
// their distance from the smallest (from the largest, descending), so only the
// bits where they differ are sorted. While those bits and a 32-bit position fit
// one word, an entry is that word.
template <class Key>
std::optional<RowOrder> radix_order(size_t count, i128 low, i128 high, bool descending, Key key) {
    if (count == 0 || count > UINT32_MAX || low < INT64_MIN || high > INT64_MAX) return std::nullopt;
    auto distance = [&](size_t i) { return static_cast<uint64_t>(descending ? high - key(i) : key(i) - low); };
    const uint64_t span = static_cast<uint64_t>(high - low);
    const unsigned bits = span == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(span));
    if (bits <= 32)
        return radix_sort<uint64_t>(
            count, bits, [&](size_t i) { return distance(i) << 32 | i; }, [](uint64_t e) { return e >> 32; },
            [](uint64_t e) { return e & UINT32_MAX; });
    struct Entry {
        uint64_t key;
        uint32_t position;
    };
    return radix_sort<Entry>(
        count, bits, [&](size_t i) { return Entry{distance(i), static_cast<uint32_t>(i)}; },
        [](const Entry& e) { return e.key; }, [](const Entry& e) { return e.position; });
}

// The same over all of key(i), its bounds found first.
template <class Key>
std::optional<RowOrder> radix_order(size_t count, bool descending, Key key) {
    if (count == 0) return std::nullopt;
    i128 low = key(0), high = key(0);
    for (size_t i = 1; i < count; ++i) low = std::min<i128>(low, key(i)), high = std::max<i128>(high, key(i));
    return radix_order(count, low, high, descending, key);
}

// Decimals (or amounts) as int64 keys at their largest scale, while every one
// fits. One pass finds each scale's smallest and largest mantissa, which give
// the common scale, whether every key fits and the keys' bounds.
std::optional<RowOrder> decimal_radix_order(const DecimalLane& d, bool descending) {
    std::array<int64_t, Decimal::MAX_SCALE + 1> least, most;
    least.fill(INT64_MAX), most.fill(INT64_MIN);
    bool wide = false;
    for (const Decimal& x : d) {
        const u128 mantissa = x.mantissa();
        wide |= mantissa > INT64_MAX;
        const int64_t m = x.negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
        least[x.scale] = std::min(least[x.scale], m), most[x.scale] = std::max(most[x.scale], m);
    }
    if (wide) return std::nullopt;
    uint32_t scale = 0;
    for (uint32_t s = 0; s < least.size(); ++s)
        if (least[s] <= most[s]) scale = s;
    std::array<int64_t, 19> tens{1};
    for (size_t p = 1; p < tens.size(); ++p) tens[p] = tens[p - 1] * 10;
    i128 low = INT64_MAX, high = INT64_MIN;
    for (uint32_t s = 0; s <= scale; ++s) {
        if (least[s] > most[s]) continue;
        const uint32_t shift = scale - s;
        if (shift >= tens.size() || std::max(-least[s], most[s]) > INT64_MAX / tens[shift]) return std::nullopt;
        low = std::min<i128>(low, least[s] * tens[shift]), high = std::max<i128>(high, most[s] * tens[shift]);
    }
    auto key = [&](size_t i) {
        const int64_t magnitude = static_cast<int64_t>(d[i].mantissa()) * tens[scale - d[i].scale];
        return d[i].negative ? -magnitude : magnitude;
    };
    return radix_order(d.size(), low, high, descending, key);
}

// A text's first seven bytes and then its length, up to eight, as a number
// that orders as the texts do while they are shorter than eight bytes (a
// shorter one padded with zero bytes, then the shorter first); its top bit
// flipped so int64 keeps the order. Longer texts that share seven bytes tie.
constexpr size_t PREFIX = 7;

int64_t text_prefix(std::string_view text) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, text.data(), std::min(text.size(), PREFIX));
    if constexpr (std::endian::native == std::endian::little) bytes = std::byteswap(bytes);
    bytes |= std::min(text.size(), PREFIX + 1);
    return static_cast<int64_t>(bytes ^ uint64_t{1} << 63);
}

// Texts ordered by their prefix numbers, then each run of longer texts that
// tie on them, unless all the same, ordered again by whole texts (stable, so
// ties keep their places).
std::optional<RowOrder> text_order(const Cells& keys, bool descending) {
    std::vector<int64_t, NoFillAllocator<int64_t>> prefixes;
    reserve_large(prefixes, keys.size());
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (size_t i = 0; i < keys.size(); ++i) {
        prefixes.push_back(text_prefix(keys.text(i)));
        low = std::min(low, prefixes.back()), high = std::max(high, prefixes.back());
    }
    auto order = radix_order(keys.size(), low, high, descending, [&](size_t i) { return prefixes[i]; });
    if (!order) return std::nullopt;
    auto run = order->begin();
    for (size_t start = 0, end = 0; start < order->size(); start = end) {
        const int64_t prefix = prefixes[run[start]];
        for (end = start + 1; end < order->size() && prefixes[run[end]] == prefix;) ++end;
        if ((prefix & 0xff) <= static_cast<int64_t>(PREFIX)) continue;
        const std::string_view first = keys.text(run[start]);
        if (std::all_of(run + start + 1, run + end, [&](size_t r) { return keys.text(r) == first; })) continue;
        if (descending)
            std::stable_sort(run + start, run + end, [&](size_t a, size_t b) { return keys.text(a) > keys.text(b); });
        else
            std::stable_sort(run + start, run + end, [&](size_t a, size_t b) { return keys.text(a) < keys.text(b); });
    }
    return order;
}

// A lane's keys ordered straight from the lane, without a column of 128-bit
// keys in between: ints, dates and texts always, decimals and amounts while
// every one fits int64 at their largest scale; nullopt otherwise.
std::optional<RowOrder> lane_radix_order(const Cells& keys, bool descending) {
    switch (keys.lane()) {
        case CellLane::Int: return radix_order(keys.size(), descending, [&](size_t i) { return keys.ints()[i]; });
        case CellLane::Date: return radix_order(keys.size(), descending, [&](size_t i) { return keys.days()[i]; });
        case CellLane::Decimal:
        case CellLane::Quantity: return decimal_radix_order(keys.decimals(), descending);
        case CellLane::Text: return text_order(keys, descending);
        default: return std::nullopt;
    }
}

RowOrder order_of(const std::vector<i128>& k, bool descending) {
    if (auto radix = radix_order(k.size(), descending, [&](size_t i) { return k[i]; })) return std::move(*radix);
    if (descending) return stable_by(k.size(), [&](size_t a, size_t b) { return k[a] > k[b]; });
    return stable_by(k.size(), [&](size_t a, size_t b) { return k[a] < k[b]; });
}

}  // namespace

RowOrder stable_order(const std::vector<Value>& keys, bool descending) {
    if (auto column = integer_keys(keys)) return order_of(*column, descending);
    Comparison before = descending ? Comparison::Greater : Comparison::Less;
    return stable_by(keys.size(), [&](size_t a, size_t b) { return compare_values(keys[a], keys[b]) == before; });
}

}  // namespace zerith

namespace zerith {

RowOrder stable_order(const Cells& keys, bool descending) {
    if (auto radix = lane_radix_order(keys, descending)) return std::move(*radix);
    if (auto column = lane_keys(keys)) return order_of(*column, descending);
    return keys.with_values([&](const std::vector<Value>& values) { return stable_order(values, descending); });
}

}  // namespace zerith
