"""Programs of operators over flat literals and variables run as straight-line
steps, and so do warm calls of evaluate, evaluate_expression and a
Calculator's eval; the tree walk is the reference. Generated expressions run
both ways (`_zerith._straight_line(False)` turns the new roads off) and must
agree on values, types, errors, positions and step budgets."""
import random
from decimal import Decimal

import pytest

import zerith
from zerith import _zerith

from support import guarded, in_threads, on_and_off

TYPES = {
    "n": "int", "m": "int", "a": "decimal", "b": "decimal", "price": "currency", "cost": "currency",
    "w": "tonnage", "p": "percent", "flag": "boolean",
}
INT_MAX = 2**63 - 1
DECIMAL_MAX = Decimal(2**96 - 1)
SAMPLES = [
    {"n": 7, "m": -2, "a": Decimal("1.25"), "b": Decimal("2.5"), "price": zerith.Currency("12.5"),
     "cost": zerith.Currency("0.01"), "w": zerith.Tonnage("2.5"), "p": zerith.Percent("0.05"), "flag": True},
    # zeros: every division by a variable fails, -0 and 0.000 keep their scale
    {"n": 0, "m": 0, "a": Decimal("-0"), "b": Decimal("0.000"), "price": zerith.Currency("0"),
     "cost": zerith.Currency("0"), "w": zerith.Tonnage("0"), "p": zerith.Percent("0"), "flag": False},
    # the edges of int64 and of the decimal: sums and products overflow
    {"n": INT_MAX, "m": -INT_MAX - 1, "a": DECIMAL_MAX, "b": Decimal("-1E-28"),
     "price": zerith.Currency("79228162514264337593543950.33"), "cost": zerith.Currency("-0.005"),
     "w": zerith.Tonnage("1.0005"), "p": zerith.Percent("-1"), "flag": True},
    # 28 places and half-way roundings
    {"n": -1, "m": 3, "a": Decimal("0.3333333333333333333333333333"), "b": Decimal("7.5"),
     "price": zerith.Currency("19.99"), "cost": zerith.Currency("-10"), "w": zerith.Tonnage("0.001"),
     "p": zerith.Percent("0.15"), "flag": False},
]
LEAVES = {
    "num": ["n", "m", "a", "b", "0", "1", "2", "3", "9223372036854775807", "0.5", "0.0", "2.50", "1e-28", "7.5",
            "79228162514264337593543950335", "0.1", "100"],
    "currency": ["price", "cost", "$10", "$0.005"],
    "tonnage": ["w", "2.5t"],
    "percent": ["p", "5%", "50%"],
}
# (operand families) -> (operators, result family), as the operator table has them
FORMS = [
    (("num", "num"), ["+", "-", "*", "/", "//", "%", "^"], "num"),
    (("currency", "currency"), ["+", "-"], "currency"),
    (("currency", "currency"), ["/"], "num"),
    (("currency", "num"), ["*", "/"], "currency"),
    (("num", "currency"), ["*"], "currency"),
    (("tonnage", "num"), ["*", "/"], "tonnage"),
    (("currency", "tonnage"), ["*"], "currency"),
    (("currency", "percent"), ["*"], "currency"),
    (("num", "percent"), ["*"], "num"),
    (("percent", "percent"), ["*", "+", "-"], "percent"),
    (("percent", "num"), ["/"], "percent"),
]
COMPARISONS = ["<", "<=", ">", ">=", "=", "<>"]


def expression(rng, family, depth):
    """A random operator tree of the family's type, written out; now and
    then an operand of another family, which the checker refuses."""
    if rng.random() < 0.03:
        family = rng.choice(list(LEAVES))
    if depth == 0 or rng.random() < 0.25:
        return rng.choice(LEAVES[family])
    if rng.random() < 0.12:
        return rng.choice(["-", "+"]) + expression(rng, family, depth - 1)
    (left, right), operators, _ = rng.choice([form for form in FORMS if form[2] == family])
    text = f"{expression(rng, left, depth - 1)} {rng.choice(operators)} {expression(rng, right, depth - 1)}"
    return f"({text})" if rng.random() < 0.6 else text


def source(rng):
    if rng.random() < 0.15:
        family = rng.choice(list(LEAVES))
        return f"{expression(rng, family, 2)} {rng.choice(COMPARISONS)} {expression(rng, family, 2)}"
    return expression(rng, rng.choice(list(LEAVES)), rng.randint(1, 5))


def corpus(size=500, seed=9):
    """`size` generated sources that check, compiled once each."""
    rng = random.Random(seed)
    programs = {}
    for _ in range(20 * size):
        text = source(rng)
        try:
            programs[text] = zerith.compile(text, TYPES)
        except zerith.ZerithError:
            continue
        if len(programs) == size:
            break
    return list(programs.items())


CORPUS = corpus()


def outcome(program, variables):
    try:
        result = program.evaluate_expression(variables)
    except zerith.ExpressionError as error:
        return ("error", error.message, error.position)
    value = result.value
    return ("value", repr(value), type(value).__name__, result.category)


def both_roads(program, variables):
    return on_and_off(_zerith._straight_line, lambda: outcome(program, variables))


