"""Table verbs: select, rename, append, droprow, setcell and sort."""

from decimal import Decimal

import pytest

import zerith
from support import outcome, failure
from zerith import Currency

# Three rows; the first and the last share a price.
FRUIT = 'table(column("name", "apple", "fig", "kiwi"), column("price", 3, 1, 3), column("qty", 10, 20, 30))'
FRUIT_TYPE = "table{name: text, price: int, qty: int}"
PAIR = 'table(column("a", 1, 2), column("b", "x", "y"))'
PAIR_TYPE = "table{a: int, b: text}"
RECORD = "struct Row { a: int, b: text }; "


@pytest.mark.parametrize(
    "source, value, type_text",
    [
        # select: argument order; names matched ignoring case, the stored spelling kept.
        (f'select({FRUIT}, "QTY", "Name")', {"qty": [10, 20, 30], "name": ["apple", "fig", "kiwi"]},
         "table{qty: int, name: text}"),
        # rename: the new name goes through the snake-case rule; a change of spelling only is accepted.
        (f'rename({PAIR}, "a", "Unit Price (EUR)")', {"unit_price_eur": [1, 2], "b": ["x", "y"]},
         "table{unit_price_eur: int, b: text}"),
        (f'rename({PAIR}, "A", "a")', {"a": [1, 2], "b": ["x", "y"]}, PAIR_TYPE),
        # append: one value per column, or one struct whose fields are the columns.
        (f'append({PAIR}, 3, "z")', {"a": [1, 2, 3], "b": ["x", "y", "z"]}, PAIR_TYPE),
        (f'{RECORD}append({PAIR}, Row {{ a: 3, b: "z" }})', {"a": [1, 2, 3], "b": ["x", "y", "z"]}, PAIR_TYPE),
        # droprow: later rows move up.
        (f"droprow({FRUIT}, 0)", {"name": ["fig", "kiwi"], "price": [1, 3], "qty": [20, 30]}, FRUIT_TYPE),
        (f"droprow({FRUIT}, 2)", {"name": ["apple", "fig"], "price": [3, 1], "qty": [10, 20]}, FRUIT_TYPE),
        (f'setcell({PAIR}, 1, "B", "q")', {"a": [1, 2], "b": ["x", "q"]}, PAIR_TYPE),
        # sort of arrays and columns: ascending unless the direction is desc, in any case.
        ("sort(array(3, 1, 2))", [1, 2, 3], "array{int}"),
        ('sort(array(3, 1, 2), "DESC")', [3, 2, 1], "array{int}"),
        ('sort(array(3, 1, 2), "asc")', [1, 2, 3], "array{int}"),
        ('sort(array("b", "B", "a", "ab"))', ["B", "a", "ab", "b"], "array{text}"),
        ("sort(array(2.5, 1.50, 2.0))", [Decimal("1.50"), Decimal("2.0"), Decimal("2.5")], "array{decimal}"),
        ('sort(column("p", $3, $1))', [Currency("1"), Currency("3")], "array{currency}"),
        ("sort(range(0))", [], "array{int}"),
        # sort of a table: stable both ways, so equal prices keep their input order.
        (f"sort({FRUIT}, [price])", {"name": ["fig", "apple", "kiwi"], "price": [1, 3, 3], "qty": [20, 10, 30]},
         FRUIT_TYPE),
        (f'sort({FRUIT}, [price], "desc")', {"name": ["apple", "kiwi", "fig"], "price": [3, 3, 1],
                                             "qty": [10, 30, 20]}, FRUIT_TYPE),
        (f'sort({FRUIT}, [qty] - 10 * [price], "Desc")', {"name": ["fig", "kiwi", "apple"], "price": [1, 3, 3],
                                                          "qty": [20, 30, 10]}, FRUIT_TYPE),
        (f"sort({FRUIT}, len([NAME]))", {"name": ["fig", "kiwi", "apple"], "price": [1, 3, 3], "qty": [20, 30, 10]},
         FRUIT_TYPE),
    ],
)
def test_results(source, value, type_text):
    assert outcome(source) == (value, type_text)


EMPTY_ARRAY = "filter(array(1, 2), [_] > 5)"
EMPTY_COLUMN = 'filter(column("qty", 1, 2), [_] > 5)'
EMPTY_TABLE = f"filter({PAIR}, false)"


