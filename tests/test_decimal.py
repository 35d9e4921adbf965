"""The 96-bit decimal on its own, checked against Python's decimal module."""

from decimal import ROUND_HALF_EVEN, ROUND_HALF_UP, Decimal, localcontext

import operator

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from zerith import _zerith

MAX = 2**96 - 1
MAX_TEXT = "79228162514264337593543950335"
OVERFLOW = "The result is too large to represent."


def dec(op, *operands):
    return _zerith._decimal(op, *operands)


def fit(exact):
    """Our fitting rule: exact when it fits, else the largest scale <= 28 whose
    mantissa fits 96 bits, rounded half to even from the exact value."""
    with localcontext(prec=400):
        scale = -exact.as_tuple().exponent
        if scale < 0:
            exact, scale = exact.quantize(Decimal(1)), 0
        if scale <= 28 and abs(exact.scaleb(scale)) <= MAX:
            return exact
        for places in range(min(scale, 28), -1, -1):
            rounded = exact.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_EVEN)
            if abs(rounded.scaleb(places)) <= MAX:
                return rounded
    return None


def text(value):
    return format(value, "f")


def assert_same(ours, expected):
    """Same value and same scale (the sign of a zero is not compared)."""
    got = Decimal(ours)
    assert got == expected
    assert got.as_tuple().exponent == expected.as_tuple().exponent, (ours, text(expected))


@st.composite
def decimals(draw):
    mantissa = draw(st.one_of(st.integers(0, MAX), st.integers(0, 10**6), st.integers(0, 10**15)))
    scale = draw(st.integers(0, 28))
    sign = -1 if draw(st.booleans()) else 1
    return text(Decimal(f"{sign * mantissa}E-{scale}"))


def exact(op, a, b):
    with localcontext(prec=400):
        x, y = Decimal(a), Decimal(b)
        return {"add": operator.add, "sub": operator.sub, "mul": operator.mul, "rem": operator.mod}[op](x, y)


@settings(max_examples=300)
@given(st.sampled_from(["add", "sub", "mul"]), decimals(), decimals())
def test_exact_arithmetic_matches_fitting_rule(op, a, b):
    expected = fit(exact(op, a, b))
    if expected is None:
        with pytest.raises(ValueError, match=OVERFLOW):
            dec(op, a, b)
    else:
        assert_same(dec(op, a, b), expected)


@settings(max_examples=300)
@given(decimals(), decimals())
def test_remainder_is_truncated_and_exact(a, b):
    if Decimal(b) == 0:
        return
    assert_same(dec("rem", a, b), exact("rem", a, b))


@settings(max_examples=300)
@given(decimals(), decimals())
def test_division_is_rounded_half_even_at_the_limit(a, b):
    if Decimal(b) == 0:
        return
    with localcontext(prec=200):
        expected = fit(Decimal(a) / Decimal(b))
    if expected is None:
        with pytest.raises(ValueError, match=OVERFLOW):
            dec("div", a, b)
        return
    ours = dec("div", a, b)
    assert Decimal(ours) == expected
    # The quotient carries no needless trailing zeros.
    assert "." not in ours or not ours.endswith("0")


@settings(max_examples=200)
@given(decimals(), st.integers(0, 28), st.sampled_from(["round_half_even", "round_half_away"]))
def test_rounding_modes(value, places, op):
    mode = ROUND_HALF_EVEN if op == "round_half_even" else ROUND_HALF_UP
    x = Decimal(value)
    with localcontext(prec=400):
        expected = x if places >= -x.as_tuple().exponent else x.quantize(Decimal(1).scaleb(-places), rounding=mode)
    assert_same(dec(op, value, places), expected)


@settings(max_examples=200)
@given(decimals())
def test_text_round_trip(value):
    assert dec("parse", value) == value


