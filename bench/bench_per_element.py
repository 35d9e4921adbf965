"""Instructions per element or per row of row-scoped work, counted with callgrind.

    python bench/bench_per_element.py            # every case
    python bench/bench_per_element.py map tsort  # some

Each case runs once and twice over N elements (or rows), and once and twice
over 2N; the work of one run over N more elements, divided by N, is what one
element costs. Start-up, the setup (a session holding the table) and the
per-call overhead all cancel out, and the count does not depend on the load
(runs use one hash seed, so Python's own work does not vary between them).
"""
import os
import subprocess
import sys

N = 20_000
ROWS = 5_000

# name: (source, runs over a table `t` of that many rows)
CASES = {
    "map": ("sum(map(range(0, {n}), [_] * 2))", False),
    "filter": ("sum(filter(range(0, {n}), [_] % 3 = 0))", False),
    "count": ("len(filter(range(0, {n}), [_] % 3 = 0))", False),
    "list": ("filter(range(0, {n}), [_] % 3 = 0)", False),  # returned as a Python list
    "dlist": ("map(range(0, {n}), [_] * 0.25)", False),
    "reduce": ("reduce(range(0, {n}), 0, [acc] + [_])", False),
    "nested": ("sum(map(range(0, {n}), |x| sum(map(array(1, 2), |y| x + y))))", False),
    "call": ("sum(map(range(0, {n}), f([_])))", False),
    "tfilter": ("rowcount(filter(t, [amount] > 50))", True),
    "textend": ('rowcount(extend(t, "x", [amount] * 1.5 + [id]))', True),
    "tsort": ("rowcount(sort(t, [amount]))", True),
    "tfdecimal": ("rowcount(filter(t, [amount] > 62.5))", True),
    "tdecimal": ('rowcount(extend(t, "x", [amount] * 1.5 + [amount]))', True),
    "tcurrency": ('rowcount(extend(t, "x", [price] * 2 + [price]))', True),
    "tsum": ("sum(t::amount)", True),
    "treduce": ("reduce(t::amount, 0.5, [acc] + [_])", True),
}

SCRIPT = """
import zerith
calc = zerith.Calculator()
calc.eval("let f = |y: int| y * 2")
if {table}:
    calc.eval("struct Row {{ id: int, amount: decimal, price: currency }}")
    calc.eval('let t = table("id:int, amount:decimal, price:currency", map(range({n}), '
              '|x| Row {{ id: x, amount: (x % 1000) / 10.0, price: $1.25 * (x % 400) }}))')
for _ in range({runs}):
    calc.eval({source!r})
"""


def instructions(case, n, runs):
    source, table = CASES[case]
    script = SCRIPT.format(table=table, n=n, runs=runs, source=source.format(n=n))
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable, "-c", script],
        capture_output=True, text=True, check=True,
        # One hash seed for every run: dict layouts, and so their lookups, vary with it by more than a
        # cheap row costs.
        env={**os.environ, "PYTHONHASHSEED": "0"},
    )
    line = next(l for l in run.stderr.splitlines() if "Collected" in l)
    return int(line.split()[-1].replace(",", ""))


def per_element(case):
    n = ROWS if CASES[case][1] else N
    one_run = [instructions(case, size, 2) - instructions(case, size, 1) for size in (n, 2 * n)]
    return (one_run[1] - one_run[0]) / n


def main():
    for case in sys.argv[1:] or CASES:
        print(f"{case:<10} {CASES[case][0]:<58} {per_element(case):>8.0f}")


if __name__ == "__main__":
    main()
