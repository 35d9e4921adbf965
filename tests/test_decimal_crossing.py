"""Python Decimals cross into and out of the engine on two roads: directly
through the object, and through their text. Both must give the same values,
digits, exponents, signs and messages."""
from decimal import Decimal, localcontext

import pytest
from hypothesis import given
from hypothesis import strategies as st

from zerith import ZerithError, compile, evaluate
from zerith import _zerith


def on_road(direct, call):
    before = _zerith._decimal_crossing(direct)
    try:
        return call()
    finally:
        _zerith._decimal_crossing(before)


def outcome(call):
    try:
        value = call()
    except ZerithError as error:
        return ("error", error.args[0])
    return ("value", type(value), str(value), value.as_tuple() if isinstance(value, Decimal) else None)


def both_roads(call):
    direct = on_road(True, lambda: outcome(call))
    text = on_road(False, lambda: outcome(call))
    assert direct == text
    return direct


def test_the_direct_road_is_open_here():
    # CPython's own decimal module: the layout check must accept it, or the
    # differential tests below would compare the text road with itself.
    assert on_road(True, _zerith._decimal_crossing)


EDGES = [
    "0", "-0", "-0.00", "0E-10", "0E-28", "0E-29", "0E+7", "-0E+99999",
    "1.25", "-12.345", "1E+3", "-5E+2", "1.5E+28", "1E+29",
    "7" * 29, "79228162514264337593543950335", "79228162514264337593543950336", "-" + "9" * 40,
    "0." + "0" * 27 + "1", "1E-28", "1E-29", "1.23456789012345678901234567890", "12345678901234567890.12345678",
    "NaN", "-NaN", "sNaN", "Infinity", "-Infinity", "1E+999999", "1E-999999",
]


@pytest.mark.parametrize("text", EDGES)
def test_an_argument_reads_alike_on_both_roads(text):
    both_roads(lambda: evaluate("x", {"x": Decimal(text)}))
    both_roads(lambda: evaluate("round(x * 1, 2) + 0.5", {"x": Decimal(text)}))


@given(
    st.integers(min_value=0, max_value=10**40),
    st.integers(min_value=-40, max_value=40),
    st.booleans(),
)
def test_any_finite_argument_reads_alike_on_both_roads(coefficient, exponent, negative):
    value = Decimal((int(negative), tuple(int(d) for d in str(coefficient)), exponent))
    both_roads(lambda: evaluate("x", {"x": value}))


@pytest.mark.parametrize(
    "source",
    ["0.5 - 0.5", "-0.00", "0 - 1.50", "2 ** 95 + 0.0", "79228162514264337593543950335.0 / 1",
     "1 / 3", "-1 / 7000000", "10000000000000000000 * 10", "9999999999999999999.5 * 2", "0.0000000000000000000000000001"],
)
def test_a_result_is_made_alike_on_both_roads(source):
    both_roads(lambda: evaluate(source))


def test_a_result_made_directly_behaves_as_a_decimal():
    made = on_road(True, lambda: evaluate("x * 1", {"x": Decimal("12345678901234567890.5")}))
    assert hash(made) == hash(Decimal("12345678901234567890.5"))
    assert made + 1 == Decimal("12345678901234567891.5")
    assert made.as_tuple() == Decimal("12345678901234567890.5").as_tuple()
    with localcontext() as context:
        # The value is exact whatever the context, as with the constructor.
        context.prec = 3
        assert str(on_road(True, lambda: evaluate("x / 1", {"x": Decimal("1.23456")}))) == "1.23456"


def test_subclasses_and_programs_take_the_same_values():
    class Money(Decimal):
        def __str__(self):
            return "2.50"

    # A subclass is read through its own text, as before.
    assert evaluate("x", {"x": Money("1.25")}) == Decimal("2.50")
    program = compile("(a + b) * 2 / 3", {"a": "decimal", "b": "decimal"})
    for direct in (True, False):
        assert on_road(direct, lambda: program.evaluate({"a": Decimal("1.25"), "b": Decimal("2.5")})) == Decimal("2.5")
