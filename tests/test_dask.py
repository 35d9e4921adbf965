"""zerith.dask on a local cluster of worker processes: every answer equals the
engine's own over the whole pandas frame."""
import json
from decimal import Decimal

import pytest

import zerith

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
pd = pytest.importorskip("pandas")
pa = pytest.importorskip("pyarrow")
import zerith.dask as zd  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as connected:
            yield connected


@pytest.fixture(scope="module")
def orders():
    # Decimals in an Arrow column: dask would turn an object column into strings.
    price = pd.array([Decimal("1.5"), Decimal("2"), Decimal("0.25")] * 6, dtype=pd.ArrowDtype(pa.decimal128(10, 2)))
    return pd.DataFrame({"item": list("abacba") * 3, "qty": range(18), "price": price})


def partitioned(frame, parts=4):
    return dd.from_pandas(frame, npartitions=parts)


def whole(source, frame):
    """The formula's column over the whole frame, quantities as their amounts (as Arrow holds them)."""
    values = zerith.evaluate(f'extend(t, "v", {source})', {"t": frame})["v"]
    return [getattr(value, "amount", value) for value in values]


@pytest.mark.parametrize(
    "source, dtype",
    [
        ("[qty] * [price]", "object"),  # decimals keep their exact digits
        ("([qty] * [price])::CURRENCY", "decimal128(38, 2)[pyarrow]"),
        ("[qty] * 2 + 1", "int64[pyarrow]"),
        ("[item] == \"a\"", "bool[pyarrow]"),
        ("upper([item])", "string[pyarrow]"),
    ],
)
def test_apply_matches_extend_over_the_whole_frame(client, orders, source, dtype):
    values = zd.apply(partitioned(orders), source, name="v")
    assert str(values.dtype) == dtype
    computed = values.compute()
    assert computed.name == "v"
    assert computed.index.tolist() == orders.index.tolist()
    assert computed.tolist() == whole(source, orders)


def test_a_boolean_formula_filters_and_a_value_assigns(client, orders):
    frame = partitioned(orders)
    kept = frame[zd.apply(frame, "[qty] % 4 == 0")].compute()
    assert kept["qty"].tolist() == zerith.evaluate("filter(t, [qty] % 4 == 0)", {"t": orders})["qty"]
    extended = frame.assign(total=zd.apply(frame, "[qty] * [price]")).compute()
    assert extended["total"].tolist() == whole("[qty] * [price]", orders)


@pytest.mark.parametrize("function", ["sum", "avg", "min", "max", "count"])
@pytest.mark.parametrize("column", ["qty", "price"])
def test_groupby_combines_partials_into_the_whole_frames_totals(client, orders, column, function):
    # Rows with qty < 6 fill the first partition only: it is left empty, and
    # group "c" misses from some partitions. Six partitions two at a time make
    # a tree of three levels.
    frame = partitioned(orders, parts=6)
    frame = frame[frame.qty >= 6]
    source = f"groupby(t, {json.dumps('item')}, {json.dumps(column)}, {json.dumps(function)})"
    expected = zerith.to_pandas(zerith.evaluate_expression(source, {"t": orders[orders.qty >= 6]}))
    result = zd.groupby(frame, "item", column, function, split_every=2).compute()
    pd.testing.assert_frame_equal(result, expected)


def test_groupby_of_one_partition_needs_no_combining(client, orders):
    expected = zerith.to_pandas(zerith.evaluate_expression('groupby(t, "item", "price", "avg")', {"t": orders}))
    pd.testing.assert_frame_equal(zd.groupby(partitioned(orders, parts=1), "item", "price", "avg").compute(), expected)


@pytest.mark.parametrize(
    "call, message",
    [
        # positions count in the formula as written
        (lambda frame: zd.apply(frame, "[qty] + \"a\""),
         "\"+\" is not defined for a whole number and a text value. (at position 6)"),
        (lambda frame: zd.apply(frame, "[qty] / ([qty] - 3)").compute(), "Cannot divide by zero. (at position 6)"),
        (lambda frame: zd.apply(frame[frame.qty > 99], "[qty]"),
         "Can't apply a formula to a Dask DataFrame without rows."),
        (lambda frame: zd.groupby(frame, "item", "qty", "median"), "groupby()'s aggregate function must be one of"),
        (lambda frame: zd.groupby(frame, "nope", "qty", "sum").compute(), "\"nope\" is not a column of this table"),
        (lambda frame: zd.groupby(frame[frame.qty > 99], "item", "qty", "sum").compute(),
         "Can't group a Dask DataFrame without rows."),
    ],
)
def test_failures_are_zerith_errors(client, orders, call, message):
    with pytest.raises(zerith.ZerithError) as caught:
        call(partitioned(orders))
    assert message in str(caught.value)
