#include "engine/functions/sort_keys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <type_traits>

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

// Numbers (or quantities) at the largest scale among them, while every one fits.
std::optional<std::vector<i128>> aligned_keys(const std::vector<Scaled>& parts) {
    uint32_t scale = 0;
    for (const Scaled& part : parts) scale = std::max(scale, part.scale);
    constexpr u128 LARGEST = (u128{1} << 127) - 1;  // the largest i128
    std::vector<i128> out;
    out.reserve(parts.size());
    for (const Scaled& part : parts) {
        u128 magnitude = part.mantissa;
        for (uint32_t s = part.scale; s < scale; ++s) {
            if (magnitude > LARGEST / 10) return std::nullopt;
            magnitude *= 10;
        }
        out.push_back(part.negative ? -static_cast<i128>(magnitude) : static_cast<i128>(magnitude));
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
    return aligned_keys(*parts);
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
        case CellLane::Quantity: {
            std::vector<Scaled> parts;
            parts.reserve(keys.size());
            for (const Decimal& d : keys.decimals()) parts.push_back(scaled(d));
            return aligned_keys(parts);
        }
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

// Keys that all fit 64 bits are ordered by a least-significant-digit radix
// sort of (key, position) pairs: linear in the rows and stable by
// construction. Digits where every key agrees are skipped.
std::optional<std::vector<size_t>> radix_order(const std::vector<i128>& k, bool descending) {
    constexpr uint64_t SIGN = uint64_t{1} << 63;
    struct Entry {
        uint64_t key;
        uint32_t position;
    };
    if (k.size() > UINT32_MAX) return std::nullopt;
    std::vector<Entry> entries(k.size()), scratch(k.size());
    uint64_t all_ones = ~uint64_t{0}, all_zeros = 0;
    for (size_t i = 0; i < k.size(); ++i) {
        if (k[i] < INT64_MIN || k[i] > INT64_MAX) return std::nullopt;
        // Flipping the sign bit orders signed keys as unsigned; complementing reverses them.
        uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(k[i])) ^ SIGN;
        if (descending) key = ~key;
        entries[i] = {key, static_cast<uint32_t>(i)};
        all_ones &= key;
        all_zeros |= key;
    }
    for (unsigned shift = 0; shift < 64; shift += 8) {
        // A digit every key shares does not reorder anything.
        if (((all_ones >> shift) & 0xFF) == ((all_zeros >> shift) & 0xFF)) continue;
        std::array<size_t, 257> start{};
        for (const Entry& e : entries) ++start[((e.key >> shift) & 0xFF) + 1];
        for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        for (const Entry& e : entries) scratch[start[(e.key >> shift) & 0xFF]++] = e;
        entries.swap(scratch);
    }
    std::vector<size_t> order;
    order.reserve(entries.size());
    for (const Entry& e : entries) order.push_back(e.position);
    return order;
}

std::vector<size_t> order_of(const std::vector<i128>& k, bool descending) {
    if (auto radix = radix_order(k, descending)) return std::move(*radix);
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
    if (auto column = lane_keys(keys)) return order_of(*column, descending);
    return keys.with_values([&](const std::vector<Value>& values) { return stable_order(values, descending); });
}

}  // namespace zerith
