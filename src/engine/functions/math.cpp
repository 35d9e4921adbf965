/*
 * Registers re, im and conj for complex numbers, plus ceil, which rounds a value up to a whole
 * multiple of a step. Each function pairs a check on argument types with an implementation that
 * checks its values again at run time. ceil chooses its road by value kind. Durations are worked
 * in whole seconds with 128-bit arithmetic. Quantities and plain numbers use an exact decimal
 * ceiling, and the result stays an int only when both arguments are ints.
 */
#include "engine/functions/math.h"

#include "engine/functions/helpers.h"

namespace zerith {

namespace {

// Shared by re, im and conj; the result type name is fixed per function, decimal for the parts and
// complex for conj.
Result<Type> complex_only(const std::vector<Type>& args, const Call& call, std::string_view name,
                          std::string_view result) {
    if (as_str(args[0]) != "complex")
        return std::unexpected(fail(call, std::string(name) + "() requires a complex number."));
    return Type::flat(std::string(result));
}

Result<Complex> complex_argument(const Value& z, std::string_view name) {
    // Run-time guard matching complex_only, in case a non-complex value arrives.
    if (!z.is<Complex>()) return fail_with(std::string(name) + "() requires a complex number.");
    return z.as<Complex>();
}

Result<Type> re_result(const std::vector<Type>& args, const Call& call) {
    return complex_only(args, call, "re", "decimal");
}
Result<Type> im_result(const std::vector<Type>& args, const Call& call) {
    return complex_only(args, call, "im", "decimal");
}
Result<Type> conj_result(const std::vector<Type>& args, const Call& call) {
    return complex_only(args, call, "conj", "complex");
}

Result<Value> re_impl(std::vector<Value>& args) {
    TRY(Complex z, complex_argument(args[0], "re"));
    return Value::decimal(z.real);
}

Result<Value> im_impl(std::vector<Value>& args) {
    TRY(Complex z, complex_argument(args[0], "im"));
    return Value::decimal(z.imag);
}

Result<Value> conj_impl(std::vector<Value>& args) {
    TRY(Complex z, complex_argument(args[0], "conj"));
    // Only the imaginary part changes sign; the real part is kept as it is.
    return Value(Complex{z.real, decimal_negate(z.imag)});
}

Result<Type> ceil_result(const std::vector<Type>& args, const Call& call) {
    std::string x = as_str(args[0]);
    // Both arguments must share one type name from the list, and the result takes x's type.
    if (x != as_str(args[1]))
        return std::unexpected(fail(call, "ceil() requires x and multiple to be the same kind of value."));
    if (!one_of(x, {"int", "decimal", "currency", "tonnage", "percent", "duration"}))
        return std::unexpected(fail(call, "ceil() accepts numbers, quantities, or durations."));
    return args[0];
}

constexpr std::string_view MULTIPLE_NOT_POSITIVE = "ceil()'s multiple must be positive.";

// ceiling(x / m) * m with the quotient taken exactly from the remainder, so a
// quotient just below a whole number never rounds up at the 28th digit. The
// product keeps the multiple's scale (7.25 by 0.5 gives 7.5).
Result<Decimal> ceil_to_multiple(const Decimal& x, const Decimal& multiple) {
    // A zero or negative multiple fails before any division is attempted.
    if (multiple.negative || multiple.is_zero()) return fail_with(std::string(MULTIPLE_NOT_POSITIVE));
    TRY(Decimal remainder, decimal_rem(x, multiple));
    TRY(Decimal below, decimal_sub(x, remainder));
    TRY(Decimal quotient, decimal_div(below, multiple));
    // Trace for 7.2 by 0.5: the remainder is 0.2, below is 7.0, the quotient is 14, and the
    // nonzero remainder with positive x makes 15 steps, giving 7.5. For negative x, truncation
    // toward zero is already the ceiling, so no step is added.
    Decimal steps = decimal_trunc(quotient);
    if (!remainder.is_zero() && !x.negative) {
        TRY(steps, decimal_add(steps, Decimal::from_int(1)));
    }
    TRY(Decimal result, decimal_mul(steps, multiple));
    // Ceilings of small negative values land on zero, which has no sign.
    if (result.is_zero()) result.negative = false;
    return result;
}

// The duration type's seconds limit for a ceiling result.
constexpr __int128 MAX_DURATION_SECONDS = 9223372036854775;
constexpr int64_t SECONDS_PER_DAY = 86400;

Result<Value> ceil_duration(const Duration& x, const Duration& multiple) {
    if (x.months != 0 || multiple.months != 0)
        return fail_with("ceil() can't use a duration that includes calendar months or years against a multiple, "
                         "since they have no fixed length.");
    // Totals are in 128 bits so that days times 86400 plus seconds cannot overflow.
    __int128 total = static_cast<__int128>(x.days) * SECONDS_PER_DAY + x.seconds;
    __int128 step = static_cast<__int128>(multiple.days) * SECONDS_PER_DAY + multiple.seconds;
    if (step <= 0) return fail_with(std::string(MULTIPLE_NOT_POSITIVE));
    // C++ division truncates toward zero, which is the ceiling for a negative total, so only a
    // positive total with a remainder adds a step. For total 100 and step 30: 3 steps become 4,
    // giving 120. For total -100: -3 steps, giving -90.
    __int128 steps = total / step;
    if (total % step != 0 && total > 0) ++steps;
    __int128 result = steps * step;
    if (result > MAX_DURATION_SECONDS || result < -MAX_DURATION_SECONDS) return too_large();
    // Splits the result back into days and leftover seconds. Because / and % truncate, a negative
    // result gives both parts the minus sign: -90 seconds is 0 days and -90 seconds.
    __int128 days = result / SECONDS_PER_DAY;
    if (days > INT32_MAX || days < INT32_MIN) return too_large();
    return Value(Duration{0, static_cast<int32_t>(days), static_cast<int64_t>(result % SECONDS_PER_DAY)});
}

Result<Value> ceil_impl(std::vector<Value>& args) {
    const Value& x = args[0];
    const Value& multiple = args[1];
    // Equal variant indexes make the as<> calls on `multiple` below read the same kind as x.
    if (x.index() != multiple.index())
        return fail_with("ceil() requires x and multiple to be the same kind of value.");
    if (x.is<Duration>()) return ceil_duration(x.as<Duration>(), multiple.as<Duration>());
    if (x.is<Quantity>()) {
        const auto& q = x.as<Quantity>();
        TRY(Decimal amount, ceil_to_multiple(q.amount, multiple.as<Quantity>().amount));
        // Only the amount is rounded; the result keeps x's kind.
        TRY(Quantity result, Quantity::make(amount, q.kind));
        return Value(result);
    }
    if (!x.is<Number>()) return fail_with("ceil() accepts numbers, quantities, or durations.");
    TRY(Decimal result, ceil_to_multiple(number_to_decimal(x.as<Number>()), number_to_decimal(multiple.as<Number>())));
    // The result is an int only when both arguments are ints: ceil(7, 5) gives the int 10, while
    // ceil(7, 0.5) gives the decimal 7.
    if (!x.is_int() || !multiple.is_int()) return Value::decimal(result);
    return int_from_whole(result);
}

}  // namespace

void register_math(SpecMap& table) {
    register_entries(table, "Numbers", {
        {"re", 1, 1, re_result, re_impl,
         {"re(z: complex) -> decimal",
          "The real part of a complex number.",
          "re(3 + 4i)",
          "3  (decimal)"}},
        {"im", 1, 1, im_result, im_impl,
         {"im(z: complex) -> decimal",
          "The imaginary part of a complex number.",
          "im(3 + 4i)",
          "4  (decimal)"}},
        {"conj", 1, 1, conj_result, conj_impl,
         {"conj(z: complex) -> complex",
          "The complex conjugate: the imaginary part with its sign flipped.",
          "conj(3 + 4i)",
          "3-4i  (complex)"}},
        {"ceil", 2, 2, ceil_result, ceil_impl,
         {"ceil(x: T, multiple: T) -> T",
          "The smallest whole multiple of `multiple` that is not below x (numbers, quantities or durations without months).",
          "ceil(7.2, 0.5)",
          "7.5  (decimal)"}},
    });
}

}  // namespace zerith
