"""The shapes of values and dict results, for annotations (`zerith.Value`, ...)."""
from typing import TYPE_CHECKING, TypeAlias, TypedDict, Union

if TYPE_CHECKING:  # zerith imports, and serves other values, without these modules
    import datetime
    from decimal import Decimal

from zerith._zerith import Complex, Currency, Duration, Percent, Tonnage

# What a result converts to: tables and structs come back as dicts, arrays,
# columns and matrices as lists, enums and function values as their text.
Value: TypeAlias = Union[
    None, bool, int, "Decimal", str, "datetime.date", "datetime.datetime", "datetime.time",
    Currency, Tonnage, Percent, Duration, Complex,
    list["Value"], dict[str, "Value"],
]
# What a variable may be: a list or tuple becomes an array; a pandas DataFrame
# or a pyarrow Table becomes a table (neither library ships types, so mypy
# sees them as Any, which passes).
Input: TypeAlias = Union[
    None, bool, int, float, "Decimal", str, "datetime.date", "datetime.datetime", "datetime.time", "datetime.timedelta",
    Currency, Tonnage, Percent, Duration, Complex,
    list["Input"], tuple["Input", ...],
]
Variables: TypeAlias = Union[dict[str, Input], None]
Number: TypeAlias = Union[int, float, "Decimal", str]


class ScriptResult(TypedDict):
    value: Value
    bindings: dict[str, Value]
    assigned: str | None


class CellProblem(TypedDict):
    row: int
    column: int
    message: str


class BuiltTable(TypedDict):
    table: dict[str, list[Value]] | None
    errors: list[CellProblem]


class SchemaColumn(TypedDict):
    name: str
    type: str
    formula: str


class SchemaSpec(TypedDict):
    schema: list[SchemaColumn]
    rows: list[list[str]]


class EditorType(TypedDict):
    key: str
    label: str
