"""zerith: a small, statically typed calculation language with exact decimals."""
__version__ = "0.1.0"

from zerith._zerith import (
    Calculator,
    Complex,
    Currency,
    Duration,
    EvaluatedResult,
    ExpressionError,
    Limits,
    Percent,
    Program,
    Tonnage,
    ZerithError,
    build_table,
    check,
    compile,
    editor_types,
    evaluate,
    evaluate_expression,
    evaluate_script,
    limits,
    parse_schema_spec,
    render,
)

from zerith._frames import to_arrow, to_pandas
from zerith._notebook import load_ipython_extension
from zerith._types import CellProblem, Input, SchemaSpec, ScriptResult, Value, Variables

__all__ = [
    "evaluate",
    "evaluate_script",
    "evaluate_expression",
    "check",
    "render",
    "compile",
    "build_table",
    "parse_schema_spec",
    "editor_types",
    "to_pandas",
    "to_arrow",
    "Calculator",
    "limits",
    "Limits",
    "Currency",
    "Tonnage",
    "Percent",
    "Duration",
    "Complex",
    "EvaluatedResult",
    "Program",
    "ZerithError",
    "ExpressionError",
    "Value",
    "Input",
    "Variables",
    "ScriptResult",
    "CellProblem",
    "SchemaSpec",
]
