"""Arrays, matrix rows and table columns reaching Python as lists, element for element as single values do."""
import subprocess
import sys
from decimal import Decimal

import pytest

import zerith
from zerith import Tonnage, evaluate

INT_MIN, INT_MAX = -9223372036854775808, 9223372036854775807


def same(a, b):
    """Equal, of one type, and for Decimals of the same digits and exponent."""
    return type(a) is type(b) and a == b and (not isinstance(a, Decimal) or a.as_tuple() == b.as_tuple())


@pytest.mark.parametrize("source", [
    f"array({INT_MIN + 1} - 1, {INT_MAX}, 0, -1, 256, 257, 1073741824, -1073741825)",
    "array(true, false, true)",
    "array(1.0000000000000000000000000001, -0.5, 7922816251426433759354395033.5, 0.00, -0.000)",
    "array(1, 2) * 1.5",
    "array('a', 'é', '😀')",
    'array("", "text", "ünïcode 😀")',
    "array($1.25, -$3, $0)",
    "array(5%, 0.125%)",
    "array(x, x * 2)",
    "array(1h, 2d, 3mo)",
    "array(3 + 4i, -1i)",
    "array(2024-03-05, 0001-01-01, 9999-12-31)",
    "array(2024-03-05 10:00:00, 1970-01-01 00:00:00)",
    "array(10:30:00, 00:00:00)",
    "filter(range(0, 3000), [_] % 7 = 0)",
    f"map(range({INT_MAX - 4}, {INT_MAX}), [_] - 1)",
    "map(range(0, 4), [_] * -3074457345618258602 - 1)",
    "map(range(0, 3000), [_] > 1500)",
    "map(range(0, 300), [_] * 0.001)",
])
def test_each_element_is_the_single_value(source):
    values = evaluate(source, {"x": Tonnage("1.235")})
    assert isinstance(values, list)
    singles = [evaluate(f"at({source}, {i})", {"x": Tonnage("1.235")}) for i in range(len(values))]
    assert len(values) == len(singles) > 0
    assert all(same(a, b) for a, b in zip(values, singles)), source


@pytest.mark.parametrize("source, expected", [
    ("filter(range(0, 10), [_] > 20)", []),
    ("filter(array('a', 'b'), [_] = 'c')", []),
    ("array(array(1, 2), array(3), filter(array(4), [_] > 4))", [[1, 2], [3], []]),
    ("array(array(true), array(false))", [[True], [False]]),
    ("matrix(array(1.5, 2.0), array(-3.0, 4.25))", [[Decimal("1.5"), Decimal("2.0")], [Decimal("-3.0"), Decimal("4.25")]]),
    ("matrix(range(0))", [[]]),
    ('filter(table(column("n", 1), column("d", 1.5)), false)', {"n": [], "d": []}),
])
def test_empty_and_nested_collections(source, expected):
    assert evaluate(source) == expected
    assert zerith.evaluate_expression(source).value == expected


def test_table_columns_convert_element_for_element():
    columns = {"n": ["1", "9223372036854775807"], "s": ['"a"', '"ü"'], "d": ["1.10", "-2.0"], "b": ["true", "false"],
               "c": ["1i", "2 - 1i"], "w": ["1h", "2d"], "t": ["2024-01-02 03:04:05", "1970-01-01 00:00:00"],
               "p": ["$1.25", "-$3"], "day": ["2024-01-02", "0001-01-01"]}
    made = ", ".join(f'column("{name}", {", ".join(cells)})' for name, cells in columns.items())
    table = evaluate(f"table({made})")
    for name, cells in columns.items():
        singles = [evaluate(cell) for cell in cells]
        assert all(same(a, b) for a, b in zip(table[name], singles)), name
        assert evaluate(f"table({made})::{name}") == singles


def test_a_memory_limit_stops_a_large_array_before_it_is_converted():
    source = "filter(range(0, 1000000), [_] % 3 = 0)"
    with zerith.limits(memory=1_000_000), pytest.raises(zerith.ZerithError) as stopped:
        evaluate(source)
    assert "memory" in str(stopped.value).lower()
    assert evaluate(source) == list(range(0, 1_000_000, 3))


def test_python_code_run_by_a_conversion_never_meets_a_list_with_empty_slots():
    # A replaced Decimal class runs Python code for every element; the list being filled must stay out of its reach.
    code = """
import decimal, gc

class Looking(decimal.Decimal):
    def __new__(cls, text):
        for o in gc.get_objects():
            if type(o) is list and len(o) == 64:
                [item for item in o]
        return super().__new__(cls, text)

decimal.Decimal = Looking
import zerith
assert zerith.evaluate("map(range(0, 64), [_] * 0.5)") == [Looking(n) / 2 for n in range(64)]
"""
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
