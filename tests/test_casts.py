"""The cast table: every conversion, its result type and its failures."""
import datetime
from decimal import Decimal

import pytest

import zerith


def cast_error(source, variables=None):
    with pytest.raises(zerith.ExpressionError) as caught:
        zerith.evaluate_expression(source, variables)
    return caught.value.args[0]


@pytest.mark.parametrize(
    "source, result_type, expected",
    [
        # calendar parts
        ("2024-03-05::YEAR", "int", 2024),
        ("2024-03-05::MONTH", "int", 3),
        ("2024-03-05::DAY", "int", 5),
        ("2024-03-05::MONTHNAME", "text", "March"),
        ("2024-03-05::DAYNAME", "text", "Tuesday"),
        ("2024-01-01::WEEKDAY", "int", 0),
        ("2024-03-10::WEEKDAY", "int", 6),
        ("2024-12-30::WEEK", "int", 1),
        ("2021-01-03::WEEK", "int", 53),
        ("2024-03-05 10:20:30::YEAR", "int", 2024),
        ("2024-03-05 10:20:30::HOUR", "int", 10),
        ("2024-03-05 10:20:30::MINUTE", "int", 20),
        ("2024-03-05 10:20:30::SECOND", "int", 30),
        ("23:59:58::HOUR", "int", 23),
        ("23:59:58::SECOND", "int", 58),
        ("2024-03-05 10:20:30::DATE", "date", datetime.date(2024, 3, 5)),
        ("2024-03-05 10:20:30::TIME", "time", datetime.time(10, 20, 30)),
        ("2024-03-05::DATETIME", "datetime", datetime.datetime(2024, 3, 5)),
        ("2024-03-05::DATE", "date", datetime.date(2024, 3, 5)),
        ("10:20::TIME", "time", datetime.time(10, 20)),
        ("2024-03-05 10:20::DATETIME", "datetime", datetime.datetime(2024, 3, 5, 10, 20)),
        # durations: months are not counted, divisions are decimal
        ("(1mo 1d)::DAY", "decimal", Decimal(1)),
        ("90min::HOUR", "decimal", Decimal("1.5")),
        ("1s::HOUR", "decimal", Decimal("0.0002777777777777777777777778")),
        ("90s::MINUTE", "decimal", Decimal("1.5")),
        ("(1d 30s)::SECOND", "decimal", Decimal(86430)),
        # numbers
        ("$12.5::DECIMAL", "decimal", Decimal("12.50")),
        ("12.5t::DECIMAL", "decimal", Decimal("12.5")),
        ("8%::DECIMAL", "decimal", Decimal("0.08")),
        ("3::DECIMAL", "decimal", Decimal(3)),
        ("2.50::DECIMAL", "decimal", Decimal("2.50")),
        ("3.7::INT", "int", 3),
        ("(-3.7)::INT", "int", -3),
        ("9223372036854775807.9::INT", "int", 9223372036854775807),
        ("3::INT", "int", 3),
        # characters
        ("65::CHAR", "char", "A"),
        ("1114111::CHAR", "char", "\U0010FFFF"),
        ("'A'::INT", "int", 65),
        ('"é"::CHAR', "char", "é"),
        ('" "::CHAR', "char", " "),
        # parsing text, trimmed of white space first
        ('" 42 "::INT', "int", 42),
        ('"+7"::INT', "int", 7),
        ('"-9223372036854775808"::INT', "int", -9223372036854775808),
        ('" 1e3 "::DECIMAL', "decimal", Decimal(1000)),
        ('"-12.50"::DECIMAL', "decimal", Decimal("-12.50")),
        ('"TRUE"::BOOLEAN', "boolean", True),
        ('" false\\n"::BOOLEAN', "boolean", False),
        ('"2024-03-05"::DATE', "date", datetime.date(2024, 3, 5)),
        ('"2024-03-05T10:20:30"::DATETIME', "datetime", datetime.datetime(2024, 3, 5, 10, 20, 30)),
        ('"2024-03-05 10:20:30"::DATETIME', "datetime", datetime.datetime(2024, 3, 5, 10, 20, 30)),
        ('"10:20"::TIME', "time", datetime.time(10, 20)),
        ('"10:20:30"::TIME', "time", datetime.time(10, 20, 30)),
        ('"as is"::TEXT', "text", "as is"),
        ("1234567.5::TEXT", "text", "1,234,567.5"),
    ],
)
def test_conversions(source, result_type, expected):
    assert zerith.check(source) == result_type
    value = zerith.evaluate(source)
    assert value == expected
    assert type(value) is type(expected)


