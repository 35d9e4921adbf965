"""Results as pandas and Arrow data with exact column types.

A table result is a plain dict of lists, which no longer says its column
types; an `EvaluatedResult` does (its `category`, e.g.
`table{price: currency, qty: int}`), so pass that when a column may be empty
or blank. A plain value works too: each column's type is then read from its
elements. pandas and pyarrow are imported only here, when called.
"""
from __future__ import annotations

import functools
from typing import TYPE_CHECKING, Any

from zerith._zerith import Complex, Currency, Duration, EvaluatedResult, Percent, Tonnage, ZerithError

if TYPE_CHECKING:
    import pandas  # type: ignore[import-not-found, import-untyped, unused-ignore]
    import pyarrow  # type: ignore[import-not-found, import-untyped, unused-ignore]

# Decimal places the engine keeps for each quantity's amount.
QUANTITY_SCALES = {"currency": 2, "tonnage": 3, "percent": 6}
QUANTITY_CLASSES = {Currency: "currency", Tonnage: "tonnage", Percent: "percent"}
# Checked in order: bool before int, datetime before date. Built on first use,
# so zerith imports (and serves non-decimal values) without the decimal module.
@functools.cache
def element_types() -> list[tuple[type, str]]:
    import datetime
    from decimal import Decimal

    return [
        (bool, "boolean"), (int, "int"), (Decimal, "decimal"), (str, "text"), (datetime.datetime, "datetime"),
        (datetime.date, "date"), (datetime.time, "time"), (Duration, "duration"), (Complex, "complex"),
    ]


def zerith_error(message: str) -> ZerithError:
    """A ZerithError raised from Python, with its `message` like the engine's."""
    error = ZerithError(message)
    error.message = message
    return error


def split_top_level(text: str) -> list[str]:
    """`a: int, b: array{int}` -> the parts between commas outside braces."""
    parts, depth, start = [], 0, 0
    for index, char in enumerate(text):
        depth += {"{": 1, "}": -1}.get(char, 0)
        if char == "," and depth == 0:
            parts.append(text[start:index].strip())
            start = index + 1
    parts.append(text[start:].strip())
    return [part for part in parts if part]


def inner(type_text: str) -> str:
    return type_text[type_text.index("{") + 1 : -1]


def named(part: str) -> tuple[str, str]:
    name, _, type_text = part.partition(":")
    return name.strip().strip('"'), type_text.strip()


def element_type(values: list[Any], where: str) -> str:
    """The zerith type of a list's elements, read from the elements themselves."""
    found = {type_name(value) for value in values if value is not None}
    if len(found) != 1:
        reason = "no value to tell it by" if not found else "mixed types " + ", ".join(sorted(found))
        raise zerith_error(f"Can't tell the type of {where}: {reason}; pass the EvaluatedResult instead.")
    return found.pop()


def type_name(value: Any) -> str:
    for cls, name in QUANTITY_CLASSES.items():
        if isinstance(value, cls):
            return name
    if isinstance(value, list):
        return "array{" + element_type(value, "a nested array") + "}"
    for cls, name in element_types():
        if isinstance(value, cls):
            return name
    return type(value).__name__


def decimal_scale(values: list[Any]) -> int:
    from decimal import Decimal

    exponents = [value.as_tuple().exponent for value in values if isinstance(value, Decimal)]
    return max([0] + [-exponent for exponent in exponents if isinstance(exponent, int)])


def arrow_type(pa: Any, type_text: str, values: list[Any], where: str) -> pyarrow.DataType:
    if type_text in QUANTITY_SCALES:
        return pa.decimal128(38, QUANTITY_SCALES[type_text])
    simple = {
        "int": pa.int64(), "boolean": pa.bool_(), "text": pa.string(), "char": pa.string(), "date": pa.date32(),
        "datetime": pa.timestamp("us"), "time": pa.time64("us"),
        "duration": pa.struct([("months", pa.int32()), ("days", pa.int32()), ("seconds", pa.int64())]),
    }
    if type_text in simple:
        return simple[type_text]
    if type_text == "decimal":
        return pa.decimal128(38, decimal_scale(values))
    if type_text.startswith("array{"):
        items = [item for value in values if value is not None for item in value]
        return pa.list_(arrow_type(pa, inner(type_text), items, where))
    raise zerith_error(f"Can't convert {where} of type {type_text} to Arrow.")


