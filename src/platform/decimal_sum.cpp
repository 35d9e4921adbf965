#include <algorithm>

#include "platform/decimal64.h"

namespace zerith {

namespace {

using i128 = __int128;

std::optional<Decimal> small_sum(std::span<const Decimal> decimals) {
    DecimalTotal64 total;
    for (const Decimal& d : decimals)
        if (!total.add(d, false)) return std::nullopt;
    return total.value();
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
