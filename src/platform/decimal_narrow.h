// The narrow form of a decimal whose magnitude fits 64 bits: the magnitude,
// and one tag byte holding the scale (its low five bits) and the sign (its
// top bit, so -0 keeps its sign). 9 bytes, packed, so a lane of them moves
// little more than half the bytes of 16-byte decimals, and a row read at
// random is still (nearly always) one cache line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/decimal.h"

namespace zerith {

struct [[gnu::packed]] NarrowDecimal {
    uint64_t magnitude = 0;
    uint8_t tag = 0;
};
static_assert(sizeof(NarrowDecimal) == 9);

inline constexpr uint8_t NARROW_SCALE_BITS = 0x1f;
inline constexpr uint8_t NARROW_SIGN = 0x80;

inline bool fits_narrow(const Decimal& d) { return d.hi == 0; }

// A decimal that fits.
inline NarrowDecimal narrowed(const Decimal& d) {
    return {d.lo, static_cast<uint8_t>(d.scale | (d.negative ? NARROW_SIGN : 0))};
}

// Inlined where the row is used, the high word is known to be zero.
inline Decimal widened(const NarrowDecimal& n) {
    Decimal d;
    d.lo = n.magnitude;
    d.scale = n.tag & NARROW_SCALE_BITS;
    d.negative = (n.tag & NARROW_SIGN) != 0;
    return d;
}

// decimal_exact_sum over narrow rows.
std::optional<Decimal> decimal_exact_sum(std::span<const NarrowDecimal> rows);

}  // namespace zerith