@settings(max_examples=200)
@given(st.integers(0, 10**40), st.integers(0, 45), st.booleans())
def test_parse_rounds_excess_fraction_digits(mantissa, scale, negative):
    written = text(Decimal(f"{-mantissa if negative else mantissa}E-{scale}"))
    expected = fit(Decimal(written))
    whole = abs(Decimal(written).to_integral_value(rounding="ROUND_DOWN"))
    if whole > MAX:
        with pytest.raises(ValueError, match="Invalid decimal: overflow from too many digits"):
            dec("parse", written)
    elif expected is None:
        with pytest.raises(ValueError, match="overflow from mantissa after rounding"):
            dec("parse", written)
    else:
        assert_same(dec("parse", written), expected)


@settings(max_examples=200)
@given(decimals())
def test_sqrt_is_correctly_rounded(value):
    x = Decimal(value).copy_abs()
    with localcontext(prec=120):
        expected = fit(x.sqrt())
    assert Decimal(dec("sqrt", text(x))) == expected


@settings(max_examples=200)
@given(
    st.integers(1, 10**8).map(lambda m: m * (-1) ** m),
    st.integers(0, 8),
    st.integers(-40, 40),
)
def test_integral_powers_are_exact_when_they_fit(mantissa, scale, exponent):
    base = Decimal(f"{mantissa}E-{scale}")
    with localcontext(prec=2000):
        expected = fit(base**exponent)
    if expected is None:
        with pytest.raises(ValueError, match=OVERFLOW):
            dec("pow", text(base), str(exponent))
    elif exponent >= 0:
        assert_same(dec("pow", text(base), str(exponent)), expected)
    else:
        assert Decimal(dec("pow", text(base), str(exponent))) == expected


@settings(max_examples=200)
@given(
    st.decimals(min_value=Decimal("0.0001"), max_value=Decimal(10**6), places=4),
    st.decimals(min_value=-12, max_value=12, places=3),
)
def test_fractional_powers_hold_26_significant_digits(base, exponent):
    with localcontext(prec=80):
        exact = base ** exponent
        if exact > MAX:
            with pytest.raises(ValueError, match=OVERFLOW):
                dec("pow", text(base), text(exponent))
            return
        error = abs(Decimal(dec("pow", text(base), text(exponent))) - exact)
        assert error <= max(exact * Decimal("1e-26"), Decimal("1e-28"))


@settings(max_examples=200)
@given(st.floats(allow_nan=False, allow_infinity=False, min_value=-7e28, max_value=7e28))
def test_from_double_uses_the_shortest_text(value):
    expected = fit(Decimal(repr(value)))
    assert Decimal(dec("from_double", value)) == expected


