"""Building a result step by step in reduce(): time per step stays flat as the
accumulator grows, so the whole fold is linear.

    python bench/bench_reduce.py

For each size, prints milliseconds per run and nanoseconds per step of a fold
that appends to a text (concat) and one that appends to an array (extend).
A quadratic fold would show the per-step time growing with the size.
"""
import timeit

import zerith

SIZES = [10_000, 100_000, 1_000_000]
CASES = {
    "concat text": 'len(reduce(range(0, {n}), "", |a, x| concat(a, "abcdefghij")))',
    "extend array": "len(reduce(range(0, {n}), array(0), |a, x| extend(a, x)))",
}


def main():
    print(f"{'case':<14}{'steps':>10}{'ms/run':>10}{'ns/step':>10}")
    for name, template in CASES.items():
        for n in SIZES:
            source = template.format(n=n)
            runs = 3
            seconds = min(timeit.repeat(lambda: zerith.evaluate(source), number=1, repeat=runs))
            print(f"{name:<14}{n:>10}{seconds * 1e3:>10.1f}{seconds / n * 1e9:>10.0f}")


if __name__ == "__main__":
    main()
