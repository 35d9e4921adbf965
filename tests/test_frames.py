"""Tables, columns and arrays out to Arrow and pandas with exact types."""
import datetime as dt
from decimal import Decimal

import pytest

import zerith
from zerith import ZerithError

pa = pytest.importorskip("pyarrow")
pd = pytest.importorskip("pandas")

DURATION = pa.struct([("months", pa.int32()), ("days", pa.int32()), ("seconds", pa.int64())])


@pytest.mark.parametrize(
    "column, arrow_type, first",
    [
        ('column("n", 1, -2)', pa.int64(), 1),
        ('column("n", 1.5, 2.125)', pa.decimal128(38, 3), Decimal("1.500")),
        ('column("n", $1.5, $2)', pa.decimal128(38, 2), Decimal("1.50")),
        ('column("n", 1.5t, 2t)', pa.decimal128(38, 3), Decimal("1.500")),
        ('column("n", 50%, 12.5%)', pa.decimal128(38, 6), Decimal("0.5")),
        ('column("n", "x", "y")', pa.string(), "x"),
        ('column("n", true, false)', pa.bool_(), True),
        ('column("n", 2024-02-29, 2024-03-01)', pa.date32(), dt.date(2024, 2, 29)),
        ('column("n", 1mo, 2d 3h)', DURATION, {"months": 1, "days": 0, "seconds": 0}),
        ('column("n", array(1, 2), array(3))', pa.list_(pa.int64()), [1, 2]),
    ],
)
def test_column_types_are_exact(column, arrow_type, first):
    result = zerith.evaluate_expression(f"table({column})")
    for given in (result, result.value):
        table = zerith.to_arrow(given)
        assert table.schema.field("n").type == arrow_type
        assert table.column("n")[0].as_py() == first
        frame = zerith.to_pandas(given)
        assert frame.dtypes["n"] == pd.ArrowDtype(arrow_type)


def test_table_keeps_column_order_and_values():
    result = zerith.evaluate_expression(
        'table(column("item", "tea", "cake"), column("price", $2.5, $3), column("qty", 2, 1))')
    frame = zerith.to_pandas(result)
    assert list(frame.columns) == ["item", "price", "qty"]
    assert frame["price"].tolist() == [Decimal("2.50"), Decimal("3.00")]
    assert zerith.to_arrow(result).num_rows == 2


@pytest.mark.parametrize(
    "source, arrow_type, name",
    [
        ('column("a", 1.5, 2.0)', pa.decimal128(38, 1), "a"),
        ("array($1, $2)", pa.decimal128(38, 2), None),
        ("array(array(1.25), array(2.0))", pa.list_(pa.decimal128(38, 2)), None),
    ],
)
def test_columns_and_arrays_become_arrays_and_series(source, arrow_type, name):
    result = zerith.evaluate_expression(source)
    assert zerith.to_arrow(result).type == arrow_type
    series = zerith.to_pandas(result)
    assert series.dtype == pd.ArrowDtype(arrow_type) and series.name == name


def test_declared_types_cover_empty_and_blank_columns():
    result = zerith.evaluate_expression('filter(table(column("p", $1, $2)), false)')
    assert result.value == {"p": []}
    assert zerith.to_arrow(result).schema.field("p").type == pa.decimal128(38, 2)
    with pytest.raises(ZerithError, match="Can't tell the type of column 'p': no value to tell it by"):
        zerith.to_arrow(result.value)


@pytest.mark.parametrize(
    "value, message",
    [
        (zerith.evaluate_expression("1 + 1"), "Can't convert a int to a DataFrame"),
        ({"a": [1, "x"]}, "Can't tell the type of column 'a': mixed types int, text"),
        ({"a": [object()]}, "Can't convert column 'a' of type object to Arrow."),
        (zerith.evaluate_expression("array(c)", {"c": zerith.Complex(1, 2)}), "Can't convert the array of type complex to Arrow."),
    ],
)
def test_unconvertible_values_fail_clearly(value, message):
    with pytest.raises(ZerithError, match=message):
        zerith.to_arrow(value)
