"""zerith: a small, statically typed calculation language with exact decimals."""
from zerith._zerith import (
    Calculator,
    Complex,
    Currency,
    Duration,
    EvaluatedResult,
    ExpressionError,
    Percent,
    Tonnage,
    ZerithError,
    check,
    evaluate,
    evaluate_expression,
    evaluate_script,
    render,
)

__all__ = [
    "evaluate",
    "evaluate_script",
    "evaluate_expression",
    "check",
    "render",
    "Calculator",
    "Currency",
    "Tonnage",
    "Percent",
    "Duration",
    "Complex",
    "EvaluatedResult",
    "ZerithError",
    "ExpressionError",
]
