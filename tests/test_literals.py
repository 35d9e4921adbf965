import datetime
from decimal import Decimal

import pytest

import zerith
from support import failure

INFINITY = "79228162514264337593543950335"


@pytest.mark.parametrize(
    "source, expected",
    [
        ("2024-02-29", datetime.date(2024, 2, 29)),
        ("2024-01-31 10:30", datetime.datetime(2024, 1, 31, 10, 30, 0)),
        ("2024-01-31 10:30:15", datetime.datetime(2024, 1, 31, 10, 30, 15)),
        ("23:59:59", datetime.time(23, 59, 59)),
        ("00:00", datetime.time(0, 0)),
        ("9223372036854775807", 9223372036854775807),
        ("007", 7),
        ("'a'", "a"),
        ("'é'", "é"),
        ("'\\n'", "\n"),
        ("'\\t'", "\t"),
        ("'\\''", "'"),
        ("'\\\\'", "\\"),
        ("0x41", "A"),
        ("0x1F600", "\U0001F600"),
        ("0x0000000041", "A"),
        ("0x10FFFF", "\U0010FFFF"),
        ("CSQU3054383", "CSQU3054383"),
        ("csqu3054383", "CSQU3054383"),
        ("msku1234565", "MSKU1234565"),
    ],
)
def test_literal_values(source, expected):
    result = zerith.evaluate(source)
    assert result == expected
    assert type(result) is type(expected)


@pytest.mark.parametrize(
    "source, text",
    [
        ("1.0", "1.0"),
        ("1.50", "1.50"),
        (".5", "0.5"),
        ("5.", "5"),
        ("1e3", "1000"),
        ("2.5E-2", "0.025"),
        ("∞", INFINITY),
    ],
)
def test_decimal_literals_keep_their_value(source, text):
    result = zerith.evaluate(source)
    assert isinstance(result, Decimal)
    assert result == Decimal(text)


@pytest.mark.parametrize(
    "source, months, days, seconds",
    [
        ("1h 30min", 0, 0, 5400),
        ("90min", 0, 0, 5400),
        ("1y 2mo", 14, 0, 0),
        ("2w", 0, 14, 0),
        ("14d", 0, 14, 0),
        ("2147483647d", 0, 2147483647, 0),
        ("2.0h", 0, 0, 7200),
        ("45s", 0, 0, 45),
        ("1y\t3d 2h 5s", 12, 3, 7205),
    ],
)
def test_duration_parts_stay_apart(source, months, days, seconds):
    result = zerith.evaluate(source)
    assert (result.months, result.days, result.seconds) == (months, days, seconds)


@pytest.mark.parametrize(
    "source, cls, amount",
    [
        ("$12.50", zerith.Currency, "12.50"),
        ("$5", zerith.Currency, "5"),
        ("$.5", zerith.Currency, "0.50"),
        ("$1.005", zerith.Currency, "1.01"),
        ("$1.004", zerith.Currency, "1.00"),
        ("12.5t", zerith.Tonnage, "12.5"),
        ("2.0005t", zerith.Tonnage, "2.001"),
        ("15%", zerith.Percent, "0.15"),
        ("12.34565%", zerith.Percent, "0.123457"),
    ],
)
def test_quantity_literals_round_half_away_from_zero(source, cls, amount):
    result = zerith.evaluate(source)
    assert type(result) is cls
    assert result.amount == Decimal(amount)


def test_imaginary_literal_is_complex_with_zero_real_part():
    result = zerith.evaluate("2.5i")
    assert (result.real, result.imag) == (Decimal(0), Decimal("2.5"))


@pytest.mark.parametrize(
    "source, type_text",
    [
        ("2024-02-29", "date"),
        ("2024-02-29 10:00", "datetime"),
        ("10:00", "time"),
        ("1h", "duration"),
        ("$1", "currency"),
        ("1t", "tonnage"),
        ("1%", "percent"),
        ("1i", "complex"),
        ("∞", "decimal"),
        ("1.0", "decimal"),
        ("1e3", "decimal"),
        ("1", "int"),
        ("'x'", "char"),
        ("0x41", "char"),
        ("CSQU3054383", "container"),
    ],
)
def test_literal_types(source, type_text):
    assert zerith.check(source) == type_text


@pytest.mark.parametrize(
    "source, message",
    [
        ("2023-02-29", '"2023-02-29" is not a valid date. (at position 0)'),
        ("2023-13-01", '"2023-13-01" is not a valid date. (at position 0)'),
        ("1 + 2023-02-30", '"2023-02-30" is not a valid date. (at position 4)'),
        ("2023-02-29 10:00", '"2023-02-29 10:00" is not a valid datetime. (at position 0)'),
        ("24:00", '"24:00" is not a valid time. (at position 0)'),
        ("12:61", '"12:61" is not a valid time. (at position 0)'),
        ("1.5h", "Durations must currently use whole numbers, such as 30min, 2h, 3d, 4mo, "
                 "or 1y. (at position 0)"),
        ("1h .5min", "Durations must currently use whole numbers, such as 30min, 2h, 3d, 4mo, "
                     "or 1y. (at position 0)"),
        # Totals that leave their field are refused instead of wrapping.
        ("2147483648d", "The result is too large to represent. (at position 0)"),
        ("1w 2147483647d", "The result is too large to represent. (at position 0)"),
        ("9999999999999999h", "The result is too large to represent. (at position 0)"),
        ("'\\q'", "Unknown escape sequence '\\q' in a char literal. (at position 0)"),
        ("0xD800", '"0xD800" is not a valid Unicode codepoint. (at position 0)'),
        ("0xDFFF", '"0xDFFF" is not a valid Unicode codepoint. (at position 0)'),
        ("0x110000", '"0x110000" is not a valid Unicode codepoint. (at position 0)'),
        ("0x123456789", "Invalid hex character. (at position 0)"),
        ("9223372036854775808", 'Invalid integer literal: "9223372036854775808" (at position 0)'),
        ("1e99", 'Invalid decimal literal: "1e99" (at position 0)'),
        ("$79228162514264337593543950336", "Invalid currency amount. (at position 0)"),
        ("79228162514264337593543950336t", "Invalid tonnage amount. (at position 0)"),
        ("7922816251426433759354395033600%", "Invalid percentage. (at position 0)"),
        ("79228162514264337593543950336i", "Invalid imaginary literal. (at position 0)"),
        ("1 + 79228162514264337593543950336.0",
         'Invalid decimal literal: "79228162514264337593543950336.0" (at position 4)'),
    ],
)
def test_literal_errors(source, message):
    assert failure(source) == message


@pytest.mark.parametrize(
    "source, message",
    [
        # Quantity and container checks carry no position of their own.
        (f"${INFINITY}", "currency can't be infinite."),
        (f"{INFINITY}t", "tonnage can't be infinite."),
        ("CSQU3054384", "Invalid container check digit: expected 3, got 4."),
    ],
)
def test_literal_errors_without_position(source, message):
    assert failure(source) == message
