"""Decimal and amount lanes held in either form (a 64-bit magnitude while
every cell fits, else full width) read, move and convert exactly alike."""
import pickle
from decimal import Decimal

import pytest

import zerith
from support import guarded, on_and_off, same
from zerith import _zerith

BELOW = "18446744073709551615"  # 2^64 - 1: the largest magnitude a narrow cell holds
ABOVE = "18446744073709551616"  # 2^64
LARGEST = "79228162514264337593543950335"
EVERY_SCALE = [f"{'-' if s % 2 else ''}{BELOW[:max(1, 20 - s)]}{'.' + '7' * s if s else ''}" for s in range(29)]
SIGNED_ZEROS = ["-0", "-0.000", "0.00", "0"]

COLUMNS = {
    "narrow": ["1.5", "-0.125", BELOW, "-" + BELOW[:-1] + ".5", *SIGNED_ZEROS],
    "every scale": EVERY_SCALE,
    "wide first": [ABOVE, "1.5", "-0", "2"],
    "wide last": ["1.5", "-0", "0.0000000000000000000000000001", "-" + LARGEST],
    "wide between": ["3", BELOW, ABOVE, "-" + BELOW, "-0.0"],
}


def table_of(cells, currency=False):
    """A table of a decimal (or currency) column `d` of the cells beside an int column `n`, and its variables."""
    names = [f"c{i}" for i in range(len(cells))]
    values = {name: (zerith.Currency(c) if currency else Decimal(c)) for name, c in zip(names, cells)}
    return f'table(column("n", {", ".join(str(i) for i in range(len(cells)))}), column("d", {", ".join(names)}))', values


@pytest.mark.parametrize("cells", COLUMNS.values(), ids=COLUMNS)
def test_cells_read_back_as_written(cells):
    t, values = table_of(cells)
    expected = [Decimal(c) for c in cells]
    assert same(zerith.evaluate(f"{t}::d", values), expected)


VERBS = [
    "filter({t}, [d] > 1)",
    "filter({t}, [n] % 2 = 0)",
    "sort({t}, [d])",
    "sort({t}, [d], true)",
    'groupby(extend({t}, "g", [n] % 2), "g", "d", "sum")',
    'extend({t}, "x", [d] * 2 + [d])',
    'extend({t}, "x", -[d])',
    'extend({t}, "x", [d] * 10000000000)',
    "sum({t}::d)",
    "min({t}::d)",
    "max({t}::d)",
    "map({t}::d, [_] - 0.5)",
    "filter({t}::d, [_] <= 0)",
    "reduce({t}::d, 0, [acc] + [_])",
]


@pytest.mark.parametrize("verb", VERBS)
@pytest.mark.parametrize("cells", COLUMNS.values(), ids=COLUMNS)
def test_verbs_over_either_form_agree_with_the_element_road(verb, cells):
    t, values = table_of(cells)
    source = verb.format(t=t)
    on, off = on_and_off(_zerith._bulk_kernels, lambda: guarded(lambda: zerith.evaluate_expression(source, values)))
    assert same(on.value, off.value) if hasattr(on, "value") else on == off
    if hasattr(on, "value"):
        assert on.category == off.category


@pytest.mark.parametrize("cells", COLUMNS.values(), ids=COLUMNS)
def test_moved_rows_keep_every_cell(cells):
    t, values = table_of(cells)
    expected = [Decimal(c) for c in cells]
    in_order = sorted(range(len(cells)), key=lambda i: expected[i])
    assert same(zerith.evaluate(f"sort({t}, [d])", values)["d"], [expected[i] for i in in_order])
    assert same(zerith.evaluate(f"filter({t}, [n] % 2 = 1)", values)["d"], expected[1::2])


def test_currency_lanes_in_either_form():
    for cells in (["1.25", "-0", "2"], ["1.25", "1844674407370955161.61", "-2"]):
        t, values = table_of(cells, currency=True)
        on, off = on_and_off(_zerith._bulk_kernels, lambda: zerith.evaluate(f'extend({t}, "x", [d] * 3 - [d])', values))
        assert on == off
        assert on["d"] == [values[f"c{i}"] for i in range(len(cells))]


# Results of more than one window, a magnitude of 2^64 - 1 kept and one of 2^64
# or more leaving the narrow form, in the first window or a later one.
LONG_RESULTS = [
    "map(range(0, 5000), [_] * 1.5)",
    "map(range(0, 5000), if([_] = 4500, 1844674407370955161.5, [_] * 0.25))",
    "map(range(0, 5000), if([_] = 4500, 1844674407370955161.6, [_] * 0.25))",
    "map(range(0, 5000), if([_] = 4500, 1844674407370955161.5, [_] * 0.25) + 0.1)",
    "map(range(0, 5000), [_] * 3689348814741910323.5)",
    "sum(map(range(0, 5000), [_] * 3689348814741910323.5))",
    'extend(t, "x", [n] * 0.5 + if([n] = 4999, 18446744073709551616.0, 0.0))',
    'extend(t, "x", $1 * [n] + if([n] = 2100, $184467440737095516.16, $0))',
]


@pytest.fixture(scope="module")
def session():
    """A session holding `t`, a table of 5,000 int rows `n`."""
    calculator = zerith.Calculator()
    calculator.eval("struct R { n: int }")
    calculator.eval('let t = table("n:int", map(range(0, 5000), |x| R { n: x }))')
    return calculator


@pytest.mark.parametrize("source", LONG_RESULTS)
def test_results_that_leave_the_narrow_form_match_the_element_road(source, session):
    on, off = on_and_off(_zerith._bulk_kernels, lambda: guarded(lambda: session.eval(source)))
    assert same(on, off)


# Arrow's decimals hold 38 digits at the column's largest scale.
@pytest.mark.parametrize("cells", [COLUMNS["narrow"], COLUMNS["wide first"], COLUMNS["wide between"]])
def test_conversions_out_match_the_cell_road(cells):
    pytest.importorskip("pyarrow")
    pd = pytest.importorskip("pandas")
    result = zerith.evaluate_expression(*table_of(cells))
    assert result._arrow_columns() is not None
    cell_road = pickle.loads(pickle.dumps(result))
    assert zerith.to_arrow(result).equals(zerith.to_arrow(cell_road))
    pd.testing.assert_frame_equal(zerith.to_pandas(result), zerith.to_pandas(cell_road))
