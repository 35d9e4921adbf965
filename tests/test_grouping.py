"""Grouping and lookup: groupby and lookup with its duplicate-key policies."""

from datetime import date, datetime
from decimal import Decimal

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import zerith
from support import outcome, failure, same
from zerith import Currency

SALES = (
    'table(column("region", "North", "South", "North"), column("sales", 1, 5, 2), '
    'column("amount", $1.25, $2, $0.75), column("day", "b", "a", "c"), column("ok", true, false, true))'
)
ORDERS = 'table(column("code", "B", "A", "B"), column("qty", 1, 2, 3))'
PRICES = 'table(column("code", "A", "B", "C"), column("price", $1, $2, $3))'
DOUBLED = 'table(column("code", "A", "B", "A"), column("price", $1, $2, $3))'


def keyed(*codes):
    """A first table whose key column holds the given codes."""
    quoted = ", ".join(f'"{code}"' for code in codes)
    return f'table(column("code", {quoted}))'


@pytest.mark.parametrize(
    "source, value, type_text",
    [
        # Groups keep the order of their first row; count skips the aggregate column entirely.
        (f'groupby({SALES}, "REGION", "missing", "count")', {"region": ["North", "South"], "count": [2, 1]},
         "table{region: text, count: int}"),
        (f'groupby({SALES}, "region", "Sales", "sum")', {"region": ["North", "South"], "sum_Sales": [3, 5]},
         "table{region: text, sum_Sales: int}"),
        (f'groupby({SALES}, "region", "sales", "avg")',
         {"region": ["North", "South"], "avg_sales": [Decimal("1.5"), Decimal("5")]},
         "table{region: text, avg_sales: decimal}"),
        (f'groupby({SALES}, "region", "amount", "sum")',
         {"region": ["North", "South"], "sum_amount": [Currency("2"), Currency("2")]},
         "table{region: text, sum_amount: currency}"),
        (f'groupby({SALES}, "region", "day", "min")', {"region": ["North", "South"], "min_day": ["b", "a"]},
         "table{region: text, min_day: text}"),
        (f'groupby({SALES}, "region", "day", "max")', {"region": ["North", "South"], "max_day": ["c", "a"]},
         "table{region: text, max_day: text}"),
        # Equal values: min keeps the first, max the last.
        ('groupby(table(column("g", 1, 1), column("v", 2.50, 2.5)), "g", "v", "min")',
         {"g": [1], "min_v": [Decimal("2.50")]}, "table{g: int, min_v: decimal}"),
        ('groupby(table(column("g", 1, 1), column("v", 2.50, 2.5)), "g", "v", "max")',
         {"g": [1], "max_v": [Decimal("2.5")]}, "table{g: int, max_v: decimal}"),
        # Keys are equal structurally: 1.0 and 1.00 are one group.
        ('groupby(table(column("g", 1.0, 2.0, 1.00), column("v", 1d, 2d, 3d)), "g", "v", "sum")',
         {"g": [Decimal("1.0"), Decimal("2.0")], "sum_v": [zerith.Duration(days=4), zerith.Duration(days=2)]},
         "table{g: decimal, sum_v: duration}"),
        ('groupby(filter(table(column("g", "a"), column("v", 1.5)), [g] = "b"), "g", "v", "sum")',
         {"g": [], "sum_v": []}, "table{g: text, sum_v: decimal}"),
        (f'groupby(droprow({SALES.replace("North", "N").replace("South", "S")}, 0), "region", "ok", "count")',
         {"region": ["S", "N"], "count": [1, 1]}, "table{region: text, count: int}"),
        # lookup: one probe per row; the value column keeps its stored name and type.
        (f'lookup({ORDERS}, "CODE", {PRICES}, "code", "Price")',
         {"code": ["B", "A", "B"], "qty": [1, 2, 3], "price": [Currency("2"), Currency("1"), Currency("2")]},
         "table{code: text, qty: int, price: currency}"),
        (f'lookup({ORDERS}, "code", {PRICES}, "code", "price", DuplicateKeys::Error)',
         {"code": ["B", "A", "B"], "qty": [1, 2, 3], "price": [Currency("2"), Currency("1"), Currency("2")]},
         "table{code: text, qty: int, price: currency}"),
        (f'lookup({keyed("A", "B")}, "code", {DOUBLED}, "code", "price", DuplicateKeys::Collect)',
         {"code": ["A", "B"], "price": [[Currency("1"), Currency("3")], [Currency("2")]]},
         "table{code: text, price: array{currency}}"),
        # Keys that are not text match by their result text.
        ('lookup(table(column("k", 1000, 2, 1000)), "k", table(column("k", 2, 1000), column("v", 2024-01-02, '
         '2024-03-04)), "k", "v")',
         {"k": [1000, 2, 1000], "v": [date(2024, 3, 4), date(2024, 1, 2), date(2024, 3, 4)]},
         "table{k: int, v: date}"),
        ('lookup(table(column("k", 1.0, 1.00)), "k", table(column("k", 1.0), column("v", "one")), "k", "v")',
         {"k": [Decimal("1.0"), Decimal("1.00")], "v": ["one", "one"]}, "table{k: decimal, v: text}"),
        ('lookup(table(column("k", 2024-01-02)), "k", table(column("k", 2024-01-02, 2024-01-02), column("v", 1, 2)), '
         '"k", "v", DuplicateKeys::Collect)',
         {"k": [date(2024, 1, 2)], "v": [[1, 2]]}, "table{k: date, v: array{int}}"),
    ],
)
def test_results(source, value, type_text):
    assert outcome(source) == (value, type_text)


