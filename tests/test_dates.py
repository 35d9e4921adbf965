"""Date and time built-ins: time(), spans, day names, period bounds and public holidays."""

import datetime as dt
from decimal import Decimal

import pytest

import zerith
from support import failure

WRAP = (
    "hours_between() can't tell whether this pair of times means a forward span or one that wraps past "
    "midnight \u2014 the end is earlier in the day than the start, and a bare time doesn't say which day it's "
    "on. Combine each with a date first, e.g. 'today() + time' or 'some_date + 01:00', then subtract those "
    "instead."
)


@pytest.mark.parametrize(
    "source, expected, category",
    [
        ("time(9, 30)", dt.time(9, 30), "time"),
        ("time(23, 59, 59)", dt.time(23, 59, 59), "time"),
        ("time(0, 0, 0)", dt.time(0, 0), "time"),
        ("days_between(2024-01-01, 2024-03-01)", 60, "int"),
        ("days_between(2024-03-01, 2024-01-01)", -60, "int"),
        ("days_between(2024-03-01, 2024-03-10)", 9, "int"),
        ("days_between(2024-01-01 10:00, 2024-01-01 09:00)", -1, "int"),
        ("days_between(2024-01-01 10:00, 2024-01-02 09:59)", 0, "int"),
        ("days_between(2024-01-01 10:00, 2024-01-03 10:00)", 2, "int"),
        ("hours_between(08:00, 17:30)", Decimal("9.5"), "decimal"),
        ("hours_between(08:00, 08:00)", Decimal("0"), "decimal"),
        ("hours_between(2024-01-01 10:00, 2024-01-01 10:45)", Decimal("0.75"), "decimal"),
        ("hours_between(2024-01-01 10:45, 2024-01-01 10:00)", Decimal("-0.75"), "decimal"),
        # Ties go to the even neighbour.
        ("hours_between(00:00, 00:07:30)", Decimal("0.12"), "decimal"),
        ("hours_between(00:00, 00:22:30)", Decimal("0.38"), "decimal"),
        ("hours_between(00:00, 00:00:20)", Decimal("0.01"), "decimal"),
        ("dayname(2024-01-01)", "Mon", "text"),
        ('dayname(2024-01-01, "%A")', "Monday", "text"),
        ('dayname(2024-01-07 23:00, "%a")', "Sun", "text"),
        ('dayname(2024-01-06 08:00, "%A")', "Saturday", "text"),
        ("dayname_ph(2024-12-25)", "PH", "text"),
        ("dayname_ph(2024-12-24)", "Tue", "text"),
        ("dayname_ph(2024-12-25 18:00)", "PH", "text"),
        ("is_public_holiday(2024-12-25 18:00)", True, "boolean"),
        ("somonth(2024-02-10)", dt.date(2024, 2, 1), "date"),
        ("eomonth(2024-02-10)", dt.date(2024, 2, 29), "date"),
        ("eomonth(2023-02-10)", dt.date(2023, 2, 28), "date"),
        ("eomonth(1900-02-10)", dt.date(1900, 2, 28), "date"),
        ("eomonth(2000-02-10)", dt.date(2000, 2, 29), "date"),
        ("eomonth(2024-04-10)", dt.date(2024, 4, 30), "date"),
        ("soquarter(2024-12-31)", dt.date(2024, 10, 1), "date"),
        ("soquarter(2024-01-01)", dt.date(2024, 1, 1), "date"),
        ("eoquarter(2024-05-15)", dt.date(2024, 6, 30), "date"),
        ("eoquarter(2024-01-15)", dt.date(2024, 3, 31), "date"),
        ("eoquarter(2024-09-30)", dt.date(2024, 9, 30), "date"),
        ("eoquarter(2024-10-01)", dt.date(2024, 12, 31), "date"),
        ("soyear(2024-05-15)", dt.date(2024, 1, 1), "date"),
        ("eoyear(9999-05-15)", dt.date(9999, 12, 31), "date"),
        ("eomonth(2024-02-10 15:45)", dt.datetime(2024, 2, 29, 0, 0), "datetime"),
        ("soyear(2024-05-15 23:59:59)", dt.datetime(2024, 1, 1, 0, 0), "datetime"),
    ],
)
def test_results(source, expected, category):
    assert zerith.evaluate(source) == expected
    assert zerith.check(source) == category


def test_period_bound_of_a_datetime_drops_the_fraction():
    value = dt.datetime(2024, 5, 15, 10, 0, 0, 123456)
    assert zerith.evaluate("eoquarter(x)", {"x": value}) == dt.datetime(2024, 6, 30)


