"""Pure row expressions run a column at a time; everything they give (value,
type, error message and position, budget stops) must equal what the element
road gives for the same call."""
from datetime import date
from decimal import Decimal, localcontext

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import zerith
from zerith import _zerith

INT_MAX = 9223372036854775807
VARIABLES = {"k": 7, "r": Decimal("2.50"), "yes": True}


def outcome(source, variables=VARIABLES):
    try:
        result = zerith.evaluate_expression(source, variables)
    except zerith.ExpressionError as error:
        return ("error", error.message, error.position)
    except zerith.ZerithError as error:
        return ("refused", str(error))
    return ("value", repr(result.value), result.category)


def both_roads(source, variables=VARIABLES):
    """The element road's outcome and the column road's, in that order."""
    before = _zerith._bulk_kernels(False)
    try:
        elements = outcome(source, variables)
    finally:
        _zerith._bulk_kernels(True)
    try:
        columns = outcome(source, variables)
    finally:
        _zerith._bulk_kernels(before)
    return elements, columns


def assert_roads_agree(source, variables=VARIABLES):
    elements, columns = both_roads(source, variables)
    assert columns == elements, source
    return columns


def test_the_hook_reports_and_restores_the_setting():
    assert _zerith._bulk_kernels() is True
    assert _zerith._bulk_kernels(False) is True
    assert _zerith._bulk_kernels() is False
    assert _zerith._bulk_kernels(True) is False
    with pytest.raises(TypeError):
        _zerith._bulk_kernels(1)


# -- generated expressions ---------------------------------------------------

