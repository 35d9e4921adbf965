// Casts that take dates, times, date-times and durations apart.
#include "engine/casts/cast_table.h"

namespace zerith {

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

// A date, or the date part of a date-time.
Result<Date> date_of(const Value& value) {
    // Looking through the variant first lets the datetime casts reuse the date casts.
    if (const auto* dt = std::get_if<DateTime>(static_cast<const ValueVariant*>(&value))) return dt->date;
    return expect_payload<Date>(value, "Expected date");
}

// A time, or the time part of a date-time.
Result<Time> time_of(const Value& value) {
    if (const auto* dt = std::get_if<DateTime>(static_cast<const ValueVariant*>(&value))) return dt->time;
    return expect_payload<Time>(value, "Expected date");
}

Result<Value> year_of(const Value& v) {
    TRY(Date d, date_of(v));
    return Value::integer(date_to_ymd(d).year);
}
Result<Value> month_of(const Value& v) {
    TRY(Date d, date_of(v));
    return Value::integer(date_to_ymd(d).month);
}
Result<Value> day_of(const Value& v) {
    TRY(Date d, date_of(v));
    return Value::integer(date_to_ymd(d).day);
}
Result<Value> hour_of(const Value& v) {
    TRY(Time t, time_of(v));
    // seconds counts from the start of the day, so 45296 gives hour 12, minute 754 % 60 = 34 and
    // second 56.
    return Value::integer(t.seconds / 3600);
}
Result<Value> minute_of(const Value& v) {
    TRY(Time t, time_of(v));
    return Value::integer(t.seconds / 60 % 60);
}
Result<Value> second_of(const Value& v) {
    TRY(Time t, time_of(v));
    return Value::integer(t.seconds % 60);
}

Result<Value> month_name_of(const Value& v) {
    // Unlike year_of, this accepts only a plain date payload, which is why it is registered for
    // the date source alone.
    TRY(Date d, expect_payload<Date>(v, "Expected date"));
    return Value::text(std::string(month_name(date_to_ymd(d).month)));
}
Result<Value> day_name_of(const Value& v) {
    TRY(Date d, expect_payload<Date>(v, "Expected date"));
    return Value::text(std::string(weekday_name(date_iso_weekday(d))));
}

// Months are not counted: their length depends on the date they are added to.
CastFunction duration_in(int64_t unit_seconds) {
    // Each call builds its own conversion, with the unit captured by value.
    return [unit_seconds](const Value& v) -> Result<Value> {
        TRY(Duration d, expect_payload<Duration>(v, "Expected duration"));
        // The months field is ignored. For example, 1 day and 3600 seconds total 90000 seconds,
        // which the hour cast divides by 3600 to get 25.
        TRY(Decimal total, decimal_add(Decimal::from_int(d.days * SECONDS_PER_DAY), Decimal::from_int(d.seconds)));
        // Seconds need no division, so the sum is returned as it is.
        if (unit_seconds == 1) return Value::decimal(total);
        TRY(Decimal amount, decimal_div(total, Decimal::from_int(unit_seconds)));
        return Value::decimal(amount);
    };
}

Result<Value> unchanged(const Value& v) { return v; }

}  // namespace

void register_calendar_casts(CastTable& table) {
    register_cast(table, "date", "year", "int", year_of);
    register_cast(table, "date", "month", "int", month_of);
    register_cast(table, "date", "day", "int", day_of);
    register_cast(table, "date", "monthname", "text", month_name_of);
    register_cast(table, "date", "dayname", "text", day_name_of);
    register_cast(table, "date", "weekday", "int", [](const Value& v) -> Result<Value> {
        TRY(Date d, expect_payload<Date>(v, "Expected date"));
        // Subtracts one from date_iso_weekday, so the integer starts at zero instead of at that
        // function's first value.
        return Value::integer(date_iso_weekday(d) - 1);
    });
    register_cast(table, "date", "week", "int", [](const Value& v) -> Result<Value> {
        TRY(Date d, expect_payload<Date>(v, "Expected date"));
        return Value::integer(date_iso_week(d).week);
    });
    register_cast(table, "datetime", "year", "int", year_of);
    register_cast(table, "datetime", "month", "int", month_of);
    register_cast(table, "datetime", "day", "int", day_of);
    // time_of accepts both a time and a date-time, so one set of functions serves both sources.
    for (std::string_view source : {"datetime", "time"}) {
        register_cast(table, source, "hour", "int", hour_of);
        register_cast(table, source, "minute", "int", minute_of);
        register_cast(table, source, "second", "int", second_of);
    }
    // These take one part of a date-time through the same helpers that the field casts use.
    register_cast(table, "datetime", "date", "date", [](const Value& v) -> Result<Value> {
        TRY(Date d, date_of(v));
        return Value(d);
    });
    register_cast(table, "datetime", "time", "time", [](const Value& v) -> Result<Value> {
        TRY(Time t, time_of(v));
        return Value(t);
    });
    register_cast(table, "date", "datetime", "datetime", [](const Value& v) -> Result<Value> {
        TRY(Date d, expect_payload<Date>(v, "Expected date"));
        // The date is paired with a default-constructed Time.
        return Value(DateTime{d, Time{}});
    });
    // Identity entries let a value be cast to its own type without changing it.
    for (std::string_view same : {"date", "time", "datetime", "duration"}) register_cast(table, same, same, same, unchanged);
    // duration_in divides the total seconds by the unit, so a day is 86400 seconds.
    register_cast(table, "duration", "day", "decimal", duration_in(SECONDS_PER_DAY));
    register_cast(table, "duration", "hour", "decimal", duration_in(3600));
    register_cast(table, "duration", "minute", "decimal", duration_in(60));
    register_cast(table, "duration", "second", "decimal", duration_in(1));
}

}  // namespace zerith
