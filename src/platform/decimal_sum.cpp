#include <algorithm>

#include "platform/decimal64.h"

namespace zerith {

namespace {

using i128 = __int128;

// One pass: the total is raised whenever a term of a larger scale arrives,
// so every partial sum is exact when none leaves 64 bits.
std::optional<Decimal> small_sum(std::span<const Decimal> decimals) {
    int64_t total = 0;
    uint32_t scale = 0;
    for (const Decimal& d : decimals) {
        if (d.scale > scale) {
            const uint32_t raise = d.scale - scale;
            if (raise > detail::MAX_RAISE_64 ||
                __builtin_mul_overflow(total, detail::POWERS_OF_TEN_64[raise], &total))
                return std::nullopt;
            scale = d.scale;
        }
        const uint32_t raise = scale - d.scale;
        int64_t term = 0;
        if ((d.hi | (d.lo >> 63)) != 0 || raise > detail::MAX_RAISE_64 ||
            __builtin_mul_overflow(detail::signed_mantissa(d, false), detail::POWERS_OF_TEN_64[raise], &term) ||
            __builtin_add_overflow(total, term, &total))
            return std::nullopt;
    }
    return decimal_of64(total, scale);
}

// The same as 128-bit integers at the largest scale.
std::optional<Decimal> wide_sum(std::span<const Decimal> decimals) {
    uint32_t scale = 0;
    for (const Decimal& d : decimals) scale = std::max<uint32_t>(scale, d.scale);
    const i128 limit = static_cast<i128>(Decimal::MAX_MANTISSA);
    i128 total = 0;
    for (const Decimal& d : decimals) {
        const uint32_t raise = scale - d.scale;
        const u128 mantissa = d.mantissa();
        if (mantissa > detail::MAX_BEFORE_RAISE[raise]) return std::nullopt;
        const auto term = static_cast<i128>(mantissa * detail::POWERS_OF_TEN[raise]);
        total += d.negative ? -term : term;
        if (total > limit || total < -limit) return std::nullopt;
    }
    const bool negative = total < 0;
    return Decimal::from_parts(static_cast<u128>(negative ? -total : total), scale, negative);
}

}  // namespace

std::optional<Decimal> decimal_exact_sum(std::span<const Decimal> decimals) {
    if (auto total = small_sum(decimals)) return total;
    return wide_sum(decimals);
}

}  // namespace zerith
