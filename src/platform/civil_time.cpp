/*
 * Calendar work on std::chrono's civil calendar: a Date is a day count since 1970-01-01, converted
 * to and from year, month and day through sys_days, and constructors and arithmetic return nullopt
 * outside MIN_YEAR..MAX_YEAR. Weekday, day-of-year and ISO-week queries derive from the day count.
 * Datetime arithmetic carries whole days into date_add_days, so the range check lives in one
 * place. local_now reads the POSIX realtime clock through the system zone.
 */
#include "platform/civil_time.h"

#include <array>
#include <chrono>
#include <ctime>

namespace zerith {
namespace {

namespace chr = std::chrono;

constexpr int64_t SECONDS_IN_DAY = 86400;

// Unchecked, so callers pass valid dates: 1970-01-01 gives 0 and 1969-12-31 gives -1.
constexpr int32_t days_from_civil(int32_t year, uint32_t month, uint32_t day) {
    return static_cast<int32_t>(
        chr::sys_days(chr::year(year) / chr::month(month) / chr::day(day)).time_since_epoch().count());
}

constexpr int32_t MIN_DAYS = days_from_civil(MIN_YEAR, 1, 1);
constexpr int32_t MAX_DAYS = days_from_civil(MAX_YEAR, 12, 31);

chr::year_month_day civil_of(Date d) { return chr::year_month_day(chr::sys_days(chr::days(d.days))); }

// ISO weeks number 53 in years that start on a Thursday, or leap years that
// start on a Wednesday.
uint32_t iso_weeks_in_year(int32_t year) {
    // iso_encoding numbers Monday 1 through Sunday 7, so 4 is Thursday and 3 Wednesday.
    uint32_t jan1 = chr::weekday(chr::sys_days(chr::year(year) / 1 / 1)).iso_encoding();
    return jan1 == 4 || (jan1 == 3 && is_leap_year(year)) ? 53 : 52;
}

}  // namespace

std::optional<Date> date_from_ymd(int32_t year, uint32_t month, uint32_t day) {
    if (year < MIN_YEAR || year > MAX_YEAR) return std::nullopt;
    chr::year_month_day ymd{chr::year{year}, chr::month{month}, chr::day{day}};
    // ok() rejects month or day 0 and days past the month's end, so 2023-04-31 gives nullopt.
    if (month > 12 || day > 31 || !ymd.ok()) return std::nullopt;
    return Date{static_cast<int32_t>(chr::sys_days(ymd).time_since_epoch().count())};
}

YearMonthDay date_to_ymd(Date d) {
    chr::year_month_day ymd = civil_of(d);
    return {static_cast<int32_t>(ymd.year()), static_cast<uint32_t>(ymd.month()),
            static_cast<uint32_t>(ymd.day())};
}

std::optional<Date> date_add_days(Date d, int64_t days) {
    // Both bounds are far inside int64, so the sum cannot overflow once days is clamped.
    if (days < -(int64_t{MAX_DAYS} - MIN_DAYS) || days > int64_t{MAX_DAYS} - MIN_DAYS) return std::nullopt;
    int64_t result = int64_t{d.days} + days;
    if (result < MIN_DAYS || result > MAX_DAYS) return std::nullopt;
    return Date{static_cast<int32_t>(result)};
}

uint32_t days_in_month(int32_t year, uint32_t month) {
    return static_cast<uint32_t>((chr::year(year) / chr::month(month) / chr::last).day());
}

bool is_leap_year(int32_t year) { return chr::year(year).is_leap(); }

uint32_t date_iso_weekday(Date d) { return chr::weekday(chr::sys_days(chr::days(d.days))).iso_encoding(); }

uint32_t date_day_of_year(Date d) {
    int32_t year = date_to_ymd(d).year;
    // Example: 1970-02-01 is day 31 and January 1 is day 0, so the result is 32.
    return static_cast<uint32_t>(d.days - days_from_civil(year, 1, 1) + 1);
}

IsoWeek date_iso_week(Date d) {
    int32_t year = date_to_ymd(d).year;
    // Example: 2021-01-01 is a Friday (5) and day 1, so (1 - 5 + 10) / 7 = 0, the last week of
    // 2020; 2020 is a leap year starting on a Wednesday, so that is week 53.
    int32_t week = (static_cast<int32_t>(date_day_of_year(d)) - static_cast<int32_t>(date_iso_weekday(d)) + 10) / 7;
    if (week < 1) return {year - 1, iso_weeks_in_year(year - 1)};
    // E.g. 2024-12-30, a Monday and day 365, gives 53, but 2024 has 52 weeks, so it is week 1 of
    // 2025.
    if (static_cast<uint32_t>(week) > iso_weeks_in_year(year)) return {year + 1, 1};
    return {year, static_cast<uint32_t>(week)};
}

std::string_view month_name(uint32_t month) {
    static constexpr std::array<std::string_view, 12> NAMES = {
        "January", "February", "March", "April", "May", "June",
        "July", "August", "September", "October", "November", "December"};
    // at() throws std::out_of_range for a month outside 1..12.
    return NAMES.at(month - 1);
}

std::string_view weekday_name(uint32_t iso_weekday) {
    static constexpr std::array<std::string_view, 7> NAMES = {
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    return NAMES.at(iso_weekday - 1);
}

std::optional<Time> time_from_hms(uint32_t hour, uint32_t minute, uint32_t second, uint32_t nanos) {
    if (hour > 23 || minute > 59 || second > 59 || nanos > 999'999'999) return std::nullopt;
    return Time{hour * 3600 + minute * 60 + second, nanos};
}

std::optional<DateTime> datetime_add_seconds(DateTime dt, int64_t seconds) {
    int64_t whole_days = seconds / SECONDS_IN_DAY;
    // Division and remainder truncate toward zero, so rest lies strictly between -86400 and 2 *
    // 86400 and one correction brings it into a day: 00:00:10 minus 20 seconds gives rest -10,
    // which becomes 86390 on the previous day.
    int64_t rest = seconds % SECONDS_IN_DAY + dt.time.seconds;
    if (rest < 0) rest += SECONDS_IN_DAY, --whole_days;
    if (rest >= SECONDS_IN_DAY) rest -= SECONDS_IN_DAY, ++whole_days;
    auto date = date_add_days(dt.date, whole_days);
    if (!date) return std::nullopt;
    return DateTime{*date, Time{static_cast<uint32_t>(rest), dt.time.nanos}};
}

DateTime local_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // A date outside 1..9999 falls back to Date{}, which is 1970-01-01.
    Date date = date_from_ymd(local.tm_year + 1900, static_cast<uint32_t>(local.tm_mon + 1),
                              static_cast<uint32_t>(local.tm_mday))
                    .value_or(Date{});
    // A leap second reported by the clock is folded into the last regular one.
    uint32_t second = static_cast<uint32_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    uint32_t seconds = static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60) + second;
    return DateTime{date, Time{seconds, static_cast<uint32_t>(now.tv_nsec)}};
}

}  // namespace zerith
