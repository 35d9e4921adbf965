#include "platform/decimal_wide.h"

namespace zerith {

namespace {

// Fractional powers go through exp and ln in signed fixed point with 45
// places: far more than the 28 kept, so results are good to the last digit
// but for the rarest ties.
constexpr uint32_t PLACES = 45;

struct Fixed {
    Wide magnitude;  // value = magnitude * 10^-PLACES
    bool negative = false;
};

Wide one() {
    Wide w = wide_from(1);
    wide_mul_pow10(w, PLACES);
    return w;
}

Fixed fixed_from(const Decimal& d) {
    Wide w = wide_from(d.mantissa());
    wide_mul_pow10(w, PLACES - d.scale);
    return {w, d.negative && !d.is_zero()};
}

Fixed add(const Fixed& a, const Fixed& b) {
    if (a.negative == b.negative) return {wide_add(a.magnitude, b.magnitude), a.negative};
    if (wide_compare(a.magnitude, b.magnitude) >= 0) return {wide_sub(a.magnitude, b.magnitude), a.negative};
    return {wide_sub(b.magnitude, a.magnitude), b.negative};
}

Fixed negate(Fixed a) {
    a.negative = !a.negative;
    return a;
}

Fixed mul(const Fixed& a, const Fixed& b) {
    Wide product = wide_mul(a.magnitude, b.magnitude);
    bool ignored = false;
    wide_div_pow10(product, PLACES, ignored);
    return {product, a.negative != b.negative};
}

Fixed scale_by(Fixed a, int64_t factor) {
    uint64_t magnitude = factor < 0 ? 0 - static_cast<uint64_t>(factor) : static_cast<uint64_t>(factor);
    Wide w = wide_from(magnitude);
    return {wide_mul(a.magnitude, w), a.negative != (factor < 0)};
}

// 2 * atanh(z) = ln((1 + z) / (1 - z)); z is below 1/3 here, so the series
// gains a digit per term.
Fixed twice_atanh(const Wide& z) {
    Fixed term{z, false}, sum;
    Fixed square = mul(term, term);
    for (uint32_t k = 0; !wide_is_zero(term.magnitude); ++k) {
        Wide part = term.magnitude;
        wide_div_small(part, 2 * k + 1);
        sum.magnitude = wide_add(sum.magnitude, part);
        term = mul(term, square);
    }
    return scale_by(sum, 2);
}

Wide ratio_of(uint32_t numerator, uint32_t denominator) {
    Wide w = one();
    wide_mul_small(w, numerator);
    wide_div_small(w, denominator);
    return w;
}

const Fixed& ln2() {
    static const Fixed value = twice_atanh(ratio_of(1, 3));
    return value;
}

const Fixed& ln10() {
    // ln 10 = 3 ln 2 + ln 1.25, and ln 1.25 = 2 atanh(1/9).
    static const Fixed value = add(scale_by(ln2(), 3), twice_atanh(ratio_of(1, 9)));
    return value;
}

unsigned digit_count(u128 value) {
    unsigned digits = 0;
    for (; value; value /= 10) ++digits;
    return digits;
}

// Natural logarithm of a positive decimal m * 10^-s: m is brought to f in
// [1, 10) by its digit count, halved into [1, 2), and the rest is a series.
Fixed ln_of(const Decimal& d) {
    u128 mantissa = d.mantissa();
    int64_t digits = digit_count(mantissa);
    Wide f = wide_from(mantissa);
    wide_mul_pow10(f, static_cast<unsigned>(PLACES + 1 - digits));
    Wide two = one();
    wide_mul_small(two, 2);
    int64_t halvings = 0;
    for (; wide_compare(f, two) >= 0; ++halvings) wide_div_small(f, 2);
    Wide numerator = wide_sub(f, one());
    wide_mul_pow10(numerator, PLACES);
    wide_div(numerator, wide_add(f, one()));
    Fixed result = twice_atanh(numerator);
    result = add(result, scale_by(ln2(), halvings));
    return add(result, scale_by(ln10(), digits - 1 - d.scale));
}

// e^y = 10^k * e^r with r in [0, ln 10); e^r from the series of r / 2^10,
// squared back ten times.
Result<Decimal> exp_of(const Fixed& y, bool negative) {
    Wide limit = one();
    wide_mul_small(limit, 70);  // e^70 is beyond the range and e^-70 rounds to 0
    if (wide_compare(y.magnitude, limit) > 0) {
        if (y.negative) return Decimal::from_parts(0, Decimal::MAX_SCALE, false);
        return fail_with(std::string(DECIMAL_OVERFLOW));
    }
    Wide quotient = y.magnitude;
    bool inexact = !wide_is_zero(wide_div(quotient, ln10().magnitude));
    int64_t k = static_cast<int64_t>(wide_low(quotient));
    if (y.negative) k = inexact ? -k - 1 : -k;
    Fixed r = add(y, negate(scale_by(ln10(), k)));
    constexpr unsigned HALVINGS = 10;
    wide_div_small(r.magnitude, static_cast<u128>(1) << HALVINGS);
    Fixed sum{one(), false}, term{one(), false};
    for (uint32_t n = 1; !wide_is_zero(term.magnitude); ++n) {
        term = mul(term, r);
        wide_div_small(term.magnitude, n);
        sum = add(sum, term);
    }
    for (unsigned i = 0; i < HALVINGS; ++i) sum = mul(sum, sum);
    return decimal_fit(sum.magnitude, static_cast<uint32_t>(PLACES - k), negative, false);
}

// Exact integral power m^n as a wide integer, when it stays well inside the
// wide range.
std::optional<Wide> exact_power(u128 mantissa, u128 n) {
    constexpr unsigned MAX_BITS = 480;
    if (mantissa <= 1) return wide_from(mantissa);
    unsigned bits = wide_bit_length(wide_from(mantissa));
    if (n > MAX_BITS / (bits - 1)) return std::nullopt;
    Wide result = wide_from(1), base = wide_from(mantissa);
    for (u128 rest = n; rest; rest >>= 1) {
        if (rest & 1) result = wide_mul(result, base);
        if (rest > 1) base = wide_mul(base, base);
        if (wide_bit_length(result) > MAX_BITS || wide_bit_length(base) > MAX_BITS) return std::nullopt;
    }
    return result;
}

// |base|^n, or its reciprocal, by repeated squaring in fixed point: the cost
// grows with the exponent's digits, not its size, and the working places keep
// the 28 that are kept exact but for the rarest ties. A reciprocal is taken
// first, so a small base's power keeps its relative precision.
Result<Decimal> fixed_power(const Decimal& base, u128 n, bool reciprocal, bool negative) {
    // 2^250 in 45-place fixed point is beyond every decimal, and two such
    // factors still multiply inside the wide range.
    constexpr unsigned MAX_BITS = 250;
    Fixed x = fixed_from(decimal_abs(base));
    if (reciprocal) {
        Wide quotient = one();
        wide_mul_pow10(quotient, PLACES);
        wide_div(quotient, x.magnitude);
        x.magnitude = quotient;
    }
    Fixed result{one(), false};
    for (u128 rest = n; rest; rest >>= 1) {
        if (rest & 1) result = mul(result, x);
        if (rest > 1) x = mul(x, x);
        // A factor past the limit is squared or multiplied into the result
        // later, so the power is past it too.
        if (wide_bit_length(result.magnitude) > MAX_BITS || wide_bit_length(x.magnitude) > MAX_BITS)
            return fail_with(std::string(DECIMAL_OVERFLOW));
    }
    return decimal_fit(result.magnitude, PLACES, negative, false);
}

}  // namespace

Result<Decimal> decimal_sqrt(const Decimal& d) {
    if (d.negative && !d.is_zero()) return fail_with("Cannot take the square root of a negative number.");
    // sqrt(m * 10^-s) at 29 places is isqrt(m * 10^(58 - s)) / 10^29.
    constexpr uint32_t WORKING_SCALE = Decimal::MAX_SCALE + 1;
    Wide n = wide_from(d.mantissa());
    wide_mul_pow10(n, 2 * WORKING_SCALE - d.scale);
    bool inexact = false;
    Wide root = wide_sqrt(n, inexact);
    TRY(Decimal result, decimal_fit(root, WORKING_SCALE, false, inexact));
    return decimal_normalize(result);
}

Result<Decimal> decimal_pow(const Decimal& base, const Decimal& exponent) {
    if (exponent.is_zero()) return Decimal::from_int(1);
    bool exponent_negative = exponent.negative;
    if (base.is_zero()) {
        if (exponent_negative) return fail_with("Cannot raise zero to a negative power.");
        return Decimal::from_parts(0, 0, false);
    }
    bool integral = decimal_is_integer(exponent);
    if (base.negative && !integral) return fail_with("Cannot raise a negative number to a fractional power.");
    u128 n = decimal_trunc(decimal_abs(exponent)).mantissa();
    bool negative = base.negative && integral && (n & 1);
    if (integral) {
        auto power = exact_power(base.mantissa(), n);
        u128 scale = static_cast<u128>(base.scale) * n;
        if (power && !exponent_negative && scale <= 100'000)
            return decimal_fit(*power, static_cast<uint32_t>(scale), negative, false);
        // A reciprocal is exact division when the power itself fits exactly.
        if (power && scale <= Decimal::MAX_SCALE && wide_fits(*power, Decimal::MAX_MANTISSA))
            return decimal_div(Decimal::from_int(1),
                               Decimal::from_parts(wide_low(*power), static_cast<uint32_t>(scale), negative));
        // An integral power keeps every place that fits, as repeated products would.
        return fixed_power(base, n, exponent_negative, negative);
    }
    Fixed y = mul(fixed_from(exponent), ln_of(decimal_abs(base)));
    TRY(Decimal result, exp_of(y, negative));
    // A fractional power drops trailing zeros (4 ** 0.5 is 2).
    return decimal_normalize(result);
}

}  // namespace zerith
