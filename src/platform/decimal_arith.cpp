#include "platform/decimal_wide.h"

namespace zerith {

namespace {

constexpr std::string_view DIVISION_BY_ZERO = "Division by zero.";

u128 pow10(uint32_t exponent) {
    u128 result = 1;
    for (uint32_t i = 0; i < exponent; ++i) result *= 10;
    return result;
}

Wide aligned(const Decimal& d, uint32_t scale) {
    Wide w = wide_from(d.mantissa());
    wide_mul_pow10(w, scale - d.scale);
    return w;
}

bool is_negative(const Decimal& d) { return d.negative && !d.is_zero(); }

Result<Decimal> signed_sum(const Decimal& a, const Decimal& b, bool negate_b) {
    // Common case: the scales agree, or one aligns within 96 bits.
    if (Decimal sum = a; decimal_add_fast(sum, b, negate_b)) return sum;
    bool x_neg = is_negative(a), y_neg = is_negative(b) != negate_b;
    uint32_t scale = a.scale > b.scale ? a.scale : b.scale;
    Wide x = aligned(a, scale), y = aligned(b, scale);
    if (x_neg == y_neg) return decimal_fit(wide_add(x, y), scale, x_neg, false);
    if (wide_compare(x, y) >= 0) return decimal_fit(wide_sub(x, y), scale, x_neg, false);
    return decimal_fit(wide_sub(y, x), scale, y_neg, false);
}

enum class Direction { HalfEven, HalfAway, TowardZero, Floor, Ceiling };

// Rounding to fewer places only shrinks the mantissa, so it cannot overflow.
// A value that rounds to zero becomes a plain zero; a zero keeps its sign.
Decimal round_to(const Decimal& d, uint32_t places, Direction direction) {
    if (places >= d.scale) return d;
    u128 unit = pow10(d.scale - places), mantissa = d.mantissa();
    u128 kept = mantissa / unit, dropped = mantissa % unit, half = unit / 2;
    bool up = false;
    switch (direction) {
        case Direction::HalfEven: up = dropped > half || (dropped == half && (kept & 1)); break;
        case Direction::HalfAway: up = dropped >= half; break;
        case Direction::TowardZero: break;
        case Direction::Floor: up = dropped != 0 && d.negative; break;
        case Direction::Ceiling: up = dropped != 0 && !d.negative; break;
    }
    if (up) ++kept;
    return Decimal::from_parts(kept, places, d.negative && (kept != 0 || d.is_zero()));
}

}  // namespace

Result<Decimal> decimal_add(const Decimal& a, const Decimal& b) { return signed_sum(a, b, false); }

Result<Decimal> decimal_sub(const Decimal& a, const Decimal& b) { return signed_sum(a, b, true); }

Result<Decimal> decimal_mul(const Decimal& a, const Decimal& b) {
    if (Decimal product = a; decimal_mul_fast(product, b)) return product;
    Wide product = wide_mul(wide_from(a.mantissa()), wide_from(b.mantissa()));
    return decimal_fit(product, a.scale + b.scale, a.negative != b.negative, false);
}

Result<Decimal> decimal_div(const Decimal& a, const Decimal& b) {
    if (b.is_zero()) return fail_with(std::string(DIVISION_BY_ZERO));
    // The quotient is taken to 29 places, one guard digit past the limit, with
    // the remainder as a sticky flag, then fitted. Its scale is the smallest
    // that holds the fitted value: 1/4 is 0.25 and 6.0/2 is 3, while a quotient
    // that does not terminate keeps every place that fits (1/3 has 28).
    constexpr uint32_t WORKING_SCALE = Decimal::MAX_SCALE + 1;
    Wide n = wide_from(a.mantissa());
    wide_mul_pow10(n, WORKING_SCALE + b.scale - a.scale);
    bool sticky = wide_div_small(n, b.mantissa()) != 0;
    TRY(Decimal quotient, decimal_fit(n, WORKING_SCALE, a.negative != b.negative, sticky));
    return decimal_normalize(quotient);
}

Result<Decimal> decimal_rem(const Decimal& a, const Decimal& b) {
    if (b.is_zero()) return fail_with(std::string(DIVISION_BY_ZERO));
    uint32_t scale = a.scale > b.scale ? a.scale : b.scale;
    Wide x = aligned(a, scale), y = aligned(b, scale);
    // A divisor beyond 96 bits after alignment exceeds the dividend, which is
    // then its own remainder.
    if (wide_fits(y, Decimal::MAX_MANTISSA)) x = wide_from(wide_div_small(x, wide_low(y)));
    return decimal_fit(x, scale, a.negative, false);
}

Result<Decimal> decimal_round(const Decimal& d, uint32_t places, Rounding mode) {
    return round_to(d, places, mode == Rounding::HalfEven ? Direction::HalfEven : Direction::HalfAway);
}

Decimal decimal_trunc(const Decimal& d) { return round_to(d, 0, Direction::TowardZero); }

Result<Decimal> decimal_floor(const Decimal& d) { return round_to(d, 0, Direction::Floor); }

Result<Decimal> decimal_ceil(const Decimal& d) { return round_to(d, 0, Direction::Ceiling); }

}  // namespace zerith
