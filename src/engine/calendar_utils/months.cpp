/*
 * Moves dates, times and date-times by a Duration and fails when the result leaves the supported
 * year range. add_months turns year and month into one month index, adds the months and splits the
 * index back with floor division. Date and date-time additions apply months first, then days or
 * seconds, while a clock time ignores days and wraps its seconds at midnight.
 */
#include "engine/calendar_utils/months.h"

namespace zerith {

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;

// C++ division truncates toward zero, so this subtracts one when the signs differ and the
// remainder is not zero: floor_div(-1, 12) is -1, not 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

Result<Date> add_months(Date d, int64_t months) {
    YearMonthDay ymd = date_to_ymd(d);
    // The month index stays far inside int64: years are four digits and months 32-bit.
    int64_t index = int64_t{ymd.year} * 12 + (ymd.month - 1) + months;
    // Example: March 2024 minus 5 months gives index 24285, so year 2023 and month 24285 - 24276 +
    // 1 = 10, which is October.
    int64_t year = floor_div(index, 12);
    if (year < MIN_YEAR || year > MAX_YEAR) return fail_with(std::string(DATE_OUT_OF_RANGE));
    auto target_year = static_cast<int32_t>(year);
    auto target_month = static_cast<uint32_t>(index - year * 12 + 1);
    uint32_t target_length = days_in_month(target_year, target_month);
    bool last_day = ymd.day == days_in_month(ymd.year, ymd.month);
    // Feb 29 2024 + 1 month is Mar 31, because Feb 29 is the last day of its month; Jan 30 2023 +
    // 1 month is clamped to Feb 28.
    uint32_t day = last_day || ymd.day > target_length ? target_length : ymd.day;
    auto result = date_from_ymd(target_year, target_month, day);
    if (!result) return fail_with("Invalid date.");
    return *result;
}

Result<Date> add_duration_to_date(Date d, const Duration& u) {
    if (u.seconds != 0) return fail_with("Cannot add hours, minutes, or seconds to a date. Use a datetime instead.");
    // Months go first: Jan 31 2023 + (1 month, 1 day) gives Feb 28, then Mar 1.
    TRY(Date moved, add_months(d, u.months));
    auto result = date_add_days(moved, u.days);
    if (!result) return fail_with(std::string(DATE_OUT_OF_RANGE));
    return *result;
}

Result<Time> add_duration_to_time(Time t, const Duration& u) {
    if (u.months != 0) return fail_with("Calendar months or years cannot be added to a clock time.");
    // Days are whole turns of the clock, so only the seconds move it; taking
    // the remainder first keeps any seconds count free of overflow.
    int64_t shift = u.seconds % SECONDS_PER_DAY;
    // Adding a day keeps a negative shift from leaving a negative remainder: 01:00 minus 7200
    // seconds gives 82800, which is 23:00.
    int64_t seconds = (int64_t{t.seconds} + shift + SECONDS_PER_DAY) % SECONDS_PER_DAY;
    return Time{static_cast<uint32_t>(seconds), t.nanos};
}

Result<DateTime> add_duration_to_datetime(DateTime x, const Duration& u) {
    TRY(Date moved, add_months(x.date, u.months));
    int64_t shift = 0;
    // Days and seconds become one signed count, so they can offset each other before the single
    // move.
    if (__builtin_add_overflow(int64_t{u.days} * SECONDS_PER_DAY, u.seconds, &shift))
        return fail_with(std::string(DATETIME_OUT_OF_RANGE));
    auto result = datetime_add_seconds(DateTime{moved, x.time}, shift);
    if (!result) return fail_with(std::string(DATETIME_OUT_OF_RANGE));
    return *result;
}

}  // namespace zerith