@pytest.mark.parametrize(
    "op, operands, expected",
    [
        ("add", ("1.5", "1.25"), "2.75"),
        ("add", ("1.50", "1"), "2.50"),
        ("add", ("0.1", "0.2"), "0.3"),
        ("add", ("-1.5", "1.5"), "0.0"),
        ("add", ("9223372036854775807", "1.0"), "9223372036854775808.0"),
        ("add", (MAX_TEXT, "-1"), "79228162514264337593543950334"),
        ("add", (MAX_TEXT, "0.4"), MAX_TEXT),
        ("mul", ("1.5", "1.5"), "2.25"),
        ("mul", ("1.50", "2"), "3.00"),
        ("mul", ("-1", "0"), "0"),
        ("div", ("1", "4"), "0.25"),
        ("div", ("10", "4"), "2.5"),
        ("div", ("6.0", "2"), "3"),
        ("div", ("1", "3"), "0.3333333333333333333333333333"),
        ("div", ("2", "3"), "0.6666666666666666666666666667"),
        ("div", ("10", "3"), "3.3333333333333333333333333333"),
        ("div", ("1", "0.5"), "2"),
        ("div", ("-1", "8"), "-0.125"),
        ("div", (MAX_TEXT, "2"), "39614081257132168796771975168"),
        ("div", ("0.0000000000000000000000000001", "3"), "0"),
        ("rem", ("7.5", "2"), "1.5"),
        ("rem", ("-7.5", "2"), "-1.5"),
        ("rem", ("7", "-3"), "1"),
        ("rem", ("1", "0.0000000000000000000000000003"), "0.0000000000000000000000000001"),
        ("rem", (MAX_TEXT, "1.1"), "0.3"),
        ("negate", ("0.0",), "-0.0"),
        ("negate", ("-0",), "0"),
        ("abs", ("-2.50",), "2.50"),
        ("floor", ("-7.5",), "-8"),
        ("floor", ("7.5",), "7"),
        ("ceil", ("-0.5",), "0"),
        ("ceil", ("7.01",), "8"),
        ("trunc", ("-3.7",), "-3"),
        ("round_half_even", ("2.5", 0), "2"),
        ("round_half_even", ("3.5", 0), "4"),
        ("round_half_away", ("2.5", 0), "3"),
        ("round_half_away", ("-2.5", 0), "-3"),
        ("round_half_away", ("-0.4", 0), "0"),
        ("round_half_away", ("-0.000", 1), "-0.0"),
        ("round_half_away", ("1.25", 5), "1.25"),
        ("to_fixed", ("2.345", 2), "2.35"),
        ("to_fixed", ("2", 3), "2.000"),
        ("to_fixed", ("-0", 3), "-0.000"),
        ("to_fixed", ("1.5", 0), "2"),
        ("normalize", ("1.500",), "1.5"),
        ("normalize", ("2.00",), "2"),
        ("normalize", ("100",), "100"),
        ("sqrt", ("2",), "1.4142135623730950488016887242"),
        ("sqrt", ("2.25",), "1.5"),
        ("sqrt", ("0",), "0"),
        ("sqrt", (MAX_TEXT,), "281474976710656"),
        ("parse", ("-0",), "-0"),
        ("parse", ("-0.00",), "-0.00"),
        ("parse", (".5",), "0.5"),
        ("parse", ("5.",), "5"),
        ("parse", ("+7",), "7"),
        ("parse", ("1_000.5",), "1000.5"),
        ("parse", ("1e-3",), "0.001"),
        ("parse", ("2.5E+4",), "25000"),
        ("parse", ("1.50E1",), "15.0"),
        ("parse", ("1.5e-28",), "0.0000000000000000000000000002"),
        ("parse", ("0e99",), "0"),
        ("parse", (MAX_TEXT,), MAX_TEXT),
        ("parse", (MAX_TEXT + ".4",), MAX_TEXT),
        ("parse", ("0.12345678901234567890123456785",), "0.1234567890123456789012345678"),
        ("parse", ("0.12345678901234567890123456775",), "0.1234567890123456789012345678"),
        ("parse", ("1.000000000000000000000000000050000000000000001",), "1.0000000000000000000000000001"),
        ("pow", ("2", "10"), "1024"),
        ("pow", ("2", "-1"), "0.5"),
        ("pow", ("2", "0"), "1"),
        ("pow", ("0", "0"), "1"),
        ("pow", ("0", "2.5"), "0"),
        ("pow", ("1", "100"), "1"),
        ("pow", ("-2", "3"), "-8"),
        ("pow", ("-2", "-2"), "0.25"),
        ("pow", ("1.50", "2"), "2.2500"),
        ("pow", ("2", "0.5"), "1.4142135623730950488016887242"),
        ("pow", ("4", "0.5"), "2"),
        ("pow", ("1.1", "100"), "13780.612339822270184118337172"),
        ("pow", ("2.5", "2.5"), "9.882117688026185412496542326"),
        ("pow", ("3", "-1"), "0.3333333333333333333333333333"),
        ("pow", ("0.1", "29"), "0.0000000000000000000000000000"),
        ("pow", ("10", "-30"), "0.0000000000000000000000000000"),
        ("from_double", (0.1,), "0.1"),
        ("from_double", (-2.5,), "-2.5"),
        ("from_double", (1e22,), "10000000000000000000000"),
        ("from_double", (1e-40,), "0.0000000000000000000000000000"),
    ],
)
def test_fixed_cases(op, operands, expected):
    assert dec(op, *operands) == expected