# An empty result carries the element type the checker gave it, so operators
# and functions downstream see the same type as the check did.
@pytest.mark.parametrize(
    "source",
    [
        EMPTY_ARRAY,
        EMPTY_COLUMN,
        EMPTY_TABLE,
        "sort(range(0))",
        f"sort({EMPTY_ARRAY}, \"desc\")",
        f"sort({EMPTY_TABLE}, [a])",
        f"map({EMPTY_ARRAY}, [_] * 1.5)",
        f"map({EMPTY_COLUMN}, |x| concat(\"n\", x::TEXT))",
        f"map(array(1), |x| map({EMPTY_ARRAY}, |y| x * 0.5 + y))",
        "map(filter(array(1), false), |x| k * x)",
        f"take(map(1..∞, |x| x * 1.5), 0)",
        f"take(filter(1..∞, |x| x > 1), 0)",
        f"reverse({EMPTY_ARRAY})",
        f"extend({EMPTY_ARRAY}, {EMPTY_ARRAY})",
        f"extend({EMPTY_ARRAY}, 3)",
        f'extend({EMPTY_TABLE}, "c", [a] * 1.5)',
        f"array({EMPTY_ARRAY}, array(2))",
    ],
)
def test_empty_results_keep_their_checked_type(source):
    variables = {"k": zerith.Currency(2)}
    assert zerith.evaluate(f"type_of({source})", variables) == zerith.check(source, variables)


@pytest.mark.parametrize(
    "source, value",
    [
        ("filter(array(1), false) * 2", []),
        (f"{EMPTY_ARRAY} + {EMPTY_ARRAY}", []),
        (f'extend({EMPTY_TABLE}, "c", [a] * 1.5)', {"a": [], "b": [], "c": []}),
    ],
)
def test_operators_on_empty_results(source, value):
    assert zerith.evaluate(source) == value


def test_verbs_leave_their_input_unchanged():
    reshaped = 'setcell(droprow(append(sort(rename(t, "a", "c"), [c], "desc"), 9, "q"), 0), 0, "b", "w")'
    script = f"let t = {PAIR}; let u = {reshaped}; t"
    assert zerith.evaluate(script) == {"a": [1, 2], "b": ["x", "y"]}


DESCENDING_ONLY = (
    "sort() on an array or column takes an optional \"asc\"/\"desc\" direction, not a row expression — "
    "sort a table's row expression with sort(t, [col], ...)."
)
NOT_SORTABLE = (
    "sort() requires an array/column of a sortable type (a number, date, datetime, time, currency, tonnage, "
    "percent, or text)."
)
KEY_NOT_SORTABLE = (
    "sort()'s row expression must produce a sortable value (a number, date, datetime, time, currency, tonnage, "
    "percent, or text)."
)


