// Proleptic Gregorian dates, times of day and date-times without time zone.
// Every value the engine makes lies in the years 1..9999, the range a Python
// datetime can hold; results outside it are errors, never silent wraps.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/error/error.h"

namespace zerith {

// Days since 1970-01-01 (negative before).
struct Date {
    int32_t days = 0;
    auto operator<=>(const Date&) const = default;
};

// A time of day: seconds since midnight (0..86399) and a nanosecond fraction.
struct Time {
    uint32_t seconds = 0;
    uint32_t nanos = 0;
    auto operator<=>(const Time&) const = default;
};

struct DateTime {
    Date date;
    Time time;
    auto operator<=>(const DateTime&) const = default;
};

struct YearMonthDay {
    int32_t year = 1970;
    uint32_t month = 1;  // 1..12
    uint32_t day = 1;    // 1..31
};

inline constexpr int32_t MIN_YEAR = 1;
inline constexpr int32_t MAX_YEAR = 9999;
// Messages of calendar results that leave the years 1..9999.
inline constexpr std::string_view DATE_OUT_OF_RANGE = "The resulting date is outside the valid range.";
inline constexpr std::string_view DATETIME_OUT_OF_RANGE = "The resulting datetime is outside the valid range.";

// Validated construction; nullopt for an impossible date or a year outside 1..9999.
std::optional<Date> date_from_ymd(int32_t year, uint32_t month, uint32_t day);
YearMonthDay date_to_ymd(Date d);
// Checked day arithmetic: nullopt when the result leaves 1..9999.
std::optional<Date> date_add_days(Date d, int64_t days);
uint32_t days_in_month(int32_t year, uint32_t month);
bool is_leap_year(int32_t year);
// ISO weekday: Monday 1 .. Sunday 7.
uint32_t date_iso_weekday(Date d);
struct IsoWeek { int32_t year; uint32_t week; };
IsoWeek date_iso_week(Date d);
uint32_t date_day_of_year(Date d);
// English names: month 1..12, ISO weekday 1..7.
std::string_view month_name(uint32_t month);
std::string_view weekday_name(uint32_t iso_weekday);

std::optional<Time> time_from_hms(uint32_t hour, uint32_t minute, uint32_t second, uint32_t nanos = 0);
// Checked second arithmetic (the fraction is kept): nullopt when the result
// leaves 1..9999.
std::optional<DateTime> datetime_add_seconds(DateTime dt, int64_t seconds);

// strftime-style text with English names: the C/POSIX items, the padding
// flags %-x %_x %0x, and fractions of a second: %f (nine digits), %3f %6f %9f,
// %.3f %.6f %.9f (with the dot) and %.f (3, 6 or 9 digits as needed, nothing
// for a whole second). An unknown item, a date item applied to a time or a
// time item applied to a date fails with a message naming the item.
Result<std::string> format_date(Date d, std::string_view pattern);
Result<std::string> format_time(Time t, std::string_view pattern);
Result<std::string> format_datetime(DateTime dt, std::string_view pattern);

// Strict parsing of exactly the given pattern ("%Y-%m-%d", "%H:%M:%S", "%H:%M",
// "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S" and friends; items %Y (four digits),
// %m %d %H %M %S (one or two digits) and %%); nullopt when the text does not
// match the whole pattern or names an impossible date or time.
std::optional<Date> parse_date(std::string_view text, std::string_view pattern);
std::optional<Time> parse_time(std::string_view text, std::string_view pattern);
std::optional<DateTime> parse_datetime(std::string_view text, std::string_view pattern);

// The local wall clock (system time zone).
DateTime local_now();

}  // namespace zerith