def arrow_values(values: list[Any]) -> list[Any]:
    """Quantities as their amounts, durations as their three parts."""
    def plain(value: Any) -> Any:
        if isinstance(value, (Currency, Tonnage, Percent)):
            return value.amount
        if isinstance(value, Duration):
            return {"months": value.months, "days": value.days, "seconds": value.seconds}
        if isinstance(value, list):
            return [plain(item) for item in value]
        return value
    return [plain(value) for value in values]


def arrow_array(pa: Any, values: list[Any], type_text: str | None, where: str) -> pyarrow.Array:
    type_text = type_text or element_type(values, where)
    return pa.array(arrow_values(values), type=arrow_type(pa, type_text, values, where))


def columns_of(value: Any) -> tuple[dict[str, list[Any]], dict[str, str | None], bool]:
    """The columns, their declared types when known, and whether it is a table."""
    category = None
    if isinstance(value, EvaluatedResult):
        value, category = value.value, value.category
    if isinstance(value, dict) and (category is None or category.startswith("table{")):
        declared = dict(named(part) for part in split_top_level(inner(category))) if category else {}
        return value, {name: declared.get(name) for name in value}, True
    if isinstance(value, list):
        if category and category.startswith("column{"):
            name, type_text = named(inner(category))
            return {name: value}, {name: type_text}, False
        element = inner(category) if category and category.startswith("array{") else None
        return {"": value}, {"": element}, False
    shown = category or type(value).__name__
    raise zerith_error(f"Can't convert a {shown} to a DataFrame or an Arrow table; pass a table, column or array.")


def buffered_array(pa: Any, description: tuple[Any, ...], rows: int) -> pyarrow.Array:
    """An Arrow array over the buffers the extension filled for a column."""
    kind, *buffers = description
    if kind == "decimal":
        scale, data = buffers
        return pa.Array.from_buffers(pa.decimal128(38, scale), rows, [None, pa.py_buffer(data)])
    arrow_types = {
        "int64": pa.int64(), "bool": pa.bool_(), "date32": pa.date32(), "timestamp_us": pa.timestamp("us"),
        "time64_us": pa.time64("us"), "utf8": pa.string(),
    }
    return pa.Array.from_buffers(arrow_types[kind], rows, [None] + [pa.py_buffer(data) for data in buffers])


def buffered(pa: Any, result: EvaluatedResult) -> tuple[Any, str | None] | None:
    """What `converted` gives, straight from the engine's buffers: None unless
    every column has them."""
    found = result._arrow_columns()
    if found is None or any(description is None for _, description in found[1]):
        return None
    rows, columns = found
    arrays = {name: buffered_array(pa, description, rows) for name, description in columns}
    if result.category.startswith("table{"):
        return pa.table(arrays), None
    name, array = next(iter(arrays.items()))
    return array, name or None


def converted(value: Any) -> tuple[Any, str | None]:
    """The Arrow table, or the Arrow array and the column's name (None for an array)."""
    import pyarrow as pa

    if isinstance(value, EvaluatedResult):
        fast = buffered(pa, value)
        if fast is not None:
            return fast
    columns, types, is_table = columns_of(value)
    arrays = {name: arrow_array(pa, values, types[name], f"column {name!r}" if name else "the array")
              for name, values in columns.items()}
    if is_table:
        return pa.table(arrays), None
    name, array = next(iter(arrays.items()))
    return array, name or None


def to_arrow(value: Any) -> pyarrow.Table | pyarrow.Array:
    """A table as a `pyarrow.Table`, a column or an array as a `pyarrow.Array`."""
    return converted(value)[0]


def to_pandas(value: Any) -> pandas.DataFrame | pandas.Series:
    """A table as a DataFrame, a column or an array as a Series, every column
    typed by Arrow (`decimal128(38, 2)[pyarrow]` for money)."""
    import pandas as pd
    import pyarrow as pa

    data, name = converted(value)
    if isinstance(data, pa.Table):
        return data.to_pandas(types_mapper=pd.ArrowDtype)
    return pd.Series(data, dtype=pd.ArrowDtype(data.type), name=name)
