"""Logic, rounding, complex, ceiling, min/max and aggregate built-ins."""

import pytest

import zerith
from zerith import Duration, ZerithError


def outcome(source, variables=None):
    """The value's Python class, its text (which keeps a decimal's scale) and the static type."""
    value = zerith.evaluate(source, variables or {})
    return type(value).__name__, str(value), zerith.check(source, variables or {})


@pytest.mark.parametrize(
    "source, expected",
    [
        # round: half away from zero; the value keeps the static type.
        ("round(2.5)", ("int", "3", "int")),
        ("round(-2.5)", ("int", "-3", "int")),
        ("round(7)", ("int", "7", "int")),
        ("round(2.345, 2)", ("Decimal", "2.35", "decimal")),
        ("round(-2.345, 2)", ("Decimal", "-2.35", "decimal")),
        ("round(5, 2)", ("int", "5", "int")),
        ("round(1234, -2)", ("int", "1200", "int")),
        ("round(1250, -2)", ("int", "1300", "int")),
        ("round(-1250, -2)", ("int", "-1300", "int")),
        ("round(1250.7, -2)", ("Decimal", "1300", "decimal")),
        ("round(1249.9999, -2)", ("Decimal", "1200", "decimal")),
        # Just below a halfway point at the 28th digit: still rounds down.
        ("round(4.9999999999999999999999999999, -1)", ("Decimal", "0", "decimal")),
        # abs
        ("abs(-5)", ("int", "5", "int")),
        ("abs(-2.50)", ("Decimal", "2.50", "decimal")),
        ("abs(-$5)", ("Currency", "$5.00", "currency")),
        ("abs(-5%)", ("Percent", "5%", "percent")),
        ("abs(-1d)", ("Duration", "1d", "duration")),
        ("abs(3 + 4i)", ("Decimal", "5", "decimal")),
        # ceil: the smallest multiple not below x.
        ("ceil(7, 5)", ("int", "10", "int")),
        ("ceil(10, 5)", ("int", "10", "int")),
        ("ceil(-7, 5)", ("int", "-5", "int")),
        ("ceil(7.2, 0.5)", ("Decimal", "7.5", "decimal")),
        ("ceil(7.25, 0.5)", ("Decimal", "7.5", "decimal")),
        ("ceil(-0.5, 1.0)", ("Decimal", "0.0", "decimal")),
        ("ceil($7.01, $0.25)", ("Currency", "$7.25", "currency")),
        ("ceil(10%, 3%)", ("Percent", "12%", "percent")),
        ("ceil(2d 1s, 1d)", ("Duration", "3d", "duration")),
        ("ceil(-2d, 1d)", ("Duration", "-2d", "duration")),
        # complex parts
        ("re(3 + 4i)", ("Decimal", "3", "decimal")),
        ("im(3 + 4i)", ("Decimal", "4", "decimal")),
        ("conj(3 + 4i)", ("Complex", "3-4i", "complex")),
        # min/max: ints widen when a decimal takes part; min keeps the first
        # of equal values, max the last.
        ("min(3, 1, 2)", ("int", "1", "int")),
        ("max(3, 1, 2)", ("int", "3", "int")),
        ("min(1, 2.5)", ("Decimal", "1", "decimal")),
        ("min(2.50, 2.5)", ("Decimal", "2.50", "decimal")),
        ("max(2.50, 2.5)", ("Decimal", "2.5", "decimal")),
        ('max("a", "ab")', ("str", "ab", "text")),
        ("min(2024-01-02, 2024-01-01)", ("date", "2024-01-01", "date")),
        ("max($1, $2.5)", ("Currency", "$2.50", "currency")),
        ("min(7)", ("int", "7", "int")),
        # sum and avg
        ("sum(1, 2)", ("int", "3", "int")),
        ("sum(1, 2.5)", ("Decimal", "3.5", "decimal")),
        ("sum(2.5, 1)", ("Decimal", "3.5", "decimal")),
        ("sum(1mo, 40d)", ("Duration", "1mo 40d", "duration")),
        ("sum(2i, 3i)", ("Complex", "5i", "complex")),
        ("sum($1.10, $2.20)", ("Currency", "$3.30", "currency")),
        ("avg(1, 2)", ("Decimal", "1.5", "decimal")),
        ("avg($1, $2, $2)", ("Currency", "$1.67", "currency")),
        ("avg(1.5t, 2t)", ("Tonnage", "1.750 t", "tonnage")),
        ("avg(2i, 4i)", ("Complex", "3i", "complex")),
        # logic
        ('if(1 < 2, "a", "b")', ("str", "a", "text")),
        ('if(2 < 1, "a", "b")', ("str", "b", "text")),
        ("not(false)", ("bool", "True", "boolean")),
        ("and(true, true, false)", ("bool", "False", "boolean")),
        ("or(false, false, true)", ("bool", "True", "boolean")),
        ("or(false, false)", ("bool", "False", "boolean")),
        ("coalesce(blank(), 5)", ("int", "5", "int")),
        ("coalesce(3, 5)", ("int", "3", "int")),
    ],
)
def test_results(source, expected):
    assert outcome(source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        # The branch or argument not needed would fail if it ran.
        ("if(true, 1.0, 1 / 0)", 1),
        ("if(false, 1 / 0, 2.0)", 2),
        ("and(false, 1 / 0 = 1)", False),
        ("or(true, 1 / 0 = 1)", True),
    ],
)
def test_unneeded_arguments_never_run(source, expected):
    assert zerith.evaluate(source) == expected


