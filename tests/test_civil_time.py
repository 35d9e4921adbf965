"""Calendar arithmetic, strftime-style formatting and strict parsing, checked
against Python's datetime where it is an oracle."""
import datetime as dt

import pytest
from hypothesis import given, strategies as st

from zerith import _zerith

civil = _zerith._civil

dates = st.dates(min_value=dt.date(1, 1, 1), max_value=dt.date(9999, 12, 31))
# glibc prints years below 1000 without padding, so strftime is only an
# oracle for four-digit years.
four_digit_dates = st.dates(min_value=dt.date(1000, 1, 1), max_value=dt.date(9999, 12, 31))
times = st.times()


def ymd(d):
    return (d.year, d.month, d.day)


def seconds_of(t):
    return t.hour * 3600 + t.minute * 60 + t.second


@given(dates)
def test_days_since_epoch_round_trip(d):
    days = civil("to_days", *ymd(d))
    assert days == (d - dt.date(1970, 1, 1)).days
    assert civil("from_ymd", *ymd(d)) == days


@given(dates, st.integers(min_value=-4_000_000, max_value=4_000_000))
def test_add_days_matches_datetime(d, n):
    try:
        expected = ymd(d + dt.timedelta(days=n))
    except OverflowError:
        expected = None
    assert civil("add_days", *ymd(d), n) == expected


@given(dates)
def test_weekday_week_and_day_of_year(d):
    iso = d.isocalendar()
    assert civil("weekday", *ymd(d)) == d.isoweekday()
    assert civil("iso_week", *ymd(d)) == (iso[0], iso[1])
    assert civil("day_of_year", *ymd(d)) == d.timetuple().tm_yday


COMMON_ITEMS = "%Y %m %d %B %b %A %a %j %y %U %W %V %G %u %w %F %D %e %C %g %h %%"


@given(four_digit_dates)
def test_date_items_match_strftime(d):
    assert civil("format_date", *ymd(d), COMMON_ITEMS) == d.strftime(COMMON_ITEMS)


@given(four_digit_dates, times)
def test_datetime_items_match_strftime(d, t):
    pattern = "%Y-%m-%d %H:%M:%S %I %p %T %R %c %x %X %r %s"
    moment = dt.datetime.combine(d, t.replace(microsecond=0))
    expected = moment.strftime(pattern.replace("%s", "")) + str(
        int((moment - dt.datetime(1970, 1, 1)).total_seconds()))
    assert civil("format_datetime", *ymd(d), seconds_of(t), t.microsecond * 1000, pattern) == expected


@pytest.mark.parametrize("date, pattern, expected", [
    ((1, 1, 1), "%Y-%m-%d", "0001-01-01"),
    ((9999, 12, 31), "%Y-%m-%d %A", "9999-12-31 Friday"),
    ((2024, 3, 5), "%d.%m.%Y", "05.03.2024"),
    ((2024, 3, 5), "%-d/%-m/%Y", "5/3/2024"),
    ((2024, 3, 5), "%_m|%0e|%-j", " 3|05|65"),
    ((2024, 3, 5), "%n%t", "\n\t"),
    ((2024, 3, 5), "week %V, day %u — ok", "week 10, day 2 — ok"),
    ((2024, 3, 5), "%v", " 5-Mar-2024"),
    ((2024, 3, 5), "", ""),
])
def test_format_date_cases(date, pattern, expected):
    assert civil("format_date", *date, pattern) == expected


@pytest.mark.parametrize("seconds, nanos, pattern, expected", [
    (34215, 0, "%H:%M:%S", "09:30:15"),
    (34215, 123_456_789, "%H:%M:%S%.f", "09:30:15.123456789"),
    (34215, 120_000_000, "%S%.f", "15.120"),
    (34215, 123_456_000, "%S%.f", "15.123456"),
    (34215, 0, "%S%.f", "15"),
    (34215, 123_456_789, "%.3f|%.6f|%.9f", ".123|.123456|.123456789"),
    (34215, 123_456_789, "%3f|%6f|%9f|%f", "123|123456|123456789|123456789"),
    (0, 0, "%I:%M %p %P %l %k", "12:00 AM am 12  0"),
    (13 * 3600, 0, "%I %p %-I", "01 PM 1"),
])
def test_format_time_cases(seconds, nanos, pattern, expected):
    assert civil("format_time", seconds, nanos, pattern) == expected


@pytest.mark.parametrize("op, operands, message", [
    ("format_date", (2024, 3, 5, "%Q"), 'The pattern item "%Q" is not known.'),
    ("format_date", (2024, 3, 5, "%-B"), 'The pattern item "%-B" is not known.'),
    ("format_date", (2024, 3, 5, "%é"), 'The pattern item "%é" is not known.'),
    ("format_date", (2024, 3, 5, "%H"),
     'The pattern item "%H" needs a time of day, which a date does not have.'),
    ("format_date", (2024, 3, 5, "%T"),
     'The pattern item "%H" needs a time of day, which a date does not have.'),
    ("format_date", (2024, 3, 5, "%.3f"),
     'The pattern item "%.3f" needs a time of day, which a date does not have.'),
    ("format_time", (0, 0, "%Y"),
     'The pattern item "%Y" needs a date, which a time of day does not have.'),
    ("format_time", (0, 0, "%s"),
     'The pattern item "%s" needs a date, which a time of day does not have.'),
    ("format_time", (0, 0, "%z"),
     'The pattern item "%z" needs a time zone, which dates and times here do not have.'),
    ("format_time", (0, 0, "%H%"), 'The date/time pattern ends with a lone "%".'),
    ("format_time", (0, 0, "%-"), "The date/time pattern ends with an unfinished item."),
])
def test_format_errors(op, operands, message):
    with pytest.raises(ValueError) as info:
        civil(op, *operands)
    assert str(info.value) == message


