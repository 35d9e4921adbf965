"""Arrays the column road builds keep their elements in one lane and box them
only when a reader asks for values. Whatever reads such an array (equality,
indexing, rendering, conversion to Python, the built-ins, either road) must
see exactly what it sees of the same array built element by element."""
import contextlib
import pickle
from datetime import date
from decimal import Decimal

import pytest

import zerith
from zerith import _zerith

from support import guarded


@contextlib.contextmanager
def road(kernels):
    """The column road on (True) or off (False) inside the block."""
    before = _zerith._bulk_kernels(kernels)
    try:
        yield
    finally:
        _zerith._bulk_kernels(before)


def exact(value):
    """A value with the types of its parts, so 1, 1.0, 1.00 and True all differ."""
    if isinstance(value, (list, tuple)):
        return [type(value).__name__, [exact(v) for v in value]]
    if isinstance(value, Decimal):
        return ["Decimal", value.as_tuple()]
    return [type(value).__name__, repr(value)]


# Each builds an array of one kind through the column road (several windows
# for the first two); with the road off, element by element.
SOURCES = {
    "ints": "filter(range(0, 5000), [_] % 7 = 0)",
    "decimals": "map(range(0, 3000), [_] * 0.25 - 7.5)",
    "sequence": "map(range(-3, 3), [_] * 2)",
    "large ints": "map(range(0, 9), [_] + 9223372036854775799)",
    "booleans": "map(range(0, 9), [_] % 3 = 0)",
    "currency": "map(range(0, 9), [_] * $1.25)",
    "tonnage": "map(range(0, 9), [_] * 0.5t)",
    "dates": "map(range(0, 9), 2024-02-27 + [_] * 1d)",
    "datetimes": "map(range(0, 9), 2024-02-28 23:30:00 + [_] * 90min)",
    "times": "map(range(0, 9), 23:30 + [_] * 25min)",
    "texts": 'map(range(0, 9), if([_] > 4, "é😀", ""))',
    "durations": "map(range(0, 9), [_] * 1h)",
    "constant": "map(range(0, 9), 7)",
    "empty": "filter(range(0, 9), [_] > 100)",
    "taken": "take(filter(map(1..∞, |x| x * 3), |x| x % 2 = 0), 3000)",
    "column rows": 'filter(column("c", 2024-01-01, 2024-03-01, 2023-12-31, 2024-01-02), [_] > 2024-01-01)',
}

READERS = [
    "{xs}",
    "len({xs})",
    "at({xs}, 0)",
    "at({xs}, len({xs}) - 1)",
    "at({xs}, len({xs}))",
    "sort({xs})",
    "extend({xs}, {xs})",
    "extend({xs}, at({xs}, 0))",
    "array({xs}, reverse({xs}))",
    "matrix({xs}, {xs})",
    "sum({xs})",
    "min({xs})",
    "max({xs})",
    "avg({xs})",
    "map({xs}, [_])",
    "map({xs}, [_] + [_])",
    "filter({xs}, [_] = at({xs}, 0))",
    "len(filter({xs}, [_] <> at({xs}, 0)))",
    "reduce({xs}, 0, [acc] + 1)",
    "reduce({xs}, at({xs}, 0), [acc] + [_])",
    "any({xs}, [_] = at({xs}, 1))",
    "concat({xs})",
    "table(column(\"x\", {xs}))",
]


def readings(calc):
    """What each reader gives of the session's `xs`: its value and its rendering."""
    return [guarded(lambda: (exact(calc.eval(reader.format(xs="xs"))), calc.render(reader.format(xs="xs"))))
            for reader in READERS]


@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
def test_every_reader_sees_what_it_sees_of_the_boxed_array(source):
    by_roads = {}
    for built_by_lanes in (False, True):
        for read_by_lanes in (False, True):
            calc = zerith.Calculator()
            with road(built_by_lanes):
                calc.eval(f"let xs = {source}")
            with road(read_by_lanes):
                by_roads[built_by_lanes, read_by_lanes] = readings(calc)
    boxed = by_roads[False, False]
    for roads, seen_there in by_roads.items():
        for reader, mine, theirs in zip(READERS, seen_there, boxed):
            assert mine == theirs, (roads, reader)


def result_as_guarded(source):
    result = zerith.evaluate_expression(source)
    restored = pickle.loads(pickle.dumps(result))

    def arrow():
        converted = zerith.to_arrow(result)
        return str(converted.type), exact(converted.to_pylist())

    return (exact(result.value), result.category, zerith.render(source), exact(restored.value),
            restored == result, guarded(arrow))


@pytest.mark.parametrize("reader", ["{xs}", "array({xs}, {xs})", "reduce(range(0, 2), {xs}, extend([acc], {xs}))"])
@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
def test_results_reach_python_as_the_element_roads(source, reader):
    expression = reader.format(xs=source)
    with road(False):
        elements = guarded(lambda: result_as_guarded(expression))
    with road(True):
        lanes = guarded(lambda: result_as_guarded(expression))
    assert lanes == elements


# Arrays in lanes beside arrays of boxed elements, in one value.
@pytest.mark.parametrize("source, expected", [
    ("array(filter(range(0, 4), [_] > 1), array(7))", [[2, 3], [7]]),
    ("array(array(7), filter(range(0, 9), [_] > 9))", [[7], []]),
    ("extend(filter(range(0, 4), [_] > 1), array(7))", [2, 3, 7]),
    ("extend(array(7), filter(range(0, 4), [_] > 1))", [7, 2, 3]),
    ("extend(map(range(0, 2), [_] * 0.5), 1.25)", [Decimal("0.0"), Decimal("0.5"), Decimal("1.25")]),
    ("matrix(map(range(0, 2), [_] * $1), array($5, $6.5))",
     [[zerith.Currency(0), zerith.Currency(1)], [zerith.Currency(5), zerith.Currency("6.5")]]),
    ('concat(map(range(0, 3), if([_] = 1, "ß", "a")), array("!"))', "aßa!"),
    ("at(filter(range(0, 5000), [_] % 7 = 0), 700)", 4900),
    ("at(map(range(0, 3), 2024-02-28 + [_] * 1d), 2)", date(2024, 3, 1)),
])
def test_lanes_and_boxed_elements_mix(source, expected):
    for kernels in (False, True):
        with road(kernels):
            assert exact(zerith.evaluate(source)) == exact(expected), (kernels, source)


def test_a_fold_grows_an_array_that_started_in_a_lane():
    # The accumulator starts unboxed and is held by the fold alone, so it grows in place.
    source = "reduce(range(0, 4), filter(range(0, 10), [_] > 6), extend([acc], [_] * 0))"
    for kernels in (False, True):
        with road(kernels):
            assert zerith.evaluate(source) == [7, 8, 9, 0, 0, 0, 0]
