"""The compiled road (a cached, checked-once script) against the simple road
that checks each statement as it runs it, and zerith.compile / Program."""
import ast
import pathlib
import pickle
import threading
from decimal import Decimal

import pytest

import zerith
from zerith import _zerith

TESTS = pathlib.Path(__file__).parent
# Sources whose value depends on the clock, or that take seconds on purpose.
UNSTABLE = ("now(", "today(", "000000", "∞", "reduce(range")
VARIABLES = {"x": 12, "price": zerith.Currency("12.5"), "rate": Decimal("0.05"), "name": "bolts"}


def corpus():
    """Every string literal in the test sources that is short enough to be a formula."""
    sources = set()
    for path in sorted(TESTS.glob("test_*.py")):
        for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
            if isinstance(node, ast.Constant) and isinstance(node.value, str):
                text = node.value
                printable = text.replace("\n", "").replace("\t", "").isprintable()
                if 0 < len(text) <= 300 and printable and not any(mark in text for mark in UNSTABLE):
                    sources.add(text)
    return sorted(sources)


def outcome(call, source):
    try:
        result = call(source, VARIABLES)
    except zerith.ExpressionError as error:
        return ("error", error.message, error.position)
    value = result.value
    return ("value", repr(value), type(value).__name__, result.category, result.variables)


def compiled_outcome(source):
    """The Program road, or None when compiling refuses the source (it checks
    every statement before running any, so its error may come from a later one)."""
    try:
        program = zerith.compile(source, {name: zerith.check(name, VARIABLES) for name in VARIABLES})
    except zerith.ZerithError:
        return None
    return outcome(lambda s, v: program.evaluate_expression(v), source)


@pytest.fixture
def cache_off():
    _zerith._program_cache(False)
    yield
    _zerith._program_cache(True)


def test_corpus_is_large_enough_to_mean_something():
    assert len(corpus()) > 2000


def test_cold_warm_and_compiled_roads_agree_with_the_simple_road(cache_off):
    sources = corpus()
    reference = {s: outcome(_zerith._reference_evaluate_expression, s) for s in sources}
    cold = {s: outcome(zerith.evaluate_expression, s) for s in sources}
    _zerith._program_cache(True)
    first = {s: outcome(zerith.evaluate_expression, s) for s in sources}
    warm = {s: outcome(zerith.evaluate_expression, s) for s in sources}
    mismatches = [
        (s, reference[s], other[s])
        for other in (cold, first, warm)
        for s in sources
        if other[s] != reference[s]
    ]
    for s in sources:
        compiled = compiled_outcome(s)
        if compiled is not None and compiled != reference[s]:
            mismatches.append((s, reference[s], compiled))
    assert mismatches == []
    assert _zerith._program_cache()["hits"] >= len(sources)


# Operators over literals are computed when a script compiles; the ones that
# fail must still fail at run time, after what runs before them.
FOLDED = [
    "1 + 2 * 3",
    "-(2 ^ 3) * x",
    "x + 2 ^ 200",
    "2 ^ 200 + x",
    "1 / 0 + missing",
    "$5 * 3 / 0",
    "9223372036854775807 + 1 - x",
    "let y = 10 % 4; y * x",
    "let y = x / 0; 1 + 2",
    "(1.5 + 2.25) * 2 / 3",
    "(1 < 2) = (3 >= 4)",
    "2024-01-31 + 1mo + 2d",
]


@pytest.mark.parametrize("source", FOLDED)
def test_folded_operators_agree_with_the_simple_road(source, cache_off):
    expected = outcome(_zerith._reference_evaluate_expression, source)
    assert outcome(zerith.evaluate_expression, source) == expected
    _zerith._program_cache(True)
    assert [outcome(zerith.evaluate_expression, source) for _ in range(2)] == [expected, expected]


def test_check_and_render_agree_cold_and_warm(cache_off):
    sources = corpus()[::7]

    def answers():
        out = []
        for source in sources:
            for call in (zerith.check, zerith.render):
                try:
                    out.append(call(source, VARIABLES))
                except zerith.ZerithError as error:
                    out.append(str(error))
        return out

    cold = answers()
    _zerith._program_cache(True)
    assert answers() == cold
    assert answers() == cold


def test_eight_threads_share_the_cache():
    sources = [f"{n} * x + {n}" for n in range(40)] + ['concat(name, "!")', "price * 3", "1 / (x - 12)"]
    expected = {}
    for source in sources:
        try:
            expected[source] = zerith.evaluate(source, VARIABLES)
        except zerith.ZerithError as error:
            expected[source] = str(error)
    wrong = []

    def work():
        for _ in range(50):
            for source in sources:
                try:
                    got = zerith.evaluate(source, VARIABLES)
                except zerith.ZerithError as error:
                    got = str(error)
                if got != expected[source]:
                    wrong.append((source, got))

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert wrong == []