@pytest.mark.parametrize(
    "duration, expected",
    [
        (Duration(days=-1, seconds=-5), Duration(days=1, seconds=5)),
        (Duration(months=2, days=3), Duration(months=2, days=3)),
    ],
)
def test_abs_of_durations(duration, expected):
    assert zerith.evaluate("abs(d)", {"d": duration}) == expected


TOO_LARGE = "The result is too large to represent."


@pytest.mark.parametrize(
    "source, message, position",
    [
        # Argument types, reported at the call.
        ("if(1, 2, 3)", "The first argument to if() must be a boolean condition, such as a comparison.", 0),
        ("if(true, 1, 2.5)", "Both branches of if() must have the same type.", 0),
        ("and(true, 1)", "and()'s arguments must all be boolean.", 0),
        ("not(or(1, true))", "or()'s arguments must all be boolean.", 4),
        ("not(1)", "not() requires a boolean.", 0),
        ('coalesce(1, "a")', "coalesce()'s first argument must be blank or the same type as the default.", 0),
        ('1 + abs("x")', "abs() accepts numbers, duration, currency, tonnage, percent, or complex.", 4),
        ("round(true)", "round() accepts a number.", 0),
        ("round(1.5, 1.5)", "The second argument to round() must be a whole number.", 0),
        ("re(1)", "re() requires a complex number.", 0),
        ("im(1.5)", "im() requires a complex number.", 0),
        ("conj(3)", "conj() requires a complex number.", 0),
        ("ceil(1, 1.5)", "ceil() requires x and multiple to be the same kind of value.", 0),
        ('ceil("a", "b")', "ceil() accepts numbers, quantities, or durations.", 0),
        ("min(true, false)", "min() arguments must all have the same type.", 0),
        ("max(1, $1)", "max() arguments must all have the same type.", 0),
        (
            "max(1d, 2d)",
            "max() does not compare calendar durations: they have no single ordering (is 1mo more than 30d?).",
            0,
        ),
        ('sum("a", "b")', "sum() arguments must all be numbers, or all the same quantity, duration, or complex type.", 0),
        ("sum($1, 1t)", "sum() arguments must all be numbers, or all the same quantity, duration, or complex type.", 0),
        ("avg(1d, 2d)", "avg() arguments must all be numbers, or all the same quantity type.", 0),
        # Argument counts come from the registered arities.
        ("round(1, 2, 3)", "round() requires between 1 and 2 arguments.", 0),
        ("sum()", "sum() requires at least 1 argument.", 0),
        ("and(true)", "and() requires at least 2 arguments.", 0),
        ("ceil(1)", "ceil() requires exactly 2 arguments.", 0),
        # Run-time failures, positioned at the call.
        ("round(∞)", "Cannot round an infinite value.", 0),
        ("round(infinity(), 2)", "Cannot round an infinite value.", 0),
        ("round(1.5, 29)", "The number of decimal places can't exceed 28.", 0),
        ("round(1, -29)", "The number of decimal places can't exceed 28.", 0),
        ("1 + ceil(7, 0)", "ceil()'s multiple must be positive.", 4),
        ("ceil(1.5, -0.5)", "ceil()'s multiple must be positive.", 0),
        ("ceil($1, $0)", "ceil()'s multiple must be positive.", 0),
        ("ceil(1d, 0s)", "ceil()'s multiple must be positive.", 0),
        (
            "ceil(1mo, 1d)",
            "ceil() can't use a duration that includes calendar months or years against a multiple, "
            "since they have no fixed length.",
            0,
        ),
        # Results that don't fit never wrap.
        ("sum(9223372036854775807, 1)", TOO_LARGE, 0),
        ("abs(-9223372036854775807 - 1)", TOO_LARGE, 0),
        ("round(100000000000000000000.0)", TOO_LARGE, 0),
        ("round(9223372036854775807, -1)", TOO_LARGE, 0),
        ("ceil(9223372036854775807, 2)", TOO_LARGE, 0),
        ("ceil(∞, 2.0)", TOO_LARGE, 0),
        ("avg(∞, 1)", TOO_LARGE, 0),
    ],
)
def test_errors(source, message, position):
    with pytest.raises(ZerithError) as error:
        zerith.evaluate(source)
    assert str(error.value) == f"{message} (at position {position})"


@pytest.mark.parametrize(
    "source, variables, message",
    [
        ("abs(d)", {"d": Duration(months=1, days=-3)}, "abs() cannot normalize a mixed positive and negative duration."),
        ("sum(a, b)", {"a": Duration(months=2**31 - 1), "b": Duration(months=1)}, TOO_LARGE),
        ("abs(d)", {"d": Duration(seconds=-(2**63))}, TOO_LARGE),
        ("ceil(d, m)", {"d": Duration(seconds=2**62), "m": Duration(seconds=3)}, TOO_LARGE),
    ],
)
def test_duration_errors(source, variables, message):
    with pytest.raises(ZerithError) as error:
        zerith.evaluate(source, variables)
    assert str(error.value) == f"{message} (at position 0)"
