from decimal import Decimal

import pytest

import zerith


@pytest.mark.parametrize(
    "source, expected",
    [
        # Numbers compare by value through the operators; decimals ignore scale.
        ("1.0 = 1.00", True),
        ("1 = 1.0", True),
        ("-0.0 = 0.0", True),
        # Durations keep their fields apart.
        ("1d = 86400s", False),
        ("1d <> 86400s", True),
        ("1h 30min = 90min", True),
        # Text orders byte-wise; a proper prefix first.
        ('"Z" < "a"', True),
        ('"ab" < "abc"', True),
        ('"é" > "z"', True),
        ("'a' < 'b'", True),
        ("2024-01-01 < 2024-01-02", True),
        ("2024-01-01 23:59 < 2024-01-02 00:00", True),
        ("10:00 > 09:59:59", True),
        ("$1.005 = $1.01", True),
        ("2i = 2.0i", True),
    ],
)
def test_comparisons(source, expected):
    assert zerith.evaluate(source) is expected


@pytest.mark.parametrize(
    "cls, given, amount",
    [
        (zerith.Currency, "1.005", "1.01"),
        (zerith.Currency, "-1.005", "-1.01"),
        (zerith.Currency, "2.5", "2.50"),
        (zerith.Tonnage, "2.0005", "2.001"),
        (zerith.Percent, "0.1234565", "0.123457"),
        (zerith.Percent, "-0.0000005", "-0.000001"),
    ],
)
def test_quantities_round_half_away_from_zero(cls, given, amount):
    assert cls(given).amount == Decimal(amount)


@pytest.mark.parametrize(
    "cls, keyword",
    [(zerith.Currency, "currency"), (zerith.Tonnage, "tonnage"), (zerith.Percent, "percent")],
)
def test_quantity_cannot_hold_infinity(cls, keyword):
    with pytest.raises(zerith.ZerithError) as info:
        cls("79228162514264337593543950335")
    assert str(info.value) == f"{keyword} can't be infinite."


@pytest.mark.parametrize(
    "source, expected",
    [
        ("CSQU3054383", "CSQU3054383"),
        ("csqu3054383", "CSQU3054383"),
        ("abcj0000072", "ABCJ0000072"),
        ("ABCZ0000073", "ABCZ0000073"),
        # The weighted sum leaves remainder 10 here, which gives check digit 0.
        ("ABCU0000070", "ABCU0000070"),
    ],
)
def test_valid_container_codes(source, expected):
    assert zerith.evaluate(source) == expected


@pytest.mark.parametrize(
    "source, expected, given",
    [("CSQU3054384", 3, 4), ("ABCU0000071", 0, 1), ("abcz0000070", 3, 0)],
)
def test_container_check_digit_mismatch(source, expected, given):
    with pytest.raises(zerith.ZerithError) as info:
        zerith.evaluate(source)
    assert str(info.value) == f"Invalid container check digit: expected {expected}, got {given}."
