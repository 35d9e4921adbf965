import decimal
from decimal import Decimal

import pytest

from zerith import Complex, Currency, Duration, EvaluatedResult, Percent, Tonnage, ZerithError

QUANTITY_CLASSES = [Currency, Tonnage, Percent]


@pytest.mark.parametrize(
    "cls, given, amount",
    [
        (Currency, "12.345", Decimal("12.35")),
        (Currency, "-12.345", Decimal("-12.35")),
        (Currency, Decimal("1.50"), Decimal("1.50")),
        (Currency, 7, Decimal("7")),
        (Currency, 0.1, Decimal("0.1")),
        (Currency, 2**70, Decimal(repr(float(2**70)))),
        (Tonnage, "0.0005", Decimal("0.001")),
        (Tonnage, "1.23456", Decimal("1.235")),
        (Percent, "0.5", Decimal("0.5")),
        (Percent, "0.12345678", Decimal("0.123457")),
    ],
)
def test_quantity_amount_is_rounded_half_away_from_zero(cls, given, amount):
    held = cls(given).amount
    assert isinstance(held, Decimal)
    assert held == amount


def test_currency_keeps_the_scale_of_its_amount():
    assert str(Currency(Decimal("1.50")).amount) == "1.50"


@pytest.mark.parametrize(
    "given, message",
    [
        ("abc", 'Invalid decimal "abc": '),
        ("", 'Invalid decimal "": '),
        ([], "Expected a number, got list."),
        (None, "Expected a number, got NoneType."),
        (float("nan"), "Invalid number NaN: Error while converting to Decimal"),
        (float("inf"), "Invalid number inf: Error while converting to Decimal"),
        (-1e30, "Invalid number -1000000000000000000000000000000: Error while converting to Decimal"),
        (Decimal("79228162514264337593543950335"), "currency can't be infinite."),
    ],
)
def test_currency_refuses_bad_amounts(given, message):
    with pytest.raises(ZerithError) as caught:
        Currency(given)
    assert caught.value.args[0].startswith(message)
    assert "(at position" not in caught.value.args[0]


@pytest.mark.parametrize("cls", [Tonnage, Percent])
def test_infinite_message_names_the_kind(cls):
    with pytest.raises(ZerithError, match=f"^{cls.__name__.lower()} can't be infinite\\.$"):
        cls(Decimal("-79228162514264337593543950335"))


@pytest.mark.parametrize(
    "value, text",
    [
        (Currency("1234.5"), "$1,234.50"),
        (Currency("-1234.5"), "-$1,234.50"),
        (Currency(0), "$0.00"),
        (Tonnage("1234.5"), "1,234.500 t"),
        (Percent("0.075"), "7.5%"),
        (Percent(0.5), "50%"),
        (Duration(14, 3, 3725), "1y 2mo 3d 1h 2min 5s"),
        (Duration(seconds=-90), "-1min -30s"),
        (Duration(), "0s"),
        (Complex(3, -4), "3-4i"),
        (Complex(0, 1), "1i"),
        (Complex("2.50", 0), "2.5"),
    ],
)
def test_str_is_the_result_text(value, text):
    assert str(value) == text


@pytest.mark.parametrize(
    "value, text",
    [
        (Currency("12.5"), "Currency($12.50)"),
        (Tonnage(2), "Tonnage(2.000 t)"),
        (Percent("0.05"), "Percent(5%)"),
        (Duration(), "Duration(months=0, days=0, seconds=0)"),
        (Duration(1, -2, 3), "Duration(months=1, days=-2, seconds=3)"),
        (Complex(3, 4), "Complex(3+4i)"),
    ],
)
def test_repr(value, text):
    assert repr(value) == text


