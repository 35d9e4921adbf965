"""Operators through the language: the registry's types, the arithmetic of
numbers, quantities, percents and complex numbers, and their failures."""

from decimal import ROUND_HALF_EVEN, ROUND_HALF_UP, Decimal, localcontext

import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

import zerith
from support import failure

TOO_LARGE = "The result is too large to represent."
BY_ZERO = "Cannot divide by zero."
MIN_INT = "(-9223372036854775807 - 1)"


@pytest.mark.parametrize(
    "source, category",
    [
        ("2 + 3", "int"),
        ("2 + 3.0", "decimal"),
        ("2 / 4", "decimal"),
        ("7 // 2", "int"),
        ("7.0 // 2", "decimal"),
        ("7 % 2", "int"),
        ("2 ^ 3", "decimal"),
        ("3 * 5%", "decimal"),
        ("5% * 3", "decimal"),
        ("5% / 3", "percent"),
        ("$1 * 2.5t", "currency"),
        ("2.5t * $1", "currency"),
        ("$1 * 2", "currency"),
        ("2 * $1", "currency"),
        ("2.5t / 2", "tonnage"),
        ("$10 / $4", "decimal"),
        ("(1 + 2i) - 3", "complex"),
        ("3 - (1 + 2i)", "complex"),
        ("2 * (1 + 2i)", "complex"),
        ("1 = 1.0", "boolean"),
        ("$1 < $2", "boolean"),
        ('"B" < "a"', "boolean"),
        ("-5%", "percent"),
        ("-2.5t", "tonnage"),
        ("5!", "int"),
    ],
)
def test_result_types(source, category):
    assert zerith.check(source) == category


@pytest.mark.parametrize(
    "source",
    [
        "3 / 5%",
        "$1 + 1t",
        "$1 + 5",
        "$1 < 1t",
        "$1 / 1t",
        '"a" + "b"',
        "true + true",
        "1.5 // (1 + 2i)",
        "(1 + 2i) < (1 + 2i)",
        "1 < 1.5t",
        "5% // 2",
        "$1 ^ 2",
    ],
)
def test_undefined_combinations_are_refused_by_the_checker(source):
    with pytest.raises(zerith.ZerithError) as caught:
        zerith.check(source)
    assert " is not defined for " in str(caught.value)


@pytest.mark.parametrize(
    "source, expected",
    [
        ("7 // 2", 3),
        ("-7 // 2", -4),
        ("7 // -2", -4),
        ("-7 // -2", 3),
        ("7.5 // 2", Decimal(3)),
        ("-7.5 // 2", Decimal(-4)),
        ("7 % 3", 1),
        ("-7 % 3", -1),
        ("7 % -3", 1),
        ("7.5 % 2", Decimal("1.5")),
        ("-7.5 % 2", Decimal("-1.5")),
        (f"{MIN_INT} % -1", 0),
        (f"{MIN_INT} // 1", -9223372036854775808),
        ("1 / 3", Decimal("0.3333333333333333333333333333")),
        ("2 / 3", Decimal("0.6666666666666666666666666667")),
        ("4 / 2", Decimal(2)),
        ("0.1 + 0.2", Decimal("0.3")),
        ("9223372036854775807 + 1.0", Decimal("9223372036854775808")),
        ("2 ^ 10", Decimal(1024)),
        ("2 ^ -1", Decimal("0.5")),
        ("2 ^ 0", Decimal(1)),
        ("1 ^ 100", Decimal(1)),
        ("1 ^ -100", Decimal(1)),
        ("20!", 2432902008176640000),
        ("0!", 1),
        ("1!", 1),
        ("-(3)", -3),
        ("+(3)", 3),
        ("-(2.50)", Decimal("-2.50")),
        ("1 = 1.0", True),
        ("1.0 = 1.00", True),
        ("2 < 1.5", False),
        ("2 >= 2.0", True),
        ("1 <> 1.0", False),
        ('"B" < "a"', True),
        ('"ab" > "a"', True),
        ("'a' < 'b'", True),
        ("$1.50 = $1.5", True),
        ("5% > 4.5%", True),
    ],
)
def test_number_results(source, expected):
    result = zerith.evaluate(source)
    assert result == expected
    assert type(result) is type(expected)


