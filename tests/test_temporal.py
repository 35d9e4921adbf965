"""Temporal arithmetic: durations, dates, times and date-times under the operators."""

import datetime as dt

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import zerith
from zerith import Duration, ZerithError

DATE_RANGE = "The resulting date is outside the valid range."
DATETIME_RANGE = "The resulting datetime is outside the valid range."
NO_SECONDS_ON_DATE = "Cannot add hours, minutes, or seconds to a date. Use a datetime instead."
NO_MONTHS_ON_TIME = "Calendar months or years cannot be added to a clock time."
MIXED = "Cannot divide mixed calendar and fixed durations."
NO_CALENDAR = "Cannot compare months with fixed durations without a calendar context."
ZERO_DURATION = "Cannot divide by a zero duration."
INEXACT = "The duration cannot be divided into an exact duration."
TOO_LARGE = "The result is too large to represent."


def message(source, variables=None):
    with pytest.raises(ZerithError) as caught:
        zerith.evaluate(source, variables or {})
    return str(caught.value).rsplit(" (at position", 1)[0]


@pytest.mark.parametrize(
    "source, category",
    [
        ("1d + 2h", "duration"),
        ("2 * 1d", "duration"),
        ("1d * 2", "duration"),
        ("1d / 2", "duration"),
        ("1d / 1h", "decimal"),
        ("2024-01-01 + 1d", "date"),
        ("1d + 2024-01-01", "date"),
        ("2024-01-01 10:00 - 1h", "datetime"),
        ("1h + 10:00", "time"),
        ("2024-01-02 - 2024-01-01", "duration"),
        ("2024-01-02 10:00 - 2024-01-01 09:00", "duration"),
        ("10:00 - 09:00", "duration"),
        ("2024-01-01 + 10:00", "datetime"),
    ],
)
def test_result_types(source, category):
    assert zerith.check(source) == category


@pytest.mark.parametrize(
    "source",
    ["10:00 + 2024-01-01", "1d - 2024-01-01", "2 / 1d", "1d * 1.5", "1d + 1", "2024-01-01 + 2024-01-02"],
)
def test_undefined_combinations(source):
    with pytest.raises(ZerithError):
        zerith.check(source)


@pytest.mark.parametrize(
    "source, expected",
    [
        # Month steps keep the last day of a month the last day, otherwise clamp.
        ("2024-01-31 + 1mo", dt.date(2024, 2, 29)),
        ("2023-01-31 + 1mo", dt.date(2023, 2, 28)),
        ("2023-02-28 + 1mo", dt.date(2023, 3, 31)),
        ("2024-04-30 + 1mo", dt.date(2024, 5, 31)),
        ("2024-01-30 + 1mo", dt.date(2024, 2, 29)),
        ("2023-01-30 + 1mo", dt.date(2023, 2, 28)),
        ("2024-03-31 - 1mo", dt.date(2024, 2, 29)),
        ("2024-01-15 - 13mo", dt.date(2022, 12, 15)),
        ("2024-02-29 + 1y", dt.date(2025, 2, 28)),
        # Months first, then days.
        ("2024-01-15 + (1mo 20d)", dt.date(2024, 3, 6)),
        ("2024-01-31 + (1mo 1d)", dt.date(2024, 3, 1)),
        ("1d + 2024-12-31", dt.date(2025, 1, 1)),
        ("2024-01-01 + 24d - 24d", dt.date(2024, 1, 1)),
        ("2024-01-01 + 10:30", dt.datetime(2024, 1, 1, 10, 30)),
        ("9999-12-30 + 1d", dt.date(9999, 12, 31)),
        ("0001-01-02 - 1d", dt.date(1, 1, 1)),
    ],
)
def test_date_arithmetic(source, expected):
    assert zerith.evaluate(source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("2024-01-31 10:00 + (1mo 1d 2h)", dt.datetime(2024, 3, 1, 12, 0)),
        ("2024-03-01 00:30 - 1h", dt.datetime(2024, 2, 29, 23, 30)),
        ("2024-01-01 10:00 + 90min", dt.datetime(2024, 1, 1, 11, 30)),
        ("2024-03-31 08:00 - 1mo", dt.datetime(2024, 2, 29, 8, 0)),
        ("23:30 + 1h", dt.time(0, 30)),
        ("00:15 - 30min", dt.time(23, 45)),
        ("10:00 + 1d", dt.time(10, 0)),
        ("10:00 + 3d 5s", dt.time(10, 0, 5)),
        ("10:00 - 49h", dt.time(9, 0)),
    ],
)
def test_datetime_and_time_arithmetic(source, expected):
    assert zerith.evaluate(source) == expected


