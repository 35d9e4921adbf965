"""Sorts of tables too large for the cache: the keys are dealt into partitions
(each a chain of blocks) before they are ordered, so the order must still be
the stable one."""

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
    # Half the keys in one partition, which then spans many blocks.
    ("if([i] % 2 = 0, 0, ([i] * 7919) % 100003)", lambda i: 0 if i % 2 == 0 else (i * 7919) % 100003),
    ("[i] % 3", lambda i: i % 3),
    ("7", lambda i: 7),
    # Texts: ordered by their first seven bytes and length, then by whole texts where those tie.
    ('"${([i] * 7919) % 997}"', lambda i: str((i * 7919) % 997)),
    ('"a shared prefix, then ${([i] * 7919) % 997}"', lambda i: f"a shared prefix, then {(i * 7919) % 997}"),
    ('if([i] % 3 = 0, "", "é${[i] % 50}")', lambda i: "" if i % 3 == 0 else f"é{i % 50}"),
]


@pytest.mark.parametrize("key, in_python", KEYS, ids=[key for key, _ in KEYS])
@pytest.mark.parametrize("descending", [False, True])
def test_order_is_stable_both_ways(session, key, in_python, descending):
    direction = ', "desc"' if descending else ""
    got = session.eval(f'select(sort(t, {key}{direction}), "i")')["i"]
    assert got == sorted(range(ROWS), key=in_python, reverse=descending)


# One column per lane, the texts empty, short, past one 16-byte move and long
# enough that the column is larger than the cache; times stay boxed.
@pytest.fixture(scope="module")
def lanes():
    calculator = zerith.Calculator()
    calculator.eval("struct Lanes { i: int, d: decimal, b: boolean, c: currency, day: date, s: text, t: time }")
    calculator.eval(
        'let t = table("i:int, d:decimal, b:boolean, c:currency, day:date, s:text, t:time", '
        f"map(range({ROWS}), |x| Lanes {{ i: x, d: x / 8.0, b: x % 3 = 0, c: $0.25 * x, day: 2024-02-27 + x * 1d, "
        's: if(x % 2 = 0, "a text long enough to fill more than a few sixteen-byte moves and then some more '
        'words so that it is longer still, row ${x}", '
        'if(x % 3 = 0, "", "r${x}")), t: 00:00 + x * 1s }))'
    )
    return calculator


@pytest.mark.parametrize("descending", [False, True])
def test_every_lane_follows_the_order(lanes, descending):
    whole = lanes.eval("t")
    order = sorted(range(ROWS), key=lambda r: (r * 7919) % 10007, reverse=descending)
    direction = ', "desc"' if descending else ""
    got = lanes.eval(f"sort(t, ([i] * 7919) % 10007{direction})")
    assert got == {name: [cells[r] for r in order] for name, cells in whole.items()}


def test_texts_that_differ_only_past_padding():
    # A zero byte sorts after the end of a text, though both pad the same.
    pandas = pytest.importorskip("pandas")
    texts = ["ab", "ab\x00", "a", "", "ab\x00\x00", "ab\x00", "abcdefgh\x00", "abcdefgh"]
    frame = pandas.DataFrame({"s": texts, "i": range(len(texts))})
    for descending in (False, True):
        got = zerith.evaluate('sort(t, [s], "desc")' if descending else "sort(t, [s])", {"t": frame})["i"]
        assert got == sorted(range(len(texts)), key=texts.__getitem__, reverse=descending)