@pytest.mark.parametrize(
    "source, message",
    [
        ('select(array(1), "a")', "select()'s first argument must be a table."),
        (f'select({PAIR}, concat("a"))', "select()'s column names must be literal text."),
        (f'select({PAIR}, "c")', 'select(): "c" is not a column of this table.'),
        (f'select({FRUIT}, "qty", "price", "QTY")', 'select() has a duplicate column name: "QTY".'),
        ('rename(1, "a", "b")', "rename()'s first argument must be a table."),
        (f'rename({PAIR}, concat("a"), "c")',
         "rename's second argument (the old column name) must be literal text."),
        (f'rename({PAIR}, "a", concat("c"))',
         "rename's third argument (the new column name) must be literal text."),
        (f'rename({PAIR}, "a", "?!")', "rename()'s new name has no letters or digits to build a column name from."),
        (f'rename({PAIR}, "c", "d")', 'rename(): "c" is not a column of this table.'),
        (f'rename({PAIR}, "a", " B ")', 'rename(): this table already has a column "b".'),
        ('append("t", 1)', "append()'s first argument must be a table."),
        (f'append({FRUIT}, "x", 1)', "append() expected 3 row values, got 2."),
        (f'append({PAIR}, 1.5, "z")', 'append() value for column "a" must be int, got decimal.'),
        (f"append({PAIR}, 1, 2)", 'append() value for column "b" must be text, got int.'),
        # A column is not a record, though its labelled type matches a one-column table.
        ('append(table(column("a", 1)), column("a", 2))',
         'append() value for column "a" must be int, got column{a: int}.'),
        (f'{RECORD}append({FRUIT}, Row {{ a: 3, b: "z" }})', "append() expected 3 row values, got 1."),
        ("droprow(array(1), 0)", "droprow()'s first argument must be a table."),
        (f"droprow({FRUIT}, 1.0)", "droprow()'s second argument (a row index) must be an int."),
        (f"droprow({FRUIT}, -1)", "droprow(): row -1 is out of range (table has 3 row(s))."),
        (f"droprow({FRUIT}, 3)", "droprow(): row 3 is out of range (table has 3 row(s))."),
        ('setcell(1, 0, "a", 1)', "setcell()'s first argument must be a table."),
        (f'setcell({PAIR}, "0", "a", 1)', "setcell()'s second argument (a row index) must be an int."),
        (f'setcell({PAIR}, 0, concat("a"), 1)', "setcell's third argument (a column name) must be literal text."),
        (f'setcell({PAIR}, 0, "c", 1)', 'setcell(): "c" is not a column of this table.'),
        (f'setcell({PAIR}, 0, "A", 1.5)', 'setcell(): the value for column "A" must be int, got decimal.'),
        (f'setcell({PAIR}, 2, "a", 5)', "setcell(): row 2 is out of range (table has 2 row(s))."),
        ("sort(5)", "sort()'s first argument must be a table."),
        ('sort("abc", "asc")', "sort()'s first argument must be a table."),
        (f"sort({FRUIT})", "sort() on a table needs a row expression to sort by."),
        (f"sort({FRUIT}, [price] > 1)", KEY_NOT_SORTABLE),
        (f'sort({FRUIT}, [price], "up")', "sort()'s third argument must be \"asc\" or \"desc\"."),
        (f'sort({FRUIT}, [price], concat("asc"))', "sort()'s third argument must be \"asc\" or \"desc\"."),
        ("sort(array(1, 2), [_])", DESCENDING_ONLY),
        ("sort(array(1, 2), |x| x)", DESCENDING_ONLY),
        ('sort(array(1, 2), "up")', DESCENDING_ONLY),
        ('sort(array(1, 2), "asc", "asc")', DESCENDING_ONLY),
        ("sort(array(true, false))", NOT_SORTABLE),
        ('sort(array(1d), "desc")', NOT_SORTABLE),
    ],
)
def test_errors(source, message):
    # The failing call is the source's last statement.
    call_at = len(RECORD) if source.startswith(RECORD) else 0
    assert failure(source) == f"{message} (at position {call_at})"


def test_row_closure_reads_the_enclosing_element():
    source = f'map(array(1, -1), |k| select(sort({FRUIT}, |row| [price] * k), "name"))'
    assert outcome(source) == (
        [{"name": ["fig", "apple", "kiwi"]}, {"name": ["apple", "kiwi", "fig"]}],
        "array{table{name: text}}",
    )


def test_failing_row_expression_stops_the_sort():
    source = f"sort({FRUIT}, 6 / ([price] - 1))"
    assert failure(source) == f"Cannot divide by zero. (at position {source.index('6 /') + 2})"



