// Unsigned 512-bit integer for the decimal's intermediate results: aligned sums,
// full products, scaled dividends and the fixed-point work of sqrt and pow.
// Internal to the decimal files.
#pragma once

#include <array>
#include <cstdint>

#include "platform/decimal.h"

namespace zerith {

struct Wide {
    std::array<uint32_t, 16> limb{};  // little-endian
};

Wide wide_from(u128 value);
bool wide_is_zero(const Wide& w);
int wide_compare(const Wide& a, const Wide& b);
bool wide_fits(const Wide& w, u128 max);  // w <= max
u128 wide_low(const Wide& w);             // low 128 bits
unsigned wide_bit_length(const Wide& w);

Wide wide_add(const Wide& a, const Wide& b);
Wide wide_sub(const Wide& a, const Wide& b);  // requires a >= b
Wide wide_mul(const Wide& a, const Wide& b);  // caller keeps the product in range
void wide_mul_small(Wide& w, uint32_t factor);
void wide_mul_pow10(Wide& w, unsigned exponent);
void wide_shift_right(Wide& w, unsigned bits);
void wide_shift_left(Wide& w, unsigned bits);

// Divides n in place by d (nonzero) and returns the remainder, without the
// general 128-bit division routine.
uint64_t u128_divmod(u128& n, uint64_t d);

// Divides in place by a divisor below 2^96 and returns the remainder.
u128 wide_div_small(Wide& w, u128 divisor);
// Divides in place by 10^exponent; sets `inexact` when a nonzero remainder is dropped.
void wide_div_pow10(Wide& w, unsigned exponent, bool& inexact);
// Full division; quotient in place, remainder returned. Divisor must be nonzero.
Wide wide_div(Wide& w, const Wide& divisor);
// Floor of the square root; sets `inexact` when w is not a perfect square.
Wide wide_sqrt(const Wide& w, bool& inexact);

// Fits an exact magnitude n * 10^-scale (plus a fraction below one unit of the
// last place when `sticky`) into a decimal: the largest scale <= 28 whose
// mantissa fits 96 bits, rounded half to even from the exact value. A zero
// result is never negative. Fails with DECIMAL_OVERFLOW when even scale 0 does
// not fit.
Result<Decimal> decimal_fit(Wide n, uint32_t scale, bool negative, bool sticky);

}  // namespace zerith
