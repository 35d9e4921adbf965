"""reduce() bodies that append to their accumulator: same results as written,
and nothing shared with the accumulator is changed."""
import pytest

import zerith
from support import failure


@pytest.mark.parametrize(
    "source, variables, expected",
    [
        ('reduce(range(0, 4), "", |a, x| concat(a, "ab"))', {}, "abababab"),
        ('reduce(range(0, 3), "<", |a, x| concat(a, x::TEXT, "-"))', {}, "<0-1-2-"),
        ('reduce(split("a b c", " "), "", |a, x| concat(a, array(x, x)))', {}, "aabbcc"),
        # A boolean after the accumulator makes concat's separator form.
        ('reduce(range(0, 3), "x", |a, x| concat(a, true, "", "y"))', {}, "y"),
        ('reduce(range(0, 3), start, |a, x| concat(a, "z"))', {"start": "s"}, "szzz"),
        ("reduce(range(0, 3), array(9), |a, x| extend(a, x))", {}, [9, 0, 1, 2]),
        ("reduce(range(0, 3), array(9), |a, x| extend(a, array(x, x)))", {}, [9, 0, 0, 1, 1, 2, 2]),
        # The accumulator read again on the right is left to the general path.
        ("reduce(range(0, 3), array(1), |a, x| extend(a, a))", {}, [1] * 8),
        ('reduce(range(0, 3), "a", |a, x| concat(a, a))', {}, "a" * 8),
    ],
)
def test_appending_folds_give_the_written_result(source, variables, expected):
    assert zerith.evaluate(source, variables) == expected


def test_a_shared_start_value_is_not_changed():
    calculator = zerith.Calculator()
    calculator.eval("let start = array(1, 2)")
    assert calculator.eval("reduce(range(0, 3), start, |a, x| extend(a, x))") == [1, 2, 0, 1, 2]
    assert calculator.eval("let grown = reduce(range(0, 2), start, |a, x| extend(a, 5)); start") == [1, 2]
    assert calculator.eval("grown") == [1, 2, 5, 5]


@pytest.mark.parametrize(
    "source, expected",
    [
        (
            'reduce(range(0, 20), pad_left("", 10000000), |a, x| concat(a, pad_left("", 5000000)))',
            "concat() would produce a text of 105000000 bytes; the limit is 100000000. (at position 52)",
        ),
        (
            'len(split(pad_left("", 50000000), " "))',
            "A collection can hold at most 50000000 elements; this one would hold 50000001. (at position 4)",
        ),
    ],
)
def test_oversized_results_are_refused(source, expected):
    assert failure(source).startswith(expected)