def warm_outcomes(source, variables):
    """evaluate_expression and evaluate called until the cache serves them, and
    a session's eval until it does (its first eval sets `_`)."""
    def expression():
        result = zerith.evaluate_expression(source, variables)
        return ("value", repr(result.value), type(result.value).__name__, result.category, result.variables)

    session = zerith.Calculator()
    for name, value in variables.items():
        session.set(name, value)
    roads = [expression] * 2 + [lambda: repr(zerith.evaluate(source, variables))] * 2 + [lambda: repr(session.eval(source))] * 3
    return [guarded(road) for road in roads]


def warm_both_ways(source, variables):
    return on_and_off(_zerith._straight_line, lambda: warm_outcomes(source, variables))


def test_corpus_lowers_all_but_equality():
    lowered = {source for source, program in CORPUS if program._lowered}
    # Equality reads its kept "=" rule and negates it, which only the tree walk does.
    equality = {source for source, _ in CORPUS if " = " in source or "<>" in source}
    assert len(CORPUS) == 500 and len(equality) >= 20
    assert lowered == {source for source, _ in CORPUS} - equality


@pytest.mark.parametrize("sample", range(len(SAMPLES)))
def test_generated_programs_agree_with_the_tree_walk(sample):
    failures = 0
    for source, program in CORPUS:
        lowered, walked = both_roads(program, SAMPLES[sample])
        assert lowered == walked, source
        failures += lowered[0] == "error"
    assert failures  # the samples reach the error paths too


@pytest.mark.parametrize("source, message, position", [
    ("n + 9223372036854775807", "The result is too large to represent.", 2),
    ("a * 2 - b / (n - n)", "Cannot divide by zero.", 10),
    ("-(n * n * n * n * n)", "The result is too large to represent.", 12),
    ("price + cost * (b ^ 1000)", "The result is too large to represent.", 18),
    ("price * (m ^ 0.5)", "Cannot raise a negative number to a fractional power.", 11),
    ("(a + b) * 2 / 3 + price / (cost - cost)", "Cannot divide by zero.", 24),
])
def test_errors_carry_the_failing_operator(source, message, position):
    program = zerith.compile(source, TYPES)
    assert program._lowered
    variables = dict(SAMPLES[0], n=10**6)
    assert both_roads(program, variables) == (("error", message, position),) * 2


@pytest.mark.parametrize("sample", range(len(SAMPLES)))
def test_warm_roads_agree_with_the_tree_walk(sample):
    for source, _ in CORPUS:
        lowered, walked = warm_both_ways(source, SAMPLES[sample])
        assert lowered == walked, source


# "$1 + $2 - cost" and "a * -5%": operators rebuilt over folded literals keep their rules.
@pytest.mark.parametrize("source", ["price * 3", "(a + b) * 2 / 3", "-n + m * 2 - n // 3", "n", "1 + 2 * 3",
                                    "$1 + $2 - cost", "a * -5%"])
def test_step_budgets_stop_at_the_same_node(source):
    for steps in range(10):
        program = zerith.compile(source, TYPES, limits={"steps": steps})
        assert program._lowered
        assert len(set(both_roads(program, SAMPLES[0]))) == 1, steps


@pytest.mark.parametrize("source", ["price * 3", "(a + b) * 2 / 3", "-n + m * 2 - n // 3", "n", "$1 + $2 - cost"])
def test_warm_roads_stop_at_the_same_node(source):
    for steps in range(8):
        with zerith.limits(steps=steps):
            lowered, walked = warm_both_ways(source, SAMPLES[0])
        assert lowered == walked, steps


def test_a_budget_of_the_surrounding_block_is_heard():
    program = zerith.compile("(a + b) * 2 / 3", TYPES)
    with zerith.limits(steps=3):
        with pytest.raises(zerith.ZerithError, match="step budget"):
            program.evaluate(SAMPLES[0])
    assert program.evaluate(SAMPLES[0]) == Decimal("2.5")


@pytest.mark.parametrize("source", [
    "abs(a) + 1",          # a call
    "price * 3 = $37.50",  # equality
    "a::INT + 1",          # a cast
    " + ".join(["n"] * 18),  # longer than a straight line is kept
])
def test_other_trees_stay_on_the_tree_walk(source):
    program = zerith.compile(source, TYPES)
    assert not program._lowered
    assert len(set(both_roads(program, SAMPLES[0]))) == 1


def test_a_variable_of_another_type_stays_on_the_tree_walk():
    program = zerith.compile("xs * 2 + n", {"xs": "array{int}", "n": "int"})
    assert not program._lowered
    assert program.evaluate({"xs": [1, 2], "n": 1}) == [3, 5]


def test_threads_share_a_program_under_their_own_budgets():
    program = zerith.compile("(n + m) * a - b / 3", TYPES)
    assert program._lowered
    inputs = [dict(SAMPLES[0], n=k) for k in range(8)]
    expected = [program.evaluate(variables) for variables in inputs]
    wrong = []

    def work(k):
        for _ in range(300):
            if k % 2:  # a budget too small for the run, in this thread only
                with zerith.limits(steps=4):
                    try:
                        got = program.evaluate(inputs[k])
                    except zerith.ZerithError as error:
                        got = str(error)
                if "step budget" not in str(got):
                    wrong.append((k, got))
            elif (got := program.evaluate(inputs[k])) != expected[k]:
                wrong.append((k, got))

    in_threads(work)
    assert wrong == []
