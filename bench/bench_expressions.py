"""Per-call latency of small expressions: zerith against Python's eval and simpleeval.

    pip install simpleeval   # optional peer
    python bench/bench_expressions.py

Prints microseconds per call and the ratio of each peer to zerith (>1 means
zerith is faster). Python's eval is timed with compilation included, since a
host evaluates fresh source text each time.
"""
import decimal
import timeit

import zerith

try:
    import simpleeval
except ImportError:  # the peer is optional
    simpleeval = None

CASES = [
    ("price * 3", "price * 3", {"price": zerith.Currency("12.5")}, {"price": decimal.Decimal("12.50")}),
    (
        "(a + b) * 2 / 3",
        "(a + b) * 2 / 3",
        {"a": decimal.Decimal("1.25"), "b": decimal.Decimal("2.5")},
        {"a": decimal.Decimal("1.25"), "b": decimal.Decimal("2.5")},
    ),
    ("1 + 2 * 3", "1 + 2 * 3", {}, {}),
    ("x > 10", "x > 10", {"x": 12}, {"x": 12}),
]


def per_call(fn, number):
    best = min(timeit.repeat(fn, number=number, repeat=5))
    return best / number * 1e6


def main():
    number = 20000
    print(f"{'expression':<20} {'zerith us':>10} {'eval us':>10} {'ratio':>7} {'simpleeval us':>14} {'ratio':>7}")
    for source, py_source, variables, py_variables in CASES:
        ours = per_call(lambda: zerith.evaluate_expression(source, variables), number)
        theirs = per_call(lambda: eval(compile(py_source, "<expr>", "eval"), {}, dict(py_variables)), number)
        row = f"{source:<20} {ours:>10.2f} {theirs:>10.2f} {theirs / ours:>7.2f}"
        if simpleeval is not None:
            simple = per_call(lambda: simpleeval.simple_eval(py_source, names=py_variables), number // 4)
            row += f" {simple:>14.2f} {simple / ours:>7.2f}"
        print(row)


if __name__ == "__main__":
    main()
