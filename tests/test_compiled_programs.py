"""The compiled road (a cached, checked-once script) against the simple road
that checks each statement as it runs it, and zerith.compile / Program."""
import ast
import pathlib
import pickle
from decimal import Decimal

import pytest

import zerith
from zerith import _zerith

from support import guarded, in_threads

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


def warm_outcomes(source):
    """Each warm road's outcomes for the source: evaluate_expression and
    evaluate called until the cache serves them, and a session with the
    variables, whose third eval is the first served warm (the first sets `_`)."""
    out = [guarded(lambda: outcome(zerith.evaluate_expression, source)) for _ in range(2)]
    out += [guarded(lambda: repr(zerith.evaluate(source, VARIABLES))) for _ in range(2)]
    session = zerith.Calculator()
    for name, value in VARIABLES.items():
        session.set(name, value)
    out += [guarded(lambda: repr(session.eval(source))) for _ in range(3)]
    return out


def test_warm_roads_agree_with_the_tree_walk():
    # With the straight-line roads off, a warm call finds its script by the
    # full key and walks the tree: the reference for steps found by source.
    sources = corpus()
    _zerith._straight_line(False)
    try:
        walked = {s: warm_outcomes(s) for s in sources}
    finally:
        _zerith._straight_line(True)
    mismatches = [(s, walked[s], got) for s in sources if (got := warm_outcomes(s)) != walked[s]]
    assert mismatches == []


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

    def work(_):
        for _ in range(50):
            for source in sources:
                try:
                    got = zerith.evaluate(source, VARIABLES)
                except zerith.ZerithError as error:
                    got = str(error)
                if got != expected[source]:
                    wrong.append((source, got))

    in_threads(work)
    assert wrong == []


def test_threads_sharing_a_row_expression_read_their_own_tables():
    # Sessions whose tables have one type share the cached program, so its row
    # references remember columns found in other threads' tables.
    source = 'sum(extend(filter(t, [b] > 2), "c", [a] * 10 + [b])::c)'
    wrong = []

    def work(n):
        try:
            session = zerith.Calculator()
            session.eval(f'let t = table(column("a", 1, {n}, 9), column("b", 7, 2, {n}))')
            expected = 10 + 7 + (10 * 9 + n if n > 2 else 0)
            for _ in range(200):
                got = session.eval(source)
                if got != expected:
                    wrong.append((n, got))
        except zerith.ZerithError as error:
            wrong.append((n, str(error)))

    in_threads(work)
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


