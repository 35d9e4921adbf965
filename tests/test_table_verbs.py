"""Table verbs: select, rename, append, droprow, setcell and sort."""

from decimal import Decimal

import pytest

import zerith
from zerith import Currency, ZerithError

# Three rows; the first and the last share a price.
FRUIT = 'table(column("name", "apple", "fig", "kiwi"), column("price", 3, 1, 3), column("qty", 10, 20, 30))'
FRUIT_TYPE = "table{name: text, price: int, qty: int}"
PAIR = 'table(column("a", 1, 2), column("b", "x", "y"))'
PAIR_TYPE = "table{a: int, b: text}"
RECORD = "struct Row { a: int, b: text }; "


def outcome(source):
    """The converted value and the static type."""
    return zerith.evaluate(source, {}), zerith.check(source, {})


def failure(source):
    with pytest.raises(ZerithError) as error:
        zerith.evaluate(source, {})
    return str(error.value)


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

