"""Inputs found by fuzzing that once hung, crashed or exhausted memory."""

import pytest

import zerith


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
