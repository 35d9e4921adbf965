// Durations with durations and ints. Months, days and seconds never turn into
// one another: a month has no fixed length, and a day is kept a calendar day.
#include "engine/operators/arithmetic.h"

namespace zerith {

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

template <class T>
Result<T> checked(bool overflowed, T value) {
    if (overflowed) return fail_with(std::string(TOO_LARGE));
    return value;
}

template <class Op>
Result<Value> field_by_field(const Duration& a, const Duration& b, Op op) {
    // Each field is combined only with the same field, so {1mo, 40d} plus {0mo, -10d, 3600s} gives
    // {1mo, 30d, 3600s}. The op returns true on overflow, and || stops at the first field that
    // overflows; the partly filled out is then dropped.
    Duration out;
    if (op(a.months, b.months, &out.months) || op(a.days, b.days, &out.days) ||
        op(a.seconds, b.seconds, &out.seconds))
        return fail_with(std::string(TOO_LARGE));
    return Value(out);
}

// Each field divided by n, or nullopt when one of them leaves a remainder.
template <class T>
Result<std::optional<T>> exact_quotient(T field, int64_t n) {
    // -1 is split off: the smallest field value has no positive counterpart.
    if (n == -1) {
        T out{};
        // Negating through a checked subtraction from zero turns the smallest field value into a
        // TOO_LARGE failure instead of an overflow.
        if (__builtin_sub_overflow(T{0}, field, &out)) return fail_with(std::string(TOO_LARGE));
        return std::optional<T>(out);
    }
    // A remainder means the field does not split evenly: 7 days over 2 leaves 1 and gives nullopt,
    // and -7 over 2 leaves -1 and gives nullopt too.
    if (field % n != 0) return std::optional<T>();
    return std::optional<T>(static_cast<T>(field / n));
}

bool has_fixed_fields(const Duration& d) { return d.days != 0 || d.seconds != 0; }

Result<Decimal> total_seconds(const Duration& d) {
    // Days are widened to int64 before being multiplied by 86400, and the sum is taken in Decimal
    // rather than int64; 1 day and 30 seconds gives 86430.
    return decimal_add(Decimal::from_int(int64_t{d.days} * SECONDS_PER_DAY), Decimal::from_int(d.seconds));
}

constexpr std::string_view MIXED = "Cannot divide mixed calendar and fixed durations.";
constexpr std::string_view NO_CALENDAR = "Cannot compare months with fixed durations without a calendar context.";
constexpr std::string_view ZERO_DURATION = "Cannot divide by a zero duration.";

Result<Value> quotient(const Decimal& a, const Decimal& b) {
    TRY(Decimal q, decimal_div(a, b));
    return Value::decimal(q);
}

}  // namespace

Result<Value> duration_add(const Value& left, const Value& right) {
    if (!left.is<Duration>() || !right.is<Duration>()) return fail_with("Expected durations");
    return field_by_field(left.as<Duration>(), right.as<Duration>(),
                          [](auto a, auto b, auto* out) { return __builtin_add_overflow(a, b, out); });
}

Result<Value> duration_subtract(const Value& left, const Value& right) {
    if (!left.is<Duration>() || !right.is<Duration>()) return fail_with("Expected durations");
    return field_by_field(left.as<Duration>(), right.as<Duration>(),
                          [](auto a, auto b, auto* out) { return __builtin_sub_overflow(a, b, out); });
}

Result<Value> duration_scale(const Value& duration, const Value& factor) {
    if (!duration.is<Duration>()) return fail_with("Expected duration");
    if (!factor.is_int()) return fail_with("Expected integer multiplier");
    const Duration& d = duration.as<Duration>();
    int64_t n = factor.int_value();
    Duration out;
    // Each product must fit its own field type, so a month count that fits an int64 but not the
    // months field is reported as TOO_LARGE.
    if (__builtin_mul_overflow(d.months, n, &out.months) || __builtin_mul_overflow(d.days, n, &out.days) ||
        __builtin_mul_overflow(d.seconds, n, &out.seconds))
        return fail_with(std::string(TOO_LARGE));
    return Value(out);
}

Result<Value> duration_divide(const Value& duration, const Value& divisor) {
    if (!duration.is<Duration>()) return fail_with("Expected duration");
    if (!divisor.is_int()) return fail_with("Expected integer divisor");
    const Duration& d = duration.as<Duration>();
    int64_t n = divisor.int_value();
    // Zero is refused here because exact_quotient would otherwise take a remainder by zero.
    if (n == 0) return fail_with(std::string(DIVIDE_BY_ZERO));
    TRY(auto months, exact_quotient(d.months, n));
    TRY(auto days, exact_quotient(d.days, n));
    TRY(auto seconds, exact_quotient(d.seconds, n));
    // All three fields must split exactly: {2mo, 3d} over 2 fails on the odd day count instead of
    // turning it into seconds.
    if (!months || !days || !seconds) return fail_with("The duration cannot be divided into an exact duration.");
    return Value(Duration{*months, *days, *seconds});
}

Result<Value> duration_divide_by_duration(const Value& left, const Value& right) {
    if (!left.is<Duration>() || !right.is<Duration>()) return fail_with("Expected two durations.");
    const Duration& a = left.as<Duration>();
    const Duration& b = right.as<Duration>();
    // With no months on either side, both durations reduce to seconds: 1 day over 12 hours is
    // 86400 / 43200 = 2.
    if (a.months == 0 && b.months == 0) {
        TRY(Decimal divisor, total_seconds(b));
        if (divisor.is_zero()) return fail_with(std::string(ZERO_DURATION));
        TRY(Decimal dividend, total_seconds(a));
        return quotient(dividend, divisor);
    }
    // Only the divisor has months here. A divisor that also has days or seconds is mixed, and a
    // dividend with only fixed fields cannot be measured in months.
    if (a.months == 0) {
        if (has_fixed_fields(b)) return fail_with(std::string(MIXED));
        if (has_fixed_fields(a)) return fail_with(std::string(NO_CALENDAR));
        // An all-zero dividend over a months-only divisor gives Decimal{} without dividing.
        return Value::decimal(Decimal{});
    }
    // From here on the dividend has months, so it must have no days or seconds.
    if (has_fixed_fields(a)) return fail_with(std::string(MIXED));
    if (b.months != 0) {
        if (has_fixed_fields(b)) return fail_with(std::string(MIXED));
        // Months-only over months-only divides the month counts: 6mo over 4mo gives 1.5.
        return quotient(Decimal::from_int(a.months), Decimal::from_int(b.months));
    }
    // A divisor with only fixed fields cannot be compared with months; reaching the last line
    // means the divisor is entirely zero.
    if (has_fixed_fields(b)) return fail_with(std::string(NO_CALENDAR));
    return fail_with(std::string(ZERO_DURATION));
}

}  // namespace zerith