@pytest.mark.parametrize(
    "day, holiday",
    [
        # Fixed dates.
        (dt.date(2024, 1, 1), True),
        (dt.date(2024, 1, 2), True),
        (dt.date(2024, 5, 1), True),
        (dt.date(2024, 6, 18), True),
        (dt.date(2024, 6, 29), True),
        (dt.date(2024, 8, 15), True),
        (dt.date(2024, 11, 1), True),
        (dt.date(2024, 12, 8), True),
        (dt.date(2024, 12, 25), True),
        (dt.date(2024, 12, 26), False),
        (dt.date(2024, 7, 4), False),
        # 1 February only from 2026.
        (dt.date(2025, 2, 1), False),
        (dt.date(2026, 2, 1), True),
        (dt.date(2030, 2, 1), True),
        # Easter 2024 is 31 March: E-2, E-1, E, E+1, E+60.
        (dt.date(2024, 3, 28), False),
        (dt.date(2024, 3, 29), True),
        (dt.date(2024, 3, 30), True),
        (dt.date(2024, 3, 31), True),
        (dt.date(2024, 4, 1), True),
        (dt.date(2024, 4, 2), False),
        (dt.date(2024, 5, 30), True),
        (dt.date(2025, 4, 20), True),
        (dt.date(2025, 4, 21), True),
        (dt.date(2026, 4, 5), True),
        (dt.date(2026, 6, 4), True),
        # One-off dates.
        (dt.date(2025, 10, 11), True),
        (dt.date(2025, 10, 13), True),
        (dt.date(2025, 10, 27), True),
        (dt.date(2024, 10, 11), False),
        (dt.date(2026, 6, 30), True),
        (dt.date(2024, 6, 30), False),
        # Sunday rule: the next Monday, for fixed dates only, without chaining.
        (dt.date(2022, 5, 2), True),
        (dt.date(2022, 12, 26), True),
        (dt.date(2023, 1, 2), True),
        (dt.date(2023, 1, 3), False),
        (dt.date(2024, 4, 1), True),
        (dt.date(2024, 4, 2), False),
        (dt.date(2032, 2, 2), True),
        (dt.date(2026, 2, 2), True),
        (dt.date(2015, 2, 2), False),
        # The ends of the calendar.
        (dt.date(1, 1, 1), True),
        (dt.date(9999, 12, 25), True),
    ],
)
def test_public_holidays(day, holiday):
    assert zerith.evaluate("is_public_holiday(d)", {"d": day}) is holiday


def test_holiday_answers_stay_the_same_across_calls():
    # The second query of a year reads the cached set.
    days = [dt.date(2027, 1, 1) + dt.timedelta(days=n) for n in range(365)]
    first = [zerith.evaluate("is_public_holiday(d)", {"d": d}) for d in days]
    second = [zerith.evaluate("is_public_holiday(d)", {"d": d}) for d in days]
    assert first == second
    assert 15 <= sum(first) <= 25


@pytest.mark.parametrize(
    "source, expected",
    [
        ("time(24, 0)", "Invalid time: 24:0:0. (at position 0)"),
        ("time(-1, 0)", "Invalid time: -1:0:0. (at position 0)"),
        ("time(1, 60)", "Invalid time: 1:60:0. (at position 0)"),
        ("time(1, 2, 60)", "Invalid time: 1:2:60. (at position 0)"),
        ("time(1.0, 0)", "time() arguments must be whole numbers. (at position 0)"),
        ("time(1, 0, 0.5)", "time() arguments must be whole numbers. (at position 0)"),
        ("days_between(2024-01-01, 2024-01-01 10:00)", "days_between() requires two dates/datetimes. (at position 0)"),
        ("days_between(10:00, 11:00)", "days_between() requires two dates/datetimes. (at position 0)"),
        ("hours_between(17:30, 08:00)", WRAP + " (at position 0)"),
        ("hours_between(2024-01-01, 2024-01-02)", "hours_between() requires two datetimes, or two times. (at position 0)"),
        ("hours_between(10:00, 2024-01-01 11:00)", "hours_between() requires two datetimes, or two times. (at position 0)"),
        ("dayname(10:00)", "dayname() requires a date or datetime. (at position 0)"),
        ('dayname(2024-01-01, "%d")', "dayname()'s pattern must be \"%a\" or \"%A\". (at position 0)"),
        ('1 + dayname(2024-01-01, p)', "dayname()'s pattern must be \"%a\" or \"%A\". (at position 4)"),
        ('dayname(2024-01-01, concat("%", "a"))', "dayname()'s pattern must be \"%a\" or \"%A\". (at position 0)"),
        ("dayname_ph(1)", "dayname_ph() requires a date or datetime. (at position 0)"),
        ("is_public_holiday(\"2024-01-01\")", "is_public_holiday() requires a date or datetime. (at position 0)"),
        ("somonth(10:00)", "somonth() requires a date or datetime. (at position 0)"),
        ("  eoyear(1d)", "eoyear() requires a date or datetime. (at position 2)"),
    ],
)
def test_errors(source, expected):
    assert failure(source, {"p": "%a"}) == expected