@pytest.mark.parametrize(
    "op, operands, message",
    [
        ("add", (MAX_TEXT, "1"), OVERFLOW),
        ("add", (MAX_TEXT, "0.5"), OVERFLOW),
        ("mul", (MAX_TEXT, "2"), OVERFLOW),
        ("sub", ("-" + MAX_TEXT, "1"), OVERFLOW),
        ("div", (MAX_TEXT, "0.1"), OVERFLOW),
        ("div", ("1", "0"), "Division by zero."),
        ("rem", ("1", "0.00"), "Division by zero."),
        ("sqrt", ("-1",), "square root of a negative"),
        ("pow", ("2", "100"), OVERFLOW),
        ("pow", ("10", "28.9"), OVERFLOW),
        ("pow", ("-2", "0.5"), "negative number to a fractional power"),
        ("pow", ("0", "-1"), "zero to a negative power"),
        ("parse", ("",), "Invalid decimal: empty"),
        ("parse", ("1.2.3",), "Invalid decimal: two decimal points"),
        ("parse", ("12a",), "Invalid decimal: unknown character"),
        ("parse", (" 1",), "Invalid decimal: unknown character"),
        ("parse", ("1-",), "Invalid decimal: unknown character"),
        ("parse", ("-",), "Invalid decimal: no digits found"),
        ("parse", (".",), "Invalid decimal: no digits found"),
        ("parse", ("_1",), "Invalid decimal: must start lead with a number"),
        ("parse", ("79228162514264337593543950336",), "Invalid decimal: overflow from too many digits"),
        ("parse", ("1e29",), "Invalid decimal: overflow from too many digits"),
        ("parse", (MAX_TEXT + ".5",), "Invalid decimal: overflow from mantissa after rounding"),
        ("parse", ("1e-29",), "Scale exceeds maximum supported scale"),
        ("parse", ("1e",), "Invalid decimal: no digits found"),
        ("parse", ("1e5x",), "Invalid decimal: unknown character"),
        ("from_double", (float("nan"),), "Error while converting to Decimal"),
        ("from_double", (float("-inf"),), "Error while converting to Decimal"),
        ("from_double", (1e30,), "Error while converting to Decimal"),
    ],
)
def test_failures(op, operands, message):
    with pytest.raises(ValueError, match=message.replace(".", r"\.")):
        dec(op, *operands)


@pytest.mark.parametrize(
    "a, b, expected",
    [("1.0", "1.00", 0), ("-0", "0", 0), ("-0.1", "0", -1), ("2", "10", -1), ("-2", "-10", 1), (MAX_TEXT, "1e28", 1),
     # scales nine apart and more, both signs, mantissas near the top
     ("1.000000001", "1", 1), ("-1.000000001", "-1", -1), ("250", "249.999999999", 1),
     (MAX_TEXT, "7922816251426433759354395033.5", 1), ("-" + MAX_TEXT, "-7922816251426433759.354395033", -1),
     ("0.0000000000000000000000000001", "0", 1), ("7.9228162514264337593543950335", "7.9", 1)],
)
def test_compare(a, b, expected):
    assert dec("compare", a, b) == expected


@pytest.mark.parametrize(
    "value, expected",
    [
        ("3.7", 3),
        ("-3.7", -3),
        ("9223372036854775807.9", 9223372036854775807),
        ("-9223372036854775808", -9223372036854775808),
        ("9223372036854775808", None),
        ("-9223372036854775809", None),
        (MAX_TEXT, None),
    ],
)
def test_to_int64_truncates(value, expected):
    assert dec("to_int64", value) == expected


@settings(max_examples=200)
@given(decimals())
def test_to_double_is_correctly_rounded(value):
    assert dec("to_double", value) == float(Decimal(value))
