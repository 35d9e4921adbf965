/*
 * Decides whether a date is a public holiday by building a sorted list of that year's holidays
 * once and binary-searching it. The list joins fixed month-days, extra fixed days from
 * LATER_FIXED_FROM on, that year's one-off dates, days offset from Easter Sunday, and the Monday
 * after each fixed date that falls on a Sunday. The lists are kept in a process-wide map guarded
 * by a mutex.
 */
#include "engine/calendar_utils/holidays.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zerith {

namespace {

using HolidaySet = std::vector<Date>;  // sorted

struct HolidayCache {
    std::mutex lock;
    std::unordered_map<int32_t, HolidaySet> years;
};

HolidayCache& holiday_cache() {
    // Never destroyed: evaluations may still run while the process exits.
    static HolidayCache* const HOLIDAY_CACHE = new HolidayCache();
    return *HOLIDAY_CACHE;
}

struct MonthDay {
    uint32_t month;
    uint32_t day;
};

constexpr MonthDay FIXED_HOLIDAYS[] = {{1, 1}, {1, 2}, {5, 1}, {6, 18}, {6, 29}, {8, 15}, {11, 1}, {12, 8}, {12, 25}};
// Holidays since 2026 only.
constexpr MonthDay LATER_FIXED_HOLIDAYS[] = {{2, 1}};
constexpr int32_t LATER_FIXED_FROM = 2026;

struct OneOff {
    int32_t year;
    uint32_t month;
    uint32_t day;
};
constexpr OneOff ONE_OFF_HOLIDAYS[] = {{2025, 10, 11}, {2025, 10, 13}, {2025, 10, 27}, {2026, 6, 30}};

// ISO weekday numbering runs from 1 for Monday to 7 for Sunday.
constexpr uint32_t SUNDAY = 7;

// Anonymous Gregorian algorithm; meaningful for positive years only.
Date easter_sunday(int32_t year) {
    // n packs the month and day: n = 123 gives month 123 / 31 = 3 and day 123 % 31 + 1 = 31.
    int32_t a = year % 19, b = year / 100, c = year % 100;
    int32_t d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    int32_t h = (19 * a + b - d - g + 15) % 30;
    int32_t i = c / 4, k = c % 4;
    int32_t l = (32 + 2 * e + 2 * i - h - k) % 7;
    int32_t m = (a + 11 * h + 22 * l) / 451;
    int32_t n = h + l - 7 * m + 114;
    return date_from_ymd(year, static_cast<uint32_t>(n / 31), static_cast<uint32_t>(n % 31 + 1)).value_or(Date{});
}

void add_shifted(HolidaySet& set, Date d, int64_t days) {
    // A shift that date_add_days cannot represent is dropped.
    if (auto shifted = date_add_days(d, days)) set.push_back(*shifted);
}

HolidaySet compute_holidays(int32_t year) {
    std::vector<Date> fixed;
    auto add_fixed = [&](MonthDay md) {
        if (auto date = date_from_ymd(year, md.month, md.day)) fixed.push_back(*date);
    };
    for (MonthDay md : FIXED_HOLIDAYS) add_fixed(md);
    if (year >= LATER_FIXED_FROM)
        for (MonthDay md : LATER_FIXED_HOLIDAYS) add_fixed(md);

    // fixed is kept apart so that only its dates are checked for a Sunday below.
    HolidaySet set = fixed;
    for (const OneOff& o : ONE_OFF_HOLIDAYS)
        if (o.year == year) set.push_back(*date_from_ymd(o.year, o.month, o.day));
    Date easter = easter_sunday(year);
    // Adds five days relative to Easter Sunday, from two days before to sixty after.
    for (int64_t offset : {-2, -1, 0, 1, 60}) add_shifted(set, easter, offset);
    // Only fixed dates get a substitute Monday, and substitutes do not chain.
    for (Date d : fixed)
        if (date_iso_weekday(d) == SUNDAY) add_shifted(set, d, 1);

    // Sorting lets binary_search work, and unique drops a day added twice, such as a substitute
    // Monday that is already a holiday.
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    return set;
}

HolidaySet holidays_of(int32_t year) {
    HolidayCache& cache = holiday_cache();
    std::lock_guard guard(cache.lock);
    auto found = cache.years.find(year);
    // The year is computed under the lock, so each year is computed once and later calls reuse it.
    if (found == cache.years.end()) found = cache.years.emplace(year, compute_holidays(year)).first;
    // The set is returned by value, so the caller searches its own copy outside the lock.
    return found->second;
}

}  // namespace

bool is_public_holiday(Date d) {
    HolidaySet set = holidays_of(date_to_ymd(d).year);
    return std::binary_search(set.begin(), set.end(), d);
}

}  // namespace zerith
