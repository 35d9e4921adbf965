#include "platform/decimal_wide.h"

namespace zerith {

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

Result<Decimal> decimal_pow(const Decimal&, const Decimal&) {
    return fail_with("not built yet");
}

}  // namespace zerith