INTS = st.one_of(
    st.integers(-5, 5),
    st.sampled_from([INT_MAX, -INT_MAX, INT_MAX // 2, 3037000499, 3037000500, 10**12]),
    st.integers(-INT_MAX, INT_MAX),
)
# Mantissas around 2^63 and 2^64 cross from the 64-bit road to the 96-bit
# one; scales up to 28 leave gaps no 64-bit power of ten can close.
WIDE_MANTISSAS = [2**63 - 1, 2**63, 2**63 + 1, 2**64 - 1, 2**64, 3037000499, 3037000500, 10**18, 10**19, 2**95]
DECIMALS = st.builds(
    lambda digits, places: Decimal(digits).scaleb(-places),
    st.one_of(st.integers(-1000, 1000), st.integers(-(10**28), 10**28),
              st.sampled_from(WIDE_MANTISSAS + [-m for m in WIDE_MANTISSAS])),
    st.one_of(st.integers(0, 6), st.integers(0, 28)),
)


def int_text(n):
    return str(n) if n >= 0 else f"(-{-n})"


def decimal_text(d):
    text = f"{d:f}"
    if "." not in text:
        text += ".0"
    return text if d >= 0 else f"(-{text.lstrip('-')})"


TABLE_LEAVES = {"int": ["[a]"], "decimal": ["[b]"], "boolean": ["[c]"], "currency": ["[d]"], "date": ["[e]"],
                "text": ["[f]"]}
CURRENCIES = st.builds(lambda cents: Decimal(cents).scaleb(-2), st.one_of(
    st.integers(-(10**9), 10**9), st.sampled_from([2**62, 2**63 - 1, 2**63, -(2**63), 2**64 + 5, 10**22])))
DATES = st.dates(min_value=date(1, 3, 1), max_value=date(9999, 10, 1))
TEXTS = st.sampled_from(["", "a", "b", "bolts", "Bolts", "é"])
CONSTANTS = {
    "int": st.one_of(INTS.map(int_text), st.just("k")),
    "decimal": st.one_of(DECIMALS.map(decimal_text), st.just("r")),
    "boolean": st.sampled_from(["true", "false", "yes"]),
    "currency": CURRENCIES.map(lambda c: currency_text(c)),
    "date": DATES.map(lambda d: d.isoformat()),
    "text": TEXTS.map(lambda t: f'"{t}"'),
}
ORDERINGS = ["=", "<>", "<", "<=", ">", ">="]


def currency_text(amount):
    return f"${amount:.2f}" if amount >= 0 else f"(-${-amount:.2f})"


@st.composite
def expressions(draw, kind, leaves, depth=3):
    """A row expression of type `kind` over the row references in `leaves`
    (by type); operands of mixed types make some ill-typed on purpose."""
    if depth == 0 or draw(st.integers(0, 3)) == 0:
        own = leaves.get(kind, [])
        return draw(st.one_of(st.sampled_from(own), CONSTANTS[kind]) if own else CONSTANTS[kind])

    def sub(of=kind):
        return draw(expressions(of, leaves, depth - 1))

    def number():
        return sub(draw(st.sampled_from(["int", "decimal"])))

    if kind == "currency":
        shape = draw(st.integers(0, 3))
        if shape == 0:
            return f"({sub()} {draw(st.sampled_from(['+', '-']))} {sub()})"
        if shape == 1:
            return f"({sub()} {draw(st.sampled_from(['*', '/']))} {number()})"
        if shape == 2:
            return draw(st.sampled_from([f"-{sub()}", f"({number()} * {sub()})"]))
        return f"(if {sub('boolean')} then {sub()} else {sub()})"
    if kind == "date":
        step = draw(st.sampled_from(["1d", "1mo", "7d"]))
        return f"({sub()} {draw(st.sampled_from(['+', '-']))} {sub('int')} * {step})"
    if kind == "text":
        return f"(if {sub('boolean')} then {sub()} else {sub()})"
    if kind == "boolean":
        shape = draw(st.integers(0, 5))
        if shape == 5 and "currency" in leaves:
            other = draw(st.sampled_from(["currency", "date", "text"]))
            return f"({sub(other)} {draw(st.sampled_from(ORDERINGS))} {sub(other)})"
        if shape == 0:
            return f"({number()} {draw(st.sampled_from(['=', '<>', '<', '<=', '>', '>=']))} {number()})"
        if shape == 1:
            return f"({sub()} {draw(st.sampled_from(['=', '<>']))} {sub()})"
        if shape == 2:
            return f"not({sub()})"
        if shape == 3:
            return f"{draw(st.sampled_from(['and', 'or']))}({sub()}, {sub()})"
        return f"(if {sub()} then {sub()} else {sub()})"
    shape = draw(st.integers(0, 5))
    if shape <= 1:
        operators = ["+", "-", "*", "//", "%"] if kind == "int" else ["+", "-", "*", "/", "//", "%"]
        left, right = (sub(), sub()) if kind == "int" else (number(), number())
        return f"({left} {draw(st.sampled_from(operators))} {right})"
    if shape == 2:
        return f"-{sub()}"
    if shape == 3:
        return f"(if {sub('boolean')} then {sub()} else {sub()})"
    if shape == 4:
        return f"({number()})::{kind.upper()}"
    if "currency" in leaves and kind == "int":
        return f"({sub('date')})::{draw(st.sampled_from(['MONTH', 'DAY', 'YEAR']))}"
    if "currency" in leaves:
        return f"({sub('currency')} / {sub('currency')})"
    return f"({number()} ^ {draw(st.sampled_from(['2', '0', '(-1)', '0.5']))})"


def int_array(values):
    return "array(" + ", ".join(int_text(v) for v in values) + ")"


ARRAYS = st.one_of(
    st.lists(INTS, min_size=1, max_size=12).map(lambda vs: ("int", int_array(vs))),
    st.lists(DECIMALS, min_size=1, max_size=12).map(
        lambda vs: ("decimal", "array(" + ", ".join(decimal_text(v) for v in vs) + ")")),
    st.lists(st.booleans(), min_size=1, max_size=12).map(
        lambda vs: ("boolean", "array(" + ", ".join(str(v).lower() for v in vs) + ")")),
    st.tuples(st.integers(-20, 20), st.integers(-20, 20), st.sampled_from([1, 2, -1, -3])).map(
        lambda t: ("int", f"range({int_text(t[0])}, {int_text(t[1])}, {int_text(t[2])})")),
    # more rows than one window of the column road
    st.tuples(st.integers(-(10**6), 10**6), st.sampled_from([1, 7, -3])).map(
        lambda t: ("int", f"range({int_text(t[0])}, {int_text(t[0] + 4500 * t[1])}, {int_text(t[1])})")),
)

ROWS = st.lists(st.tuples(INTS, DECIMALS, st.booleans(), CURRENCIES, DATES, TEXTS), min_size=0, max_size=8)
CELL_TEXTS = [int_text, decimal_text, lambda c: str(c).lower(), currency_text, date.isoformat, lambda t: f'"{t}"']


def table_text(rows):
    if not rows:
        return 'table("a:int, b:decimal, c:boolean, d:currency, e:date, f:text")'
    columns = [f'column("{name}", ' + ", ".join(text(row[i]) for row in rows) + ")"
               for i, (name, text) in enumerate(zip("abcdef", CELL_TEXTS))]
    return "table(" + ", ".join(columns) + ")"


@st.composite
def element_calls(draw):
    kind, source = draw(ARRAYS)
    leaves = {kind: ["[_]"]}
    value_kind = draw(st.sampled_from(["int", "decimal", "boolean"]))
    expression = draw(expressions(value_kind, leaves))
    predicate = draw(expressions("boolean", leaves))
    template = draw(st.sampled_from([
        "map({s}, {e})",
        "filter({s}, {p})",
        "sum(map({s}, {e}))",
        "sum(filter({s}, {p}))",
        "len(filter({s}, {p}))",
        "map(filter({s}, {p}), {e})",
        "reduce({s}, {init}, [acc] + {e})",
        "reduce({s}, {init}, [acc] * {e} - {e})",
        "sum({s} * {c})",
        "sum({s} + {s})",
        "let xs = {s}; map(xs, {e})",
        "let xs = {s}; reduce(xs, {init}, [acc] - {e})",
    ]))
    init = draw(st.one_of(INTS.map(int_text), DECIMALS.map(decimal_text)))
    constant = draw(st.one_of(INTS.map(int_text), DECIMALS.map(decimal_text)))
    return template.format(s=source, e=expression, p=predicate, init=init, c=constant)


@st.composite
def table_calls(draw):
    table = table_text(draw(ROWS))
    value_kind = draw(st.sampled_from(["int", "decimal", "boolean", "currency", "date", "text"]))
    expression = draw(expressions(value_kind, TABLE_LEAVES))
    predicate = draw(expressions("boolean", TABLE_LEAVES))
    template = draw(st.sampled_from([
        "filter({t}, {p})",
        'extend({t}, "n", {e})',
        'filter(extend({t}, "n", {e}), {p})',
        "sort({t}, {e})",
        'sort({t}, {e}, "desc")',
    ]))
    return template.format(t=table, e=expression, p=predicate)


SETTINGS = settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])