ONE_OF = 'groupby()\'s aggregate function must be one of ["sum", "avg", "min", "max", "count"].'


@pytest.mark.parametrize(
    "source, message",
    [
        ('groupby(array(1), "a", "b", "count")', "groupby()'s first argument must be a table."),
        (f'groupby({SALES}, concat("region"), "sales", "sum")', "groupby's group column must be literal text."),
        (f'groupby({SALES}, "region", concat("sales"), "sum")', "groupby's aggregate column must be literal text."),
        (f'groupby({SALES}, "region", "sales", concat("sum"))',
         "groupby's aggregate function must be literal text."),
        (f'groupby({SALES}, "Area", "sales", "count")', 'groupby(): "Area" is not a column of this table.'),
        (f'groupby({SALES}, "region", "sales", "Sum")', ONE_OF),
        (f'groupby({SALES}, "region", "sales", "median")', ONE_OF),
        (f'groupby({SALES}, "region", "Total", "sum")', 'groupby(): "Total" is not a column of this table.'),
        (f'groupby({SALES}, "region", "ok", "min")', "min() over a column requires a compatible type."),
        (f'groupby({SALES}, "region", "ok", "max")', "max() over a column requires a compatible type."),
        (f'groupby({SALES}, "region", "day", "sum")', "sum() over a column requires a compatible type."),
        (f'groupby({SALES}, "region", "day", "avg")',
         "avg() over a column requires a numeric, quantity, or complex column."),
        ('groupby(table(column("g", 1, 2), column("v", 1d, 2d)), "g", "v", "avg")',
         "avg() over a column requires a numeric, quantity, or complex column."),
        # A failing aggregate stops groupby with its own message.
        ('groupby(table(column("g", 1, 1), column("v", 9223372036854775807, 1)), "g", "v", "sum")',
         "The result is too large to represent."),
        (f'lookup(array(1), "code", {PRICES}, "code", "price")', "lookup()'s first argument must be a table."),
        (f'lookup({ORDERS}, "code", array(1), "code", "price")', "lookup()'s first argument must be a table."),
        (f'lookup({ORDERS}, concat("code"), {PRICES}, "code", "price")',
         "lookup's key column (second argument) must be literal text."),
        (f'lookup({ORDERS}, "code", {PRICES}, concat("code"), "price")',
         "lookup's reference key column (fourth argument) must be literal text."),
        (f'lookup({ORDERS}, "code", {PRICES}, "code", concat("price"))',
         "lookup's value column (fifth argument) must be literal text."),
        (f'lookup({ORDERS}, "sku", {PRICES}, "code", "price")', 'lookup(): "sku" is not a column of the first table.'),
        (f'lookup({ORDERS}, "code", {PRICES}, "sku", "price")',
         'lookup(): "sku" is not a column of the reference table.'),
        (f'lookup({ORDERS}, "code", {PRICES}, "code", "cost")',
         'lookup(): "cost" is not a column of the reference table.'),
        (f'lookup({ORDERS}, "Qty", {PRICES}, "Code", "price")',
         'lookup(): the key columns must be the same type ("Qty" is int, "Code" is text).'),
        (f'lookup({ORDERS}, "code", {PRICES}, "code", "CODE")',
         'lookup(): the first table already has a column "code".'),
        (f'lookup({ORDERS}, "code", {PRICES}, "code", "price", if(true, DuplicateKeys::Error, DuplicateKeys::Collect))',
         "lookup()'s sixth argument must be a literal 'DuplicateKeys::Error' or 'DuplicateKeys::Collect'."),
        (f'lookup({ORDERS}, "code", {PRICES}, "code", "price", JoinKind::Inner)',
         "lookup()'s sixth argument must be a literal 'DuplicateKeys::Error' or 'DuplicateKeys::Collect'."),
        (f'lookup({ORDERS}, "code", {DOUBLED}, "Code", "price")',
         'lookup(): the reference table has more than one row with "Code" = A.'),
        ('lookup(table(column("k", 2024-01-02)), "k", table(column("k", 2024-01-02, 2024-01-02), column("v", 1, 2)), '
         '"k", "v")', 'lookup(): the reference table has more than one row with "k" = 2024-01-02.'),
        # Missing keys are listed once each, in byte order, at most five of them.
        (f'lookup({keyed("Z", "D", "A", "D", "Y")}, "code", {PRICES}, "code", "price")',
         "lookup(): 3 keys not found in the reference table: D, Y, Z"),
        (f'lookup({keyed("A", "a")}, "code", {PRICES}, "code", "price")',
         "lookup(): 1 key not found in the reference table: a"),
        (f'lookup({keyed("g", "f", "e", "d", "c", "b", "a")}, "code", {PRICES}, "code", "price")',
         "lookup(): 7 keys not found in the reference table: a, b, c, d, e, …"),
    ],
)
def test_errors(source, message):
    assert failure(source) == f"{message} (at position 0)"


