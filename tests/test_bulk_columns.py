"""Columns that cross the boundary as NumPy and Arrow buffers give exactly what
the cell-by-cell road gives, failures included."""
import datetime as dt
import pickle
from decimal import Decimal

import pytest

import zerith
from zerith import ZerithError, _inputs

np = pytest.importorskip("numpy")
pa = pytest.importorskip("pyarrow")
pd = pytest.importorskip("pandas")

FLOATS = [0.1, -0.0, 0.0, 1e-30, 1e20, 123.456, -2.5, 1 / 3, 5e-324, 7.9e28, 12345678.125, 2.0**52 + 1]
MOMENTS = ["1969-12-31T23:59:59.999999999", "1970-01-01", "2024-02-29T12:34:56.789012345", "0001-01-01",
           "9999-12-31T23:59:59.999999"]


def cell_by_cell(frame):
    """The same cells as Python objects, which the extension converts one by one."""
    return pd.DataFrame({name: pd.Series(frame[name].tolist(), dtype=object) for name in frame})


@pytest.mark.parametrize(
    "frame",
    [
        pd.DataFrame({"n": np.array([1, -2, 2**62], dtype=np.int64)}),
        pd.DataFrame({"n": np.array([1, -2, 300], dtype=np.int16)}),
        pd.DataFrame({"n": np.array([1, 2, 2**32 - 1], dtype=np.uint32)}),
        pd.DataFrame({"x": np.array(FLOATS)}),
        pd.DataFrame({"x": np.array([0.1, 2.5, -1e-3], dtype=np.float32)}),
        pd.DataFrame({"b": [True, False, True]}),
        pd.DataFrame({"t": pd.to_datetime(MOMENTS[1:3], format="ISO8601")}),
        pd.DataFrame({"t": np.array(MOMENTS, dtype="datetime64[us]")}),
        pd.DataFrame({"t": np.array(MOMENTS[:3], dtype="datetime64[ns]")}),
        pd.DataFrame({"t": np.array(["1969-12-31T23:59:59", "2024-01-01"], dtype="datetime64[s]")}),
        pd.DataFrame({"s": pd.array(["tea", "", "naïve ☕", "x" * 40], dtype="string[pyarrow]")}),
        pd.DataFrame({"s": pd.Series(["a", "bb"], dtype=pd.ArrowDtype(pa.string()))}),
        pd.DataFrame({"n": pd.Series([1, 2], dtype=pd.ArrowDtype(pa.int32())),
                      "x": pd.Series([0.5, 0.1], dtype=pd.ArrowDtype(pa.float64())),
                      "b": pd.Series([True, False], dtype=pd.ArrowDtype(pa.bool_()))}),
    ],
)
@pytest.mark.filterwarnings("ignore:Discarding nonzero nanoseconds")  # the cell road cuts them too, and says so
def test_dataframe_columns_in_bulk_match_cell_by_cell(frame):
    bulk = zerith.evaluate_expression("t", {"t": frame})
    cells = zerith.evaluate_expression("t", {"t": cell_by_cell(frame)})
    assert (bulk.value, bulk.category) == (cells.value, cells.category)
    assert all(isinstance(cells, tuple) for _, _, cells in _inputs.table_columns(frame))


@pytest.mark.parametrize(
    "array",
    [
        pa.array([1, -2, 3], pa.int64()),
        pa.array([1.5, 0.1, -0.0]),
        pa.array([True, False, True, False, True, False, True, False, True]),
        pa.array(["tea", "naïve", ""], pa.string()),
        pa.array(["tea", "naïve", ""], pa.large_string()),
        pa.array([dt.datetime(2024, 2, 29, 1, 2, 3, 4), dt.datetime(1, 1, 1)], pa.timestamp("us")),
        # a slice: offsets and bits start inside the buffers
        pa.array(["skip", "a", "bc", "def", "skip"]).slice(1, 3),
        pa.array([False, True, True, False, True, True, False, True, True, True]).slice(3, 6),
    ],
)
def test_arrow_columns_in_bulk_match_cell_by_cell(array):
    table = pa.table({"c": array})
    assert isinstance(_inputs.table_columns(table)[0][2], tuple)
    expected = zerith.evaluate("t", {"t": pd.DataFrame({"c": pd.Series(array.to_pylist(), dtype=object)})})
    assert zerith.evaluate("t", {"t": table}) == expected


