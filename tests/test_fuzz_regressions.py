"""Inputs found by fuzzing that once hung, crashed or exhausted memory."""
import sys
from pathlib import Path

import pytest

import zerith

FUZZ = Path(__file__).resolve().parent.parent / "tools" / "fuzz"
sys.path.insert(0, str(FUZZ))
from entry_points import run_one  # noqa: E402


@pytest.mark.parametrize(
    "source, message",
    [
        # Each map step kept the previous sequence alive: memory and time grew
        # with the square of the chain length.
        (
            "reduce(1..200000, 1..∞, |a, x| map(a, |y| y + 1)) |> take(2)",
            "A lazy sequence can hold at most 1000 pending map() and filter() steps; "
            "use take() to evaluate it first.",
        ),
        (
            "reduce(1..200000, 1..∞, |a, x| filter(a, |y| y > 0)) |> take(2)",
            "A lazy sequence can hold at most 1000 pending map() and filter() steps; "
            "use take() to evaluate it first.",
        ),
    ],
)
def test_fails_cleanly(source, message):
    with pytest.raises(zerith.ZerithError) as caught:
        zerith.evaluate(source)
    assert str(caught.value) == f"{message} (at position 33)"


def test_long_transform_chain_below_the_limit_still_runs():
    assert zerith.evaluate("reduce(1..1000, 1..∞, |a, x| map(a, |y| y + 1)) |> take(2)") == [1000, 1001]


@pytest.mark.parametrize("name", sorted(path.name for path in (FUZZ / "regressions").iterdir()))
def test_saved_fuzz_input_gives_a_value_or_an_error(name):
    # run_one lets only ZerithError/ExpressionError pass; anything else fails here.
    run_one((FUZZ / "regressions" / name).read_bytes())