@pytest.mark.parametrize(
    "left, right, equal",
    [
        (Currency(1), Currency("1.00"), True),
        (Percent("0.5"), Percent(0.5), True),
        (Currency(1), Currency(2), False),
        (Currency(1), Tonnage(1), False),
        (Currency(1), 1, False),
        (Currency(1), Decimal(1), False),
        (Duration(1, 2, 3), Duration(months=1, days=2, seconds=3), True),
        (Duration(1, 2, 3), Duration(1, 2, 4), False),
        (Duration(), 0, False),
        (Complex(1, 2), Complex("1.0", Decimal("2.00")), True),
        (Complex(1, 2), Complex(2, 1), False),
        (Complex(1, 0), 1, False),
    ],
)
def test_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is not equal
    assert (right == left) is equal


@pytest.mark.parametrize(
    "left, right",
    [(Currency(1), Tonnage(2)), (Percent(1), Currency(1)), (Duration(), Duration(1)), (Complex(1, 1), Complex(2, 2))],
)
def test_ordering_is_not_supported(left, right):
    with pytest.raises(TypeError):
        left < right  # noqa: B015


@pytest.mark.parametrize(
    "left, right",
    [
        (Currency("1.50"), Currency("1.5")),
        (Tonnage("-0.000"), Tonnage(0)),
        (Percent(0.25), Percent("0.250")),
        (Duration(1, 2, 3), Duration(months=1, days=2, seconds=3)),
    ],
)
def test_equal_values_hash_equally(left, right):
    assert hash(left) == hash(right)
    assert len({left, right}) == 1


def test_hash_never_minus_one():
    assert hash(Duration(seconds=-1)) != -1


def test_complex_is_not_hashable():
    with pytest.raises(TypeError):
        hash(Complex(1, 2))


def test_duration_parts_and_argument_errors():
    d = Duration(days=5, seconds=2**40)
    assert (d.months, d.days, d.seconds) == (0, 5, 2**40)
    with pytest.raises(OverflowError):
        Duration(months=2**31)
    with pytest.raises(OverflowError):
        Duration(seconds=2**63)
    with pytest.raises(TypeError, match="argument 'days' must be int, not str"):
        Duration(1, "2")
    with pytest.raises(TypeError, match="given by name"):
        Duration(1, months=2)
    with pytest.raises(TypeError):
        Duration(1, 2, 3, 4)


def test_complex_parts_and_lossy_conversion():
    c = Complex("1.5", -2)
    assert (c.real, c.imag) == (Decimal("1.5"), Decimal(-2))
    assert c.to_complex() == complex(1.5, -2)
    with pytest.raises(TypeError, match="missing required argument 'imag'"):
        Complex(1)
    with pytest.raises(ZerithError, match="Expected a number, got list."):
        Complex(1, [])


@pytest.mark.parametrize("value, attribute", [(Currency(1), "amount"), (Duration(), "days"), (Complex(1, 2), "real")])
def test_values_are_immutable(value, attribute):
    with pytest.raises(AttributeError):
        setattr(value, attribute, 3)


def test_evaluated_result_cannot_be_created_from_python():
    with pytest.raises(TypeError):
        EvaluatedResult()


def test_class_docstrings_and_signatures():
    for cls in QUANTITY_CLASSES:
        assert cls.__doc__ == ""
        assert cls.__text_signature__ == "(amount)"
        assert cls.__module__ == "zerith"
        assert cls.amount.__doc__ == (
            "The underlying exact amount: dollars for `Currency`,\n"
            "tonnes for `Tonnage`, and a fraction (0.5 == 50%) for\n`Percent`."
        )
    assert Duration.__text_signature__ == "(months=0, days=0, seconds=0)"
    assert Duration.__doc__.startswith("A calendar-aware span (the engine's Duration type)")
    assert Complex.__text_signature__ == "(real, imag)"
    assert Complex.__doc__ == (
        "A complex number (the engine's Complex type: two exact Decimals,\n"
        "not the f64 pair behind Python's built-in `complex`)."
    )
    assert Complex.to_complex.__text_signature__ == "($self)"
    assert EvaluatedResult.__doc__.startswith("What [`evaluate_expression`] returns")


def test_amount_decimal_ignores_the_callers_decimal_context():
    with decimal.localcontext() as context:
        context.prec = 3
        assert str(Currency("123456.78").amount) == "123456.78"