@pytest.mark.parametrize(
    "source, message",
    [
        ("9223372036854775807 + 1", TOO_LARGE),
        (f"{MIN_INT} - 1", TOO_LARGE),
        ("4611686018427387904 * 2", TOO_LARGE),
        (f"{MIN_INT} // -1", TOO_LARGE),
        (f"-{MIN_INT}", TOO_LARGE),
        ("1 / 0", BY_ZERO),
        ("1.5 // 0", BY_ZERO),
        ("5 % 0", BY_ZERO),
        ("5.5 % 0.0", BY_ZERO),
        ("$10 / 0", BY_ZERO),
        ("$10 / $0", BY_ZERO),
        ("5% / 0", BY_ZERO),
        ("(1 + 2i) / 0", BY_ZERO),
        ("(1 + 2i) / (0 + 0i)", BY_ZERO),
        ("2 ^ 101", TOO_LARGE),
        ("1.5 ^ 100000", TOO_LARGE),
        ("2 ^ 100001", "The exponent is too large."),
        ("2 ^ -100001", "The exponent is too large."),
        ("1.5 ^ 100000.5", "The exponent is too large."),
        ("21!", "Factorial (!) overflows a 64-bit int above 20! \u2014 the largest value this engine can represent."),
        ("(-1)!", "Factorial (!) is not defined for negative numbers."),
    ],
)
def test_arithmetic_failures(source, message):
    assert failure(source).startswith(message + " (at position ")


def test_error_position_is_the_failing_operator():
    assert failure("1 + 2 / 0") == f"{BY_ZERO} (at position 6)"


@pytest.mark.parametrize(
    "source, variables",
    [
        ("x / x", {"x": Decimal("79228162514264337593543950335")}),  # infinity / infinity
        ("x / 0", {"x": Decimal("79228162514264337593543950335")}),
    ],
)
def test_infinity_division(source, variables):
    message = failure(source, variables)
    expected = "infinity divided by infinity is indeterminate" if source == "x / x" else BY_ZERO
    assert message.startswith(expected)


@pytest.mark.parametrize(
    "source",
    ["2 ^ 100", "x + 1", "x * 2", "(-2) ^ 0.5"],
)
def test_decimal_overflow_and_bad_powers_fail_cleanly(source):
    failure(source, {"x": Decimal("79228162514264337593543950335")})
    assert zerith.evaluate("1 + 1") == 2


@pytest.mark.parametrize(
    "source, kind, amount",
    [
        ("$10 / 3", zerith.Currency, "3.33"),
        ("$10 / 3 * 3", zerith.Currency, "9.99"),
        ("2.5t * 3", zerith.Tonnage, "7.5"),
        ("1.0005t", zerith.Tonnage, "1.001"),
        ("$100 * 2.5t", zerith.Currency, "250.00"),
        ("2.5t * $100", zerith.Currency, "250.00"),
        ("$200 * 5%", zerith.Currency, "10.00"),
        ("5% * $200", zerith.Currency, "10.00"),
        ("$19.99 * 15%", zerith.Currency, "3.00"),
        ("2t * 50%", zerith.Tonnage, "1"),
        ("5% * 5%", zerith.Percent, "0.0025"),
        ("5% + 2.5%", zerith.Percent, "0.075"),
        ("5% - 2.5%", zerith.Percent, "0.025"),
        ("1% / 3", zerith.Percent, "0.003333"),
        ("$1.25 - $2", zerith.Currency, "-0.75"),
        ("-$5", zerith.Currency, "-5"),
        ("+$5", zerith.Currency, "5"),
    ],
)
def test_quantity_results(source, kind, amount):
    result = zerith.evaluate(source)
    assert type(result) is kind
    assert result.amount == Decimal(amount)