def test_time_keeps_its_fraction():
    t = dt.time(10, 0, 0, 250000)
    assert zerith.evaluate("t + 1h", {"t": t}) == dt.time(11, 0, 0, 250000)


@pytest.mark.parametrize(
    "source, variables, expected",
    [
        # Both end dates are counted.
        ("2024-03-10 - 2024-03-01", {}, Duration(days=10)),
        ("2024-03-01 - 2024-03-10", {}, Duration(days=-8)),
        ("2024-03-01 - 2024-03-01", {}, Duration(days=1)),
        ("10:00:30 - 09:00:00", {}, Duration(seconds=3630)),
        ("09:00 - 10:00", {}, Duration(seconds=-3600)),
        ("a - b", {"a": dt.time(10, 0, 0, 900000), "b": dt.time(9, 0, 0, 100000)}, Duration(seconds=3600)),
        ("2024-01-02 12:00 - 2024-01-01 10:00", {}, Duration(days=1, seconds=7200)),
        ("2024-01-01 10:00 - 2024-01-02 12:00", {}, Duration(days=-1, seconds=-7200)),
        # Fractions truncate toward zero, in both directions.
        ("a - b", {"a": dt.datetime(2024, 1, 1, 10, 0, 1), "b": dt.datetime(2024, 1, 1, 10, 0, 0, 500000)},
         Duration(seconds=0)),
        ("b - a", {"a": dt.datetime(2024, 1, 1, 10, 0, 2), "b": dt.datetime(2024, 1, 1, 10, 0, 0, 500000)},
         Duration(seconds=-1)),
        ("9999-12-31 23:59:59 - 0001-01-01 00:00", {}, Duration(days=3652058, seconds=86399)),
    ],
)
def test_differences(source, variables, expected):
    assert zerith.evaluate(source, variables) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("1d + 2h", Duration(days=1, seconds=7200)),
        ("30d + 1d", Duration(days=31)),
        ("1d - 86400s", Duration(days=1, seconds=-86400)),
        ("3 * (1mo 2d 3s)", Duration(months=3, days=6, seconds=9)),
        ("(1mo 2d 3s) * -1", Duration(months=-1, days=-2, seconds=-3)),
        ("(2mo 10d) / 2", Duration(months=1, days=5)),
        ("(4mo 2d) / 2", Duration(months=2, days=1)),
        ("(4mo 2d) / -2", Duration(months=-2, days=-1)),
        ("-(1mo 1d 1s)", Duration(months=-1, days=-1, seconds=-1)),
    ],
)
def test_duration_arithmetic(source, expected):
    assert zerith.evaluate(source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("1d / 1h", "24"),
        ("90min / 1h", "1.5"),
        ("1y / 1mo", "12"),
        ("(1h) / (1d)", "0.0416666666666666666666666667"),
        ("(0s) / (1mo)", "0"),
        ("(-2d) / (1d)", "-2"),
    ],
)
def test_duration_ratios(source, expected):
    assert str(zerith.evaluate(source)) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("9999-12-15 + 1mo", DATE_RANGE),
        ("0001-01-15 - 1mo", DATE_RANGE),
        ("9999-12-31 + 1d", DATE_RANGE),
        ("0001-01-01 - 1d", DATE_RANGE),
        ("2024-01-01 + 3000000d", DATE_RANGE),
        ("9999-12-31 23:00 + 1h", DATETIME_RANGE),
        ("0001-01-01 00:00 - 1s", DATETIME_RANGE),
        ("9999-12-15 10:00 + 1mo", DATE_RANGE),
        ("2024-01-01 + 1h", NO_SECONDS_ON_DATE),
        ("2024-01-01 + 24h", NO_SECONDS_ON_DATE),
        ("2024-01-01 - 1s", NO_SECONDS_ON_DATE),
        ("10:00 + 1mo", NO_MONTHS_ON_TIME),
        ("10:00 - 1y", NO_MONTHS_ON_TIME),
        ("1mo / 1d", NO_CALENDAR),
        ("(1mo 1d) / (1d)", MIXED),
        ("1h / 0s", ZERO_DURATION),
        ("1h / (1d - 86400s)", ZERO_DURATION),
        ("1mo / (1d - 86400s)", NO_CALENDAR),
        ("(1mo + (1d - 86400s)) / 1mo", MIXED),
        ("1d / (1mo 1d)", MIXED),
        ("1mo / (1mo 1s)", MIXED),
        ("1mo / 0s", ZERO_DURATION),
        ("3mo / 2", INEXACT),
        ("1d / 2", INEXACT),
        ("1d / 0", "Cannot divide by zero."),
    ],
)
def test_failures(source, expected):
    assert message(source) == expected


