// 96-bit fixed-point decimal: an unsigned 96-bit mantissa, a sign and a scale
// of 0..28; the value is mantissa * 10^-scale. Results are exact when they fit;
// otherwise fractional digits are dropped and rounded half to even, and a result
// whose integer part does not fit 96 bits is an overflow.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/error/error.h"

namespace zerith {

using u128 = unsigned __int128;

struct Decimal {
    uint64_t lo = 0;   // low 64 bits of the mantissa
    uint32_t hi = 0;   // high 32 bits of the mantissa
    uint8_t scale = 0; // 0..28
    bool negative = false;

    static constexpr uint32_t MAX_SCALE = 28;
    static constexpr u128 MAX_MANTISSA = (static_cast<u128>(1) << 96) - 1;

    u128 mantissa() const { return (static_cast<u128>(hi) << 64) | lo; }
    bool is_zero() const { return lo == 0 && hi == 0; }

    // Caller guarantees mantissa <= MAX_MANTISSA and scale <= MAX_SCALE.
    static Decimal from_parts(u128 mantissa, uint32_t scale, bool negative) {
        Decimal d;
        d.lo = static_cast<uint64_t>(mantissa);
        d.hi = static_cast<uint32_t>(mantissa >> 64);
        d.scale = static_cast<uint8_t>(scale);
        d.negative = negative;
        return d;
    }
    static Decimal from_int(int64_t value);
    // The largest magnitude, 2^96 - 1 at scale 0; stands for infinity.
    static Decimal infinity(bool negative = false);
    bool is_infinite() const { return scale == 0 && mantissa() == MAX_MANTISSA; }
};

// Message used for every decimal result that does not fit.
inline constexpr std::string_view DECIMAL_OVERFLOW = "The result is too large to represent.";

// Parsing: plain ("-12.50", ".5", "5.") and exponent ("1e-3", "2.5E+4") notation.
// Failure texts are the decimal type's own ("Invalid decimal: empty", ...).
Result<Decimal> decimal_parse(std::string_view text);

// Text: plain notation keeping the scale ("12.50", "-0"), never exponents.
std::string decimal_to_string(const Decimal& d);
// Text rounded half away from zero to exactly `places` fraction digits.
std::string decimal_to_fixed(const Decimal& d, uint32_t places);
// Same value with trailing fractional zeros removed (1.500 -> 1.5, 2.00 -> 2).
Decimal decimal_normalize(const Decimal& d);

namespace detail {
inline constexpr auto POWERS_OF_TEN = [] {
    std::array<u128, Decimal::MAX_SCALE + 1> powers{};
    powers[0] = 1;
    for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
}();
// The largest mantissa that still fits 96 bits once raised by 10^k.
inline constexpr auto MAX_BEFORE_RAISE = [] {
    std::array<u128, Decimal::MAX_SCALE + 1> limits{};
    for (size_t i = 0; i < limits.size(); ++i) limits[i] = Decimal::MAX_MANTISSA / POWERS_OF_TEN[i];
    return limits;
}();
}  // namespace detail

// a + b (a - b with `negate_b`) in place when the operand of the smaller
// scale, raised to the larger, and the result both fit 96 bits: then the
// result is exact at the larger scale, and a zero is positive. False leaves
// `a` alone. decimal_add takes this road first; loops over many decimals
// inline it.
inline bool decimal_add_fast(Decimal& a, const Decimal& b, bool negate_b = false) {
    u128 x = a.mantissa(), y = b.mantissa();
    uint32_t scale = a.scale;
    if (a.scale < b.scale) {
        uint32_t raise = b.scale - a.scale;
        if (x > detail::MAX_BEFORE_RAISE[raise]) return false;
        x *= detail::POWERS_OF_TEN[raise], scale = b.scale;
    } else if (b.scale < a.scale) {
        uint32_t raise = a.scale - b.scale;
        if (y > detail::MAX_BEFORE_RAISE[raise]) return false;
        y *= detail::POWERS_OF_TEN[raise];
    }
    bool x_neg = a.negative && x != 0, y_neg = (b.negative && y != 0) != negate_b;
    if (x_neg != y_neg) {
        a = x >= y ? Decimal::from_parts(x - y, scale, x_neg && x != y) : Decimal::from_parts(y - x, scale, y_neg);
        return true;
    }
    if (x + y > Decimal::MAX_MANTISSA) return false;
    a = Decimal::from_parts(x + y, scale, x_neg && x + y != 0);
    return true;
}

// a * b in place when the scales add up to at most 28 and the product of the
// mantissas fits 96 bits: then it is exact. False leaves `a` alone.
// decimal_mul takes this road first.
inline bool decimal_mul_fast(Decimal& a, const Decimal& b) {
    u128 product = 0;
    uint32_t scale = a.scale + b.scale;
    if (scale > Decimal::MAX_SCALE) return false;
    // Two 64-bit mantissas multiply in one instruction and cannot overflow 128 bits.
    if ((a.hi | b.hi) == 0) product = static_cast<u128>(a.lo) * b.lo;
    else if (__builtin_mul_overflow(a.mantissa(), b.mantissa(), &product)) return false;
    if (product > Decimal::MAX_MANTISSA) return false;
    a = Decimal::from_parts(product, scale, a.negative != b.negative && product != 0);
    return true;
}

// Arithmetic. Errors carry no position.
Result<Decimal> decimal_add(const Decimal& a, const Decimal& b);
Result<Decimal> decimal_sub(const Decimal& a, const Decimal& b);
Result<Decimal> decimal_mul(const Decimal& a, const Decimal& b);
// Division by zero fails with "Division by zero." (callers with their own
// message check for zero first).
Result<Decimal> decimal_div(const Decimal& a, const Decimal& b);
// Remainder with the sign of the dividend (truncated division).
Result<Decimal> decimal_rem(const Decimal& a, const Decimal& b);
Decimal decimal_negate(const Decimal& d);
Decimal decimal_abs(const Decimal& d);

enum class Rounding { HalfAwayFromZero, HalfEven };
// Round to `places` fraction digits (0..28); never increases the scale.
Result<Decimal> decimal_round(const Decimal& d, uint32_t places, Rounding mode);
Decimal decimal_trunc(const Decimal& d);  // toward zero, scale 0
Result<Decimal> decimal_floor(const Decimal& d);
Result<Decimal> decimal_ceil(const Decimal& d);
// Square root of a non-negative decimal; fails for a negative one.
Result<Decimal> decimal_sqrt(const Decimal& d);
// base ** exponent for any decimal exponent; integral exponents are exact
// when the result fits. Fails for a fractional power of a negative base.
Result<Decimal> decimal_pow(const Decimal& base, const Decimal& exponent);

// Numeric comparison: 1.0 == 1.00, -0 == 0.
std::strong_ordering decimal_compare(const Decimal& a, const Decimal& b);
inline bool decimal_equal(const Decimal& a, const Decimal& b) { return decimal_compare(a, b) == 0; }

// Conversions.
// Truncates toward zero; nullopt when the truncated value is outside int64.
std::optional<int64_t> decimal_to_int64(const Decimal& d);
// True when the value is a whole number (no nonzero fraction digits).
bool decimal_is_integer(const Decimal& d);
double decimal_to_double(const Decimal& d);
// From a binary float, dropping excess binary precision (0.1 -> 0.1, the
// shortest round-trip text). Fails with "Error while converting to Decimal"
// for NaN, infinities and magnitudes beyond the range.
Result<Decimal> decimal_from_double(double value);

}  // namespace zerith
