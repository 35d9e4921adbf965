/*
 * Sums decimals exactly. A cheap 64-bit running total is tried first, and a signed 128-bit pass at
 * the largest scale runs when that fails. Both passes read rows through an accessor, so plain and
 * narrow decimals share one code path.
 */
#include <algorithm>

#include "platform/decimal64.h"
#include "platform/decimal_narrow.h"

namespace zerith {

namespace {

using i128 = __int128;

// `row(i)` reads row i of `count`; inlined, a narrow row's high word is known zero.
template <class Row>
std::optional<Decimal> small_sum(size_t count, Row row) {
    DecimalTotal64 total;
    for (size_t i = 0; i < count; ++i)
        if (!total.add(row(i), false)) return std::nullopt;
    return total.value();
}

// The same as 128-bit integers at the largest scale.
template <class Row>
std::optional<Decimal> wide_sum(size_t count, Row row) {
    uint32_t scale = 0;
    // A first pass finds the largest scale, so no partial total ever needs rescaling.
    for (size_t i = 0; i < count; ++i) scale = std::max<uint32_t>(scale, row(i).scale);
    const i128 limit = static_cast<i128>(Decimal::MAX_MANTISSA);
    i128 total = 0;
    for (size_t i = 0; i < count; ++i) {
        const Decimal d = row(i);
        const uint32_t raise = scale - d.scale;
        const u128 mantissa = d.mantissa();
        // The raised mantissa is checked against the per-raise bound before the multiplication,
        // never after it.
        if (mantissa > detail::MAX_BEFORE_RAISE[raise]) return std::nullopt;
        const auto term = static_cast<i128>(mantissa * detail::POWERS_OF_TEN[raise]);
        total += d.negative ? -term : term;
        // Checking after each term keeps every partial sum within the 96-bit magnitude, so the
        // running total in 128 bits cannot overflow.
        if (total > limit || total < -limit) return std::nullopt;
    }
    const bool negative = total < 0;
    // A zero total is stored as positive at the largest scale.
    return Decimal::from_parts(static_cast<u128>(negative ? -total : total), scale, negative);
}

template <class Row>
std::optional<Decimal> exact_sum(size_t count, Row row) {
    if (auto total = small_sum(count, row)) return total;
    return wide_sum(count, row);
}

}  // namespace

std::optional<Decimal> decimal_exact_sum(std::span<const Decimal> decimals) {
    return exact_sum(decimals.size(), [decimals](size_t i) { return decimals[i]; });
}

std::optional<Decimal> decimal_exact_sum(std::span<const NarrowDecimal> rows) {
    return exact_sum(rows.size(), [rows](size_t i) { return widened(rows[i]); });
}

}  // namespace zerith
