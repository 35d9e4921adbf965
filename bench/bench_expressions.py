"""Per-call latency of small expressions: zerith's roads against Python's eval,
simpleeval and asteval, side by side in one run.

    pip install simpleeval asteval   # optional peers
    python bench/bench_expressions.py                  # microseconds and ratios
    python bench/bench_expressions.py --instructions   # also instructions per call (valgrind)

zerith roads: `warm` is evaluate() of a source seen before (a program-cache hit),
`cold` evaluate() with the program cache off, so every call lexes, parses and
checks as for a source never seen, `program` Program.evaluate() of
zerith.compile(), `calculator` Calculator.eval() of a one-line statement.
Peers: Python's eval(compile(src)) (the baseline of every ratio), simpleeval
and asteval, each also in its parse-once form. A ratio is zerith's time over
eval(compile())'s, so below 1 means zerith is faster.
"""
import argparse
import ast
import decimal
import subprocess
import sys
import timeit

import zerith
from zerith import _zerith

try:
    import simpleeval
except ImportError:  # optional peer
    simpleeval = None
try:
    import asteval
except ImportError:  # optional peer
    asteval = None

CASES = {
    "1 + 2 * 3": ({}, {}),
    "price * 3": ({"price": zerith.Currency("12.5")}, {"price": decimal.Decimal("12.50")}),
    "(a + b) * 2 / 3": (
        {"a": decimal.Decimal("1.25"), "b": decimal.Decimal("2.5")},
        {"a": decimal.Decimal("1.25"), "b": decimal.Decimal("2.5")},
    ),
}
TYPES = {"price": "currency", "a": "decimal", "b": "decimal"}


def roads(source, variables, py_variables):
    """name -> a callable making one call; the cold road makes a new source each call."""
    program = zerith.compile(source, {name: TYPES[name] for name in variables})
    calculator = zerith.Calculator()
    for name, value in variables.items():
        calculator.set(name, value)
    out = {
        "warm": lambda: zerith.evaluate(source, variables),
        "cold": lambda: zerith.evaluate(source, variables),
        "program": lambda: program.evaluate(variables),
        "calculator": lambda: calculator.eval(source),
        "eval(compile())": lambda: eval(compile(source, "<expr>", "eval"), {}, dict(py_variables)),
    }
    code = compile(source, "<expr>", "eval")
    out["eval (compiled once)"] = lambda: eval(code, {}, dict(py_variables))
    if simpleeval is not None:
        evaluator = simpleeval.SimpleEval(names=py_variables)
        parsed = ast.parse(source.strip()).body[0].value
        out["simpleeval"] = lambda: simpleeval.simple_eval(source, names=py_variables)
        out["simpleeval (parsed once)"] = lambda: evaluator.eval(source, previously_parsed=parsed)
    if asteval is not None:
        interpreter = asteval.Interpreter(minimal=True)
        interpreter.symtable.update(py_variables)
        tree = interpreter.parse(source)
        out["asteval"] = lambda: interpreter.eval(source)
        out["asteval (parsed once)"] = lambda: interpreter.run(tree)
    return out


def prepare(road):
    """The program cache is off for the cold road only."""
    _zerith._program_cache(road != "cold")


def per_call_us(road, fn, number):
    prepare(road)
    try:
        best = min(timeit.repeat(fn, number=number, repeat=5))
    finally:
        prepare("warm")
    return best / number * 1e6


def instructions_per_call(source, road, calls=2000):
    """Instructions per call under callgrind, counted only inside the calls:
    they run from itertools.starmap, and collection is on only within its
    step, so start-up, imports and the loop itself are never counted (counts
    of whole runs vary by thousands of instructions a call from run to run)."""
    script = (
        f"import itertools, sys; sys.path.insert(0, {repr(sys.path[0])}); import bench_expressions as b\n"
        f"fn = b.roads({source!r}, *b.CASES[{source!r}])[{road!r}]\n"
        f"b.prepare({road!r}); fn()\n"
        f"for _ in itertools.starmap(fn, itertools.repeat((), {calls})): pass\n"
    )
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", "--collect-atstart=no",
         "--toggle-collect=starmap_next", sys.executable, "-c", script],
        capture_output=True, text=True, check=True,
    )
    line = next(l for l in run.stderr.splitlines() if "Collected" in l)
    return int(line.split()[-1].replace(",", "")) / calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--number", type=int, default=20000)
    parser.add_argument("--instructions", action="store_true", help="count instructions per call with callgrind")
    arguments = parser.parse_args()
    for source, (variables, py_variables) in CASES.items():
        print(f"\n{source}")
        timings = {name: per_call_us(name, fn, arguments.number) for name, fn in roads(source, variables, py_variables).items()}
        baseline = timings["eval(compile())"]
        counts = {}
        if arguments.instructions:
            for road in ("warm", "cold", "program", "calculator", "eval(compile())"):
                counts[road] = instructions_per_call(source, road)
        print(f"  {'road':<26}{'us/call':>10}{'x eval(compile())':>20}{'instructions':>14}")
        for name, us in timings.items():
            count = f"{counts[name]:>14,.0f}" if name in counts else ""
            print(f"  {name:<26}{us:>10.3f}{us / baseline:>20.3f}{count}")
        if "simpleeval (parsed once)" in timings:
            print(f"  program x simpleeval (parsed once): {timings['program'] / timings['simpleeval (parsed once)']:.3f}")
        if counts:
            print(f"  instructions x eval(compile()): " + ", ".join(
                f"{road} {counts[road] / counts['eval(compile())']:.3f}" for road in counts if road != "eval(compile())"))


if __name__ == "__main__":
    main()
