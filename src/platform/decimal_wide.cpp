/*
 * Implements fixed 16-limb (512-bit) unsigned arithmetic for decimal operations, and the final
 * rounding into a Decimal. Limbs are 32-bit and little-endian, so every loop carries or borrows
 * through 64-bit intermediates. Add, multiply and the shifts keep only the low 512 bits. Division
 * comes in three sizes: divide_step does one 128-by-64 division, wide_div_small walks limbs from
 * the top under a running remainder, and wide_div falls back to bit-by-bit long division for
 * divisors past the mantissa limit. decimal_fit ties these together, dropping digits from an exact
 * wide result until it fits a mantissa, rounding half to even.
 */
#include "platform/decimal_wide.h"

namespace zerith {

namespace {

constexpr size_t LIMBS = 16;

// 10^9 is the largest power of ten in a limb; larger powers go in steps.
constexpr uint32_t POW10_LIMB[] = {1,      10,      100,      1000,      10000,
                                   100000, 1000000, 10000000, 100000000, 1000000000};

size_t used_limbs(const Wide& w) {
    size_t used = LIMBS;
    while (used > 0 && !w.limb[used - 1]) --used;
    return used;
}

u128 pow10_u128(unsigned exponent) {
    u128 result = 1;
    // Plain repeated multiplication; the only caller passes at most 28, so the result fits 128
    // bits.
    for (unsigned i = 0; i < exponent; ++i) result *= 10;
    return result;
}

}  // namespace

Wide wide_from(u128 value) {
    Wide w;
    for (size_t i = 0; i < 4; ++i) w.limb[i] = static_cast<uint32_t>(value >> (32 * i));
    return w;
}

bool wide_is_zero(const Wide& w) {
    for (uint32_t limb : w.limb)
        if (limb) return false;
    return true;
}

int wide_compare(const Wide& a, const Wide& b) {
    // Compares from the most significant limb down, so the first difference decides the sign.
    for (size_t i = LIMBS; i-- > 0;)
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

bool wide_fits(const Wide& w, u128 max) {
    for (size_t i = 4; i < LIMBS; ++i)
        if (w.limb[i]) return false;
    return wide_low(w) <= max;
}

u128 wide_low(const Wide& w) {
    u128 value = 0;
    for (size_t i = 4; i-- > 0;) value = (value << 32) | w.limb[i];
    return value;
}

unsigned wide_bit_length(const Wide& w) {
    for (size_t i = LIMBS; i-- > 0;)
        if (w.limb[i]) return static_cast<unsigned>(32 * i + 32 - __builtin_clz(w.limb[i]));
    return 0;
}

Wide wide_add(const Wide& a, const Wide& b) {
    Wide sum;
    uint64_t carry = 0;
    for (size_t i = 0; i < LIMBS; ++i) {
        // Two limbs plus the previous carry stay below 2^33, so the carry is 0 or 1; a carry out
        // of the top limb is not kept.
        carry += static_cast<uint64_t>(a.limb[i]) + b.limb[i];
        sum.limb[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
    }
    return sum;
}

Wide wide_sub(const Wide& a, const Wide& b) {
    Wide diff;
    int64_t borrow = 0;
    for (size_t i = 0; i < LIMBS; ++i) {
        int64_t d = static_cast<int64_t>(a.limb[i]) - b.limb[i] - borrow;
        borrow = d < 0;
        // A negative d gets 2^32 added back and passes the borrow on: 0 - 1 gives 0xFFFFFFFF with
        // borrow 1.
        diff.limb[i] = static_cast<uint32_t>(d + (borrow << 32));
    }
    return diff;
}

Wide wide_mul(const Wide& a, const Wide& b) {
    Wide product;
    for (size_t i = 0; i < LIMBS; ++i) {
        if (!a.limb[i]) continue;
        uint64_t carry = 0;
        // Only partial products landing below limb 16 are formed, so the result is the product
        // modulo 2^512. Each step, limb * limb + limb + carry, stays below 2^64.
        for (size_t j = 0; i + j < LIMBS; ++j) {
            carry += static_cast<uint64_t>(a.limb[i]) * b.limb[j] + product.limb[i + j];
            product.limb[i + j] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
    }
    return product;
}

void wide_mul_small(Wide& w, uint32_t factor) {
    // Limbs above the used ones stay zero but for the last carry.
    size_t used = used_limbs(w);
    uint64_t carry = 0;
    for (size_t i = 0; i < used; ++i) {
        carry += static_cast<uint64_t>(w.limb[i]) * factor;
        w.limb[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
    }
    if (used < LIMBS) w.limb[used] = static_cast<uint32_t>(carry);
}

void wide_mul_pow10(Wide& w, unsigned exponent) {
    // 10^9 is the largest power of ten in a limb, so exponent 20 multiplies by 10^9, 10^9, then
    // 10^2.
    for (; exponent >= 9; exponent -= 9) wide_mul_small(w, POW10_LIMB[9]);
    if (exponent) wide_mul_small(w, POW10_LIMB[exponent]);
}

void wide_shift_right(Wide& w, unsigned bits) {
    Wide out;
    size_t limbs = bits / 32, rest = bits % 32;
    for (size_t i = 0; i + limbs < LIMBS; ++i) {
        uint64_t pair = w.limb[i + limbs];
        if (i + limbs + 1 < LIMBS) pair |= static_cast<uint64_t>(w.limb[i + limbs + 1]) << 32;
        out.limb[i] = static_cast<uint32_t>(pair >> rest);
    }
    w = out;
}

void wide_shift_left(Wide& w, unsigned bits) {
    Wide out;
    size_t limbs = bits / 32, rest = bits % 32;
    for (size_t i = limbs; i < LIMBS; ++i) {
        uint64_t pair = static_cast<uint64_t>(w.limb[i - limbs]) << 32;
        if (i > limbs) pair |= w.limb[i - limbs - 1];
        // pair holds the source limb in its high half and the limb below it in its low half;
        // shifting by 32 - rest keeps the wanted bits, and rest 0 yields the source limb
        // unchanged.
        out.limb[i] = static_cast<uint32_t>(pair >> (32 - rest));
    }
    w = out;
}

namespace {

// One step of long division: (high * 2^64 + low) / d with high < d, so the
// quotient fits 64 bits.
uint64_t divide_step(uint64_t high, uint64_t low, uint64_t d, uint64_t& rem) {
#if defined(__x86_64__)
    uint64_t quotient;
    asm("divq %4" : "=a"(quotient), "=d"(rem) : "a"(low), "d"(high), "rm"(d));
    return quotient;
#else
    u128 n = (static_cast<u128>(high) << 64) | low;
    rem = static_cast<uint64_t>(n % d);
    return static_cast<uint64_t>(n / d);
#endif
}

}  // namespace

uint64_t u128_divmod(u128& n, uint64_t d) {
    uint64_t high = static_cast<uint64_t>(n >> 64), low = static_cast<uint64_t>(n);
    // Dividing the high word first leaves rem below d, which divide_step needs for its quotient to
    // fit 64 bits.
    uint64_t rem = high % d;
    uint64_t quotient_high = high / d;
    uint64_t quotient_low = divide_step(rem, low, d, rem);
    n = (static_cast<u128>(quotient_high) << 64) | quotient_low;
    return rem;
}

u128 wide_div_small(Wide& w, u128 divisor) {
    size_t used = used_limbs(w);
    if (divisor >> 64 == 0) {
        // Two limbs at a time under a remainder below the 64-bit divisor.
        const auto d = static_cast<uint64_t>(divisor);
        uint64_t rem = 0;
        // An odd count rounds up to even so the walk takes limb pairs; the extra limb read is
        // zero. Each pair's quotient fits 64 bits because rem < d.
        size_t i = used + (used & 1);
        while (i > 0) {
            i -= 2;
            uint64_t pair = (static_cast<uint64_t>(w.limb[i + 1]) << 32) | w.limb[i];
            uint64_t quotient = divide_step(rem, pair, d, rem);
            w.limb[i + 1] = static_cast<uint32_t>(quotient >> 32);
            w.limb[i] = static_cast<uint32_t>(quotient);
        }
        return rem;
    }
    // The running remainder stays below the divisor (< 2^96), so with one more
    // limb it still fits 128 bits.
    u128 rem = 0;
    for (size_t i = used; i-- > 0;) {
        rem = (rem << 32) | w.limb[i];
        w.limb[i] = static_cast<uint32_t>(rem / divisor);
        rem %= divisor;
    }
    return rem;
}

void wide_div_pow10(Wide& w, unsigned exponent, bool& inexact) {
    for (; exponent > 0;) {
        // Steps of at most 10^28, the largest power of ten below the 2^96 that wide_div_small
        // accepts; each nonzero remainder marks the result inexact.
        unsigned step = exponent < 28 ? exponent : 28;
        if (wide_div_small(w, pow10_u128(step))) inexact = true;
        exponent -= step;
    }
}

Wide wide_div(Wide& w, const Wide& divisor) {
    // A divisor within the mantissa limit takes the short path. Otherwise restoring long division
    // brings in one bit of w per step, from the top, and subtracts the divisor whenever the
    // remainder reaches it.
    if (wide_fits(divisor, Decimal::MAX_MANTISSA)) return wide_from(wide_div_small(w, wide_low(divisor)));
    Wide quotient, rem;
    for (unsigned bit = wide_bit_length(w); bit-- > 0;) {
        wide_shift_left(rem, 1);
        rem.limb[0] |= (w.limb[bit / 32] >> (bit % 32)) & 1;
        if (wide_compare(rem, divisor) >= 0) {
            rem = wide_sub(rem, divisor);
            quotient.limb[bit / 32] |= 1u << (bit % 32);
        }
    }
    w = quotient;
    return rem;
}

Wide wide_sqrt(const Wide& w, bool& inexact) {
    Wide rest = w, root, bit = wide_from(1);
    unsigned length = wide_bit_length(w);
    if (length == 0) return root;
    // Starts at the largest power of four not above w. For w = 10 (length 4), bit = 4: root goes 0
    // to 4 with rest 6, then to 3 with rest 1, so the result is 3, inexact.
    wide_shift_left(bit, (length - 1) & ~1u);
    while (!wide_is_zero(bit)) {
        Wide trial = wide_add(root, bit);
        wide_shift_right(root, 1);
        if (wide_compare(rest, trial) >= 0) {
            rest = wide_sub(rest, trial);
            root = wide_add(root, bit);
        }
        wide_shift_right(bit, 2);
    }
    if (!wide_is_zero(rest)) inexact = true;
    return root;
}

Result<Decimal> decimal_fit(Wide n, uint32_t scale, bool negative, bool sticky) {
    // A scale above the maximum must first lose at least that many digits.
    uint32_t drop = scale > Decimal::MAX_SCALE ? scale - Decimal::MAX_SCALE : 0;
    if (drop == 0 && !sticky && wide_fits(n, Decimal::MAX_MANTISSA))
        return Decimal::from_parts(wide_low(n), scale, negative && !wide_is_zero(n));
    if (scale == 0) return fail_with(std::string(DECIMAL_OVERFLOW));
    // With no forced drop, the value is too wide or carries a sticky fraction, so at least one
    // digit goes.
    if (drop == 0) drop = 1;
    // Keep the quotient of the drop, the last dropped digit and whether any
    // digit below it was nonzero: together they decide the rounding exactly.
    if (drop > 1) wide_div_pow10(n, drop - 1, sticky);
    uint32_t digit = static_cast<uint32_t>(wide_div_small(n, 10));
    for (;;) {
        // Half to even: with digit 5 and no sticky fraction, a quotient of 2 stays 2 and 3 becomes
        // 4. A sticky fraction makes any 5 round up.
        bool up = digit > 5 || (digit == 5 && (sticky || (n.limb[0] & 1)));
        Wide rounded = up ? wide_add(n, wide_from(1)) : n;
        if (wide_fits(rounded, Decimal::MAX_MANTISSA))
            return Decimal::from_parts(wide_low(rounded), scale - drop, negative && !wide_is_zero(rounded));
        // Rounding up can carry past the limit, so another digit is dropped while the scale
        // allows; the digit just dropped joins the sticky flag.
        if (drop == scale) return fail_with(std::string(DECIMAL_OVERFLOW));
        sticky = sticky || digit != 0;
        digit = static_cast<uint32_t>(wide_div_small(n, 10));
        ++drop;
    }
}

}  // namespace zerith
