"""Lists and tuples in as arrays; pandas DataFrames and pyarrow Tables in as tables."""
import datetime as dt
import decimal

import pytest

import zerith
from support import guarded
from zerith import Currency, Duration, ZerithError


@pytest.mark.parametrize(
    "given, source, value, type_text",
    [
        ([1, 2, 3], "sum(xs)", 6, "int"),
        ((decimal.Decimal("1.5"), 2.25), "xs", [decimal.Decimal("1.5"), decimal.Decimal("2.25")], "array{decimal}"),
        ([[1, 2], [3]], "xs", [[1, 2], [3]], "array{array{int}}"),
        ([Currency(1), Currency("2.5")], "sum(xs)", Currency("3.5"), "currency"),
        (["a", "b"], "len(xs)", 2, "int"),
        ([dt.date(2024, 1, 1)], "xs", [dt.date(2024, 1, 1)], "array{date}"),
        ([dt.timedelta(days=1)], "xs", [Duration(0, 1, 0)], "array{duration}"),
        ([True, False], "xs", [True, False], "array{boolean}"),
    ],
)
def test_lists_and_tuples_become_arrays(given, source, value, type_text):
    assert zerith.evaluate(source, {"xs": given}) == value
    assert zerith.check(source, {"xs": given}) == type_text


@pytest.mark.parametrize(
    "given, message",
    [
        ([], "Can't convert an empty list to a zerith array: it has no element to take the type from."),
        ((), "Can't convert an empty tuple to a zerith array: it has no element to take the type from."),
        ([1, 1.5], "Can't convert a list of mixed types to a zerith array: item 0 is int, item 1 is decimal."),
        ([1, decimal.Decimal(2)], "Can't convert a list of mixed types to a zerith array: item 0 is int, item 1 is decimal."),
        ([[1], [1.5]], "Can't convert a list of mixed types to a zerith array: item 0 is array{int}, item 1 is array{decimal}."),
        (["a", None], "Can't convert a list of mixed types to a zerith array: item 0 is text, item 1 is blank."),
        ([1, {}], "Item 1 of the list: Can't convert a Python dict to a zerith value."),
        ([[1], [{}]], "Item [1][0] of the list: Can't convert a Python dict to a zerith value."),
        ([[[1, "x"]]], "Item [0][0] of the list: Can't convert a list of mixed types to a zerith array: item 0 is int, item 1 is text."),
        ([[1], []], "Item 1 of the list: Can't convert an empty list to a zerith array: it has no element to take the type from."),
        ([1, 2, dt.timedelta(microseconds=1)], "Item 2 of the list: Can't convert a timedelta with a fraction of a second (1 microseconds) to a duration, which holds whole seconds."),
        ({"a": [1]}, "Can't convert a Python dict to a zerith value."),
    ],
)
def test_unconvertible_lists_fail_clearly(given, message):
    with pytest.raises(ZerithError) as caught:
        zerith.evaluate("xs", {"xs": given})
    assert str(caught.value) == message


def test_deep_nesting_is_refused_not_crashed():
    deep = [1]
    for _ in range(100_000):
        deep = [deep]
    with pytest.raises(ZerithError, match="nested more than 64 deep"):
        zerith.evaluate("xs", {"xs": deep})


def test_a_list_changed_during_conversion_is_read_as_it_was():
    items = []

    class Decimal(decimal.Decimal):
        def __str__(self):
            items.clear()
            return super().__str__()

    items.extend([Decimal("1.5"), Decimal("2.5"), Decimal("3")])
    assert zerith.evaluate("sum(xs)", {"xs": items}) == decimal.Decimal("7.0")


def test_an_exception_raised_while_converting_passes_through():
    class Boom(decimal.Decimal):
        def __str__(self):
            raise KeyboardInterrupt

    Boom.__name__ = "Decimal"
    with pytest.raises(KeyboardInterrupt):
        zerith.evaluate("xs", {"xs": [Boom(1)]})


