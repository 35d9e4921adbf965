import datetime
from decimal import Decimal

import pytest
from hypothesis import given
from hypothesis import strategies as st

from zerith import Complex, Currency, Duration, Percent, Tonnage, ZerithError, check, evaluate, evaluate_expression

UTC = datetime.timezone.utc


@pytest.mark.parametrize(
    "given, type_text",
    [
        (None, "blank"),
        (True, "boolean"),
        (False, "boolean"),
        (0, "int"),
        (-(2**63), "int"),
        (2**63 - 1, "int"),
        (Decimal("1.50"), "decimal"),
        ("héllo", "text"),
        ("", "text"),
        (datetime.date(2024, 2, 29), "date"),
        (datetime.datetime(2024, 2, 29, 13, 45, 6, 789000), "datetime"),
        (datetime.time(9, 30, 15, 250), "time"),
        (datetime.date(1, 1, 1), "date"),
        (datetime.date(9999, 12, 31), "date"),
        (Currency("12.5"), "currency"),
        (Tonnage(3), "tonnage"),
        (Percent("0.25"), "percent"),
        (Duration(1, 2, 3), "duration"),
        (Complex(1, -2), "complex"),
    ],
)
def test_variable_round_trip(given, type_text):
    assert check("x", {"x": given}) == type_text
    back = evaluate("x", {"x": given})
    assert back == given
    assert type(back) is type(given)


def test_bool_is_not_taken_as_int():
    assert evaluate("x", {"x": True}) is True


def test_decimal_keeps_its_places_both_ways():
    assert str(evaluate("x", {"x": Decimal("1.50")})) == "1.50"
    assert str(evaluate("1.50")) == "1.50"


@pytest.mark.parametrize(
    "text, back",
    [
        ("-0", "-0"),
        ("0.000", "0.000"),
        ("-1.50", "-1.50"),
        ("9" * 28, "9" * 28),
        ("0." + "0" * 27 + "1", "0." + "0" * 27 + "1"),
        ("7" * 29, "7" * 29),
        ("1E+3", "1000"),
        ("1.23E-5", "0.0000123"),
    ],
)
def test_decimal_arguments_convert_exactly(text, back):
    assert evaluate("x", {"x": Decimal(text)}).as_tuple() == Decimal(back).as_tuple()


def test_float_becomes_a_decimal_without_excess_binary_precision():
    assert check("x", {"x": 0.1}) == "decimal"
    result = evaluate("x", {"x": 0.1})
    assert isinstance(result, Decimal)
    assert str(result) == "0.1"


@given(st.floats(allow_nan=False, allow_infinity=False).filter(lambda f: f == 0 or 1e-11 < abs(f) < 7e28))
def test_a_float_reads_as_its_shortest_text(value):
    # From 1e-11 on, seventeen digits fit the 28 places without rounding.
    result = evaluate("x", {"x": value})
    assert result == Decimal(repr(value))
    # no trailing zeros: the scale is that of the shortest digits
    if result != result.to_integral_value():
        assert result.as_tuple().exponent == result.normalize().as_tuple().exponent


def test_int_subclass_with_index_converts_as_int():
    class Count(int):
        pass

    assert evaluate("x", {"x": Count(4)}) == 4


@pytest.mark.parametrize(
    "given, message",
    [
        (2**70, "Can't convert a Python int to a zerith value."),
        (-(2**63) - 1, "Can't convert a Python int to a zerith value."),
        ([], "Can't convert an empty list to a zerith array: it has no element to take the type from."),
        ((1, "x"), "Can't convert a tuple of mixed types to a zerith array: item 0 is int, item 1 is text."),
        ({"a": 1}, "Can't convert a Python dict to a zerith value."),
        (object(), "Can't convert a Python object to a zerith value."),
        (1 + 2j, "Can't convert a Python complex to a zerith value."),
        ("\ud800", "Can't convert a Python str to a zerith value."),
        (float("nan"), "Invalid number NaN: Error while converting to Decimal"),
        (float("-inf"), "Invalid number -inf: Error while converting to Decimal"),
        (Decimal("NaN"), 'Invalid decimal "NaN": '),
        (
            datetime.datetime(2024, 1, 1, 12, tzinfo=UTC),
            "Can't convert a datetime with a time zone to a zerith value; pass a naive datetime.",
        ),
    ],
)
@pytest.mark.parametrize("entry", [evaluate, evaluate_expression, check])
def test_refused_variables_raise_zerith_error(entry, given, message):
    with pytest.raises(ZerithError) as caught:
        entry("x", {"x": given})
    assert caught.value.args[0].startswith(message)


@pytest.mark.parametrize(
    "source, expected",
    [
        ("1.50", Decimal("1.50")),
        ("'a'", "a"),
        ("3 + 4i", Complex(3, 4)),
        ("$5 * 2", Currency(10)),
        ("2024-03-05", datetime.date(2024, 3, 5)),
        ("|x: int| x + 1", "(int) -> int"),
    ],
)
def test_results_become_native_objects(source, expected):
    result = evaluate(source)
    assert result == expected
    assert type(result) is type(expected)