def test_groupby_keys_equal_across_spellings_stay_one_group():
    source = 'groupby(table(column("k", 1.0, 1.00, 2.5, 1.0, -0.0, 0.00), column("v", 1, 2, 3, 4, 5, 6)), "k", "v", "sum")'
    assert zerith.evaluate(source) == {"k": [Decimal("1.0"), Decimal("2.5"), Decimal("-0.0")], "sum_v": [7, 3, 11]}


def test_groupby_finds_groups_by_hashing_many_distinct_keys():
    pandas = pytest.importorskip("pandas")
    keys = [f"key{n % 40000}" for n in range(60000)]
    frame = pandas.DataFrame({"k": keys, "v": [1] * len(keys)})
    result = zerith.evaluate('groupby(t, "k", "v", "count")', {"t": frame})
    assert result["k"] == [f"key{n}" for n in range(40000)]
    assert result["count"] == [2] * 20000 + [1] * 20000


# Text keys of every length up to past two 16-byte blocks, each differing
# from the others of its length in one byte: numbering them must see every byte.
ONE_BYTE_APART = [""] + [
    "a" * n if i == n else "a" * i + "b" + "a" * (n - i - 1) for n in range(1, 41) for i in range(n + 1)
]


def test_text_keys_one_byte_apart_are_distinct_groups():
    rows = ONE_BYTE_APART + ONE_BYTE_APART[::3]
    result = zerith.evaluate(f'groupby({keyed(*rows)}, "code", "code", "count")')
    assert result == {"code": ONE_BYTE_APART, "count": [2 if i % 3 == 0 else 1 for i in range(len(ONE_BYTE_APART))]}


def test_lookup_finds_text_keys_one_byte_apart():
    wanted = ONE_BYTE_APART[::-7]
    reference = f'extend({keyed(*ONE_BYTE_APART)}, "i", [code])'
    result = zerith.evaluate(f'lookup({keyed(*wanted)}, "code", {reference}, "code", "i")')
    assert result["i"] == wanted