@pytest.mark.parametrize(
    "frame",
    [
        pd.DataFrame({"x": [1.5, float("inf")]}),
        pd.DataFrame({"x": [1.5, float("nan")]}),
        pd.DataFrame({"t": pd.to_datetime(["2024-01-01", None])}),
        pd.DataFrame({"n": pd.array([1, None], dtype="Int64")}),
    ],
)
def test_failures_name_the_same_cell_as_cell_by_cell(frame):
    messages = []
    for given in (frame, cell_by_cell(frame)):
        with pytest.raises(ZerithError) as caught:
            zerith.evaluate("t", {"t": given})
        messages.append(str(caught.value))
    assert messages[0] == messages[1]
    assert "row 1" in messages[0]


def test_datetimes_beyond_the_calendar_fail_at_their_row():
    frame = pd.DataFrame({"t": np.array(["2024-01-01", "10000-01-01"], dtype="datetime64[s]")})
    with pytest.raises(ZerithError, match='Column "t" of the DataFrame, row 1: The resulting datetime is outside'):
        zerith.evaluate("t", {"t": frame})


@pytest.mark.parametrize(
    "column, error, message",
    [
        (("n", "int", ("int64", b"123")), ValueError, "whole number of cells"),
        (("n", "int", ("int64",)), IndexError, None),
        (("n", "int", ("int64", "text")), TypeError, "must be bytes"),
        (("n", "int", ("float128", b"")), ValueError, "unknown column description"),
        (("n", "text", ("int64", b"\0" * 8)), TypeError, "a column of int can't be declared text"),
        (("n", None, ("int64", b"\0" * 8)), TypeError, "must name its type"),
        (("t", "datetime", ("datetime64", b"\0" * 8, 7)), ValueError, "must divide a day"),
        (("s", "text", ("utf8", b"\0\0\0\0\5\0\0\0", b"ab", 4)), ValueError, "past the data"),
        (("s", "text", ("utf8", b"", b"", 4)), ValueError, "one more entry"),
        (("s", "text", ("utf8", b"\0\0\0\0\2\0\0\0", b"\xff\xfe", 4)), ZerithError, "row 0: Can't convert text"),
        (("s", "text", ("utf8", b"\0\0\0\0", b"", 3)), ValueError, "unknown column description"),
    ],
)
def test_malformed_buffers_fail_cleanly(monkeypatch, column, error, message):
    monkeypatch.setattr(_inputs, "table_columns", lambda data: [column])
    with pytest.raises(error, match=message):
        zerith.evaluate("t", {"t": pd.DataFrame({"n": [1]})})


MICROS = {"a": dt.datetime(2024, 2, 29, 12, 34, 56, 789), "b": dt.datetime(1969, 12, 31, 23, 59, 59),
          "c": dt.time(0, 0, 0, 500000), "d": dt.time(23, 59, 59, 999999)}


@pytest.mark.parametrize(
    "source",
    [
        'table(column("n", 1, -2, 9223372036854775807), column("s", "tea", "naïve", ""))',
        'table(column("d", 1.5, -0.125, 0.0, 12345678901234567890.5), column("b", true, false, true, false))',
        'table(column("m", $1.5, -$2, $0), column("w", 1.5t, 2t, 0t), column("p", 50%, 12.5%, 0%))',
        'table(column("day", 2024-02-29, 0001-01-01), column("at", a, b), column("time", c, d))',
        'column("d", 1.5, 2.25)',
        "array($1, $2.5)",
        'array("a", "b")',
        "array(1.0, 2.5)",
    ],
)
def test_results_out_in_bulk_match_cell_by_cell(source):
    result = zerith.evaluate_expression(source, MICROS)
    assert result._arrow_columns() is not None
    # A result back from a pickle has only its Python value.
    cells = pickle.loads(pickle.dumps(result))
    assert cells._arrow_columns() is None
    assert zerith.to_arrow(result).equals(zerith.to_arrow(cells))
    bulk_frame, cells_frame = zerith.to_pandas(result), zerith.to_pandas(cells)
    if isinstance(bulk_frame, pd.DataFrame):
        pd.testing.assert_frame_equal(bulk_frame, cells_frame)
    else:
        pd.testing.assert_series_equal(bulk_frame, cells_frame)


def test_a_result_converts_its_value_once_when_asked():
    result = zerith.evaluate_expression('table(column("n", 1, 2))')
    frame = zerith.to_pandas(result)
    assert result.value == {"n": [1, 2]}
    assert result.value is result.value
    assert frame["n"].tolist() == [1, 2]
    assert repr(result) == "EvaluatedResult(value={'n': [1, 2]}, category='table{n: int}', variables=[])"