@SETTINGS
@given(element_calls())
def test_generated_element_calls_agree(source):
    assert_roads_agree(source)


@SETTINGS
@given(table_calls())
def test_generated_table_calls_agree(source):
    assert_roads_agree(source)


# -- named cases -----------------------------------------------------------

@pytest.mark.parametrize("source, expected", [
    ("sum(range(0, 1000))", ("value", "499500", "int")),
    ("sum(map(range(0, 1000), [_] * 2))", ("value", "999000", "int")),
    ("reduce(range(0, 1000), 0, [acc] + [_])", ("value", "499500", "int")),
    ("len(filter(range(0, 1000), [_] % 3 = 0))", ("value", "334", "int")),
    ("sum(range(0, 1000) * 2)", ("value", "999000", "int")),
    ("sum((1..=10) * 2 + 1)", ("value", "120", "int")),
    ("map(0..4, [_] / 4)", ("value", "[Decimal('0'), Decimal('0.25'), Decimal('0.5'), Decimal('0.75')]",
                            "array{decimal}")),
    ("sum(map(range(0, 10), |x| x * 1.5))", ("value", "Decimal('67.5')", "decimal")),
    ("map(array(1.10, 2.205), [_] + [_])", ("value", "[Decimal('2.20'), Decimal('4.410')]", "array{decimal}")),
    ("reduce(array(1, 2, 3), 0.5, [acc] * [_])", ("value", "Decimal('3.0')", "decimal")),
    ("filter(array(1, 2, 3), k > 50)", ("value", "[]", "array{int}")),
    ("filter(range(0, 5), [_] > 10)", ("value", "[]", "array{int}")),
    ("map(filter(range(0, 5), [_] > 10), [_] / 2)", ("value", "[]", "array{decimal}")),
    ('extend(table("a:int"), "n", [a] * 2.5)', ("value", "{'a': [], 'n': []}", "table{a: int, n: decimal}")),
    ("map(array(true, false), if [_] then 1 else 0)", ("value", "[1, 0]", "array{int}")),
    ("sum(map(range(0, 4), 5))", ("value", "20", "int")),
    # a sequence scaled by 0 has step 0
    ("sum(range(3, 10) * 0)", ("value", "0", "int")),
    ("sum(map(range(0, 10), [_] * 0 + 3))", ("value", "30", "int")),
    # windows of 2,048 rows: later windows keep nothing, or continue a sequence
    ('filter(map(range(0, 5000), if [_] < 2 then "a" else "b"), [_] = "a")', ("value", "['a', 'a']", "array{text}")),
    ("sum(filter(range(0, 5000), [_] >= 4998))", ("value", "9997", "int")),
    ("sum(map(range(0, 5000), [_] * 3 - 1))", ("value", "37487500", "int")),
    ("reduce(range(0, 5000), 0.5, [acc] + [_] / 2)", ("value", "Decimal('6248750.5')", "decimal")),
    ("len(filter(range(0, 5000), [_] % 7 = 0))", ("value", "715", "int")),
    ("len(filter(range(0, 5000), [_] < 0))", ("value", "0", "int")),
    ("len(map(range(0, 10, 3), [_] / 0))", ("error", "Cannot divide by zero.", 29)),
    ("len(range(5, 0))", ("value", "0", "int")),
])
def test_named_cases(source, expected):
    assert assert_roads_agree(source) == expected


