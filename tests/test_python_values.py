"""Value classes as Python values: pickle, copy, ordering, timedelta, repr."""
import copy
import datetime as dt
import pickle
from decimal import Decimal

import pytest

import zerith
from zerith import Complex, Currency, Duration, Percent, Tonnage, ZerithError

VALUES = [
    Currency("-12.35"),
    Currency(2**70),
    Tonnage("1.235"),
    Percent("0.123457"),
    Duration(-1, 2**31 - 1, -(2**63)),
    Duration(),
    Complex("1.5", "-0.000"),
    zerith.evaluate_expression("price * qty", {"price": Currency("2.50"), "qty": 3}),
    zerith.evaluate_expression('table(column("a", 1, 2), column("d", 1d, 2h))'),
]

ROUND_TRIPS = {
    "pickle": lambda v: pickle.loads(pickle.dumps(v)),
    "pickle protocol 0": lambda v: pickle.loads(pickle.dumps(v, protocol=0)),
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
}


@pytest.mark.parametrize("how", ROUND_TRIPS)
@pytest.mark.parametrize("value", VALUES, ids=repr)
def test_values_survive_pickle_and_copy(value, how):
    again = ROUND_TRIPS[how](value)
    assert type(again) is type(value)
    assert again == value
    assert repr(again) == repr(value)


def test_deepcopy_of_a_result_copies_its_table():
    result = zerith.evaluate_expression('table(column("a", 1, 2))')
    again = copy.deepcopy(result)
    again.value["a"].append(3)
    assert result.value == {"a": [1, 2]}


def test_result_repr_and_equality():
    result = zerith.evaluate_expression("price * 2", {"price": Currency("1.5")})
    assert repr(result) == "EvaluatedResult(value=Currency($3.00), category='currency', variables=['price'])"
    assert result == zerith.evaluate_expression("price + price", {"price": Currency("1.5")})
    assert result != zerith.evaluate_expression("price * 2", {"price": Currency("2")})
    with pytest.raises(TypeError):
        hash(result)


@pytest.mark.parametrize("cls", [Currency, Tonnage, Percent])
def test_quantities_order_within_their_class(cls):
    values = [cls("2.5"), cls(-1), cls("2.50"), cls(0)]
    assert sorted(values) == [cls(-1), cls(0), cls("2.5"), cls("2.5")]
    small, large = cls(1), cls(2)
    assert (small < large, small <= large, small > large, small >= large) == (True, True, False, False)
    assert cls("1.0") <= cls(1) and cls("1.0") >= cls(1)
    assert max(values) == cls("2.5")


@pytest.mark.parametrize(
    "delta, duration",
    [
        (dt.timedelta(days=2, seconds=5), Duration(0, 2, 5)),
        (dt.timedelta(hours=-1), Duration(0, -1, 82800)),
        (dt.timedelta(0), Duration()),
        (dt.timedelta.max - dt.timedelta(microseconds=999999), Duration(0, 999999999, 86399)),
        (dt.timedelta.min, Duration(0, -999999999, 0)),
    ],
)
def test_timedelta_converts_both_ways(delta, duration):
    assert zerith.evaluate("d", {"d": delta}) == duration
    assert duration.to_timedelta() == delta


def test_timedelta_works_in_arithmetic():
    assert zerith.evaluate("start + d", {"start": dt.date(2024, 1, 30), "d": dt.timedelta(days=3)}) == dt.date(2024, 2, 2)
    assert zerith.check("d", {"d": dt.timedelta(1)}) == "duration"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: zerith.evaluate("d", {"d": dt.timedelta(seconds=1, microseconds=5)}),
         "Can't convert a timedelta with a fraction of a second (5 microseconds) to a duration, which holds whole seconds."),
        (lambda: Duration(1).to_timedelta(),
         "Can't convert a duration with months to a timedelta: a month has no fixed length."),
        (lambda: Duration(seconds=2**62).to_timedelta(),
         "Can't convert 1281023894007607h 45min 4s to a timedelta: it is out of range."),
    ],
)
def test_timedelta_conversions_refuse_clearly(call, message):
    with pytest.raises(ZerithError) as caught:
        call()
    assert str(caught.value) == message
