"""Table verbs on 10^5 and 10^6 rows: zerith against pandas.

    pip install pandas
    python bench/bench_tables.py [ROWS ...]     # default 100000 1000000

The table has an int, a decimal, a currency, a text and a date column. zerith
runs each verb in a session holding the table (`rowcount(...)` around verbs that
give a table, so no result is converted to Python); "elements ms" is the same
with the column kernels turned off. pandas runs it on int64/float64 columns and
again with the decimal and currency columns as Python Decimal objects. Prints
CPU milliseconds per run and how many times slower zerith is (x < 1: faster),
the page faults a zerith run takes (fresh memory faulted in and zeroed by the
kernel), and the resident memory the session's table holds (freed heap
returned first, so what is left is the table itself). Then what moving the
bytes alone costs (NumPy summing and taking 16-byte rows), and last how each
time grows from one size to the next.
"""
import ctypes
import resource
import sys
import time
import timeit
from datetime import date, timedelta
from decimal import Decimal

import numpy as np
import pandas as pd

import zerith
from bench_support import element_road

# (name, zerith source, pandas on the frame `f`, the lookup frame `r`, a Decimal `d`)
VERBS = [
    ("filter", "rowcount(filter(t, [price] > $250))", lambda f, r, d: len(f[f.price > d(250)])),
    ("filter decimal", "rowcount(filter(t, [amount] > 62.5))", lambda f, r, d: len(f[f.amount > d("62.5")])),
    ("extend", 'rowcount(extend(t, "x", [amount] * 1.5 + [amount]))',
     lambda f, r, d: f.assign(x=f.amount * d("1.5") + f.amount)),
    ("extend currency", 'rowcount(extend(t, "x", [price] * 2 + [price]))',
     lambda f, r, d: f.assign(x=f.price * 2 + f.price)),
    ("sort", "rowcount(sort(t, [amount]))", lambda f, r, d: f.sort_values("amount", kind="stable")),
    ("groupby sum", 'rowcount(groupby(t, "name", "amount", "sum"))',
     lambda f, r, d: f.groupby("name", sort=False)["amount"].sum()),
    ("lookup", 'rowcount(lookup(t, "name", ref, "name", "region"))',
     lambda f, r, d: f.merge(r, on="name", how="left")),
    ("select", 'rowcount(select(t, "id", "amount"))', lambda f, r, d: f[["id", "amount"]]),
    ("column sum", "sum(t::amount)", lambda f, r, d: f.amount.sum()),
]


def cpu_ms_and_faults(fn):
    """CPU ms per call, the best of five rounds, each of as many calls as fill a
    fifth of a second (as `python -m timeit` does); and the minor page faults per call."""
    timer = timeit.Timer(fn, timer=time.process_time)
    number, _ = timer.autorange()
    before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    best = min(timer.repeat(number=number, repeat=5)) / number * 1e3
    return best, (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before) / (number * 5)


def cpu_ms(fn):
    return cpu_ms_and_faults(fn)[0]


def session(rows, module=zerith):
    calculator = module.Calculator()
    calculator.eval("struct Row { id: int, amount: decimal, price: currency, name: text, day: date }")
    calculator.eval("struct Ref { name: text, region: text }")
    calculator.eval(
        f'let t = table("id:int, amount:decimal, price:currency, name:text, day:date", map(range({rows}), '
        '|x| Row { id: x, amount: (x % 1000) / 8.0, price: $1.25 * (x % 400), name: "item${x % 100}", '
        "day: 2024-01-01 + (x % 365) * 1d }))"
    )
    calculator.eval('let ref = table("name:text, region:text", map(range(100), '
                    '|x| Ref { name: "item${x}", region: "r${x % 7}" }))')
    return calculator


def resident_mb():
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096 / 1e6


def frames(rows):
    ids = range(rows)
    numeric = pd.DataFrame({
        "id": list(ids),
        "amount": [(i % 1000) / 8 for i in ids],
        "price": [1.25 * (i % 400) for i in ids],
        "name": [f"item{i % 100}" for i in ids],
        "day": pd.to_datetime([date(2024, 1, 1) + timedelta(days=i % 365) for i in ids]),
    })
    objects = numeric.copy()
    objects["amount"] = [Decimal(i % 1000) / 8 for i in ids]
    objects["price"] = [Decimal("1.25") * (i % 400) for i in ids]
    ref = pd.DataFrame({"name": [f"item{i}" for i in range(100)], "region": [f"r{i % 7}" for i in range(100)]})
    return numeric, objects, ref


def element_road_ms(fn):
    with element_road():
        return cpu_ms(fn)


def memory_alone(rows):
    """What moving the bytes alone costs: NumPy summing 16 bytes a row, and
    taking the half of such rows the filter keeps (runs of 200 in 400)."""
    cells = np.ones((rows, 2), dtype=np.int64)
    kept = np.flatnonzero(np.arange(rows) % 400 > 200)
    return {"NumPy sum": cpu_ms(lambda: cells.sum()), "NumPy take": cpu_ms(lambda: cells.take(kept, axis=0))}


def print_growth(sizes, times):
    """How many times the time each verb takes from one size to the next, for
    zerith and pandas, and for moving 16-byte rows alone."""
    for smaller, larger in zip(sizes, sizes[1:]):
        print(f"\nfrom {smaller:,} to {larger:,} rows ({larger / smaller:g} times the rows), the time grows")
        print(f"{'verb':<16} {'zerith':>7} {'pandas':>7}")
        for name in times[smaller]:
            growth = [after / before if before and before > 0.005 else None
                      for before, after in zip(times[smaller][name], times[larger][name])]
            print(f"{name:<16}" + "".join(f" {g:>6.1f}x" if g else f" {'-':>7}" for g in growth))


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [100_000, 1_000_000]
    times = {}
    for rows in sizes:
        before = resident_mb()
        calculator = session(rows)
        held = resident_mb() - before
        numeric, objects, ref = frames(rows)
        print(f"\n{rows:,} rows: the table holds {held:.0f} MB; pandas {numeric.memory_usage(deep=True).sum() / 1e6:.0f} MB")
        print(f"{'verb':<16} {'elements ms':>11} {'zerith ms':>10} {'faults':>7} {'pandas ms':>10} {'x':>6} "
              f"{'Decimal ms':>11} {'x':>6}")
        for name, source, pandas_verb in VERBS:
            ours, faults = cpu_ms_and_faults(lambda: calculator.eval(source))
            before = element_road_ms(lambda: calculator.eval(source))
            fast = cpu_ms(lambda: pandas_verb(numeric, ref, float))
            times.setdefault(rows, {})[name] = (ours, fast)
            boxed = cpu_ms(lambda: pandas_verb(objects, ref, Decimal))
            print(f"{name:<16} {before:>11.2f} {ours:>10.2f} {faults:>7.0f} {fast:>10.2f} {ours / fast:>6.1f} "
                  f"{boxed:>11.2f} {ours / boxed:>6.2f}")
        for name, ms in memory_alone(rows).items():
            print(f"{name:<16} {ms:>22.2f}")
            times[rows][name] = (ms, None)
    print_growth(sizes, times)


if __name__ == "__main__":
    main()
