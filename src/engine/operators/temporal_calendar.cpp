// Dates, times and date-times with durations and with each other.
#include "engine/calendar_utils/months.h"
#include "engine/calendar_utils/spans.h"
#include "engine/operators/arithmetic.h"

namespace zerith {

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

// Subtraction is addition of the negated duration. A failure of duration_negate is returned;
// otherwise the duration is taken out of the returned value.
Result<Duration> negated(const Value& duration) {
    TRY(Value out, duration_negate(duration));
    return out.as<Duration>();
}

// Turns a calendar helper's Result of a date, time or date-time into a Result of Value, passing an
// error through unchanged.
template <class T>
Result<Value> wrap(Result<T> result) {
    if (!result) return std::unexpected(std::move(result).error());
    return Value(*result);
}

}  // namespace

Result<Value> date_add_duration(const Value& date, const Value& duration) {
    if (!date.is<Date>() || !duration.is<Duration>()) return fail_with("Expected a date and a duration.");
    // Calendar rules for the addition live in add_duration_to_date; any error it reports is passed
    // on by wrap.
    return wrap(add_duration_to_date(date.as<Date>(), duration.as<Duration>()));
}

Result<Value> date_subtract_duration(const Value& date, const Value& duration) {
    if (!date.is<Date>() || !duration.is<Duration>()) return fail_with("Expected a date and a duration.");
    TRY(Duration back, negated(duration));
    return wrap(add_duration_to_date(date.as<Date>(), back));
}

// Both end dates are counted: a date minus itself is one day.
Result<Value> date_subtract_date(const Value& left, const Value& right) {
    if (!left.is<Date>() || !right.is<Date>()) return fail_with("Expected two dates.");
    // For example, days 10 and 7 give a span of 3 and a duration of 4 days.
    int32_t span = left.as<Date>().days - right.as<Date>().days;
    return Value(Duration{0, span + 1, 0});
}

Result<Value> date_add_time(const Value& date, const Value& time) {
    if (!date.is<Date>() || !time.is<Time>()) return fail_with("Expected a date and a time.");
    // Joins the two values into one date-time with no adjustment, so this step cannot fail once
    // the types match.
    return Value(DateTime{date.as<Date>(), time.as<Time>()});
}

Result<Value> time_add_duration(const Value& time, const Value& duration) {
    if (!time.is<Time>() || !duration.is<Duration>()) return fail_with("Expected a time and a duration.");
    return wrap(add_duration_to_time(time.as<Time>(), duration.as<Duration>()));
}

Result<Value> time_subtract_duration(const Value& time, const Value& duration) {
    if (!time.is<Time>() || !duration.is<Duration>()) return fail_with("Expected a time and a duration.");
    TRY(Duration back, negated(duration));
    return wrap(add_duration_to_time(time.as<Time>(), back));
}

// Fractions of a second are ignored.
Result<Value> time_subtract_time(const Value& left, const Value& right) {
    if (!left.is<Time>() || !right.is<Time>()) return fail_with("Expected two times.");
    // Both operands are widened to 64 bits before subtracting. The difference, which may be
    // negative, stays entirely in the seconds field with no days split off.
    int64_t span = int64_t{left.as<Time>().seconds} - int64_t{right.as<Time>().seconds};
    return Value(Duration{0, 0, span});
}

Result<Value> datetime_add_duration(const Value& datetime, const Value& duration) {
    if (!datetime.is<DateTime>() || !duration.is<Duration>()) return fail_with("Expected a datetime and a duration.");
    return wrap(add_duration_to_datetime(datetime.as<DateTime>(), duration.as<Duration>()));
}

Result<Value> datetime_subtract_duration(const Value& datetime, const Value& duration) {
    if (!datetime.is<DateTime>() || !duration.is<Duration>()) return fail_with("Expected a datetime and a duration.");
    TRY(Duration back, negated(duration));
    return wrap(add_duration_to_datetime(datetime.as<DateTime>(), back));
}

// Whole seconds truncated toward zero, split into days and seconds that share its sign.
Result<Value> datetime_subtract_datetime(const Value& left, const Value& right) {
    if (!left.is<DateTime>() || !right.is<DateTime>()) return fail_with("Expected two datetimes.");
    // The arguments run from right to left, so the result is left minus right.
    int64_t seconds = whole_seconds_between(right.as<DateTime>(), left.as<DateTime>());
    // Integer division and remainder truncate toward zero: 90061 seconds gives 1 day and 3661
    // seconds, and -90000 gives -1 day and -3600 seconds.
    return Value(Duration{0, static_cast<int32_t>(seconds / SECONDS_PER_DAY), seconds % SECONDS_PER_DAY});
}

}  // namespace zerith
