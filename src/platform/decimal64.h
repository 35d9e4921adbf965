// The 64-bit road of decimal arithmetic: operands whose mantissas are below
// 2^63 are signed 64-bit integers, aligned to a common scale by one checked
// multiplication each. Each function gives exactly what the 96-bit functions
// give (value, scale and sign of zero) or false, leaving `out` alone, when
// an operand or an intermediate leaves 64 bits; the caller then takes the
// 96-bit road for that element. Loops over many decimals inline them.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/decimal.h"

namespace zerith {

namespace detail {
inline constexpr uint32_t MAX_RAISE_64 = 18;
// 10^k for k <= 18; 0 past it, which the callers refuse before using.
inline constexpr auto POWERS_OF_TEN_64 = [] {
    std::array<int64_t, Decimal::MAX_SCALE + 1> powers{};
    powers[0] = 1;
    for (size_t i = 1; i <= MAX_RAISE_64; ++i) powers[i] = powers[i - 1] * 10;
    return powers;
}();

// Both mantissas below 2^63.
inline bool both_small(const Decimal& a, const Decimal& b) { return ((a.hi | b.hi) | ((a.lo | b.lo) >> 63)) == 0; }

inline int64_t signed_mantissa(const Decimal& d, bool negate) {
    const auto m = static_cast<int64_t>(d.lo);
    return d.negative != negate ? -m : m;
}

// a and b as signed integers at the larger of their scales. Each test
// branches on its own: the branches are all but never taken, and predicted.
inline bool aligned64(const Decimal& a, const Decimal& b, bool negate_b, int64_t& x, int64_t& y, uint32_t& scale) {
    if (!both_small(a, b)) return false;
    if (a.scale == b.scale) {
        // Nothing to align, and nothing that can overflow.
        x = signed_mantissa(a, false), y = signed_mantissa(b, negate_b), scale = a.scale;
        return true;
    }
    scale = std::max(a.scale, b.scale);
    const uint32_t raise_a = scale - a.scale, raise_b = scale - b.scale;
    if ((raise_a | raise_b) > MAX_RAISE_64) return false;
    if (__builtin_mul_overflow(signed_mantissa(a, false), POWERS_OF_TEN_64[raise_a], &x)) return false;
    return !__builtin_mul_overflow(signed_mantissa(b, negate_b), POWERS_OF_TEN_64[raise_b], &y);
}
}  // namespace detail

// The decimal of a signed mantissa at `scale`; a zero is positive.
inline Decimal decimal_of64(int64_t mantissa, uint32_t scale) {
    const uint64_t magnitude = mantissa < 0 ? 0 - static_cast<uint64_t>(mantissa) : static_cast<uint64_t>(mantissa);
    return Decimal::from_parts(magnitude, scale, mantissa < 0);
}

// a + b (a - b with `negate_b`), as decimal_add_fast gives it.
inline bool decimal_add64(const Decimal& a, const Decimal& b, bool negate_b, Decimal& out) {
    int64_t x = 0, y = 0, sum = 0;
    uint32_t scale = 0;
    if (!detail::aligned64(a, b, negate_b, x, y, scale) || __builtin_add_overflow(x, y, &sum)) return false;
    out = decimal_of64(sum, scale);
    return true;
}

// a * b, as decimal_mul_fast gives it; the product may use all 96 bits.
inline bool decimal_mul64(const Decimal& a, const Decimal& b, Decimal& out) {
    const uint32_t scale = a.scale + b.scale;
    if ((a.hi | b.hi) != 0 || scale > Decimal::MAX_SCALE) return false;
    const u128 product = static_cast<u128>(a.lo) * b.lo;
    if (product > Decimal::MAX_MANTISSA) return false;
    out = Decimal::from_parts(product, scale, a.negative != b.negative && product != 0);
    return true;
}

// The order of a and b, as decimal_compare gives it.
inline bool decimal_compare64(const Decimal& a, const Decimal& b, std::strong_ordering& order) {
    int64_t x = 0, y = 0;
    uint32_t scale = 0;
    if (!detail::aligned64(a, b, false, x, y, scale)) return false;
    order = x <=> y;
    return true;
}

// `d` rounded half away from zero to `places` (d.scale > places), as
// decimal_round gives it, when its mantissa fits 64 bits.
inline bool decimal_round_half_away64(Decimal& d, uint32_t places) {
    const uint32_t drop = d.scale - places;
    if (d.hi != 0 || drop > detail::MAX_RAISE_64) return false;
    const auto unit = static_cast<uint64_t>(detail::POWERS_OF_TEN_64[drop]);
    // Constant divisors for the usual drops, so no division instruction is needed.
    const uint64_t kept = drop == 1 ? d.lo / 10 : drop == 2 ? d.lo / 100 : d.lo / unit;
    const uint64_t rounded = kept + (2 * (d.lo - kept * unit) >= unit);
    d = Decimal::from_parts(rounded, places, d.negative && (rounded != 0 || d.lo == 0));
    return true;
}

// A running total of decimals added one by one, held as a signed integer at
// the largest scale so far: every partial sum is exact, so the total is what
// decimal_add gives step by step. add() is false, leaving the total as it
// was, when the total or the term would leave 64 bits.
class DecimalTotal64 {
public:
    static std::optional<DecimalTotal64> of(const Decimal& start) {
        DecimalTotal64 total;
        if (!total.add(start, false)) return std::nullopt;
        return total;
    }

    // total + d, or total - d with `negate`.
    bool add(const Decimal& d, bool negate) {
        int64_t total = total_;
        uint32_t scale = scale_;
        if (d.scale > scale) [[unlikely]] {
            const uint32_t raise = d.scale - scale;
            if (raise > detail::MAX_RAISE_64 ||
                __builtin_mul_overflow(total, detail::POWERS_OF_TEN_64[raise], &total))
                return false;
            scale = d.scale;
        }
        const uint32_t raise = scale - d.scale;
        int64_t term = 0;
        if ((d.hi | (d.lo >> 63)) != 0 || raise > detail::MAX_RAISE_64 ||
            __builtin_mul_overflow(detail::signed_mantissa(d, negate), detail::POWERS_OF_TEN_64[raise], &term) ||
            __builtin_add_overflow(total, term, &total))
            return false;
        total_ = total;
        scale_ = scale;
        return true;
    }

    Decimal value() const { return decimal_of64(total_, scale_); }

private:
    int64_t total_ = 0;
    uint32_t scale_ = 0;
};

// The sum of the decimals added one by one, when every partial sum stays
// exact: their sum at the largest scale among them (a zero positive).
// nullopt when a partial sum leaves 96 bits at that scale.
std::optional<Decimal> decimal_exact_sum(std::span<const Decimal> decimals);

}  // namespace zerith
