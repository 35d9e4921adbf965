#include "engine/functions/sort_keys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/functions/helpers.h"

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
std::vector<size_t> stable_by(size_t count, Less less) {
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

// `count` entries ordered by `key_of(entry)`, whose set bits all lie below
// `bits`: a least-significant-digit radix sort, linear in the entries and
// stable by construction, in as few passes of at most 11 bits (a count table
// that stays in cache) as the bits need. Every pass is counted in one read; a
// digit on which all keys agree is skipped. The passes move the entries
// between `data` and `spare`; returns the one holding them sorted.
template <class Entry, class KeyOf>
Entry* lsd_sort(Entry* data, Entry* spare, size_t count, unsigned bits, KeyOf key_of, std::vector<size_t>& counts) {
    if (bits == 0 || count < 2) return data;
    const unsigned passes = (bits + 10) / 11, width = (bits + passes - 1) / passes;
    const size_t buckets = size_t{1} << width;
    const uint64_t mask = buckets - 1;
    counts.assign(passes * buckets, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t key = key_of(data[i]);
        for (unsigned p = 0; p < passes; ++p) ++counts[p * buckets + ((key >> (p * width)) & mask)];
    }
    for (unsigned p = 0; p < passes; ++p) {
        size_t* start = &counts[p * buckets];
        if (std::find(start, start + buckets, count) != start + buckets) continue;
        size_t total = 0;
        for (size_t d = 0; d < buckets; ++d) total += std::exchange(start[d], total);
        const unsigned shift = p * width;
        for (size_t i = 0; i < count; ++i) spare[start[(key_of(data[i]) >> shift) & mask]++] = data[i];
        std::swap(data, spare);
    }
    return data;
}

// Larger than the cache and wider than one digit: one pass deals the entries
// out by their highest 11 bits, to partitions that each fit the cache, and
// each is then sorted on its lower bits where it lies; otherwise the passes
// run over all of them.
template <class Entry, class KeyOf>
void radix_sort(std::unique_ptr<Entry[]>& entries, size_t count, unsigned bits, KeyOf key_of) {
    constexpr unsigned DIGIT = 11;
    constexpr size_t IN_CACHE = size_t{256} << 10;  // bytes
    auto spare = std::make_unique_for_overwrite<Entry[]>(count);
    std::vector<size_t> counts;
    if (bits <= DIGIT || count * sizeof(Entry) <= IN_CACHE) {
        if (lsd_sort(entries.get(), spare.get(), count, bits, key_of, counts) != entries.get()) entries.swap(spare);
        return;
    }
    const unsigned low = bits - DIGIT;
    std::vector<size_t> start((size_t{1} << DIGIT) + 1);
    for (size_t i = 0; i < count; ++i) ++start[(key_of(entries[i]) >> low) + 1];
    for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < count; ++i) spare[next[key_of(entries[i]) >> low]++] = entries[i];
    const uint64_t low_mask = (uint64_t{1} << low) - 1;
    auto low_key = [&](const Entry& e) { return key_of(e) & low_mask; };
    for (size_t d = 0; d + 1 < start.size(); ++d) {
        Entry* part = spare.get() + start[d];
        const size_t size = start[d + 1] - start[d];
        Entry* sorted = lsd_sort(part, entries.get() + start[d], size, low, low_key, counts);
        if (sorted != part) std::copy(sorted, sorted + size, part);
    }
    entries.swap(spare);
}

