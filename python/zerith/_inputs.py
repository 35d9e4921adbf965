"""pandas DataFrames and pyarrow Tables as table variables.

The extension calls `table_columns` when such an object arrives (so pandas and
pyarrow are never imported by zerith itself) and builds the table from what it
returns: each column's name, its zerith type when the dtype decides it (None
when the elements must), and its cells: as buffers the extension decodes in
bulk (NumPy and Arrow columns without missing values), else as plain Python
values, None for a missing cell.
"""
from __future__ import annotations

import datetime
from typing import Any

from zerith._frames import zerith_error
from zerith._zerith import Duration, ZerithError

# Arrow type ids by their text prefix, checked in order.
ARROW_TYPES = [
    ("bool", "boolean"), ("int", "int"), ("uint", "int"), ("halffloat", "decimal"), ("float", "decimal"),
    ("double", "decimal"), ("decimal", "decimal"), ("string", "text"), ("large_string", "text"),
    ("date", "date"), ("timestamp", "datetime"), ("time", "time"),
    ("struct<months: int32, days: int32, seconds: int64>", "duration"),
]
PANDAS_KINDS = {"b": "boolean", "i": "int", "u": "int", "f": "decimal", "M": "datetime"}


def missing(value: Any) -> bool:
    """None, NaN, NaT and pandas' NA."""
    if value is None or type(value).__name__ == "NAType":
        return True
    try:
        return bool(value != value)  # NaN, NaT
    except (TypeError, ValueError):
        return False


def plain(value: Any) -> Any:
    """numpy and pandas scalars as the Python values the extension converts."""
    if missing(value):
        return None
    if isinstance(value, dict) and value.keys() == {"months", "days", "seconds"}:
        return Duration(value["months"], value["days"], value["seconds"])
    if hasattr(value, "to_pydatetime"):
        return value.to_pydatetime()
    if hasattr(value, "item") and not isinstance(value, (datetime.date, datetime.time)):
        return value.item()
    return value


# Nanoseconds in each datetime64 unit the extension reads.
UNIT_NANOS = {"s": 1_000_000_000, "ms": 1_000_000, "us": 1_000, "ns": 1}


def numpy_buffers(values: Any) -> tuple[Any, ...] | None:
    """A NumPy array without missing values as the buffers the extension
    decodes in bulk, or None where cells must go one by one."""
    import numpy as np

    kind = values.dtype.kind
    if kind == "i" or (kind == "u" and values.dtype.itemsize < 8):
        return ("int64", values.astype(np.int64, copy=False).tobytes())
    if kind == "f":
        return ("float64", values.astype(np.float64, copy=False).tobytes())
    if kind == "b":
        return ("bool", values.tobytes())
    if kind == "M":
        unit, step = np.datetime_data(values.dtype)
        if step == 1 and unit in UNIT_NANOS:
            return ("datetime64", values.view(np.int64).tobytes(), UNIT_NANOS[unit])
    return None


def arrow_buffers(array: Any) -> tuple[Any, ...] | None:
    """An Arrow array without nulls as buffers: texts as their offsets and
    bytes, numbers, booleans and date-times through NumPy."""
    import numpy as np
    import pyarrow as pa

    if array.null_count or len(array) == 0:
        return None
    kind = array.type
    if pa.types.is_string(kind) or pa.types.is_large_string(kind):
        width = 8 if pa.types.is_large_string(kind) else 4
        _, offsets, data = array.buffers()
        bounds = np.frombuffer(offsets, dtype=np.int64 if width == 8 else np.int32)
        bounds = bounds[array.offset : array.offset + len(array) + 1]
        return ("utf8", bounds.tobytes(), data.to_pybytes() if data is not None else b"", width)
    if pa.types.is_integer(kind) or pa.types.is_floating(kind) or pa.types.is_boolean(kind) or (
        pa.types.is_timestamp(kind) and kind.tz is None
    ):
        return numpy_buffers(array.to_numpy(zero_copy_only=False))
    return None


def arrow_array(values: Any) -> Any:
    """One Arrow array from an Arrow column or a pandas Arrow-backed array."""
    import pyarrow as pa

    array = values if isinstance(values, (pa.Array, pa.ChunkedArray)) else pa.array(values)
    return array.combine_chunks() if isinstance(array, pa.ChunkedArray) else array


def refuse(name: str, dtype: Any) -> ZerithError:
    return zerith_error(f"Can't convert column {name!r} of type {dtype} to a zerith column.")


def arrow_columns(table: Any) -> list[tuple[str, str | None, Any]]:
    columns = []
    for field, column in zip(table.schema, table.columns):
        type_text = str(field.type)
        if getattr(field.type, "tz", None):
            raise zerith_error(f"Can't convert column {field.name!r}: its date-times have a time zone.")
        zerith_type = next((zt for prefix, zt in ARROW_TYPES if type_text.startswith(prefix)), None)
        if zerith_type is None:
            raise refuse(field.name, type_text)
        cells = None if type_text.startswith("decimal") else arrow_buffers(arrow_array(column))
        if cells is None:
            cells = [plain(value) for value in column.to_pylist()]
        columns.append((str(field.name), zerith_type, cells))
    return columns


def pandas_columns(frame: Any) -> list[tuple[str, str | None, Any]]:
    columns = []
    for name, series in frame.items():
        dtype = series.dtype
        if type(dtype).__name__ == "StringDtype":
            zerith_type: str | None = "text"
        elif getattr(dtype, "pyarrow_dtype", None) is not None:
            zerith_type = next((zt for prefix, zt in ARROW_TYPES if str(dtype.pyarrow_dtype).startswith(prefix)), None)
            if zerith_type is None:
                raise refuse(str(name), dtype)
        elif getattr(dtype, "tz", None) is not None:
            raise zerith_error(f"Can't convert column {str(name)!r}: its date-times have a time zone.")
        elif getattr(dtype, "kind", "O") in PANDAS_KINDS:
            zerith_type = PANDAS_KINDS[dtype.kind]
        elif getattr(dtype, "kind", "O") == "O":
            zerith_type = None
        else:
            raise refuse(str(name), dtype)
        columns.append((str(name), zerith_type, series_cells(series, zerith_type)))
    return columns


def series_cells(series: Any, zerith_type: str | None) -> Any:
    """A column's buffers where it has any and no missing cell, else its cells."""
    dtype = series.dtype
    arrow_backed = getattr(dtype, "pyarrow_dtype", None) is not None or getattr(dtype, "storage", None) == "pyarrow"
    if zerith_type is not None and not series.hasnans:
        if arrow_backed and "decimal" not in str(dtype):
            buffers = arrow_buffers(arrow_array(series.array))
        elif not arrow_backed and getattr(dtype, "kind", "O") in "iubfM":
            buffers = numpy_buffers(series.to_numpy())
        else:
            buffers = None
        if buffers is not None:
            return buffers
    cells = series.tolist()
    # Plain int, float, bool and str columns are Python values already.
    python_values = zerith_type == "text" or getattr(dtype, "kind", "O") in "iubf"
    if not python_values or series.hasnans:
        cells = [plain(value) for value in cells]
    return cells


def table_columns(data: Any) -> list[tuple[str, str | None, Any]]:
    if hasattr(data, "schema") and hasattr(data, "columns") and hasattr(data, "num_rows"):
        return arrow_columns(data)
    return pandas_columns(data)