# Row scopes read the element, accumulator, row, column or closure parameter
# they name, however deep the closures nest; outcomes as they were before row
# scopes became frames.
@pytest.mark.parametrize(
    "source, expected",
    [
        ('map(array(1, 2), |x| map(array(10, 20), |y| x + y))',
         ('[[11, 21], [12, 22]]', 'array{array{int}}')),
        ('map(array(1, 2), |x| filter(array(1, 2, 3), |y| y > x))',
         ('[[2, 3], [3]]', 'array{array{int}}')),
        ('map(array(1, 2), |a| map(array(10), |b| map(array(100), |c| a + b + c)))',
         ('[[[111]], [[112]]]', 'array{array{array{int}}}')),
        ('map(array(1, 2), |x| map(array(10), [_] + x))',
         ('[[11], [12]]', 'array{array{int}}')),
        ('map(array(1, 2), [_] * sum(map(array(3, 4), [_])))',
         ('[7, 14]', 'array{int}')),
        ('reduce(array(1, 2, 3), 0, |acc, x| acc + sum(map(array(1, 2), |y| y * x)))',
         ('18', 'int')),
        ('reduce(array(1, 2), 0, |acc, x| acc + sum(map(array(10, 20), |y| acc + y)))',
         ('120', 'int')),
        ('reduce(array(1, 2), 0, |acc, x| acc + rowcount(filter(table(column("acc", 1, 5)), [acc] > x)))',
         ('2', 'int')),
        ('reduce(array(1, 2), 100, |acc, x| acc - rowcount(filter(table(column("acc", 1, 5)), [acc] > acc)))',
         ('100', 'int')),
        ('let f = |x: int| map(array(1, 2), |y| x * y); f(3)',
         ('[3, 6]', 'array{int}')),
        ('let f = |y: int| y * 2; map(array(1, 2), f([_]))',
         ('[2, 4]', 'array{int}')),
        ('let f = |y: int| y * 2; map(array(1, 2), |x| f(x) + x)',
         ('[3, 6]', 'array{int}')),
        ('map(array(1, 2), |x| take(map(1..∞, |y| y * x), 3))',
         ('[[1, 2, 3], [2, 4, 6]]', 'array{array{int}}')),
        ('map(array(2, 3), |m| sum(take(filter(1..∞, |y| y % m = 0), 3)))',
         ('[12, 18]', 'array{int}')),
        ('let qty = 5; let t = table(column("qty", 1, 7)); filter(t, [qty] > qty)',
         ("{'qty': [7]}", 'table{qty: int}')),
        ('let qty = 5; let t = table(column("qty", 1, 7)); extend(t, "over", [qty] - qty)',
         ("{'qty': [1, 7], 'over': [-4, 2]}", 'table{qty: int, over: int}')),
        ('filter(table(column("Qty", 1, 7)), [QTY] > 2)',
         ("{'qty': [7]}", 'table{qty: int}')),
        ('filter(table(column("a", 1)), [b] > 0)',
         ('Unknown column "b" in this row scope.', 30)),
        ('map(array(1, 2), [b])',
         ('Unknown column "b" in this row scope.', 17)),
        ('[a] + 1',
         ('[a] can only be used inside a row/element expression (filter()/extend()/sort() on a table, or map()/filter()/reduce()/any()/all()/sort() on an array or column).', 0)),
        ('map(array(1, 2), |x| rowcount(filter(table(column("a", 1, 2, 3)), [a] > x)))',
         ('[2, 1]', 'array{int}')),
        ('map(array(1, 2), |x| sort(table(column("a", 3, 1, 2)), [a] * x, "desc"))',
         ("[{'a': [3, 2, 1]}, {'a': [3, 2, 1]}]", 'array{table{a: int}}')),
        ('sort(table(column("k", 1, 1, 0), column("v", "a", "b", "c")), [k])',
         ("{'k': [0, 1, 1], 'v': ['c', 'a', 'b']}", 'table{k: int, v: text}')),
        ('sort(table(column("k", 1, 1, 0), column("v", "a", "b", "c")), [k], "desc")',
         ("{'k': [1, 1, 0], 'v': ['a', 'b', 'c']}", 'table{k: int, v: text}')),
        ('map(array(1, 0), |x| sum(map(array(1), |y| y / x)))',
         ('Cannot divide by zero.', 45)),
        ('filter(table(column("a", 1, 0)), 1 / [a] > 0)',
         ('Cannot divide by zero.', 35)),
        ('let t = table(column("a", 1, 2)); map(array(10, 20), |x| sum(extend(t, "b", [a] + x)::b))',
         ('[23, 43]', 'array{int}')),
        ('let t = table(column("a", 1, 2)); filter(t, any(array(1, 2), |y| y = [a]))',
         ('Unknown column "a" in this row scope.', 69)),
        ('any(array(1, 2, 3), |x| all(array(1, 2), |y| y < x))',
         ('True', 'boolean')),
        ('let t = table(column("x", 1, 2)); map(array(5), |x| rowcount(filter(t, [x] < x)))',
         ('[2]', 'array{int}')),
        ('map(array(array(1, 2), array(3)), |xs| map(xs, |x| x + len(xs)))',
         ('[[3, 4], [4]]', 'array{array{int}}')),
        ('map(array(1, 2), |x| map(filter(array(1, 2, 3), |y| y <> x), |z| z * x))',
         ('[[2, 3], [2, 6]]', 'array{array{int}}')),
        ('filter(map(array(1, 2, 3), [_] * 2), [_] > 2)',
         ('[4, 6]', 'array{int}')),
        ('reduce(array("a", "b"), "", |acc, s| concat(acc, s, map(array(1), |n| s)::text))',
         ('Cannot cast array{text} to text.', 72)),
        ('map(array(1, 2), |x| reduce(array(1, 2), x, |acc, y| acc * y + x))',
         ('[5, 10]', 'array{int}')),
        ('map(array(|y: int| y + 1, |y: int| y * 2), |f| f(10))',
         ('[11, 20]', 'array{int}')),
        ('map(array(1, 2), |x| map(array(|y: int| y + x, |y: int| y * x), |f| f(10)))',
         ('[[11, 10], [12, 20]]', 'array{array{int}}')),
        ('map(array(1, 2), |x| map(array(|y: int| y + sum(map(array(x), |z| z + x))), |f| f(10)))',
         ('[[12], [14]]', 'array{array{int}}')),
        ('reduce(array(1, 2), 0, |acc, x| sum(map(array(|y: int| y + acc + x), |f| f(acc))))',
         ('4', 'int')),
        ('map(array(1, 2), |x| map(array(|y: int| y / (x - 1)), |f| f(10)))',
         ('Cannot divide by zero.', 42)),
        ('let t = table(column("a", 1, 2)); map(array(3), |x| extend(t, "b", map(array(|y: int| y * [a] + x), |f| f(10))))',
         ("[{'a': [1, 2], 'b': [[13], [23]]}]", 'array{table{a: int, b: array{int}}}')),
        ('let t = table(column("a", 1, 2), column("x", 5, 6)); filter(t, [x] > x - 7)',
         ("{'a': [2], 'x': [6]}", 'table{a: int, x: int}')),
        ('map(array(1, 2), |q| q * x)',
         ('[12, 24]', 'array{int}')),
        # Closure parameters: read from slots, beside the scope the closure was made in.
        ('let f = |x: int, x: int| x; f(1, 2)',
         ('Duplicate parameter name "x".', 17)),
        ('let f = |sum: int| sum + sum(array(1, 2)); f(10)',
         ('13', 'int')),
        ('let f = |k: int| map(array(|y: int| k * y), |g| g(3)); f(2)',
         ('[6]', 'array{int}')),
        ('let x = 5; let f = |x: int| x * 2; f(3) + x',
         ('11', 'int')),
        ('let g = |y: int| y + 1; let f = |x: int| g(x) * 2; f(3)',
         ('8', 'int')),
        ('let f = |n: int| map(array(1), |a| map(array(2), |b| a + b + n)); f(100)',
         ('[[103]]', 'array{array{int}}')),
        ('let f = |n: int| map(filter(array(1), [_] > 5), [_] * n); f(2)',
         ('[]', 'array{int}')),
        ('let f = |n: int| take(map(1..∞, |y| y * n), 2); f(3)',
         ('[3, 6]', 'array{int}')),
        ('let f = |n: int| 10 / n; f(0)',
         ('Cannot divide by zero.', 20)),
        ('let f = |n: int| reduce(array(1, 2), n, |acc, x| acc * x + n); f(2)',
         ('10', 'int')),
        ('let t = table(column("a", 1, 2)); let f = |k: int| filter(t, [a] > k); f(1)',
         ("{'a': [2]}", 'table{a: int}')),
        ('let mk = |k: int| |y: int| y + k; mk(1)',
         ("'(int) -> int'", '(int) -> int')),
        ('let f = |k: int| map(array(1, 2), |x| map(array(|y: int| y + x + k), |g| g(10))); f(100)',
         ('[[111], [112]]', 'array{array{int}}')),
        ('let f = |a: int, b: text| concat(b, a::TEXT); map(array(1, 2), f([_], name))',
         ("['bolts1', 'bolts2']", 'array{text}')),
        ('let f = |q: currency| q * 2; f(price) + price',
         ('Currency($37.50)', 'currency')),
        ('let f = |n: int| if(n > 0, n, 0 - n); map(array(-2, 3), f([_]))',
         ('[2, 3]', 'array{int}')),
        ('let f = |n: int| match n { 1 => "one", _ => "many" }; f(1)',
         ("'one'", 'text')),
        ('let f = |d: decimal| rate * d; map(array(1.5, 2.0), f([_]))',
         ("[Decimal('0.075'), Decimal('0.100')]", 'array{decimal}')),
        ('let f = |n: int| map(array(1, 2), |e| e + n); let g = |m: int| f(m) ; g(5)',
         ('[6, 7]', 'array{int}')),
        ('let f = |n: int| n * [_]; map(array(1, 2), f(2))',
         ('[_] can only be used inside a row/element expression (filter()/extend()/sort() on a table, or map()/filter()/reduce()/any()/all()/sort() on an array or column).', 21)),
        ('let f = |n: int| sum(map(array(1, 2, 3), |e| sum(map(array(e), |z| z * n + e)))); f(10)',
         ('66', 'int')),
    ],
)
def test_row_scopes_on_both_roads(source, expected):
    for call in (_zerith._reference_evaluate_expression, zerith.evaluate_expression):
        try:
            result = call(source, VARIABLES)
            got = (repr(result.value), result.category)
        except zerith.ExpressionError as error:
            got = (error.message, error.position)
        assert got == expected