@pytest.mark.parametrize(
    "source, expected",
    [
        ("200 * 5%", Decimal("10")),
        ("$10 / $4", Decimal("2.5")),
        ("10% / 4%", Decimal("2.5")),
        ("3t / 2t", Decimal("1.5")),
    ],
)
def test_quantity_ratios_and_applied_percents_are_decimals(source, expected):
    result = zerith.evaluate(source)
    assert type(result) is Decimal and result == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("(1 + 2i) + 3", complex(4, 2)),
        ("3 + (1 + 2i)", complex(4, 2)),
        ("3 - (1 + 2i)", complex(2, -2)),
        ("(1 + 2i) - 3", complex(-2, 2)),
        ("(1 + 2i) * (3 + 4i)", complex(-5, 10)),
        ("(1 + 2i) / (3 + 4i)", complex(0.44, 0.08)),
        ("2 / (1 + 1i)", complex(1, -1)),
        ("-(1 + 2i)", complex(-1, -2)),
        ("(1 + 2i) = (1 + 2i)", True),
        ("(1 + 2i) <> (1 + 3i)", True),
    ],
)
def test_complex_arithmetic(source, expected):
    result = zerith.evaluate(source)
    if isinstance(expected, bool):
        assert result is expected
    else:
        assert complex(result.real, result.imag) == expected


def test_complex_parts_use_decimal_division():
    result = zerith.evaluate("(1 + 0i) / 3")
    assert Decimal(result.real) == Decimal("0.3333333333333333333333333333")
    assert str(zerith.evaluate("(2 + 0i) + 1")) == "3"


# Oracle: the exact result, then half-even rounding to the largest scale of at
# most 28 whose mantissa fits 96 bits; None when even scale 0 does not fit.
def fit(exact):
    with localcontext() as ctx:
        ctx.prec = 400
        for scale in range(28, -1, -1):
            rounded = exact.quantize(Decimal(1).scaleb(-scale), rounding=ROUND_HALF_EVEN)
            if abs(rounded.scaleb(scale)) < 2**96:
                return rounded
    return None


def exact(op, a, b):
    with localcontext() as ctx:
        ctx.prec = 400
        if op == "+":
            return a + b
        if op == "-":
            return a - b
        if op == "*":
            return a * b
        if op == "/":
            return a / b
        return ctx.remainder(a, b)


def decimals(max_scale=28, max_mantissa=2**96 - 1):
    return st.builds(
        lambda m, s: Decimal(f"{m}e-{s}"),
        st.one_of(st.integers(-(10**12), 10**12), st.integers(-max_mantissa, max_mantissa)),
        st.integers(0, max_scale),
    )


def run(source, a, b):
    try:
        return zerith.evaluate(source, {"a": a, "b": b})
    except zerith.ZerithError as error:
        return error


def check_whole_power(base, exponent):
    """`a ^ b` against the exact power fitted to 28 places, or an overflow."""
    if base == 0 and exponent < 0:
        return
    ours = run("a ^ b", base, exponent)
    with localcontext() as ctx:
        ctx.prec = 2000
        power = Decimal(1) if exponent == 0 else base**exponent
        expected = None if abs(power) >= 2**96 else fit(power)
    if expected is None:
        assert isinstance(ours, zerith.ZerithError) and str(ours).startswith(TOO_LARGE), ours
    else:
        assert isinstance(ours, Decimal), ours
        assert ours == expected, (ours, expected)


@pytest.mark.parametrize(
    "source, expected",
    [
        ("(1.0 + 0.05 / 12) ^ 360", "4.4677443140061322124280701638"),
        ("1 ^ 100000", "1"),
        ("(-1) ^ 99999", "-1"),
        ("1.0001 ^ 100000", "22015.456048552198645701456582"),
        ("0.9999 ^ -100000", "22037.482516109122702681438368"),
        ("0.5 ^ -95", "39614081257132168796771975168"),
        ("0.5 ^ 100000", "0E-28"),
        ("2 ^ -100", "0E-28"),
    ],
)
def test_whole_powers_beyond_a_hundred(source, expected):
    assert zerith.evaluate(source) == Decimal(expected)


def test_mortgage_payment_over_360_periods():
    payment = zerith.evaluate('import "finance"; pmt(0.05 / 12, 360, 300000.0)')
    assert abs(payment - Decimal("1610.4648690364169544854777")) < Decimal("1e-21")


@settings(max_examples=200, deadline=None)
@given(
    base=st.builds(lambda m, s: Decimal(f"{m}e-{s}"), st.integers(-(10**6), 10**6), st.integers(0, 6)),
    exponent=st.integers(-2000, 2000),
)
def test_large_whole_powers_match_exact_then_fitted(base, exponent):
    check_whole_power(base, exponent)


