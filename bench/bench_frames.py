"""DataFrame -> zerith table -> DataFrame, per row, against pandas' own DataFrame.copy().

    pip install pandas pyarrow
    python bench/bench_frames.py [ROWS]     # default 1,000,000

The frame has an int, a float and a text column. The zerith road converts it as
a variable, returns the table (`evaluate_expression("t", ...)`) and rebuilds a
typed DataFrame with `to_pandas`; each step is timed on its own too. Columns
cross in bulk (NumPy and Arrow buffers) both ways and are stored unboxed (ints,
decimals, text); each float is read exactly (its shortest text), which is
what the time per row is mostly made of. Best of five runs: the machine is shared.
"""
import sys
import time

import pandas as pd

import zerith

ROWS = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000


def best_of(runs, fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    frame = pd.DataFrame({
        "id": range(ROWS),
        "amount": [i % 1000 / 8 for i in range(ROWS)],
        "name": [f"item{i % 100}" for i in range(ROWS)],
    })
    result = zerith.evaluate_expression("t", {"t": frame})
    copy = best_of(5, lambda: frame.copy())
    steps = {
        "in (DataFrame -> table)": best_of(5, lambda: zerith.check("t", {"t": frame})),
        "through (evaluate_expression)": best_of(5, lambda: zerith.evaluate_expression("t", {"t": frame})),
        "out (to_pandas)": best_of(5, lambda: zerith.to_pandas(result)),
    }
    whole = best_of(5, lambda: zerith.to_pandas(zerith.evaluate_expression("t", {"t": frame})))
    print(f"{ROWS:,} rows, 3 columns")
    print(f"  pandas DataFrame.copy()        {copy / ROWS * 1e9:10.1f} ns/row")
    for name, seconds in steps.items():
        print(f"  {name:30} {seconds / ROWS * 1e9:10.1f} ns/row")
    print(f"  whole round trip               {whole / ROWS * 1e9:10.1f} ns/row  ({whole / copy:,.0f}x copy)")


if __name__ == "__main__":
    main()