# A run reads its variables from a frame of named slots (the first few kept
# inline, the rest spilled); these are the lookups a frame could get wrong,
# compared on every road.
LONG = "a_variable_name_longer_than_fifteen_bytes"
FRAME_VARIABLES = {
    "sum": 2, "len": "abc", "k": 100, "a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "ab": 6, "ba": 7, LONG: 8,
    "price": zerith.Currency("2.5"), "word": "x", "dec": Decimal("-0.00"), "big": Decimal("7" * 29),
}
FRAME_SOURCES = [
    "sum + 1",
    "sum(array(sum, 1))",
    "len(len)",
    "a + b + c + d + e + ab + ba",
    f"{LONG} * 2 + a",
    "missing + a",
    "a + missing",
    "word * 2",
    "price * b / (c - 3)",
    "map(array(1, 2), |x| map(array(10), |y| x + y + k))",
    "let f = |x: int| x + k; f(1) + k",
    "let k = k * 2; k + ab",
    "let zz = 1; let aa = zz + a; aa * ba",
    "let sum = 5; sum",
    "filter(table(column(\"k\", 1, 200)), [k] > k)",
    "let g = |y: int| y * e; map(array(1, 2), |x| g(x) + d)",
    # One node read in frames of other layouts: the closure's captured frame and the run's.
    "let f = |x: int| x + k; let kk = 2; map(array(1, 2), |y| f(y) + k + kk)",
    "let a = a + 1; let f = |x: int| x + a; let a0 = 5; f(a) + a0",
    "dec + big / 7",
    "big * 2",
    "dec * price",
]