def test_sessions_with_different_declarations_do_not_share_programs():
    doubling, tripling = zerith.Calculator(), zerith.Calculator()
    doubling.eval("fn f(x: int) -> int = x * 2")
    tripling.eval("fn f(x: int) -> int = x * 3")
    for _ in range(2):
        assert (doubling.eval("f(2)"), tripling.eval("f(2)")) == (4, 6)
    # The same source against a variable whose type changed is checked again.
    session = zerith.Calculator()
    session.set("v", 2)
    assert session.eval("v * 2") == 4
    session.set("v", "a")
    with pytest.raises(zerith.ZerithError, match=r'"\*" is not defined for a text value and a whole number'):
        session.eval("v * 2")


def test_a_program_runs_without_checking_again():
    program = zerith.compile("price * qty", {"price": "currency", "qty": "int"})
    assert (program.source, program.type, program.variables) == ("price * qty", "currency", ["price", "qty"])
    assert program.types == {"price": "currency", "qty": "int"}
    assert program.evaluate({"price": zerith.Currency("2.5"), "qty": 3}) == zerith.Currency("7.5")
    result = program.evaluate_expression({"price": zerith.Currency("1"), "qty": 2})
    assert (result.value, result.category, result.variables) == (zerith.Currency("2"), "currency", ["price", "qty"])
    assert repr(program) == "zerith.Program('price * qty', types={'price': 'currency', 'qty': 'int'})"
    copy = pickle.loads(pickle.dumps(program))
    assert (copy.source, copy.types, copy.evaluate({"price": zerith.Currency(1), "qty": 1})) == (
        program.source, program.types, zerith.Currency(1))


@pytest.mark.parametrize(
    "source, types, message",
    [
        ("x +", None, "Expected a number, date, duration, string, variable, function, '[column]', or '('. (at position 3)"),
        ('x * "a"', {"x": "int"}, '"*" is not defined for a whole number and a text value. (at position 2)'),
        ("y + 1", {"x": "int"}, 'Unknown variable "y". (at position 0)'),
        ("x", {"x": "money"}, 'Variable "x": Unknown or unsupported type "money".'),
        ("x", {"x": "array{int"}, 'Variable "x": Invalid type text "array{int".'),
        ("x", {"x": "table{int}"}, 'Variable "x": Unknown or unsupported type "table{int}".'),
        ("x", {"x": 1}, "compile()'s types must map variable names to type texts (str to str)."),
    ],
)
def test_compile_refuses_with_position(source, types, message):
    with pytest.raises(zerith.ZerithError) as raised:
        zerith.compile(source, types)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "types",
    ["array{int}", "Array{ Int }", "table{qty: int, price: currency}", "column{qty: int}", "date", "duration"],
)
def test_type_texts_name_the_types_values_have(types):
    assert zerith.compile("v", {"v": types}).type == types.lower().replace("{ ", "{").replace(" }", "}")


@pytest.mark.parametrize(
    "variables, message",
    [
        ({}, 'Missing variable "qty" (int).'),
        ({"qty": 1.5}, 'Variable "qty" must be int, got decimal.'),
        ({"qty": 1, "other": 2}, 'Variable "other" is not declared for this program.'),
    ],
)
def test_program_refuses_variables_of_other_types(variables, message):
    program = zerith.compile("qty + 1", {"qty": "int"})
    with pytest.raises(zerith.ZerithError) as raised:
        program.evaluate(variables)
    assert str(raised.value) == message


def test_program_run_errors_keep_their_positions():
    program = zerith.compile("10 / (x - 2)", {"x": "int"})
    assert program.evaluate({"x": 4}) == 5
    with pytest.raises(zerith.ExpressionError) as raised:
        program.evaluate_expression({"x": 2})
    assert (raised.value.message, raised.value.position) == ("Cannot divide by zero.", 3)


def test_program_limits_bound_every_run_and_survive_pickling():
    program = zerith.compile("reduce(range(0, n), 0, [acc] + [_])", {"n": "int"}, limits={"steps": 1000})
    assert program.evaluate({"n": 10}) == 45
    for runner in (program, pickle.loads(pickle.dumps(program))):
        with pytest.raises(zerith.ZerithError, match="The calculation exceeded its step budget"):
            runner.evaluate({"n": 100000})
