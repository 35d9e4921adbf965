"""Row formulas and group totals over Dask DataFrames, partition by partition.

`apply(ddf, source)` evaluates a row formula, as `extend` and `filter` take it
(`[price] * [qty]`, `[qty] > 2`), over every partition through
`map_partitions`, and gives a Dask Series aligned with the frame: assign it as
a column, or index the frame with it when it is boolean. `groupby(ddf, group,
column, function)` is the language's `groupby` over the whole frame, computed
as partial totals per partition that are then combined in a tree, so no
partition ever meets another's rows.

Dask turns object columns into strings unless told not to
(`dask.config.set({"dataframe.convert-string": False})`): hold decimals and
money in Arrow decimal columns (what `to_pandas` gives) or switch that off.
dask is imported only by `groupby`, and pandas only when called.
"""
from __future__ import annotations

import json
from typing import Any

from zerith._frames import arrow_type, arrow_values, buffered_array, inner, named, split_top_level, zerith_error
from zerith._zerith import ExpressionError, ZerithError, check, evaluate, evaluate_expression

# The formula's column while it is computed; its last column either way.
VALUE = "zerith_value"
# What each aggregate's partial totals are, and how partials combine into one.
PARTIALS = {"sum": ["sum"], "count": ["count"], "min": ["min"], "max": ["max"], "avg": ["sum", "count"]}
COMBINE = {"sum": "sum", "count": "sum", "min": "min", "max": "max"}
# The partial columns' names, apart from any the frame may have.
PARTIAL_NAMES = {step: f"zerith_{step}" for step in COMBINE}


# What the formula is wrapped in; its errors are placed in the formula as written.
WRAPPER = f'extend(t, "{VALUE}", '


def _formula(source: str) -> str:
    return f"{WRAPPER}{source})"


def _in_formula(error: Any) -> ZerithError:
    """The wrapped formula's error, its position counted in the formula itself."""
    position = error.position
    if position is None or position < len(WRAPPER):
        return zerith_error(error.message)
    position -= len(WRAPPER)
    placed = ZerithError(f"{error.message} (at position {position})")
    placed.message, placed.position = error.message, position
    return placed


def _series_dtype(type_text: str) -> Any:
    """The pandas dtype of a result column; decimals (whose scale varies from
    partition to partition) stay exact as Python Decimals."""
    import pandas as pd
    import pyarrow as pa

    if "decimal" in type_text:
        return object
    try:
        return pd.ArrowDtype(arrow_type(pa, type_text, [], "the formula's result"))
    except ZerithError:  # no Arrow type: structs, enums, complex numbers ...
        return object


def _formula_values(part: Any, source: str, dtype: Any, name: str | None) -> Any:
    import pandas as pd
    import pyarrow as pa

    if len(part) == 0:
        return pd.Series([], dtype=dtype, index=part.index, name=name)
    try:
        result = evaluate_expression(source, {"t": part})
    except ExpressionError as error:
        raise _in_formula(error) from None
    found = result._arrow_columns()
    described = found[1][-1][1] if found else None
    if dtype is object or described is None:
        values = list(result.value.values())[-1]  # type: ignore[union-attr]
        if dtype is object:
            return pd.Series(values, dtype=object, index=part.index, name=name)
        array = pa.array(arrow_values(values), type=dtype.pyarrow_dtype)
    else:
        # Straight from the engine's buffers: no Python object per cell.
        array = buffered_array(pa, described, found[0])
    return pd.Series(pd.arrays.ArrowExtensionArray(array), index=part.index, name=name)


def apply(ddf: Any, source: str, name: str | None = None) -> Any:
    """The row formula `source` for every row of `ddf`, as a Dask Series.

    The result's type is checked against the frame's first row (found in the
    first partition that has one); every partition is then converted and
    evaluated on its own worker, where the compiled formula is cached."""
    import pandas as pd

    sample = ddf.head(1, npartitions=-1)
    if len(sample) == 0:
        raise zerith_error("Can't apply a formula to a Dask DataFrame without rows.")
    try:
        category = check(_formula(source), {"t": sample})
    except ZerithError as error:
        raise _in_formula(error) from None
    dtype = _series_dtype(named(split_top_level(inner(category))[-1])[1])
    meta = pd.Series([], dtype=dtype, name=name)
    return ddf.map_partitions(_formula_values, _formula(source), dtype, name, meta=meta)


# Group totals: a partial is a dict of columns, the group's keys and each
# partial total, as plain Python values from which the engine takes the types back.

def _text(name: str) -> str:
    """A text literal: JSON's escapes are the language's."""
    return json.dumps(name, ensure_ascii=False)


def _totals(frame: Any, group: str, function: str, column_of: Any, step_function: Any) -> dict[str, list[Any]]:
    """The partial totals `function` needs, each step grouping `column_of(step)` by `step_function(step)`."""
    totals: dict[str, list[Any]] = {}
    for step in PARTIALS[function]:
        texts = ", ".join(_text(text) for text in (group, column_of(step), step_function(step)))
        keys, values = evaluate(f"groupby(t, {texts})", {"t": frame}).values()  # type: ignore[union-attr]
        totals[group], totals[PARTIAL_NAMES[step]] = list(keys), list(values)
    return totals


def _partial(part: Any, group: str, column: str, function: str) -> dict[str, list[Any]] | None:
    if len(part) == 0:
        return None
    return _totals(part, group, function, lambda step: column, lambda step: step)


def _combine(partials: list[dict[str, list[Any]] | None], group: str, function: str) -> dict[str, list[Any]] | None:
    import pandas as pd

    present = [partial for partial in partials if partial is not None]
    if not present:
        return None
    joined = pd.DataFrame({name: [value for partial in present for value in partial[name]] for name in present[0]})
    return _totals(joined, group, function, PARTIAL_NAMES.get, COMBINE.get)


def _finish(partial: dict[str, list[Any]] | None, group: str, column: str, function: str) -> Any:
    import pandas as pd

    from zerith._frames import to_pandas

    if partial is None:
        raise zerith_error("Can't group a Dask DataFrame without rows.")
    name = "count" if function == "count" else f"{function}_{column}"
    if function == "avg":
        total, count = PARTIAL_NAMES["sum"], PARTIAL_NAMES["count"]
        source = f"select(extend(t, {_text(name)}, [{total}] / [{count}]), {_text(group)}, {_text(name)})"
    else:
        source = f"rename(t, {_text(PARTIAL_NAMES[function])}, {_text(name)})"
    return to_pandas(evaluate_expression(source, {"t": pd.DataFrame(partial)}))


def groupby(ddf: Any, group: str, column: str, function: str, split_every: int = 8) -> Any:
    """`groupby(t, group, column, function)` over the whole of `ddf`, as a Dask
    Delayed whose result is the typed pandas DataFrame."""
    from dask.delayed import delayed

    if function not in PARTIALS:
        raise zerith_error('groupby()\'s aggregate function must be one of ["sum", "avg", "min", "max", "count"].')
    level = [delayed(_partial)(part, group, column, function) for part in ddf.to_delayed()]
    while len(level) > 1:
        level = [delayed(_combine)(level[i:i + split_every], group, function)
                 for i in range(0, len(level), split_every)]
    return delayed(_finish)(level[0], group, column, function)