def frame_outcome(call, source):
    try:
        result = call(source)
    except zerith.ExpressionError as error:
        return ("error", error.message, error.position)
    except zerith.ZerithError as error:
        return ("error", error.message, error.position)
    return ("value", repr(result))


@pytest.mark.parametrize("source", FRAME_SOURCES)
def test_frame_lookups_agree_on_every_road(source, cache_off):
    expected = frame_outcome(lambda s: _zerith._reference_evaluate_expression(s, FRAME_VARIABLES).value, source)
    roads = {"cold": lambda s: zerith.evaluate(s, FRAME_VARIABLES)}
    session = zerith.Calculator()
    for name, value in FRAME_VARIABLES.items():
        session.set(name, value)
    roads["calculator"] = session.eval
    for name, road in roads.items():
        assert (name, frame_outcome(road, source)) == (name, expected)
    _zerith._program_cache(True)
    for _ in range(2):
        assert frame_outcome(lambda s: zerith.evaluate(s, FRAME_VARIABLES), source) == expected
    types = {name: zerith.check(name, FRAME_VARIABLES) for name in FRAME_VARIABLES}
    try:
        program = zerith.compile(source, types)
    except zerith.ZerithError as error:
        assert ("error", error.message, error.position) == expected
        return
    for _ in range(2):
        assert frame_outcome(lambda s: program.evaluate(FRAME_VARIABLES), source) == expected


# A warm call finds a script by its source, then must have exactly the names
# and types it was cached for: one source met with others in turn.
SHAPES = [
    {"x": 1, "y": 2}, {"x": Decimal("1.5"), "y": 2}, {"x": 1, "y": 2}, {"x": zerith.Currency("2"), "y": 2},
    {"y": 2, "x": 1, "z": 3}, {"x": 1}, {"x": [1, 2], "y": 2}, {"x": 1, "y": "a"}, {"x": 1, "y": 2},
]


def test_one_source_meets_other_names_and_types():
    def outcomes():
        out = []
        for variables in SHAPES * 2:
            try:
                result = zerith.evaluate_expression("x * 2 + y", variables)
                out.append((repr(result.value), result.category, result.variables))
            except zerith.ExpressionError as error:
                out.append((error.message, error.position))
        return out

    _zerith._straight_line(False)
    try:
        walked = outcomes()
    finally:
        _zerith._straight_line(True)
    assert outcomes() == walked
    assert walked[:3] == [("4", "int", ["x", "y"]), ("Decimal('5.0')", "decimal", ["x", "y"]), ("4", "int", ["x", "y"])]


def test_warm_look_ups_leave_with_evicted_scripts():
    # Scripts of one source for two types, then enough other sources to evict
    # both: what finds them by source must leave with them (ASan watches).
    for _ in range(2):
        assert [zerith.evaluate("x + 1", {"x": x}) for x in (1, Decimal("1.5"))] == [2, Decimal("2.5")]
        assert [zerith.evaluate(f"x + {n}", {"x": 1}) for n in range(1100)] == list(range(1, 1101))
        assert [zerith.evaluate("x + 1", {"x": x}) for x in (Decimal("1.5"), 1)] == [Decimal("2.5"), 2]


class Key(str):
    """A name equal only to itself, so one dict can hold it twice."""

    def __eq__(self, other):
        return self is other

    def __hash__(self):
        return id(self)