@settings(max_examples=300, deadline=None)
@given(op=st.sampled_from(["+", "-", "*", "/", "%", "//"]), a=decimals(), b=decimals())
def test_decimal_arithmetic_matches_exact_then_fitted(op, a, b):
    ours = run(f"a {op} b", a, b)
    if op in ("/", "%", "//") and b == 0:
        assert str(ours).startswith(BY_ZERO)
        return
    infinite = Decimal(2**96 - 1)
    # copy_abs: abs() would round to the context precision first
    if op == "/" and a.copy_abs() == infinite and b.copy_abs() == infinite:
        return
    expected = fit(exact("/" if op == "//" else op, a, b))
    if expected is not None and op == "//":
        expected = expected.to_integral_value(rounding="ROUND_FLOOR")
    if expected is None:
        assert isinstance(ours, zerith.ZerithError)
    else:
        assert isinstance(ours, Decimal), ours
        assert ours == expected


@settings(max_examples=200, deadline=None)
@given(base=decimals(max_scale=6, max_mantissa=10**8), exponent=st.integers(-8, 8))
def test_decimal_whole_powers_match_exact_then_fitted(base, exponent):
    check_whole_power(base, exponent)


@settings(max_examples=200, deadline=None)
@given(
    amount=st.builds(lambda m: Decimal(f"{m}e-2"), st.integers(-(10**12), 10**12)),
    factor=decimals(max_scale=6, max_mantissa=10**9),
    kind=st.sampled_from([(zerith.Currency, 2), (zerith.Tonnage, 3)]),
)
def test_quantity_scaling_rounds_half_away_from_zero(amount, factor, kind):
    cls, places = kind
    result = zerith.evaluate("q * f", {"q": cls(str(amount)), "f": factor})
    expected = (amount * factor).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    assert type(result) is cls
    assert result.amount == expected


MANTISSAS = st.one_of(st.integers(0, 10**6), st.integers(0, 2**96 - 1))
DIVISORS = st.one_of(st.integers(1, 12), st.integers(1, 2**64 + 5), st.integers(2**64 - 5, 2**96 - 1))


@settings(max_examples=300)
@given(MANTISSAS, st.integers(0, 28), st.booleans(), DIVISORS, st.integers(0, 3), st.booleans())
@example(2**96 - 1, 0, False, 2**96 - 1, 0, True)
def test_division_gives_the_decimal_types_quotient(mantissa, scale, negative, divisor, divisor_scale, divisor_negative):
    # A whole divisor that divides the mantissa takes a shorter road than the
    # decimal type's own division; both must give the same digits and sign.
    a = Decimal((int(negative), tuple(map(int, str(mantissa))), -scale))
    b = Decimal((int(divisor_negative), tuple(map(int, str(divisor))), -divisor_scale))
    try:
        expected = zerith._zerith._decimal("div", format(a, "f"), format(b, "f"))
    except ValueError as error:
        expected = str(error)
    if (mantissa, scale) == (divisor, divisor_scale) == (2**96 - 1, 0):
        # Both are the infinity value, which the operator refuses to divide.
        expected = "infinity divided by infinity is indeterminate"

    def quotient(b):
        try:
            return format(zerith.evaluate("a / b", {"a": a, "b": b}), "f")
        except zerith.ZerithError as error:
            return error.message

    assert quotient(b) == expected
    if divisor_scale == 0 and abs(b) < 2**63:
        assert quotient(int(b)) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("$7.50 / 3", zerith.Currency("2.5")),
        ("-$7.50 / 3", zerith.Currency("-2.5")),
        ("$10 / 4", zerith.Currency("2.5")),
        ("$10 / 3", zerith.Currency("3.33")),
        ("7.50 / 3", Decimal("2.5")),
        ("-0.60 / 3", Decimal("-0.2")),
        ("0.00 / -3", Decimal("0")),
    ],
)
def test_quotients_by_whole_numbers(source, expected):
    result = zerith.evaluate(source)
    assert result == expected
    assert str(result) == str(expected)