// Keys key(i), i < count, that lie in [low, high] inside int64, taken as
// their distance from the smallest (from the largest, descending), so only the
// bits where they differ are sorted. While those bits and a 32-bit position fit
// one word, an entry is that word.
template <class Key>
std::optional<std::vector<size_t>> radix_order(size_t count, i128 low, i128 high, bool descending, Key key) {
    if (count == 0 || count > UINT32_MAX || low < INT64_MIN || high > INT64_MAX) return std::nullopt;
    auto distance = [&](size_t i) { return static_cast<uint64_t>(descending ? high - key(i) : key(i) - low); };
    const uint64_t span = static_cast<uint64_t>(high - low);
    const unsigned bits = span == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(span));
    std::vector<size_t> order(count);
    if (bits <= 32) {
        auto entries = std::make_unique_for_overwrite<uint64_t[]>(count);
        for (size_t i = 0; i < count; ++i) entries[i] = distance(i) << 32 | i;
        radix_sort(entries, count, bits, [](uint64_t e) { return e >> 32; });
        for (size_t i = 0; i < count; ++i) order[i] = entries[i] & UINT32_MAX;
        return order;
    }
    struct Entry {
        uint64_t key;
        uint32_t position;
    };
    auto entries = std::make_unique_for_overwrite<Entry[]>(count);
    for (size_t i = 0; i < count; ++i) entries[i] = {distance(i), static_cast<uint32_t>(i)};
    radix_sort(entries, count, bits, [](const Entry& e) { return e.key; });
    for (size_t i = 0; i < count; ++i) order[i] = entries[i].position;
    return order;
}

// The same over all of key(i), its bounds found first.
template <class Key>
std::optional<std::vector<size_t>> radix_order(size_t count, bool descending, Key key) {
    if (count == 0) return std::nullopt;
    i128 low = key(0), high = key(0);
    for (size_t i = 1; i < count; ++i) low = std::min<i128>(low, key(i)), high = std::max<i128>(high, key(i));
    return radix_order(count, low, high, descending, key);
}

// A lane's keys ordered straight from the lane, without a column of 128-bit
// keys in between: ints and dates always, decimals and amounts while every one
// fits int64 at their largest scale; nullopt otherwise.
std::optional<std::vector<size_t>> lane_radix_order(const Cells& keys, bool descending) {
    switch (keys.lane()) {
        case CellLane::Int: return radix_order(keys.size(), descending, [&](size_t i) { return keys.ints()[i]; });
        case CellLane::Date: return radix_order(keys.size(), descending, [&](size_t i) { return keys.days()[i]; });
        case CellLane::Decimal:
        case CellLane::Quantity: {
            const DecimalStore& d = keys.decimals();
            uint32_t scale = 0;
            for (size_t i = 0; i < d.size(); ++i) scale = std::max<uint32_t>(scale, d[i].scale);
            std::array<uint64_t, 19> tens{1};
            for (size_t p = 1; p < tens.size(); ++p) tens[p] = tens[p - 1] * 10;
            auto key = [&](size_t i) {
                const int64_t magnitude = static_cast<int64_t>(static_cast<uint64_t>(d[i].mantissa()) *
                                                               tens[scale - d[i].scale]);
                return d[i].negative ? -magnitude : magnitude;
            };
            // The bounds are found in the pass that checks every key fits.
            int64_t low = INT64_MAX, high = INT64_MIN;
            for (size_t i = 0; i < d.size(); ++i) {
                const uint32_t shift = scale - d[i].scale;
                if (shift >= tens.size() || d[i].mantissa() > INT64_MAX / tens[shift]) return std::nullopt;
                low = std::min(low, key(i)), high = std::max(high, key(i));
            }
            return radix_order(d.size(), low, high, descending, key);
        }
        default: return std::nullopt;
    }
}

std::vector<size_t> order_of(const std::vector<i128>& k, bool descending) {
    if (auto radix = radix_order(k.size(), descending, [&](size_t i) { return k[i]; })) return std::move(*radix);
    if (descending) return stable_by(k.size(), [&](size_t a, size_t b) { return k[a] > k[b]; });
    return stable_by(k.size(), [&](size_t a, size_t b) { return k[a] < k[b]; });
}

}  // namespace

std::vector<size_t> stable_order(const std::vector<Value>& keys, bool descending) {
    if (auto column = integer_keys(keys)) return order_of(*column, descending);
    Comparison before = descending ? Comparison::Greater : Comparison::Less;
    return stable_by(keys.size(), [&](size_t a, size_t b) { return compare_values(keys[a], keys[b]) == before; });
}

}  // namespace zerith

namespace zerith {

std::vector<size_t> stable_order(const Cells& keys, bool descending) {
    if (auto radix = lane_radix_order(keys, descending)) return std::move(*radix);
    if (auto column = lane_keys(keys)) return order_of(*column, descending);
    return keys.with_values([&](const std::vector<Value>& values) { return stable_order(values, descending); });
}

}  // namespace zerith