def test_a_name_given_twice_keeps_the_value_read_last():
    for _ in range(2):
        assert zerith.evaluate("x * 2", {Key("x"): 1, "x": 5}) == 10
        assert zerith.evaluate("x * 2", {"x": 5, Key("x"): 1}) == 2


@pytest.mark.parametrize(
    "variables, message",
    [
        ({"a": 1}, 'Missing variable "b" (int).'),
        ({"a": 1, "b": "x"}, 'Variable "b" must be int, got text.'),
        ({"b": 1, "a": 1.5}, 'Variable "a" must be int, got decimal.'),
        ({"a": 1, "b": 2, "ab": 3}, 'Variable "ab" is not declared for this program.'),
    ],
)
def test_program_reads_declared_variables_in_name_order(variables, message):
    program = zerith.compile("a + b", {"b": "int", "a": "int"})
    with pytest.raises(zerith.ZerithError) as raised:
        program.evaluate(variables)
    assert str(raised.value) == message
    assert program.evaluate({"b": 2, "a": 1}) == 3


def test_many_variables_are_found_on_every_road():
    # More names than the frame keeps inline, given in no particular order.
    variables = {f"v{i}": i for i in reversed(range(3000))}
    source = "v2999 + v7 * v10 - v0"
    assert zerith.evaluate(source, variables) == 3069
    program = zerith.compile(source, {name: "int" for name in variables})
    assert program.evaluate(variables) == 3069
    session = zerith.Calculator()
    for name, value in variables.items():
        session.set(name, value)
    assert session.eval(source) == 3069


# A session's frame is copied for each run; lets, `_`, declarations and
# host functions change it only when a run succeeds.
SESSION_STEPS = [
    ("set", "k", 4),
    ("eval", "k * 2"),
    ("eval", "_ + 1"),
    ("eval", "let k2 = _ * 10"),
    ("eval", "_"),
    ("eval", "fn twice(x: int) -> int = x * 2"),
    ("eval", "twice(k2) + k"),
    ("eval", "let twice = 3"),
    ("eval", "let f = |y: int| y + k"),
    ("eval", "f(1) + f(k)"),
    ("set", "k", 100),
    ("eval", "f(1)"),
    ("eval", "let k2 = 1"),
    ("eval", "let mut m = 1"),
    ("eval", "let m = m + k2"),
    ("eval", "m / (k2 - 90)"),
    ("eval", "m"),
    ("set", "zeta", "z"),
    ("set", "alpha", "a"),
    ("eval", "concat(alpha, zeta, (k2 + m + k)::TEXT)"),
]


def run_session_steps():
    session = zerith.Calculator()
    session.define("host", lambda x: x + 1, "fn(int) -> int")
    out = []
    for kind, *rest in SESSION_STEPS:
        if kind == "set":
            session.set(*rest)
            continue
        try:
            out.append(repr(session.eval(rest[0])))
        except zerith.ZerithError as error:
            out.append(str(error))
    out.append(session._variable_names())
    out.append(session.eval("host(k2)"))
    return out


def test_sessions_agree_cold_and_warm(cache_off):
    cold = run_session_steps()
    _zerith._program_cache(True)
    assert run_session_steps() == cold
    assert run_session_steps() == cold
    assert cold == [
        "8", "9", "90", 'Unknown variable "_". (at position 0)', "None", "184",
        '"twice" is already declared as a function; it can\'t also be a variable name. (at position 0)',
        "'(int) -> int'", "13", "5",
        '"k2" is immutable (declared with plain \'let\') and can\'t be reassigned. Declare it \'let mut k2 = …\' '
        "the first time to allow that. (at position 0)",
        "1", "91", "Cannot divide by zero. (at position 2)", "91", "'az281'",
        ["_", "alpha", "f", "k", "k2", "m", "zeta"], 91,
    ]


def test_results_convert_their_parts_when_first_asked():
    def fresh():
        return zerith.evaluate_expression("price * b", {"price": zerith.Currency("2"), "b": 3})

    text = "EvaluatedResult(value=Currency($6.00), category='currency', variables=['b', 'price'])"
    assert repr(fresh()) == text
    read = fresh()
    assert (read.category, read.variables) == ("currency", ["b", "price"])
    assert read.variables is read.variables
    assert fresh() == read and pickle.loads(pickle.dumps(fresh())) == read
    program = zerith.compile("price * b", {"price": "currency", "b": "int"})
    assert program.evaluate_expression({"price": zerith.Currency("2"), "b": 3}) == read
