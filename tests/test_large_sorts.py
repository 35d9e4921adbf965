"""Sorts of tables too large for the cache: the keys are dealt into partitions
before they are ordered, so the order must still be the stable one."""

from decimal import Decimal

import pytest

import zerith

ROWS = 40_000  # keys of eight bytes past the cache a partition is sized for


@pytest.fixture(scope="module")
def session():
    calculator = zerith.Calculator()
    calculator.eval("struct Row { i: int }")
    calculator.eval(f'let t = table("i:int", map(range({ROWS}), |x| Row {{ i: x }}))')
    return calculator


# Keys as a row expression over [i] and the same in Python: repeated and
# unrepeated, narrow and wider than 32 bits, negative, decimals of mixed scales.
KEYS = [
    ("([i] * 7919) % 10007 - 5000", lambda i: (i * 7919) % 10007 - 5000),
    ("([i] * 2654435761) % 1099511627776 - 549755813888", lambda i: (i * 2654435761) % 1099511627776 - 549755813888),
    ("(([i] * 7919) % 10007) / 8.0 - 600", lambda i: Decimal((i * 7919) % 10007) / 8 - 600),
    ("$0.25 * (([i] * 31) % 1000)", lambda i: Decimal("0.25") * ((i * 31) % 1000)),
    ("2024-01-01 + (([i] * 7919) % 3000) * 1d", lambda i: (i * 7919) % 3000),
    ("[i] % 3", lambda i: i % 3),
    ("7", lambda i: 7),
]


@pytest.mark.parametrize("key, in_python", KEYS, ids=[key for key, _ in KEYS])
@pytest.mark.parametrize("descending", [False, True])
def test_order_is_stable_both_ways(session, key, in_python, descending):
    direction = ', "desc"' if descending else ""
    got = session.eval(f'select(sort(t, {key}{direction}), "i")')["i"]
    assert got == sorted(range(ROWS), key=in_python, reverse=descending)
