"""Work budgets and interruption: a formula can be bounded and stopped."""
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import zerith

STEPS = "The calculation exceeded its step budget."
MEMORY = "The calculation exceeded its memory budget."
LONG_SUM = "reduce(range(0, 100000), 0, |a, x| a + x)"
# Each function calls the one before twice: 2**40 calls, days of work.
DOUBLING = "fn f0(x: int) -> int = x\n" + "".join(
    f"fn f{i}(x: int) -> int = f{i - 1}(x) + f{i - 1}(x)\n" for i in range(1, 41)
)


def message(call):
    with pytest.raises((zerith.ZerithError, zerith.ExpressionError)) as caught:
        call()
    error = caught.value
    return error.message if isinstance(error, zerith.ExpressionError) else str(error).split(" (at position")[0]


@pytest.mark.parametrize(
    "limits, source, expected",
    [
        ({"steps": 10_000}, LONG_SUM, STEPS),
        ({"steps": 10_000}, DOUBLING + "f40(1)", STEPS),
        ({"steps": 10_000}, "take(filter(1..∞, |x| x < 0), 1)", STEPS),
        ({"memory": 1_000_000}, "len(range(0, 100000))", MEMORY),
        ({"memory": 1_000_000}, 'pad_left("", 2000000)', MEMORY),
        ({"memory": 1_000_000}, 'len(reduce(range(0, 100000), "", |a, x| concat(a, "abcdefghij")))', MEMORY),
        ({"memory": 1_000_000}, "len(reduce(range(0, 100000), array(0), |a, x| extend(a, x)))", MEMORY),
    ],
)
def test_a_call_over_budget_fails(limits, source, expected):
    with zerith.limits(**limits):
        assert message(lambda: zerith.evaluate(source)) == expected
        assert message(lambda: zerith.evaluate_expression(source)) == expected
    assert message(lambda: zerith.Calculator(limits=limits).eval(source)) == expected
    assert message(lambda: zerith.Calculator(limits=zerith.Limits(**limits)).render(source)) == expected


def test_budgets_count_per_call_and_end_with_the_block():
    with zerith.limits(steps=10_000, memory=10_000_000):
        for _ in range(100):
            assert zerith.evaluate("sum(range(0, 1000))") == 499500
        with zerith.limits(steps=None):
            assert zerith.evaluate(LONG_SUM) == 4999950000
        assert message(lambda: zerith.evaluate(LONG_SUM)) == STEPS
    assert zerith.evaluate(LONG_SUM) == 4999950000
    assert zerith.evaluate('len(pad_left("", 2000000))') == 2000000


@pytest.mark.parametrize(
    "make",
    [
        lambda limits: zerith.Calculator(limits=limits).eval,
        lambda limits: lambda source: zerith.compile(source, limits=limits).evaluate(),
    ],
    ids=["calculator", "program"],
)
def test_the_tighter_of_own_and_block_limits_counts(make):
    with zerith.limits(steps=10_000):
        assert message(lambda: make({"steps": 10**9})(LONG_SUM)) == STEPS
    with zerith.limits(steps=10**9):
        assert message(lambda: make(zerith.Limits(steps=10_000))(LONG_SUM)) == STEPS
        assert make({"steps": 10**6})(LONG_SUM) == 4999950000


def test_a_program_run_inside_a_budgeted_session_counts_its_own_budget():
    # The host function's program gets a fresh count under its own budget;
    # the session's count comes back afterwards and still stops the session.
    program = zerith.compile(LONG_SUM, limits={"steps": 10**6})
    calculator = zerith.Calculator(limits={"steps": 10_000})
    calculator.define("inner", lambda: program.evaluate(), "fn() -> int")
    assert calculator.eval("inner() + 1") == 4999950001
    assert message(lambda: calculator.eval(f"inner() + {LONG_SUM}")) == STEPS


def test_a_failed_budgeted_eval_changes_nothing():
    calculator = zerith.Calculator(limits={"steps": 10_000})
    calculator.eval("let mut total = 1")
    calculator.eval("fn twice(x: int) -> int = x * 2")
    for source in [f"total = {LONG_SUM}", f"let other = {LONG_SUM}", f"fn g(x: int) -> int = x\n{LONG_SUM}"]:
        assert message(lambda: calculator.eval(source)) == STEPS
    assert calculator.variables == {"total": 1}
    assert calculator.eval("twice(total)") == 2
    assert message(lambda: calculator.eval("g(1)")).startswith("Unknown function")


@pytest.mark.parametrize(
    "given, error",
    [
        ("steps", TypeError),
        ({"steps": -1}, ValueError),
        ({"memory": 2**64}, ValueError),
        ({"steps": 1.5}, TypeError),
        ({"steps": True}, TypeError),
    ],
)
def test_bad_limits_are_refused(given, error):
    with pytest.raises(error):
        zerith.Calculator(limits=given)
    if isinstance(given, dict):
        with pytest.raises(error):
            zerith.Limits(**given)


def test_limits_value():
    limits = zerith.limits(steps=5)
    assert (limits.steps, limits.memory) == (5, None)
    assert repr(zerith.Limits(memory=10)) == "Limits(steps=None, memory=10)"


CHILD = textwrap.dedent(
    """
    import sys, time, zerith
    calculator = zerith.Calculator()
    calculator.eval("let kept = 1")
    source = sys.argv[1]
    print("ready", flush=True)
    started = time.monotonic()
    try:
        {call}
    except KeyboardInterrupt:
        print("interrupted", calculator.variables, time.monotonic() - started > 0.2, flush=True)
    """
)
# abs() keeps every element on the element road; a plain sum of elements runs
# a column at a time and ends before the signal comes.
LONG_REDUCE = "reduce(range(0, 10000000), 0, |a, x| a + abs(x))"


@pytest.mark.parametrize(
    "call, source",
    [
        ("calculator.eval(source)", DOUBLING + "let kept2 = f40(1)"),
        ("calculator.eval(source)", "let big = " + LONG_REDUCE),
        ("calculator.render(source)", "take(filter(1..∞, |x| x < 0), 1)"),
        ("zerith.evaluate_expression(source)", LONG_REDUCE),
        # A failing cell becomes an entry in the returned errors; an interrupt must not.
        ('zerith.build_table([("qty", "int", ""), ("d", "int", source)], [["1", ""]])', LONG_REDUCE),
    ],
)
def test_sigint_stops_a_calculation_with_keyboard_interrupt(call, source):
    child = subprocess.Popen([sys.executable, "-c", CHILD.format(call=call), source], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "ready\n"
        time.sleep(0.5)  # well inside the calculation, which runs for seconds at least
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=10)
    finally:
        child.kill()
        child.wait()
    assert out == "interrupted {'kept': 1} True\n", err
    assert child.returncode == 0
