/*
 * Implements the numeric operators on Number values. Add, subtract and multiply keep two ints as a
 * checked 64-bit int and otherwise widen both sides to Decimal. Division always yields a decimal,
 * while floor division and modulo stay in ints when both operands are ints. The division-like
 * operators check the divisor for zero before anything else. Int overflow comes back as the
 * TOO_LARGE failure rather than a wrapped value.
 */
#include <limits>

#include "engine/operators/arithmetic.h"

namespace zerith {

namespace {

using DecimalOp = Result<Decimal> (*)(const Decimal&, const Decimal&);
using IntOp = bool (*)(int64_t, int64_t, int64_t*);

// These GCC/Clang builtins store the wrapped result and return true on overflow, which
// int_or_decimal turns into TOO_LARGE.
bool add_overflows(int64_t a, int64_t b, int64_t* out) { return __builtin_add_overflow(a, b, out); }
bool sub_overflows(int64_t a, int64_t b, int64_t* out) { return __builtin_sub_overflow(a, b, out); }
bool mul_overflows(int64_t a, int64_t b, int64_t* out) { return __builtin_mul_overflow(a, b, out); }

Result<void> expect_numbers(const Value& left, const Value& right) {
    if (!left.is<Number>() || !right.is<Number>()) return fail_with("Expected numbers");
    return {};
}

// Callers check first that both sides are Numbers, which as<Number> relies on.
Decimal widen(const Value& v) { return number_to_decimal(v.as<Number>()); }

// Two ints stay ints (checked); anything else is computed on widened decimals.
Result<Value> int_or_decimal(const Value& left, const Value& right, IntOp int_op, DecimalOp decimal_op) {
    TRY_VOID(expect_numbers(left, right));
    // For example, 2 + 3 gives int 5, but 2 + 3.0 widens both sides and gives a decimal.
    if (left.is_int() && right.is_int()) {
        int64_t out = 0;
        // For example, the largest int64 plus 1 fails here instead of wrapping to the smallest.
        if (int_op(left.int_value(), right.int_value(), &out)) return fail_with(std::string(TOO_LARGE));
        return Value::integer(out);
    }
    TRY(Decimal out, decimal_op(widen(left), widen(right)));
    return Value::decimal(out);
}

// The zero check comes before any other, so infinity / 0 reports the zero.
Result<std::pair<Decimal, Decimal>> widened_with_divisor(const Value& left, const Value& right) {
    TRY_VOID(expect_numbers(left, right));
    Decimal divisor = widen(right);
    if (divisor.is_zero()) return fail_with(std::string(DIVIDE_BY_ZERO));
    return std::pair{widen(left), divisor};
}

}  // namespace

Result<Decimal> divide_decimals(const Decimal& a, const Decimal& b) {
    if (b.scale == 0 && b.hi == 0 && b.lo != 0 && !a.is_zero()) {
        const u128 mantissa = a.mantissa();
        const u128 quotient = mantissa / b.lo;
        // For example, 7.50 / 3 has mantissa 750 at scale 2. Since 750 / 3 = 250 exactly, the
        // result is 2.50, normalized to 2.5. For 1 / 3 the check 0·3 ≠ 1 fails, and decimal_div
        // does the work.
        if (quotient * b.lo == mantissa)
            return decimal_normalize(Decimal::from_parts(quotient, a.scale, a.negative != b.negative));
    }
    return decimal_div(a, b);
}

Result<Value> numeric_add(const Value& left, const Value& right) {
    return int_or_decimal(left, right, add_overflows, decimal_add);
}

Result<Value> numeric_subtract(const Value& left, const Value& right) {
    return int_or_decimal(left, right, sub_overflows, decimal_sub);
}

Result<Value> numeric_multiply(const Value& left, const Value& right) {
    return int_or_decimal(left, right, mul_overflows, decimal_mul);
}

Result<Value> numeric_divide(const Value& left, const Value& right) {
    TRY(auto operands, widened_with_divisor(left, right));
    auto [dividend, divisor] = operands;
    // Infinity divided by infinity is refused before dividing, while infinity over a finite
    // nonzero divisor goes on to the division.
    if (dividend.is_infinite() && divisor.is_infinite())
        return fail_with("infinity divided by infinity is indeterminate");
    TRY(Decimal quotient, divide_decimals(dividend, divisor));
    return Value::decimal(quotient);
}

Result<Value> numeric_floordiv(const Value& left, const Value& right) {
    if (left.is_int() && right.is_int()) {
        // Exact in 64 bits; the one quotient that leaves the range is an
        // overflow like every other int overflow, not a silent wrap.
        int64_t a = left.int_value(), b = right.int_value();
        if (b == 0) return fail_with(std::string(DIVIDE_BY_ZERO));
        if (a == std::numeric_limits<int64_t>::min() && b == -1) return fail_with(std::string(TOO_LARGE));
        int64_t quotient = a / b;
        // C++ division truncates toward zero. When there is a remainder and the signs differ,
        // stepping down once gives the floor. For example, -7 // 2 computes -7/2 = -3 with
        // remainder -1, so the result is -4.
        if (a % b != 0 && ((a < 0) != (b < 0))) --quotient;
        return Value::integer(quotient);
    }
    TRY(auto operands, widened_with_divisor(left, right));
    // Decimal floor division divides exactly and then floors; for example, 7.5 // 2 gives 3.75,
    // floored to 3.
    TRY(Decimal quotient, decimal_div(operands.first, operands.second));
    TRY(Decimal floor, decimal_floor(quotient));
    return Value::decimal(floor);
}

Result<Value> numeric_modulo(const Value& left, const Value& right) {
    if (left.is_int() && right.is_int()) {
        if (right.int_value() == 0) return fail_with(std::string(DIVIDE_BY_ZERO));
        // Any int modulo -1 is 0; asking the hardware traps on the smallest int.
        if (right.int_value() == -1) return Value::integer(0);
        // C++ % truncates, so the result takes the dividend's sign: -7 % 3 gives -1, not 2.
        return Value::integer(left.int_value() % right.int_value());
    }
    TRY(auto operands, widened_with_divisor(left, right));
    TRY(Decimal remainder, decimal_rem(operands.first, operands.second));
    return Value::decimal(remainder);
}

Result<Value> numeric_power(const Value& left, const Value& right) {
    TRY_VOID(expect_numbers(left, right));
    // Both sides widen to decimals, so even int ^ int returns a decimal. An exponent of 100001 or
    // -100001 is refused, while 100000 reaches decimal_pow.
    Decimal exponent = widen(right);
    // Whole powers cost the exponent's digits; the bound keeps fractional ones
    // and absurd inputs from wasting time on a result that cannot fit.
    if (decimal_compare(decimal_abs(exponent), Decimal::from_int(100'000)) > 0)
        return fail_with("The exponent is too large.");
    TRY(Decimal power, decimal_pow(widen(left), exponent));
    return Value::decimal(power);
}

}  // namespace zerith