@pytest.mark.parametrize("op, text, pattern, expected", [
    ("parse_date", "2024-03-05", "%Y-%m-%d", (2024, 3, 5)),
    ("parse_date", "2024-3-5", "%Y-%m-%d", (2024, 3, 5)),
    ("parse_date", "2024-02-29", "%Y-%m-%d", (2024, 2, 29)),
    ("parse_date", "2023-02-29", "%Y-%m-%d", None),
    ("parse_date", "2023-13-01", "%Y-%m-%d", None),
    ("parse_date", "0000-01-01", "%Y-%m-%d", None),
    ("parse_date", "24-01-01", "%Y-%m-%d", None),
    ("parse_date", "2024-01-01 ", "%Y-%m-%d", None),
    ("parse_date", "2024-01-001", "%Y-%m-%d", None),
    ("parse_date", "2024/01/01", "%Y-%m-%d", None),
    ("parse_date", "", "%Y-%m-%d", None),
    ("parse_time", "09:30:15", "%H:%M:%S", (34215, 0)),
    ("parse_time", "09:30", "%H:%M", (34200, 0)),
    ("parse_time", "09:30", "%H:%M:%S", None),
    ("parse_time", "25:00", "%H:%M", None),
    ("parse_time", "12:61", "%H:%M", None),
    ("parse_time", "23:59:60", "%H:%M:%S", None),
    ("parse_time", "12:3a", "%H:%M", None),
    ("parse_datetime", "2024-03-05T09:30:15", "%Y-%m-%dT%H:%M:%S", (2024, 3, 5, 34215)),
    ("parse_datetime", "2024-03-05 09:30", "%Y-%m-%d %H:%M", (2024, 3, 5, 34200)),
    ("parse_datetime", "2024-03-05 09:30", "%Y-%m-%d %H:%M:%S", None),
    ("parse_datetime", "2024-03-05", "%Y-%m-%d", None),
    ("parse_datetime", "9999-12-31 23:59:59", "%Y-%m-%d %H:%M:%S", (9999, 12, 31, 86399)),
])
def test_strict_parsing(op, text, pattern, expected):
    assert civil(op, text, pattern) == expected


@given(dates, times)
def test_parse_inverts_format(d, t):
    pattern = "%Y-%m-%d %H:%M:%S"
    text = civil("format_datetime", *ymd(d), seconds_of(t), 0, pattern)
    assert civil("parse_datetime", text, pattern) == (*ymd(d), seconds_of(t))


@pytest.mark.parametrize("date, delta, expected", [
    ((2024, 3, 5), 86_399, (2024, 3, 5, 86_399)),
    ((2024, 3, 5), 86_400, (2024, 3, 6, 0)),
    ((2024, 3, 5), -1, (2024, 3, 4, 86_399)),
    ((1, 1, 1), -1, None),
    ((9999, 12, 31), 86_400, None),
    ((2024, 3, 5), 2**62, None),
    ((2024, 3, 5), -(2**62), None),
])
def test_add_seconds(date, delta, expected):
    assert civil("add_seconds", *date, 0, delta) == expected


@pytest.mark.parametrize("date, n, expected", [
    ((9999, 12, 31), 1, None),
    ((1, 1, 1), -1, None),
    ((1, 1, 1), 3_652_058, (9999, 12, 31)),
    ((2024, 3, 5), 2**63 - 1, None),
    ((2024, 3, 5), -(2**63), None),
])
def test_add_days_range_limits(date, n, expected):
    assert civil("add_days", *date, n) == expected


@pytest.mark.parametrize("date, valid", [
    ((1, 1, 1), True), ((9999, 12, 31), True), ((0, 12, 31), False), ((10000, 1, 1), False),
    ((2023, 2, 29), False), ((2000, 2, 29), True), ((1900, 2, 29), False), ((2024, 4, 31), False),
    ((2024, 0, 1), False), ((2024, 1, 0), False), ((2024, 256 + 1, 1), False),
])
def test_from_ymd_validates(date, valid):
    assert (civil("from_ymd", *date) is not None) == valid


def test_local_now_is_the_wall_clock():
    before = dt.datetime.now().replace(microsecond=0)
    y, m, d, seconds, nanos = civil("now")
    after = dt.datetime.now()
    now = dt.datetime(y, m, d) + dt.timedelta(seconds=seconds, microseconds=nanos // 1000)
    assert before <= now <= after
