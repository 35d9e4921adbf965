/*
 * Implements the date and time built-ins: building a time of day, spans between two moments in
 * days or hours, weekday names, the public-holiday test, and the first and last day of a month,
 * quarter or year. Each entry pairs a result-type rule with an eager impl. The rule runs on
 * argument types and fails against the call. The impl rechecks the actual values and fails with
 * the same message when they do not fit. The period-bound entries share one factory, which wraps a
 * Date-to-Date operation so that a datetime input gives a datetime back.
 */
#include "engine/functions/datetime.h"

#include <array>

#include "engine/calendar_utils/holidays.h"
#include "engine/calendar_utils/periods.h"
#include "engine/calendar_utils/spans.h"
#include "engine/functions/helpers.h"

namespace zerith {

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t SECONDS_PER_HOUR = 3600;

// Indexed by weekday, Monday first.
constexpr std::array<std::string_view, 7> SHORT_DAY_NAMES = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> FULL_DAY_NAMES = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                            "Friday", "Saturday", "Sunday"};

// True only for the flat type names date and datetime; a time or any other type fails the check.
bool is_calendar_day(const Type& t) { return one_of(as_str(t), {"date", "datetime"}); }

// The date of a date or datetime value.
std::optional<Date> date_part(const Value& v) {
    // Any other kind yields nullopt, which each caller turns into its "requires a date or
    // datetime" failure.
    if (v.is<Date>()) return v.as<Date>();
    if (v.is<DateTime>()) return v.as<DateTime>().date;
    return std::nullopt;
}

std::string requires_day_message(std::string_view name) {
    return std::string(name) + "() requires a date or datetime.";
}

// Result rule of the functions that take one date or datetime.
ResultTypeFn on_calendar_day(std::string_view name, std::optional<Type> result) {
    // The name is copied into the closure because the returned rule outlives the string_view
    // argument. With no fixed result, the first argument's own type is returned, so a date gives
    // date and a datetime gives datetime.
    return [name = std::string(name), result](const std::vector<Type>& args, const Call& call) -> Result<Type> {
        if (!is_calendar_day(args[0])) return std::unexpected(fail(call, requires_day_message(name)));
        return result.value_or(args[0]);
    };
}

constexpr std::string_view TIME_WHOLE = "time() arguments must be whole numbers.";

// Every argument must have type int. A decimal such as 9.5 is refused here, before any value is
// seen.
Result<Type> time_result(const std::vector<Type>& args, const Call& call) {
    for (const Type& t : args)
        if (as_str(t) != "int") return std::unexpected(fail(call, std::string(TIME_WHOLE)));
    return Type::flat("time");
}

Result<Value> time_impl(std::vector<Value>& args) {
    for (const Value& v : args)
        if (!v.is_int()) return fail_with(std::string(TIME_WHOLE));
    // The entry allows two or three arguments, so args[1] always exists, and a missing second
    // argument counts as 0.
    int64_t h = args[0].int_value(), m = args[1].int_value(), s = args.size() > 2 ? args[2].int_value() : 0;
    // Range check: 24:00 or 9:60 fails, and the message repeats the numbers as given, without zero
    // padding.
    if (h < 0 || h >= 24 || m < 0 || m >= 60 || s < 0 || s >= 60)
        return fail_with("Invalid time: " + std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s) +
                         ".");
    // Stored as seconds since midnight with 0 in the second field; for example, time(9, 30) gives
    // 9*3600 + 30*60 = 34200.
    return Value(Time{static_cast<uint32_t>(h * 3600 + m * 60 + s), 0});
}

constexpr std::string_view DAYS_BETWEEN_PAIR = "days_between() requires two dates/datetimes.";

Result<Type> days_between_result(const std::vector<Type>& args, const Call& call) {
    if (!shared_type_among(args, {"date", "datetime"})) return std::unexpected(fail(call, std::string(DAYS_BETWEEN_PAIR)));
    return Type::flat("int");
}

// Rounds toward negative infinity: a span of -23 hours is day -1.
int64_t floor_days(int64_t seconds) {
    // C++ division truncates toward zero, so -82800 / 86400 is 0 with remainder -82800, and the
    // negative remainder moves the result down to -1. An exact -86400 leaves remainder 0 and stays
    // at -1.
    int64_t days = seconds / SECONDS_PER_DAY;
    return seconds % SECONDS_PER_DAY < 0 ? days - 1 : days;
}

