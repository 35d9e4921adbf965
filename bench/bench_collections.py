"""Throughput of large arrays, tables and lazy sequences: zerith against Python peers.

    pip install numpy   # optional peer
    python bench/bench_collections.py

Each case runs the same work in zerith (one evaluate_expression call, parsing
and conversion included; the table case runs in a session holding the table) and in plain Python; NumPy is timed too when it is
importable. Prints CPU milliseconds per run and the ratio of each peer to zerith
(>1 means zerith is faster); "elements ms" is zerith with the column kernels
turned off, every element on the element road. A case marked ".value" reads
the result's value too, so its list of Python objects is built and freed.
"""
import decimal
import itertools
import time
import timeit

import zerith
from bench_support import element_road

try:
    import numpy
except ImportError:  # the peer is optional
    numpy = None

N = 1_000_000
M = 200_000

D = decimal.Decimal
DECIMALS = [D(i) / 4 for i in range(M)]
ROWS = [{"id": i, "amount": D(i % 1000) / 10} for i in range(M)]
SESSION = zerith.Calculator()
SESSION.eval("struct Row { id: int, amount: decimal }")
SESSION.eval(
    f'let t = table("id:int, amount:decimal", map(range({M}), |x| Row {{ id: x, amount: (x % 1000) / 10.0 }}))'
)
SESSION.eval(f"let xs = map(range({M}), |x| x / 4.0)")
SESSION.eval(f"let big = map(range({N}), |x| x / 4.0)")
BIG = [D(i) / 4 for i in range(N)]


def _numpy(fn):
    return fn if numpy is not None else None


CASES = [
    (
        f"sum(range(0, {N}))",
        {},
        lambda: sum(range(N)),
        _numpy(lambda: numpy.arange(N).sum()),
    ),
    (
        f"sum(map(range(0, {N}), [_] * 2))",
        {},
        lambda: sum(map(lambda x: x * 2, range(N))),
        _numpy(lambda: (numpy.arange(N) * 2).sum()),
    ),
    (
        f"reduce(range(0, {N}), 0, [acc] + [_])",
        {},
        lambda: __import__("functools").reduce(lambda acc, x: acc + x, range(N), 0),
        None,
    ),
    (
        f"filter(range(0, {N}), [_] % 3 = 0)",
        {},
        lambda: [x for x in range(N) if x % 3 == 0],
        _numpy(lambda: (lambda a: a[a % 3 == 0])(numpy.arange(N))),
    ),
    (
        f"filter(range(0, {N}), [_] % 3 = 0)",
        {},
        lambda: [x for x in range(N) if x % 3 == 0],
        _numpy(lambda: (lambda a: a[a % 3 == 0].tolist())(numpy.arange(N))),
        True,  # reads .value
    ),
    (
        f"len(filter(range(0, {N}), [_] % 3 = 0))",
        {},
        lambda: len([x for x in range(N) if x % 3 == 0]),
        _numpy(lambda: (lambda a: len(a[a % 3 == 0]))(numpy.arange(N))),
    ),
    (
        f"sum(range(0, {N}) * 2)",
        {},
        lambda: sum([x * 2 for x in range(N)]),
        _numpy(lambda: (numpy.arange(N) * 2).sum()),
    ),
    (
        "sum(map(big, [_] * 1.5 + 0.25))",
        SESSION,
        lambda: sum(x * D("1.5") + D("0.25") for x in BIG),
        None,
    ),
    (
        f"sum(range({N}))",
        {},
        lambda: sum(range(N)),
        _numpy(lambda: numpy.arange(N).sum()),
    ),
    (
        f"sum(range({N}) * 2)",
        {},
        lambda: sum([x * 2 for x in range(N)]),
        _numpy(lambda: (numpy.arange(N) * 2).sum()),
    ),
    (
        f"sum(range({M}) + range({M}))",
        {},
        lambda: sum([a + b for a, b in zip(range(M), range(M))]),
        _numpy(lambda: (numpy.arange(M) + numpy.arange(M)).sum()),
    ),
    (
        f"sum(map(range({M}), |x| x * 2))",
        {},
        lambda: sum(map(lambda x: x * 2, range(M))),
        None,
    ),
    (
        f"reduce(range({M}), 0, |acc, x| acc + x)",
        {},
        lambda: __import__("functools").reduce(lambda acc, x: acc + x, range(M), 0),
        None,
    ),
    (
        "rowcount(filter(t, [amount] > 50))",
        SESSION,
        lambda: len([r for r in ROWS if r["amount"] > 50]),
        None,
    ),
    (
        "take(filter(map(1..∞, |x| x * 3), |x| x % 2 == 0), 50000)",
        {},
        lambda: list(itertools.islice((y for y in (x * 3 for x in itertools.count(1)) if y % 2 == 0), 50000)),
        None,
    ),
    (
        "sum(xs * 1.5)",
        SESSION,
        lambda: sum([x * D("1.5") for x in DECIMALS]),
        None,
    ),
]


def per_run(fn, number=3):
    return min(timeit.repeat(fn, number=number, repeat=3, timer=time.process_time)) / number * 1e3


def zerith_run(source, variables, read):
    if isinstance(variables, zerith.Calculator):
        return per_run(lambda: variables.eval(source))
    if read:
        return per_run(lambda: zerith.evaluate_expression(source, variables).value)
    return per_run(lambda: zerith.evaluate_expression(source, variables))


def element_road_run(source, variables, read):
    with element_road():
        return zerith_run(source, variables, read)


def main():
    print(f"{'case':<58} {'elements ms':>11} {'zerith ms':>10} {'python ms':>10} {'ratio':>7} {'numpy ms':>9} "
          f"{'ratio':>7}")
    for source, variables, python, numpy_peer, *read in CASES:
        ours = zerith_run(source, variables, read)
        theirs = per_run(python)
        label = f"{source} .value" if read else source
        row = (f"{label:<58} {element_road_run(source, variables, read):>11.3f} {ours:>10.3f} {theirs:>10.3f} "
               f"{theirs / ours:>7.1f}")
        if numpy_peer is not None:
            fast = per_run(numpy_peer)
            row += f" {fast:>9.3f} {fast / ours:>7.2f}"
        print(row)


if __name__ == "__main__":
    main()
