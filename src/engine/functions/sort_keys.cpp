#include "engine/functions/sort_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/functions/helpers.h"
#include "engine/functions/radix_order.h"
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
i128 time_key(const Time& t) { return static_cast<i128>(t.seconds) << 32 | t.nanos; }
i128 datetime_key(const DateTime& at) { return static_cast<i128>(at.date.days) * (i128{1} << 64) + time_key(at.time); }

std::optional<i128> calendar_key(const Value& v) {
    if (v.is<Date>()) return v.as<Date>().days;
    if (v.is<Time>()) return time_key(v.as<Time>());
    if (v.is<DateTime>()) return datetime_key(v.as<DateTime>());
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

template <class Cell>
std::vector<i128> lane_mapped(const std::vector<Cell>& cells, i128 (*key)(const Cell&)) {
    std::vector<i128> keys;
    keys.reserve(cells.size());
    for (const Cell& cell : cells) keys.push_back(key(cell));
    return keys;
}

// The keys of an unboxed column, read without boxing a cell.
std::optional<std::vector<i128>> lane_keys(const Cells& keys) {
    switch (keys.lane()) {
        case CellLane::Int: return std::vector<i128>(keys.ints().begin(), keys.ints().end());
        case CellLane::Date: return std::vector<i128>(keys.days().begin(), keys.days().end());
        case CellLane::Decimal:
        case CellLane::Quantity: return aligned_keys(keys.size(), [&](size_t i) { return scaled(keys.decimals()[i]); });
        case CellLane::DateTime: return lane_mapped(keys.datetimes(), datetime_key);
        case CellLane::Time: return lane_mapped(keys.times(), time_key);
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

// Decimals (or amounts) as int64 keys at their largest scale, while every one
// fits. One pass finds each scale's smallest and largest mantissa, which give
// the common scale, whether every key fits and the keys' bounds. `at(i)` reads
// row i of `count` as a Decimal (a narrow row widened where it is used).
template <class At>
std::optional<RowOrder> decimal_radix_order(size_t count, At at, bool descending) {
    std::array<int64_t, Decimal::MAX_SCALE + 1> least, most;
    least.fill(INT64_MAX), most.fill(INT64_MIN);
    bool wide = false;
    for (size_t i = 0; i < count; ++i) {
        const Decimal x = at(i);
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
        const Decimal x = at(i);
        const int64_t magnitude = static_cast<int64_t>(x.mantissa()) * tens[scale - x.scale];
        return x.negative ? -magnitude : magnitude;
    };
    return radix_order(count, low, high, descending, key);
}

std::optional<RowOrder> decimal_radix_order(const DecimalStore& d, bool descending) {
    return d.read_rows([&](size_t count, auto at) { return decimal_radix_order(count, at, descending); });
}

// A text's first seven bytes and then its length, up to eight, as a number
// that orders as the texts do while they are shorter than eight bytes (a
// shorter one padded with zero bytes, then the shorter first); its top bit
// flipped so int64 keeps the order. Longer texts that share seven bytes tie.
// Eight bytes are read at once where the column has them past the text's
// start (`end`, the end of its bytes), those past the seventh or the text
// cleared: copied one by one into a word, they could not be read back as one.
constexpr size_t PREFIX = 7;

int64_t text_prefix(std::string_view text, const char* end) {
    const size_t kept = std::min(text.size(), PREFIX);
    uint64_t bytes = 0;
    if (std::endian::native == std::endian::little && text.data() + sizeof bytes <= end) {
        std::memcpy(&bytes, text.data(), sizeof bytes);
        bytes = kept == 0 ? 0 : bytes & ~uint64_t{0} >> (64 - 8 * kept);
    } else {
        std::memcpy(&bytes, text.data(), kept);
    }
    if constexpr (std::endian::native == std::endian::little) bytes = std::byteswap(bytes);
    bytes |= std::min(text.size(), PREFIX + 1);
    return static_cast<int64_t>(bytes ^ uint64_t{1} << 63);
}

// Texts ordered by their prefix numbers, then each run of longer texts that
// tie on them, unless all the same, ordered again by whole texts (stable, so
// ties keep their places).
std::optional<RowOrder> text_order(const Cells& keys, bool descending) {
    if (keys.size() == 0) return std::nullopt;
    std::vector<int64_t, NoFillAllocator<int64_t>> prefixes;
    reserve_large(prefixes, keys.size());
    const std::string_view last = keys.text(keys.size() - 1);
    int64_t low = INT64_MAX, high = INT64_MIN;
    bool longer = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        prefixes.push_back(text_prefix(keys.text(i), last.data() + last.size()));
        low = std::min(low, prefixes.back()), high = std::max(high, prefixes.back());
        longer |= keys.text(i).size() > PREFIX;
    }
    auto order = radix_order(keys.size(), low, high, descending, [&](size_t i) { return prefixes[i]; });
    if (!order || !longer) return order;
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

RowOrder stable_order(const Cells& keys, bool descending) {
    if (auto radix = lane_radix_order(keys, descending)) return std::move(*radix);
    if (auto column = lane_keys(keys)) return order_of(*column, descending);
    return keys.with_values([&](const std::vector<Value>& values) { return stable_order(values, descending); });
}

}  // namespace zerith