class TestFrames:
    pd = pytest.importorskip("pandas")
    pa = pytest.importorskip("pyarrow")

    def frame(self):
        pd = self.pd
        return pd.DataFrame({
            "item": ["tea", "cake"],
            "price": [decimal.Decimal("2.50"), decimal.Decimal("3")],
            "qty": [2, 1],
            "weight": [1.5, 2.25],
            "when": pd.to_datetime(["2024-01-01 10:30", "2024-02-01 00:00"]),
            "cost": [Currency(1), Currency(2)],
            "fresh": [True, False],
        })

    TYPES = "table{item: text, price: decimal, qty: int, weight: decimal, when: datetime, cost: currency, fresh: boolean}"

    def test_dataframe_becomes_a_table(self):
        frame = self.frame()
        assert zerith.check("t", {"t": frame}) == self.TYPES
        assert zerith.evaluate('filter(t, [qty] > 1)', {"t": frame})["item"] == ["tea"]
        value = zerith.evaluate("t", {"t": frame})
        assert value["when"] == [dt.datetime(2024, 1, 1, 10, 30), dt.datetime(2024, 2, 1)]
        assert value["weight"] == [decimal.Decimal("1.5"), decimal.Decimal("2.25")]

    def test_arrow_table_becomes_a_table(self):
        table = self.pa.Table.from_pandas(self.frame().drop(columns=["cost"]), preserve_index=False)
        assert zerith.check("t", {"t": table}) == self.TYPES.replace(", cost: currency", "")
        assert zerith.evaluate("t", {"t": table})["price"] == [decimal.Decimal("2.50"), decimal.Decimal("3.00")]

    def test_round_trip_through_to_pandas_keeps_types(self):
        frame = self.frame().drop(columns=["when"])
        back = zerith.to_pandas(zerith.evaluate_expression("t", {"t": frame}))
        assert str(back.dtypes["cost"]) == "decimal128(38, 2)[pyarrow]"
        assert zerith.check("t", {"t": back}) == self.TYPES.replace(", when: datetime", "").replace(
            "cost: currency", "cost: decimal")

    @pytest.mark.parametrize("out", ["to_arrow", "to_pandas"])
    def test_results_come_back_in_as_the_same_table(self, out):
        source = ('table(column("n", 1, 2), column("d", 1.5, 2.25), column("t", "x", "y"), '
                  'column("day", 2024-02-29, 2024-03-01), column("w", 1mo, 2d 3h), column("b", true, false))')
        result = zerith.evaluate_expression(source)
        back = getattr(zerith, out)(result)
        assert zerith.evaluate("t", {"t": back}) == result.value
        assert zerith.check("t", {"t": back}) == result.category

    @pytest.mark.parametrize(
        "columns, message",
        [
            ({"a": [1.0, None]}, 'Column "a" of the DataFrame, row 1, is empty; a table\'s cells cannot be blank.'),
            ({"a": [1, "x"]}, 'Column "a" of the DataFrame, row 1, is text in a column of int.'),
            ({"a": pd.Series(["x", None], dtype="string")}, 'Column "a" of the DataFrame, row 1, is empty; a table\'s cells cannot be blank.'),
            ({"a": [dt.datetime(2024, 1, 1), None]}, 'Column "a" of the DataFrame, row 1, is empty'),
            ({"a": [1 + 2j]}, "Can't convert column 'a' of type complex128 to a zerith column."),
            ({"a": [float("inf")]}, 'Column "a" of the DataFrame, row 0: Invalid number inf'),
            ({"a": [{"x": 1}]}, 'Column "a" of the DataFrame, row 0: Can\'t convert a Python dict'),
        ],
    )
    def test_bad_columns_fail_clearly(self, columns, message):
        with pytest.raises(ZerithError) as caught:
            zerith.evaluate("t", {"t": self.pd.DataFrame(columns)})
        assert str(caught.value).startswith(message)
        assert caught.value.message == str(caught.value)


class ListSubclass(list):
    """Not an exact list, so its items take the item-by-item conversion."""


PLAIN_ITEMS = [
    [0, -1, 2**63 - 1, -(2**63), 7],
    (3, 1, 2),
    [0.1, -0.0, 2.5, 1e-7, 1e20, 123456.789],
    ["b", "", "naïve", "a" * 40, "𝄞"],
    [True, False, True],
    [[1, 2], [3]],
    [1, 2**63],
    [2**64, 1],
    [1, 1.5],
    [1.5, 1],
    [1, True],
    [True, 1],
    [0.5, float("nan")],
    [float("inf")],
    ["a", "\ud800"],
    ["a", None],
    [1, decimal.Decimal(2)],
]


@pytest.mark.parametrize("items", PLAIN_ITEMS, ids=range(len(PLAIN_ITEMS)))
@pytest.mark.parametrize("source", ["xs", "len(xs)", "xs[1]", "sort(xs)", "filter(xs, [_] = xs[0])", "map(xs, [_])"])
def test_plain_items_read_straight_into_a_lane_match_item_by_item(items, source):
    def run(given):
        return guarded(lambda: (zerith.evaluate(source, {"xs": given}), zerith.check(source, {"xs": given})))

    fast, general = run(items), run(ListSubclass(items))
    assert repr(fast) == repr(general).replace("ListSubclass", type(items).__name__)
