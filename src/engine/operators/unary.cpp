/*
 * Unary operators on values: identity, integer and decimal negation, integer factorial, and
 * negation of durations, complex numbers and quantities. Apart from identity, each checks the
 * operand's type first and returns an error for any other type. Integer and duration negation
 * report TOO_LARGE where the smallest value has no positive counterpart.
 */
#include <limits>

#include "engine/operators/arithmetic.h"

namespace zerith {

// Returns the operand unchanged, whatever its type.
Result<Value> unary_identity(const Value& operand) { return operand; }

Result<Value> int_negate(const Value& operand) {
    if (!operand.is_int()) return fail_with("Expected number");
    int64_t out = 0;
    if (__builtin_sub_overflow(int64_t{0}, operand.int_value(), &out)) return fail_with(std::string(TOO_LARGE));
    return Value::integer(out);
}

Result<Value> decimal_negate_value(const Value& operand) {
    if (!operand.is_decimal()) return fail_with("Expected number");
    return Value::decimal(decimal_negate(operand.decimal_value()));
}

Result<Value> int_factorial(const Value& operand) {
    if (!operand.is_int()) return fail_with("Expected int");
    int64_t n = operand.int_value();
    if (n < 0) return fail_with("Factorial (!) is not defined for negative numbers.");
    // 20! is 2432902008176640000, which fits an int64, while 21! does not, so the loop below
    // cannot overflow; 0! and 1! never enter the loop and return 1.
    if (n > 20)
        return fail_with("Factorial (!) overflows a 64-bit int above 20! \u2014 the largest value this engine can represent.");
    int64_t product = 1;
    for (int64_t k = 2; k <= n; ++k) product *= k;
    return Value::integer(product);
}

Result<Value> duration_negate(const Value& operand) {
    if (!operand.is<Duration>()) return fail_with("Expected duration");
    const Duration& d = operand.as<Duration>();
    // The smallest field value has no positive counterpart.
    if (d.months == std::numeric_limits<int32_t>::min() || d.days == std::numeric_limits<int32_t>::min() ||
        d.seconds == std::numeric_limits<int64_t>::min())
        return fail_with(std::string(TOO_LARGE));
    return Value(Duration{-d.months, -d.days, -d.seconds});
}

Result<Value> complex_negate(const Value& operand) {
    if (!operand.is<Complex>()) return fail_with("Expected complex");
    const Complex& c = operand.as<Complex>();
    return Value(Complex{decimal_negate(c.real), decimal_negate(c.imag)});
}

Result<Value> quantity_negate(const Value& operand) {
    if (!operand.is<Quantity>()) return fail_with("Expected quantity");
    const Quantity& q = operand.as<Quantity>();
    // Rebuilding through Quantity::make lets it refuse the negated amount for this kind, and that
    // failure is passed on.
    TRY(Quantity negated, Quantity::make(decimal_negate(q.amount), q.kind));
    return Value(negated);
}

}  // namespace zerith