@pytest.mark.parametrize("source", [
    # the first failing element decides the message, whichever node fails
    "map(array(1, 0, 2), 10 // [_])",
    "map(array(2, 0), if [_] > 0 then 1 / [_] else 1 / ([_] - [_]))",
    "map(array(1, 9223372036854775807), [_] + 1)",
    "map(array(9223372036854775807, 0), [_] * 2 + 1 // [_])",
    "sum(range(9223372036854775000, 9223372036854775807))",
    "sum(range(0, 10) * 9223372036854775807)",
    "sum(map(range(-5, 5), 1 // [_]))",
    "reduce(range(0, 100), 9223372036854775000, [acc] + [_])",
    "reduce(array(1.5, 0.0), 1.0, [acc] * (1 / [_]))",
    'extend(table(column("a", 1, 0)), "n", [a] % [a])',
    'filter(table(column("a", 3, 0)), 6 / [a] > 1)',
    # a kernel writing over its intermediate operand fails part way through it
    "map(array(1.5, 79228162514264337593543950.335, 2.5), ([_] + 0) * 10000)",
    "map(array(1.5, 79228162514264337593543950.335, 2.5), 10000 * ([_] - 0.5))",
    'extend(table(column("b", 1.5, 79228162514264337593543950.335)), "n", ([b] + 0) * 10000 + [b])',
    "map(array(1), [missing] + 1)",
    "map(array(1), [_] + true)",
    "range(0, 5) |> map([_] ^ 100001)",
    "sum(range(0, 20000000))",
])
def test_failures_are_the_element_roads(source):
    elements, columns = both_roads(source)
    assert elements[0] in ("error", "refused")
    assert columns == elements


