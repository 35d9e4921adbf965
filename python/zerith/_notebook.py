"""Notebooks: HTML for results and the `%%zerith` cell magic.

`%load_ext zerith` registers the magic; every `%%zerith` cell of a notebook
runs in that notebook's one Calculator, so a `let` in one cell is seen by the
next. A table shows as an HTML table, any other value as its text, and an
error as the failing line with a caret under the failing character.
"""
from __future__ import annotations

import html
import sys
from typing import Any

from zerith._zerith import Calculator, EvaluatedResult, ExpressionError, ZerithError


def cell_text(value: Any) -> str:
    """A cell as the session prints it: blank empty, booleans in lower case."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    # Only a loaded datetime module makes datetimes; zerith works without it.
    datetime = sys.modules.get("datetime")
    if datetime is not None and isinstance(value, datetime.datetime):
        return value.isoformat(" ")
    if isinstance(value, list):
        return "[" + ", ".join(cell_text(item) for item in value) + "]"
    return str(value)


def result_html(result: EvaluatedResult) -> str:
    """What a notebook shows for an EvaluatedResult."""
    category = f'<small style="opacity:.6">{html.escape(result.category)}</small>'
    value = result.value
    if isinstance(value, dict) and result.category.startswith("table{"):
        head = "".join(f"<th>{html.escape(name)}</th>" for name in value)
        rows = zip(*value.values())
        body = "".join("<tr>" + "".join(f"<td>{html.escape(cell_text(cell))}</td>" for cell in row) + "</tr>"
                       for row in rows)
        return f"<table><thead><tr>{head}</tr></thead><tbody>{body}</tbody></table>{category}"
    return f"<code>{html.escape(cell_text(value))}</code> {category}"


class ErrorReport:
    """An error with the failing line and a caret under its column."""

    def __init__(self, source: str, error: ZerithError | ExpressionError) -> None:
        message = error.message if error.message is not None else str(error)
        lines = [f"error: {message}"]
        if error.line is not None and error.column is not None:
            lines[:0] = [source.splitlines()[error.line - 1] if source.splitlines() else "",
                         " " * (error.column - 1) + "^"]
        self.text = "\n".join(lines)

    def __repr__(self) -> str:
        return self.text

    def _repr_html_(self) -> str:
        return f'<pre style="color:#b00">{html.escape(self.text)}</pre>'


def run_cell(calculator: Calculator, source: str) -> EvaluatedResult | ErrorReport | None:
    try:
        category = calculator.check(source)
        value = calculator.eval(source)
    except ZerithError as error:
        return ErrorReport(source, error)
    if value is None and category == "blank":
        return None
    return EvaluatedResult._restore(value, category, [])


def load_ipython_extension(ipython: Any) -> None:
    calculator = Calculator()

    def zerith(line: str, cell: str) -> EvaluatedResult | ErrorReport | None:
        return run_cell(calculator, cell)

    ipython.register_magic_function(zerith, magic_kind="cell", magic_name="zerith")
