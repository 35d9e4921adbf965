/*
 * Finds the first and last day of the month, quarter and year that contain a date, by splitting
 * the date into year, month and day and rebuilding it at the bound.
 */
#include "engine/calendar_utils/periods.h"

namespace zerith {

namespace {

// Every bound lies in the year of a valid date, so building it cannot fail.
Date bound(int32_t year, uint32_t month, uint32_t day) { return *date_from_ymd(year, month, day); }

Date last_day(int32_t year, uint32_t month) { return bound(year, month, days_in_month(year, month)); }

// Month 5 gives 5 - 1 = 4 (April), and month 12 gives 12 - 2 = 10 (October).
uint32_t quarter_first_month(uint32_t month) { return month - (month - 1) % 3; }

}  // namespace

Date start_of_month(Date d) {
    YearMonthDay ymd = date_to_ymd(d);
    return bound(ymd.year, ymd.month, 1);
}

Date end_of_month(Date d) {
    YearMonthDay ymd = date_to_ymd(d);
    return last_day(ymd.year, ymd.month);
}

Date start_of_quarter(Date d) {
    YearMonthDay ymd = date_to_ymd(d);
    return bound(ymd.year, quarter_first_month(ymd.month), 1);
}

Date end_of_quarter(Date d) {
    YearMonthDay ymd = date_to_ymd(d);
    // The first month plus two is the quarter's last month: for May the result is June 30.
    return last_day(ymd.year, quarter_first_month(ymd.month) + 2);
}

Date start_of_year(Date d) { return bound(date_to_ymd(d).year, 1, 1); }

Date end_of_year(Date d) { return bound(date_to_ymd(d).year, 12, 31); }

}  // namespace zerith