INT_LIMIT = 2**63
D = Decimal
# Keys and values of a table `t`: each group's aggregate must be what its own rows give.
GROUPED = {
    "one group": ("aaaa", [3, -1, 4, 1]),
    "many groups": ("abcabca", [1, 2, 3, 4, 5, 6, 7]),
    "int limits": ("abab", [INT_LIMIT - 1, -INT_LIMIT, -1, INT_LIMIT - 1]),
    "int overflow in one group": ("baab", [5, INT_LIMIT - 1, 1, -INT_LIMIT]),
    "int overflow below": ("aab", [-INT_LIMIT, -1, 2]),
    "mixed scales": ("abcabc", [D("1.5"), D("-0"), D("0.125"), D("-2"), D("-0.000"), D("3")]),
    "signed zeros": ("aab", [D("-0"), D("-0.00"), D("-0.0")]),
    "beyond 63 bits": ("abab", [D("18446744073709551615"), D("1"), D("-0.5"), D("2")]),
    "wide lane": ("abba", [D("18446744073709551616"), D("1.5"), D("-0.25"), D("-1")]),
    "total leaves 64 bits": ("aba", [D("9223372036854775807"), D("1.5"), D("1")]),
    "scale raise leaves 64 bits": ("aba", [D("922337203685477580.7"), D("1"), D("0.01")]),
    "largest decimal": ("aa", [D("79228162514264337593543950335"), D("-1")]),
    "sum past the largest": ("aba", [D("79228162514264337593543950335"), D("1"), D("1")]),
    "currency": ("abab", [Currency("1.25"), Currency("-0"), Currency("2.5"), Currency("-0.75")]),
    "equal values apart in scale": ("abaa", [D("2.50"), D("1"), D("2.5"), D("2.500")]),
}
# Columns min and max order but sum and avg refuse.
ORDERED = {
    "texts": ("abab", ["b", "a", "", "a"]),
    "dates": ("aba", [date(2024, 3, 1), date(2023, 1, 1), date(2024, 2, 29)]),
    "date-times": ("aab", [datetime(2024, 1, 1, 9), datetime(2024, 1, 1, 8), datetime(2020, 1, 1)]),
}


def grouped_table(keys, values):
    """A calculator holding `t`: text keys `k` beside the values `v`."""
    calculator = zerith.Calculator()
    for i, value in enumerate(values):
        calculator.set(f"v{i}", value)
    key_cells = ", ".join(f'"{key}"' for key in keys)
    value_cells = ", ".join(f"v{i}" for i in range(len(values)))
    calculator.eval(f'let t = table(column("k", {key_cells}), column("v", {value_cells}))')
    return calculator


def message_or(call):
    try:
        return call()
    except zerith.ZerithError as error:
        return str(error)


def assert_groups_aggregate_their_own_rows(keys, values, function):
    calculator = grouped_table(keys, values)
    grouped = message_or(lambda: calculator.eval(f'groupby(t, "k", "v", "{function}")')[f"{function}_v"])

    def by_parts():
        return [calculator.eval(f'{function}(filter(t, [k] = "{key}")::v)') for key in dict.fromkeys(keys)]

    assert same(grouped, message_or(by_parts))


@pytest.mark.parametrize("function", ["sum", "avg", "min", "max"])
@pytest.mark.parametrize("keys, values", GROUPED.values(), ids=GROUPED)
def test_groupby_aggregates_each_group_as_its_own_rows_give(keys, values, function):
    assert_groups_aggregate_their_own_rows(keys, values, function)


@pytest.mark.parametrize("function", ["min", "max"])
@pytest.mark.parametrize("keys, values", ORDERED.values(), ids=ORDERED)
def test_groupby_orders_each_group_as_its_own_rows_give(keys, values, function):
    assert_groups_aggregate_their_own_rows(keys, values, function)


DECIMALS = st.builds(lambda m, p: Decimal(m).scaleb(-p), st.integers(-(2**66), 2**66), st.integers(0, 6))


@settings(max_examples=60, deadline=None)
@given(st.lists(st.tuples(st.sampled_from("abc"), DECIMALS), min_size=1, max_size=12),
       st.sampled_from(["sum", "avg", "min", "max"]))
def test_groupby_aggregates_generated_decimals_as_their_own_rows_give(rows, function):
    keys, values = zip(*rows)
    assert_groups_aggregate_their_own_rows(keys, list(values), function)