@pytest.mark.parametrize("source", [
    # results that leave 64 bits, or operands that never fit them
    "map(array(922337203685477580.7, 0.1, -922337203685477580.8), [_] + 0.1)",
    "map(array(922337203685477580.7, -0.3), [_] - (-0.1))",
    "map(array(4294967296.5, 3037000499.97), [_] * [_])",
    "map(array(18446744073709551615.0, 0.5), [_] * 3)",
    "map(array(79228162514264337593543950.335, 1.5), [_] * 10)",
    "map(array(1.0000000000000000000000000001, 5.0, 0.5), [_] + 1)",
    "map(array(1.0000000000000000000000000001, 5.0), [_] > 1)",
    "map(array(9223372036854775807, 1), [_] * 1.0 + 0.00001)",
    "map(array(0.0, -0.0, -1.50), [_] * 0 + [_])",
    'filter(table(column("b", 922337203685477580.7, 922337203685477580.6)), [b] > 922337203685477580.65)',
    # a constant against rows of other scales: digits it drops, on either side, past 10^18
    "map(array(-3.0, -2.5, -2.0, 0.0, 2.0, 2.5, 3.0), [_] >= (-2.25))",
    "map(array(-3.0, -2.5, -2.0, 0.0, 2.0, 2.5, 3.0), (-2.25) < [_])",
    "map(array(-2.0, -1.0, 0.0, 1.0, 2.0), [_] <= 0.0000000000000000000000000001)",
    "map(array(-2.0, -1.0, 0.0, 1.0, 2.0), [_] = (-0.0000000000000000000000000001))",
    "map(array(1.5, 1.50, 922337203685477580.7, -1.5), [_] <> 1.500)",
    "map(array(0.0000000000000000000000000001, 5.0), [_] > 922337203685477580.7)",
    "map(array(0.0000000000000000000000000001, 5.0), 92233720368547758.08 > [_])",
    # amounts rounded to their places, half away from zero; a negative that rounds to zero
    'extend(table(column("d", $0.05, (-$0.05), $0.15, (-$0.01), $92233720368547758.07)), "n", [d] * 0.5)',
    'extend(table(column("d", $0.05, (-$0.05))), "n", [d] * 0.001 + [d] * 1.0000000000000000001)',
    'extend(table(column("d", $92233720368547758.07, (-$1.00))), "n", [d] + [d] - $0.01)',
    'extend(table(column("d", $92233720368547758.07, $1.00)), "n", 3 * [d])',
    'extend(table(column("d", $1.00, $3.00)), "n", [d] * 792281625142643375935439503.35)',
    # tonnage keeps three places; an amount at the largest mantissa stands for infinity
    'extend(table(column("w", 2.5t, (-1.001t), 0.0005t)), "n", [w] * 1.5 - [w] * 0.0001)',
    'extend(table(column("d", $1, $2.50)), "n", [d] * ∞)',
    'extend(table(column("d", $1, $2.50)), "n", [d] * 1 > $1.5)',
    # partial sums cross 2^63 at the largest scale
    "sum(map(array(922337203685477580.7, 0.1, -0.5), [_] * 1))",
    "reduce(array(922337203685477580.7, 0.1), 0.0, [acc] + [_])",
    "reduce(array(922337203685477580.7, 0.1, -0.5, 2.25), (-0.0), [acc] - [_] + 0.5)",
    "reduce(array(0.0000000000000000000000000001, 5.0, -5.0), (-0.0), [acc] + [_])",
    "reduce(array(3037000499.5, 2.0, 0.25), 1.0, [acc] * [_] - [_])",
    "reduce(filter(array(1.5), [_] > 2), (-0.0), [acc] + [_])",
])
def test_decimal_rows_crossing_64_bits_agree(source):
    assert_roads_agree(source)


@settings(max_examples=200, deadline=None)
@given(st.lists(DECIMALS, min_size=1, max_size=10))
def test_a_column_sums_as_its_decimals_added_one_by_one(values):
    cells = ", ".join(decimal_text(v) for v in values)
    assert outcome(f'sum(column("b", {cells}))') == outcome(f"sum(array({cells}))")


@settings(max_examples=60, deadline=None)
@given(st.lists(st.one_of(DECIMALS, st.builds(lambda m, p: Decimal(m).scaleb(-p), st.integers(-(10**12), 10**12),
                                               st.integers(0, 9))), min_size=1, max_size=6),
       st.integers(0, 2600), st.integers(0, 2600))