Result<Value> days_between_impl(std::vector<Value>& args) {
    const Value& a = args[0];
    const Value& b = args[1];
    // Dates subtract as day counts widened to int64 first; 2024-01-01 to 2024-03-01 gives 60. A
    // date mixed with a datetime reaches the failure below.
    if (a.is<Date>() && b.is<Date>()) return Value::integer(int64_t{b.as<Date>().days} - a.as<Date>().days);
    // Whole seconds are floored to days, so 23 hours forward is 0 days and 23 hours back is -1.
    if (a.is<DateTime>() && b.is<DateTime>())
        return Value::integer(floor_days(whole_seconds_between(a.as<DateTime>(), b.as<DateTime>())));
    return fail_with(std::string(DAYS_BETWEEN_PAIR));
}

constexpr std::string_view HOURS_BETWEEN_PAIR = "hours_between() requires two datetimes, or two times.";
constexpr std::string_view HOURS_BETWEEN_WRAP =
    "hours_between() can't tell whether this pair of times means a forward span or one that wraps past midnight "
    "\u2014 the end is earlier in the day than the start, and a bare time doesn't say which day it's on. Combine "
    "each with a date first, e.g. 'today() + time' or 'some_date + 01:00', then subtract those instead.";

Result<Type> hours_between_result(const std::vector<Type>& args, const Call& call) {
    if (!shared_type_among(args, {"time", "datetime"})) return std::unexpected(fail(call, std::string(HOURS_BETWEEN_PAIR)));
    return Type::flat("decimal");
}

Result<int64_t> span_seconds(const Value& a, const Value& b) {
    if (a.is<DateTime>() && b.is<DateTime>()) return whole_seconds_between(a.as<DateTime>(), b.as<DateTime>());
    if (a.is<Time>() && b.is<Time>()) {
        // Both sides are widened before subtracting so the unsigned seconds cannot wrap; 16:45
        // minus 08:00 is 60300 - 28800 = 31500.
        int64_t seconds = int64_t{b.as<Time>().seconds} - a.as<Time>().seconds;
        // A negative span could mean a backward span or one that runs past midnight, so it fails
        // instead of picking one.
        if (seconds < 0) return fail_with(std::string(HOURS_BETWEEN_WRAP));
        return seconds;
    }
    return fail_with(std::string(HOURS_BETWEEN_PAIR));
}

// 31500 seconds / 3600 = 8.75. Rounding to 2 places is half to even, so an exact 0.125 hours (450
// seconds) becomes 0.12.
Result<Value> hours_between_impl(std::vector<Value>& args) {
    TRY(int64_t seconds, span_seconds(args[0], args[1]));
    TRY(Decimal hours, decimal_div(Decimal::from_int(seconds), Decimal::from_int(SECONDS_PER_HOUR)));
    TRY(Decimal rounded, decimal_round(hours, 2, Rounding::HalfEven));
    return Value::decimal(rounded);
}

// Accepts only a literal text node holding exactly "%a" or "%A". Anything computed is rejected,
// even if it would evaluate to one of these.
bool is_dayname_pattern(const Node& node) {
    if (!node.is<Literal>()) return false;
    const Value& v = node.as<Literal>().value;
    return v.is<std::string>() && (v.as<std::string>() == "%a" || v.as<std::string>() == "%A");
}

Result<Type> dayname_result(const std::vector<Type>& args, const Call& call) {
    if (!is_calendar_day(args[0])) return std::unexpected(fail(call, requires_day_message("dayname")));
    // Only a literal can be checked before the run, so a computed pattern is refused.
    if (args.size() > 1 && !is_dayname_pattern(*call.args[1]))
        return std::unexpected(fail(call, "dayname()'s pattern must be \"%a\" or \"%A\"."));
    return Type::flat("text");
}

// date_iso_weekday numbers Monday 1 to Sunday 7, so the index runs 0..6 into the Monday-first name
// tables.
size_t weekday_index(Date d) { return date_iso_weekday(d) - 1; }

Result<Value> dayname_impl(std::vector<Value>& args) {
    auto date = date_part(args[0]);
    if (!date) return fail_with(requires_day_message("dayname"));
    // Only an exact "%A" selects full names; any other second argument, or none, gives the short
    // names.
    bool full = args.size() > 1 && args[1].is<std::string>() && args[1].as<std::string>() == "%A";
    const auto& names = full ? FULL_DAY_NAMES : SHORT_DAY_NAMES;
    return Value::text(std::string(names[weekday_index(*date)]));
}

Result<Value> dayname_ph_impl(std::vector<Value>& args) {
    auto date = date_part(args[0]);
    if (!date) return fail_with(requires_day_message("dayname_ph"));
    // A holiday takes precedence over the weekday, so 2024-12-25 gives "PH" rather than "Wed".
    if (is_public_holiday(*date)) return Value::text("PH");
    return Value::text(std::string(SHORT_DAY_NAMES[weekday_index(*date)]));
}

