"""pandas DataFrames and pyarrow Tables as table variables.

The extension calls `table_columns` when such an object arrives (so pandas and
pyarrow are never imported by zerith itself) and builds the table from what it
returns: each column's name, its zerith type when the dtype decides it (None
when the elements must), and its cells as plain Python values, None for a
missing cell.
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


def refuse(name: str, dtype: Any) -> ZerithError:
    return zerith_error(f"Can't convert column {name!r} of type {dtype} to a zerith column.")


def arrow_columns(table: Any) -> list[tuple[str, str | None, list[Any]]]:
    columns = []
    for field, column in zip(table.schema, table.columns):
        type_text = str(field.type)
        if getattr(field.type, "tz", None):
            raise zerith_error(f"Can't convert column {field.name!r}: its date-times have a time zone.")
        zerith_type = next((zt for prefix, zt in ARROW_TYPES if type_text.startswith(prefix)), None)
        if zerith_type is None:
            raise refuse(field.name, type_text)
        columns.append((str(field.name), zerith_type, [plain(value) for value in column.to_pylist()]))
    return columns


def pandas_columns(frame: Any) -> list[tuple[str, str | None, list[Any]]]:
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
        cells = series.tolist()
        # Plain int, float, bool and str columns are Python values already.
        python_values = zerith_type == "text" or getattr(dtype, "kind", "O") in "iubf"
        if not python_values or series.hasnans:
            cells = [plain(value) for value in cells]
        columns.append((str(name), zerith_type, cells))
    return columns


def table_columns(data: Any) -> list[tuple[str, str | None, list[Any]]]:
    if hasattr(data, "schema") and hasattr(data, "columns") and hasattr(data, "num_rows"):
        return arrow_columns(data)
    return pandas_columns(data)