BIG = {"big": 2**31 - 1, "huge": 2**63 - 1}


@pytest.mark.parametrize(
    "source, expected",
    [
        ("big * 1mo + 1mo", TOO_LARGE),
        ("big * 1d + 1d", TOO_LARGE),
        ("huge * 1s + 1s", TOO_LARGE),
        ("(big * 1mo) * 2", TOO_LARGE),
        ("-(huge * 1s) - 2s", TOO_LARGE),
        ("-(-(huge * 1s) - 1s)", TOO_LARGE),
        ("(-(big * 1mo) - 1mo) / -1", TOO_LARGE),
        ("(-(huge * 1s) - 1s) / -1", TOO_LARGE),
        ("2024-01-01 - (-(big * 1mo) - 1mo)", TOO_LARGE),
        ("2024-01-01 + (-(big * 1mo) - 1mo)", DATE_RANGE),
    ],
)
def test_field_overflow_is_an_error(source, expected):
    # Each field keeps its own range; leaving it is an error, never a wrap.
    assert message(source, BIG) == expected


def test_huge_second_counts_on_a_clock():
    # 2**63 - 1 seconds is 15:30:07 past a whole number of days.
    assert zerith.evaluate("10:00 + huge * 1s", BIG) == dt.time(1, 30, 7)
    assert zerith.evaluate("10:00 - huge * 1s", BIG) == dt.time(18, 29, 53)


@pytest.mark.parametrize("source", ["2024-01-01 10:00 + huge * 1s", "2024-01-01 10:00 + big * 1d + huge * 1s"])
def test_huge_second_counts_on_a_datetime(source):
    assert message(source, BIG) == DATETIME_RANGE


dates = st.dates(min_value=dt.date(1, 1, 1), max_value=dt.date(9999, 12, 31))


@settings(deadline=None)
@given(dates, st.integers(min_value=-4_000_000, max_value=4_000_000))
def test_adding_days_agrees_with_python(day, count):
    try:
        expected = day + dt.timedelta(days=count)
    except OverflowError:
        assert message("d + n * 1d", {"d": day, "n": count}) == DATE_RANGE
        return
    assert zerith.evaluate("d + n * 1d", {"d": day, "n": count}) == expected


@settings(deadline=None)
@given(st.datetimes(min_value=dt.datetime(1, 1, 1), max_value=dt.datetime(9999, 12, 31, 23, 59, 59)),
       st.datetimes(min_value=dt.datetime(1, 1, 1), max_value=dt.datetime(9999, 12, 31, 23, 59, 59)))
def test_datetime_difference_agrees_with_python(a, b):
    span = a - b
    total = span.days * 86400 + span.seconds
    if total < 0 and span.microseconds:
        total += 1
    days = abs(total) // 86400 * (1 if total >= 0 else -1)
    expected = Duration(days=days, seconds=total - days * 86400)
    assert zerith.evaluate("a - b", {"a": a, "b": b}) == expected