Result<Value> is_public_holiday_impl(std::vector<Value>& args) {
    auto date = date_part(args[0]);
    if (!date) return fail_with(requires_day_message("is_public_holiday"));
    return Value(is_public_holiday(*date));
}

// A period bound keeps its argument's type; a datetime lands at midnight.
BuiltinEntry date_bound_entry(std::string_view name, Date (*operation)(Date), FunctionDoc doc) {
    // The name is copied and the operation captured as a plain function pointer, so the impl can
    // outlive this call. For example, eomonth of 2024-02-17 10:00 gives 2024-02-29 with a default
    // Time{}.
    EagerImpl impl = [name = std::string(name), operation](std::vector<Value>& args) -> Result<Value> {
        const Value& v = args[0];
        if (v.is<Date>()) return Value(operation(v.as<Date>()));
        if (v.is<DateTime>()) return Value(DateTime{operation(v.as<DateTime>().date), Time{}});
        return fail_with(requires_day_message(name));
    };
    // Exactly one argument. With no fixed result type, the rule returns the argument's own type.
    return {name, 1, 1, on_calendar_day(name, std::nullopt), std::move(impl), doc};
}

}  // namespace

// Each doc record carries an example call with its expected result and type, as shown in the
// function's help.
void register_datetime(SpecMap& table) {
    register_entries(table, "Dates and times", {
        {"time", 2, 3, time_result, time_impl,
         {"time(hour: int, minute: int, second?: int) -> time",
          "A time of day.",
          "time(9, 30)",
          "09:30  (time)"}},
        {"is_public_holiday", 1, 1, on_calendar_day("is_public_holiday", Type::flat("boolean")), is_public_holiday_impl,
         {"is_public_holiday(d: date | datetime) -> boolean",
          "True when the date is a public holiday.",
          "is_public_holiday(2024-12-25)",
          "TRUE  (boolean)"}},
        {"hours_between", 2, 2, hours_between_result, hours_between_impl,
         {"hours_between(a: datetime | time, b: datetime | time) -> decimal",
          "Hours from a to b, to 2 places.",
          "hours_between(08:00, 16:45)",
          "8.75  (decimal)"}},
        {"days_between", 2, 2, days_between_result, days_between_impl,
         {"days_between(a: date | datetime, b: date | datetime) -> int",
          "Whole days from a to b.",
          "days_between(2024-01-01, 2024-03-01)",
          "60  (int)"}},
        {"dayname", 1, 2, dayname_result, dayname_impl,
         {"dayname(d: date | datetime, pattern?: text) -> text",
          "The short weekday name, or the full one with \"%A\".",
          "dayname(2024-03-01, \"%A\")",
          "Friday  (text)"}},
        {"dayname_ph", 1, 1, on_calendar_day("dayname_ph", Type::flat("text")), dayname_ph_impl,
         {"dayname_ph(d: date | datetime) -> text",
          "\"PH\" on a public holiday, otherwise the short weekday name.",
          "dayname_ph(2024-12-25)",
          "PH  (text)"}},
        date_bound_entry("somonth", start_of_month,
                         {"somonth(d: date | datetime) -> same type",
                          "The first day of d's month.",
                          "somonth(2024-02-17)",
                          "2024-02-01  (date)"}),
        date_bound_entry("eomonth", end_of_month,
                         {"eomonth(d: date | datetime) -> same type",
                          "The last day of d's month.",
                          "eomonth(2024-02-17)",
                          "2024-02-29  (date)"}),
        date_bound_entry("soquarter", start_of_quarter,
                         {"soquarter(d: date | datetime) -> same type",
                          "The first day of d's calendar quarter.",
                          "soquarter(2024-05-17)",
                          "2024-04-01  (date)"}),
        date_bound_entry("eoquarter", end_of_quarter,
                         {"eoquarter(d: date | datetime) -> same type",
                          "The last day of d's calendar quarter.",
                          "eoquarter(2024-05-17)",
                          "2024-06-30  (date)"}),
        date_bound_entry("soyear", start_of_year,
                         {"soyear(d: date | datetime) -> same type",
                          "1 January of d's year.",
                          "soyear(2024-05-17)",
                          "2024-01-01  (date)"}),
        date_bound_entry("eoyear", end_of_year,
                         {"eoyear(d: date | datetime) -> same type",
                          "31 December of d's year.",
                          "eoyear(2024-05-17)",
                          "2024-12-31  (date)"}),
    });
}

}  // namespace zerith