# Keys that order as integers are sorted on a key column made once; the order
# must be the one comparing values gives, ties kept in input order both ways.
@pytest.mark.parametrize(
    "cells, keys",
    [
        ("2.50, -0.0, 1.0, 2.5, 0.00, -1.25, 1.000", [2.5, 0, 1, 2.5, 0, -1.25, 1]),
        ("3, -9223372036854775807 - 1, 9223372036854775807, -1, 3, 0, -256, 256",
         [3, -(2**63), 2**63 - 1, -1, 3, 0, -256, 256]),
        # Beyond 64 bits at the common scale: the 128-bit keys are compared one by one.
        ("92233720368547758.07, -0.001, 92233720368547758.07, 1.0", [2**63, -0.001, 2**63, 1]),
        # Too wide for one common scale: compared value by value.
        ("7922816251426433759354395033.5, 0.0000000000000000000000000001, -5.0, 0.0000000000000000000000000001",
         [Decimal("7922816251426433759354395033.5"), Decimal("1e-28"), -5, Decimal("1e-28")]),
        ("$3, $1.5, -$2, $3.00, $1.50", [3, 1.5, -2, 3, 1.5]),
        ("2024-03-01, 1969-12-31, 2024-03-01, 0001-01-01", [20240301, 19691231, 20240301, 10101]),
        ("2024-03-01 10:30, 2024-03-01 09:15:30, 1969-12-31 23:59, 2024-03-01 10:30",
         [2024030110_3000, 2024030109_1530, 1969123123_5900, 2024030110_3000]),
        ("10:30, 09:15:30, 23:59, 10:30, 00:00", [10_3000, 9_1530, 23_5900, 10_3000, 0]),
        ('"b", "B", "a", "b"', ["b", "B", "a", "b"]),
    ],
)
@pytest.mark.parametrize("descending", [False, True])
def test_sort_keeps_the_order_values_compare_in(cells, keys, descending):
    rows = ", ".join(str(i) for i in range(len(keys)))
    table = f'table(column("k", {cells}), column("i", {rows}))'
    direction = ', "desc"' if descending else ""
    expected = sorted(range(len(keys)), key=keys.__getitem__, reverse=descending)
    assert zerith.evaluate(f"sort({table}, [k]{direction})")["i"] == expected


# One column per lane (texts short, empty and longer than one 16-byte move),
# so a take moves every kind of cell: a filter's rows in order, a sort's in
# any order, a lookup's over and over.
LANES = (
    "struct Lanes { i: int, d: decimal, b: boolean, c: currency, day: date, s: text, t: time, at: datetime }; "
    'let t = table("i:int, d:decimal, b:boolean, c:currency, day:date, s:text, t:time, at:datetime", map(range(300), '
    '|x| Lanes { i: x, d: x / 8.0, b: x % 3 = 0, c: $0.25 * x, day: 2024-02-27 + x * 1d, '
    's: if(x % 5 = 0, "a longer text, row ${x}", if(x % 7 = 0, "", "r${x}")), t: 00:00 + x * 1min, '
    "at: 2024-02-28 23:59:30 + x * 61min })); "
)


@pytest.mark.parametrize(
    "verb, picked",
    [
        ("filter(t, [i] % 4 <> 1)", [r for r in range(300) if r % 4 != 1]),
        ("filter(t, [i] = 299)", [299]),
        ("filter(t, [i] < 0)", []),
        ('sort(t, [i] % 7, "desc")', sorted(range(300), key=lambda r: r % 7, reverse=True)),
        ("sort(filter(t, [i] = 5), [d])", [5]),
    ],
)
def test_takes_keep_every_lane(verb, picked):
    whole = zerith.evaluate(LANES + "t")
    assert zerith.evaluate(LANES + verb) == {name: [cells[r] for r in picked] for name, cells in whole.items()}


@pytest.mark.parametrize("column", ["t", "at", "s", "day"])
@pytest.mark.parametrize("function", ["min", "max"])
def test_groupby_deals_every_lane_to_its_groups(column, function):
    whole = zerith.evaluate(LANES + "t")
    grouped = zerith.evaluate(LANES + f'groupby(t, "b", "{column}", "{function}")')
    pick = min if function == "min" else max
    expected = [pick(cell for flag, cell in zip(whole["b"], whole[column]) if flag == key) for key in grouped["b"]]
    assert grouped[f"{function}_{column}"] == expected


@pytest.mark.parametrize("value", ["s", "t", "at", "d", "day"])
def test_lookup_takes_a_reference_row_for_every_row(value):
    keys = [1, 295, 1, 2, 1, 299]
    source = LANES + f'lookup(table(column("k", {", ".join(map(str, keys))})), "k", t, "i", "{value}")'
    assert zerith.evaluate(source)[value] == [zerith.evaluate(LANES + "t")[value][k] for k in keys]


def test_lookup_takes_more_text_than_its_share():
    # Every row takes the reference's long text: more bytes than the rows' share of the column.
    source = LANES + 'lookup(table(column("k", 0, 5, 0, 5)), "k", t, "i", "s")'
    assert zerith.evaluate(source)["s"] == ["a longer text, row 0", "a longer text, row 5"] * 2
