/*
 * Builds, signs, compares and converts Decimal values. Negation and absolute value change only the
 * sign flag, so they keep the scale and can give a negative zero. decimal_normalize removes
 * trailing fraction zeros, using strip_zeros to try one power of ten at a time. decimal_compare
 * takes the cheapest exact route for each case: sign first, then raw mantissas at equal scales,
 * 128-bit alignment for small scale gaps and wide integers for large gaps. The conversions
 * truncate toward zero, test for a zero fraction, or go through the decimal text for doubles.
 */
#include <charconv>

#include "platform/decimal_wide.h"

namespace zerith {

Decimal Decimal::from_int(int64_t value) {
    // Negate in unsigned arithmetic so INT64_MIN does not overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return from_parts(magnitude, 0, value < 0);
}

// Infinity has no special encoding; it is the largest mantissa at scale 0, with the sign the
// caller gives.
Decimal Decimal::infinity(bool negative) { return from_parts(MAX_MANTISSA, 0, negative); }

Decimal decimal_negate(const Decimal& d) {
    Decimal out = d;
    // Only the flag flips, so negating a zero gives a zero of the opposite sign at the same scale.
    out.negative = !d.negative;
    return out;
}

Decimal decimal_abs(const Decimal& d) {
    Decimal out = d;
    out.negative = false;
    return out;
}

namespace {

// Drops `places` trailing zeros when the mantissa has that many.
bool strip_zeros(u128& mantissa, uint32_t& scale, uint32_t places, uint64_t power) {
    if (scale < places) return false;
    u128 quotient = mantissa;
    // The division is done on a copy, so a mantissa without `places` trailing zeros comes back
    // unchanged along with its scale.
    if (u128_divmod(quotient, power)) return false;
    mantissa = quotient;
    scale -= places;
    return true;
}

}  // namespace

Decimal decimal_normalize(const Decimal& d) {
    u128 mantissa = d.mantissa();
    uint32_t scale = d.scale;
    // Any zero becomes scale 0 but keeps its sign flag.
    if (mantissa == 0) return Decimal::from_parts(0, 0, d.negative);
    // At most 28 zeros: sixteen at a time, then halves, so a few divisions do.
    while (strip_zeros(mantissa, scale, 16, 10000000000000000ULL)) {
    }
    // For example, 1500000 at scale 6: the 16 and 8 steps are refused for scale, the 4 step gives
    // 150 at scale 2, the 2 step fails on the remainder, and the 1 step gives 15 at scale 1.
    strip_zeros(mantissa, scale, 8, 100000000ULL);
    strip_zeros(mantissa, scale, 4, 10000ULL);
    strip_zeros(mantissa, scale, 2, 100ULL);
    strip_zeros(mantissa, scale, 1, 10ULL);
    return Decimal::from_parts(mantissa, scale, d.negative);
}

std::strong_ordering decimal_compare(const Decimal& a, const Decimal& b) {
    bool a_zero = a.is_zero(), b_zero = b.is_zero();
    // Zeros are equal whatever their sign or scale, and the next line treats a negative zero as
    // non-negative.
    if (a_zero && b_zero) return std::strong_ordering::equal;
    bool a_neg = a.negative && !a_zero, b_neg = b.negative && !b_zero;
    if (a_neg != b_neg) return a_neg ? std::strong_ordering::less : std::strong_ordering::greater;
    // When both values are negative, the larger mantissa is the smaller value, so the operands
    // swap.
    if (a.scale == b.scale) return a_neg ? b.mantissa() <=> a.mantissa() : a.mantissa() <=> b.mantissa();
    // A 96-bit mantissa raised by at most 10^9 stays below 2^126.
    if (uint32_t gap = a.scale > b.scale ? a.scale - b.scale : b.scale - a.scale; gap <= 9) {
        u128 x = a.mantissa(), y = b.mantissa();
        (a.scale < b.scale ? x : y) *= detail::POWERS_OF_TEN[gap];
        return a_neg ? y <=> x : x <=> y;
    }
    Wide x = wide_from(a.mantissa()), y = wide_from(b.mantissa());
    uint32_t scale = a.scale > b.scale ? a.scale : b.scale;
    wide_mul_pow10(x, scale - a.scale);
    wide_mul_pow10(y, scale - b.scale);
    int magnitude = wide_compare(x, y);
    if (a_neg) magnitude = -magnitude;
    return magnitude <=> 0;
}

std::optional<int64_t> decimal_to_int64(const Decimal& d) {
    u128 whole = d.mantissa();
    // Fraction digits are dropped, which truncates toward zero: -2.7 gives whole 2 and then -2.
    for (uint32_t i = 0; i < d.scale; ++i) whole /= 10;
    constexpr u128 LIMIT = static_cast<u128>(1) << 63;
    if (d.negative) {
        // A negative value may reach 2^63 in magnitude, so INT64_MIN converts, while a positive
        // one must stay below it.
        if (whole > LIMIT) return std::nullopt;
        return static_cast<int64_t>(0 - static_cast<uint64_t>(whole));
    }
    if (whole >= LIMIT) return std::nullopt;
    return static_cast<int64_t>(whole);
}

bool decimal_is_integer(const Decimal& d) {
    u128 mantissa = d.mantissa();
    for (uint32_t i = 0; i < d.scale; ++i) {
        // Each fraction digit must be zero, so 3.00 counts as an integer and 3.01 does not.
        if (mantissa % 10) return false;
        mantissa /= 10;
    }
    return true;
}

double decimal_to_double(const Decimal& d) {
    // The text route gives the correctly rounded double.
    std::string text = decimal_to_string(d);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace zerith
