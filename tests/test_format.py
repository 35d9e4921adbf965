"""format(): number patterns, calendar patterns and duration templates."""

import datetime as dt
from decimal import Decimal

import pytest

import zerith
from zerith import Currency, Duration, Percent, ZerithError


def fmt(value, pattern):
    return zerith.evaluate("format(v, p)", {"v": value, "p": pattern})


def failure(value, pattern):
    with pytest.raises(ZerithError) as caught:
        fmt(value, pattern)
    return str(caught.value).rsplit(" (at position", 1)[0]


@pytest.mark.parametrize(
    "value, pattern, expected",
    [
        (Decimal("1234.5"), "#,##0.00", "1,234.50"),
        (Decimal("1234.5"), "0", "1235"),
        (Decimal("0.5"), "0", "1"),
        (Decimal("-0.5"), "0", "-1"),
        (Decimal("0.07"), "0%", "7%"),
        (Decimal("0.075"), "0.0%", "7.5%"),
        (Decimal("3.14159"), "#.##", "3.14"),
        (Decimal("3.1"), "#.##", "3.1"),
        (3, "#.##", "3"),
        (7, "000", "007"),
        (1234567, "Total: #,### units", "Total: 1,234,567 units"),
        (Currency("19.99"), "$#,##0.00", "$19.99"),
        (Decimal("-1234.567"), "#,##0.0", "-1,234.6"),
        (Decimal("0.5"), "#", "1"),
        (Decimal("0.4"), "#", "0"),
        (Decimal("-0.001"), "0.00", "-0.00"),
        (Percent("0.05"), "0.00%", "5.00%"),
        (Percent("0.05"), "0.00", "0.05"),
        (Decimal("2.5"), "0.0#", "2.5"),
        (Decimal("2.567"), "0.0#", "2.57"),
        (Decimal("2.5"), "0.00##", "2.50"),
        (123, "#,##0", "123"),
        (1234, "#,##0", "1,234"),
        (123456, "#,##0", "123,456"),
        (-1234567, "#,###", "-1,234,567"),
        (5, "0,000", "0,005"),
        (5, "#.#,", "5,"),
        (1, "0.0000000000000000000000000000000", "1.0000000000000000000000000000000"),
        (12, "no 0 here, #", "no 12 here, #"),
        (Decimal("1.5"), "0.", "2."),
        (Decimal("1.5"), "a\rb0", "a\rb2"),
        (Decimal("79228162514264337593543950335"), "#,##0", "79,228,162,514,264,337,593,543,950,335"),
    ],
)
def test_number_patterns(value, pattern, expected):
    assert fmt(value, pattern) == expected


@pytest.mark.parametrize(
    "value, pattern, expected",
    [
        (dt.date(2024, 3, 5), "%Y/%m/%d", "2024/03/05"),
        (dt.date(2024, 3, 5), "%d.%m.%Y", "05.03.2024"),
        (dt.date(2024, 3, 5), "%A %d %B", "Tuesday 05 March"),
        (dt.date(2024, 3, 5), "no items", "no items"),
        (dt.datetime(2024, 3, 5, 14, 7, 9), "%Y-%m-%d %H:%M:%S", "2024-03-05 14:07:09"),
        (dt.time(14, 7, 9), "%H.%M", "14.07"),
    ],
)
def test_calendar_patterns(value, pattern, expected):
    assert fmt(value, pattern) == expected


@pytest.mark.parametrize(
    "value, pattern, expected",
    [
        (Duration(days=2, seconds=3725), "{days}d {hours}:{minutes:02d}:{seconds:02d}", "2d 1:02:05"),
        (Duration(seconds=7200), "{hours:03d}", "002"),
        (Duration(months=14), "{months} months", "14 months"),
        (Duration(days=-5), "{days:03d}", "0-5"),
        (Duration(months=-5), "{months}", "-5"),
        # Hours, minutes and seconds come from the magnitude of the seconds.
        (Duration(seconds=-3725), "{hours}:{minutes}:{seconds}", "1:2:5"),
        (Duration(seconds=90000), "{days}d {hours}h", "0d 25h"),
        (Duration(seconds=5), "{seconds:00d}", "5"),
        # Braces that form no placeholder stay as they are.
        (Duration(seconds=5), "{} {hours:2d} {seconds:0d} {{seconds}}", "{} {hours:2d} {seconds:0d} {5}"),
        (Duration(seconds=5), "{seconds", "{seconds"),
        # Only word characters form a name; "²" is a number but not a digit.
        (Duration(seconds=5), "{x²}", "{x²}"),
        (Duration(seconds=5), "plain", "plain"),
    ],
)
def test_duration_templates(value, pattern, expected):
    assert fmt(value, pattern) == expected


def test_format_through_the_language():
    assert zerith.evaluate('format($1234.5, "$#,##0.00")') == "$1,234.50"
    assert zerith.evaluate('format(5%, "0.0%")') == "5.0%"
    assert zerith.check('format(1d, "{days}")') == "text"


@pytest.mark.parametrize(
    "value, pattern, expected",
    [
        (1, "abc", 'Invalid number format "abc".'),
        (1, "", 'Invalid number format "".'),
        (1, ",.00", 'Invalid number format ",.00".'),
        (1, "a\n0", 'Invalid number format "a\\n0".'),
        (1, 'say "x', 'Invalid number format "say \\"x".'),
        (Decimal("79228162514264337593543950335"), "0%", "The result is too large to represent."),
        (Duration(seconds=5), "{weeks}", 'Invalid duration format "{weeks}".'),
        (Duration(seconds=5), "ok {héllo}", 'Invalid duration format "ok {héllo}".'),
        (Duration(seconds=5), "{e\u0301}", 'Invalid duration format "{e\\u{301}}".'),
        (Duration(seconds=5), "{a\u203fb}", 'Invalid duration format "{a\u203fb}".'),
        (Duration(seconds=5), "{seconds:099999999999999999999d}", 'Invalid duration format "{seconds:099999999999999999999d}".'),
        (Duration(seconds=5), "{seconds:018446744073709551615d}", 'Invalid duration format "{seconds:018446744073709551615d}".'),
        (Duration(seconds=5), "{seconds:0\u0663d}", 'Invalid duration format "{seconds:0\u0663d}".'),
    ],
)
def test_pattern_errors(value, pattern, expected):
    assert failure(value, pattern) == expected


@pytest.mark.parametrize(
    "value, pattern",
    [(dt.date(2024, 3, 5), "%H"), (dt.time(10, 0), "%Y"), (dt.date(2024, 3, 5), "%Q")],
)
def test_impossible_calendar_items_are_errors(value, pattern):
    with pytest.raises(ZerithError):
        fmt(value, pattern)


@pytest.mark.parametrize(
    "source, message",
    [
        ('format("x", "0")', "text() cannot format text. (at position 0)"),
        ('format(true, "0")', "text() cannot format boolean. (at position 0)"),
        ("format(1, 2)", "text() cannot format int. (at position 0)"),
        ('format(1 + 2i, "0")', "text() cannot format complex. (at position 0)"),
    ],
)
def test_type_rule(source, message):
    with pytest.raises(ZerithError) as caught:
        zerith.check(source)
    assert str(caught.value) == message
