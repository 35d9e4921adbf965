/*
 * Implements abs and round and registers both in the "Numbers" family. Each function pairs a type
 * check, which runs on argument types and fixes the result type, with an implementation, which
 * runs on values and dispatches on the value's variant. Failures come back as errors rather than
 * exceptions, and decimal steps that can fail are chained with TRY.
 */
#include "engine/functions/numeric.h"

#include "engine/functions/helpers.h"

namespace zerith {

namespace {

Result<Type> abs_result(const std::vector<Type>& args, const Call& call) {
    std::string x = as_str(args[0]);
    // The listed kinds keep their own type; only complex changes, to the decimal magnitude.
    if (one_of(x, {"int", "decimal", "duration", "currency", "tonnage", "percent"})) return args[0];
    if (x == "complex") return Type::flat("decimal");
    return std::unexpected(fail(call, "abs() accepts numbers, duration, currency, tonnage, percent, or complex."));
}

Result<Value> abs_number(const Number& n) {
    if (const auto* i = std::get_if<int64_t>(&n)) {
        // The most negative int has no positive counterpart.
        if (*i == INT64_MIN) return too_large();
        return Value::integer(*i < 0 ? -*i : *i);
    }
    return Value::decimal(decimal_abs(std::get<Decimal>(n)));
}

// A duration is negated only when all three parts share a sign: {-1, -2, -30} becomes {1, 2, 30},
// while {1, -2, 0} has no single sign and fails. A zero duration counts as non-negative and comes
// back unchanged.
Result<Value> abs_duration(const Duration& d) {
    bool none_negative = d.months >= 0 && d.days >= 0 && d.seconds >= 0;
    bool none_positive = d.months <= 0 && d.days <= 0 && d.seconds <= 0;
    if (none_negative) return Value(d);
    if (!none_positive) return fail_with("abs() cannot normalize a mixed positive and negative duration.");
    // Negating the minimum of a part's integer type would overflow, so that case is reported as
    // too large.
    if (d.months == INT32_MIN || d.days == INT32_MIN || d.seconds == INT64_MIN) return too_large();
    return Value(Duration{-d.months, -d.days, -d.seconds});
}

// The magnitude is sqrt(real² + imag²), and each step can fail: 3 + 4i gives 9 + 16 = 25, then 5.
Result<Value> abs_complex(const Complex& z) {
    TRY(Decimal real_squared, decimal_mul(z.real, z.real));
    TRY(Decimal imag_squared, decimal_mul(z.imag, z.imag));
    TRY(Decimal total, decimal_add(real_squared, imag_squared));
    TRY(Decimal magnitude, decimal_sqrt(total));
    return Value::decimal(magnitude);
}

Result<Value> abs_impl(std::vector<Value>& args) {
    const Value& x = args[0];
    if (x.is<Number>()) return abs_number(x.as<Number>());
    if (x.is<Quantity>()) {
        const auto& q = x.as<Quantity>();
        // The amount loses its sign and the kind is kept; Quantity::make can still refuse the
        // result.
        TRY(Quantity result, Quantity::make(decimal_abs(q.amount), q.kind));
        return Value(result);
    }
    if (x.is<Duration>()) return abs_duration(x.as<Duration>());
    if (x.is<Complex>()) return abs_complex(x.as<Complex>());
    return fail_with("abs() requires a numeric value.");
}

// Without digits the result is always an int; with digits it keeps the first argument's type, and
// digits must be an int.
Result<Type> round_result(const std::vector<Type>& args, const Call& call) {
    if (!one_of(as_str(args[0]), {"int", "decimal"})) return std::unexpected(fail(call, "round() accepts a number."));
    if (args.size() == 1) return Type::flat("int");
    if (as_str(args[1]) != "int")
        return std::unexpected(fail(call, "The second argument to round() must be a whole number."));
    return args[0];
}

// Rounding to the nearest multiple of 10^places: the halfway points are whole
// numbers, so dropping the fraction first gives the same answer and keeps the
// shifted value exact (no 28-digit rounding before the half-away step).
Result<Decimal> round_to_tens(const Decimal& x, uint32_t places) {
    // Example with places 2: 1250.7 truncates to 1250, shifts to 12.50, rounds half away from zero
    // to 13 and scales back to 1300.
    Decimal whole = decimal_trunc(x);
    Decimal shifted = Decimal::from_parts(whole.mantissa(), places, whole.negative);
    TRY(Decimal rounded, decimal_round(shifted, 0, Rounding::HalfAwayFromZero));
    // places is at most 28 here, and 10^28 fits in 128 bits.
    u128 factor = 1;
    for (uint32_t i = 0; i < places; ++i) factor *= 10;
    return decimal_mul(rounded, Decimal::from_parts(factor, 0, false));
}

// The value keeps x's static type: an int stays an int, a decimal stays a
// decimal, whatever the sign of digits.
Result<Value> round_with_digits(const Value& x, const Decimal& value, const Value& digits_value) {
    // Digits run from -28 to 28. Non-negative digits leave an int untouched, since it has no
    // fraction. Negative digits round to tens, hundreds and so on: round(1234, -2) gives the int
    // 1200.
    if (!digits_value.is_int()) return fail_with("Digits must be an integer.");
    int64_t digits = digits_value.int_value();
    if (digits > 28 || digits < -28) return fail_with("The number of decimal places can't exceed 28.");
    if (digits >= 0) {
        if (x.is_int()) return x;
        TRY(Decimal rounded, decimal_round(value, static_cast<uint32_t>(digits), Rounding::HalfAwayFromZero));
        return Value::decimal(rounded);
    }
    TRY(Decimal rounded, round_to_tens(value, static_cast<uint32_t>(-digits)));
    if (x.is_int()) return int_from_whole(rounded);
    return Value::decimal(rounded);
}

Result<Value> round_impl(std::vector<Value>& args) {
    const Value& x = args[0];
    if (!x.is<Number>()) return fail_with("round() requires a number.");
    Decimal value = number_to_decimal(x.as<Number>());
    // A positive infinity has no rounded value and is rejected before any rounding.
    if (value.is_infinite() && !value.negative) return fail_with("Cannot round an infinite value.");
    if (args.size() == 2) return round_with_digits(x, value, args[1]);
    // With one argument the value is rounded to zero places, so 2.5 gives 3 and -2.5 gives -3, and
    // the whole decimal is then turned into an int.
    TRY(Decimal rounded, decimal_round(value, 0, Rounding::HalfAwayFromZero));
    return int_from_whole(rounded);
}

}  // namespace

void register_numeric(SpecMap& table) {
    // abs takes exactly one argument and round one or two; each doc entry gives the signature, a
    // description, an example call and its result.
    register_entries(table, "Numbers", {
        {"abs", 1, 1, abs_result, abs_impl,
         {"abs(x: number | quantity | duration | complex) -> same type (decimal for complex)",
          "The absolute value; the magnitude of a complex number.",
          "abs(3 + 4i)",
          "5  (decimal)"}},
        {"round", 1, 2, round_result, round_impl,
         {"round(x: number, digits?: int) -> int | decimal",
          "Rounds half away from zero: to a whole int, or to `digits` places (negative digits round to tens, hundreds, ...).",
          "round(2.345, 2)",
          "2.35  (decimal)"}},
    });
}

}  // namespace zerith