def test_long_decimal_sums_are_exact_at_their_largest_scale(values, before, after):
    # Many plain decimals with the drawn ones inside, so scales rise and
    # magnitudes grow part way through a long column.
    decimals = [Decimal(i % 1000) / 8 for i in range(before)] + values + [Decimal(-i) / 4 for i in range(after)]
    pd = pytest.importorskip("pandas")
    got = assert_roads_agree("sum(t::b)", {"t": pd.DataFrame({"b": decimals})})
    with localcontext() as exact:
        exact.prec = 200
        total = sum(decimals, Decimal(0))
        bound = sum(abs(d) for d in decimals).scaleb(-total.as_tuple().exponent)
    if bound < 2**96:  # every partial sum exact: the sum itself, at the largest scale
        assert got == ("value", repr(total), "decimal")


EDGE_INTS = [-INT_MAX - 1, -INT_MAX, -(10**12) - 1, -7, -6, -1, 0, 1, 6, 7, INT_MAX // 3, INT_MAX]


@pytest.mark.parametrize("divisor", [2, 3, -3, 7, 10**9 + 7, 2**32 + 1, -(2**62), INT_MAX, -INT_MAX - 1, 1, -1, 0])
@pytest.mark.parametrize("op", ["%", "//"])
def test_division_by_one_int_agrees(op, divisor):
    variables = {"xs": EDGE_INTS, "d": divisor}
    for source in ["xs", "range(-3000, 3000, 7)", "range(0, 5000, 3)", "range(9223372036854770000, 9223372036854775807, 997)",
                   "range(5000, 0, -3)"]:
        assert_roads_agree(f"map({source}, [_] {op} d)", variables)
    assert_roads_agree(f"filter(range(-3000, 3000, 7), [_] {op} d = 1)", variables)


def wide_table(rows):
    """A table of ints near the limits, decimals, booleans, texts and small ints."""
    pd = pytest.importorskip("pandas")
    rows = range(rows)
    return pd.DataFrame({
        "a": [(n * 7919) % 1000 - 500 if n % 11 else INT_MAX - n for n in rows],
        "b": [Decimal(n % 977) / 8 if n % 13 else Decimal(-n).scaleb(-4) for n in rows],
        "c": [n % 3 == 0 for n in rows],
        "f": [f"item{n % 37}" for n in rows],
        "g": [n % 5000 for n in rows],
    })


@pytest.fixture(scope="module")
def many_windows():
    """More rows than a few windows of the column road."""
    return wide_table(5000)


@pytest.fixture(scope="module")
def many_rows():
    """Enough rows that a sort deals its keys into partitions first."""
    return wide_table(40_000)


@pytest.mark.parametrize("source", [
    "filter(t, [a] % 3 = 0 and [b] > 10)",
    'filter(t, [f] = "item3" or [c])',
    'extend(t, "n", [b] * 2 + [a] % 7)',
    'extend(t, "n", [f])',
    "sort(t, [a])",
    'sort(t, [b], "desc")',
    "sort(t, [a] % 100)",
    'sort(t, [f], "desc")',
    "lookup(t, \"f\", groupby(t, \"f\", \"b\", \"sum\"), \"f\", \"sum_b\")",
    # results written straight into the new column, over columns read in place
    'extend(t, "n", [b] * 1.5 + [b])',
    'extend(t, "n", [b] - [b] * [b])',
    'extend(t, "n", -[b] * 2)',
    'extend(t, "n", +[b] * 3)',
    'extend(t, "n", if([c], [b], [b] * 2) + 0.5)',
    'extend(t, "n", [a] + [b])',
    "map(t::b, [_] * 0.5 + [_])",
    "map(t::b, +[_])",
    # a row in the last window overflows: no partial result, the element road's error
    'extend(t, "n", [b] + if([g] = 4500, 3.97e28, 0.0) + 3.97e28)',
    'extend(t, "n", [b] * if([g] = 4999, 10000000000000000000000000.0, 1.0) * 1000)',
])
def test_tables_of_many_windows_agree(many_windows, source):
    assert_roads_agree(source, {"t": many_windows})


def test_columns_read_in_place_are_never_written(many_windows):
    """A session's table, read in place by kernels that negate, scale and
    overwrite their operands, keeps its cells; a call failing in a late window
    leaves the session as it was."""
    session = zerith.Calculator()
    session.set("t", many_windows)
    before = session.eval("t")
    session.eval('extend(t, "n", -[b])')
    session.eval('extend(t, "n", +[b] * 3 - [b])')
    session.eval("map(t::b, -[_] * 2)")
    names = set(session.variables)
    with pytest.raises(zerith.ZerithError, match="too large"):
        session.eval('let u = extend(t, "n", [b] + if([g] = 4500, 3.97e28, 0.0) + 3.97e28)')
    assert set(session.variables) == names
    assert session.eval("t") == before


# keys in one word with their row, in two, and (scaled past int64) as 128-bit integers
@pytest.mark.parametrize("expression, key", [("[g]", "g"), ("[a]", "a"), ("[b]", "b"),
                                             ("[b] * 10000000000000000", "b")])
@pytest.mark.parametrize("descending", [False, True])
def test_sorting_many_rows_keeps_ties_in_order(many_rows, expression, key, descending):
    direction = ', "desc"' if descending else ""
    result = zerith.evaluate(f"sort(t, {expression}{direction})", {"t": many_rows})
    keys, a, f = (many_rows[name].tolist() for name in (key, "a", "f"))
    order = sorted(range(len(keys)), key=keys.__getitem__, reverse=descending)
    assert result["a"] == [a[r] for r in order]
    assert result["f"] == [f[r] for r in order]


def test_closures_and_nested_calls_keep_their_outer_element():
    assert assert_roads_agree("map(array(1, 2), |x| sum(map(array(10, 20), |y| x + y)))")[1] == "[32, 34]"
    assert assert_roads_agree("map(array(1, 2), |x| filter(range(0, 4), |y| y < x))")[1] == "[[0], [0, 1]]"


@pytest.mark.parametrize("steps", [1, 50, 1000, 1005, 1010, 3010, 3020, 10_000])
def test_step_budget_stops_at_the_same_place(steps):
    def limited(source):
        with zerith.limits(steps=steps):
            return both_roads(source)

    for source in ["sum(map(range(0, 1000), [_] * 2 + 1))", "filter(range(0, 1000), [_] % 3 = 0) |> len",
                   "reduce(range(0, 1000), 0, [acc] + [_] * 2)"]:
        elements, columns = limited(source)
        assert columns == elements, (source, steps)


@pytest.mark.parametrize("memory", [1000, 40_000, 53_000, 80_100, 10**6])
@pytest.mark.parametrize("source", ["sum(map(range(0, 1000), [_] + 1))", "len(filter(range(0, 1000), [_] % 3 = 0))",
                                    "filter(range(0, 1000), [_] % 3 = 1)"])
def test_memory_budget_stops_at_the_same_place(memory, source):
    with zerith.limits(memory=memory):
        elements, columns = both_roads(source)
    assert columns == elements


@pytest.mark.parametrize("source", [
    "take(filter(map(1..∞, |x| x * 3), |x| x % 2 == 0), 5000)",
    "take(map(filter(1..∞, |x| x % 7 == 3), |x| x * 1.5 + r), 3000)",
    "take(map(1..∞, |x| x * k), 5)",
    "take(map(1..10, |x| x * x), 20)",
    "take(filter(1..100000, |x| x > 99990), 50)",
    "take(filter(1..∞, |x| x < 0), 0)",
    # failures past the count are never reached by the element road
    "take(map(1..∞, |x| if x == 2100 then x // 0 else x), 2000)",
    "take(map(1..∞, |x| if x == 2100 then x // 0 else x), 2200)",
    "take(map(1..∞, |x| x // 0), 3)",
    "take(map(9223372036854770000..∞, |x| x - 1), 6000)",
    "take(map(1..∞, |x| x * 4611686018427387904), 3)",
    # an enclosing element keeps the element road
    "map(array(1, 2), take(map(1..∞, |x| x + [_]), 3))",
])
def test_lazy_takes_agree(source):
    assert_roads_agree(source)


@pytest.mark.parametrize("steps", [10, 2048, 2049, 5000, 10_000])
def test_lazy_take_stops_at_the_same_place(steps):
    with zerith.limits(steps=steps):
        elements, columns = both_roads("take(filter(map(1..∞, |x| x * 3), |x| x % 2 == 0), 3000)")
    assert columns == elements