@pytest.mark.parametrize(
    "source, result_type, expected_text",
    [
        ("5::CURRENCY", "currency", "$5.00"),
        ("19.999::CURRENCY", "currency", "$20.00"),
        ("(-1.005)::CURRENCY", "currency", "-$1.01"),
        ("3::TONNAGE", "tonnage", "3.000 t"),
        ("1.0005::TONNAGE", "tonnage", "1.001 t"),
        ("8::PERCENT", "percent", "8%"),
        ("8.0::PERCENT", "percent", "8%"),
        ("0.5::PERCENT", "percent", "0.5%"),
        ("12.5::PERCENT", "percent", "12.5%"),
        ("0.00005::PERCENT", "percent", "0.0001%"),
        ("(1h 30min)::DURATION", "duration", "1h 30min"),
    ],
)
def test_conversions_to_quantities_and_durations(source, result_type, expected_text):
    assert zerith.check(source) == result_type
    assert zerith.evaluate(f"({source})::TEXT") == expected_text


@pytest.mark.parametrize(
    "source, message",
    [
        ('"4 2"::INT', '"4 2" is not a valid integer.'),
        ('" x "::INT', '" x " is not a valid integer.'),
        ('"-"::INT', '"-" is not a valid integer.'),
        ('""::INT', '"" is not a valid integer.'),
        ('"1.0"::INT', '"1.0" is not a valid integer.'),
        ('"9223372036854775808"::INT', '"9223372036854775808" is not a valid integer.'),
        ('"abc"::DECIMAL', '"abc" is not a valid decimal number.'),
        ('""::DECIMAL', '"" is not a valid decimal number.'),
        ('"yes"::BOOLEAN', "\"yes\" is not a valid boolean (use 'true' or 'false')."),
        ('"2023-02-29"::DATE', '"2023-02-29" is not a valid date.'),
        ('"2024-03-05"::DATETIME', '"2024-03-05" is not a valid datetime.'),
        ('"25:00"::TIME', '"25:00" is not a valid time.'),
        ('"ab"::CHAR', '"ab" is not a single character (has 2).'),
        ('""::CHAR', '"" is not a single character (has 0).'),
        ('" a"::CHAR', '" a" is not a single character (has 2).'),
        ("55296::CHAR", "55296 is not a valid Unicode codepoint."),
        ("1114112::CHAR", "1114112 is not a valid Unicode codepoint."),
        ("(-1)::CHAR", "-1 is not a valid Unicode codepoint."),
        ("∞::CURRENCY", "currency can't be infinite."),
        ("∞::TONNAGE", "tonnage can't be infinite."),
        # A truncated value beyond 64 bits used to turn silently into 0.
        ("1e20::INT", "The result is too large to represent."),
        ("(-9223372036854775809.5)::INT", "The result is too large to represent."),
    ],
)
def test_conversion_failures(source, message):
    assert cast_error(source) == message


@pytest.mark.parametrize(
    "text, message",
    [
        ('a"b\\', '"a\\"b\\\\" is not a valid integer.'),
        ("1\t2\n", '"1\\t2\\n" is not a valid integer.'),
    ],
)
def test_failures_quote_the_text_as_given(text, message):
    assert cast_error("x::INT", {"x": text}) == message


@pytest.mark.parametrize(
    "source",
    ["$5::TONNAGE", '"5"::CURRENCY', "5t::PERCENT", "msku1234565::TEXT", "true::INT", "2024-03-05::HOUR", "10:20::DAY", "'a'::TEXT::CHAR::PERCENT"],
)
def test_pairs_outside_the_table_are_not_casts(source):
    assert cast_error(source).startswith("Cannot cast ")
