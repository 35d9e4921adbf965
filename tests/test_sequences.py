"""map, reduce, any, all, reverse over arrays and columns; lazy sequences and take."""

from decimal import Decimal

import pytest

import zerith

LIMIT_MESSAGE = (
    "take() examined 50000000 elements without finding {}; its filters may be too restrictive for a "
    "sequence this size."
)


def error_of(source):
    with pytest.raises(zerith.ExpressionError) as info:
        zerith.evaluate_expression(source)
    return info.value.message, info.value.position


@pytest.mark.parametrize(
    "source, value, type_text",
    [
        ("map(array(1, 2, 3), [_] * 2)", [2, 4, 6], "array{int}"),
        ("map(array(1, 2, 3), |x| x * 2)", [2, 4, 6], "array{int}"),
        ("map(array(1, 2), [_] > 1)", [False, True], "array{boolean}"),
        ('map(column("a", 1, 2), [_] + 1)', [2, 3], "array{int}"),
        ("map(filter(array(1, 2), [_] > 5), [_] * 2)", [], "array{int}"),
        # The outer element stays reachable inside an inner row closure.
        ("map(array(1, 2), |x| map(array(10, 20), |y| x + y))", [[11, 21], [12, 22]], "array{array{int}}"),
        ("map(array(1, 2), |x| reduce(array(10, 20), 0, |acc, y| acc + x * y))", [30, 60], "array{int}"),
        ("map(array(1, 2), |x| any(array(2, 3), |y| y = x))", [False, True], "array{boolean}"),
        ("map(array(1, 2), |x| map(array(10, 20), |x| x))", [[10, 20], [10, 20]], "array{array{int}}"),
        ("map(array(1, 2), |x| map(array(3), |y| map(array(5), |z| x * 100 + y * 10 + z)))",
         [[[135]], [[235]]], "array{array{array{int}}}"),
        ("reduce(array(1, 2, 3), 0, [acc] + [_])", 6, "int"),
        ("reduce(array(1, 2, 3), 10, |acc| acc + 1)", 13, "int"),
        ("reduce(array(1.5, 2.25), 0.0, |acc, x| acc + x)", Decimal("3.75"), "decimal"),
        ("reduce(filter(array(1), [_] > 5), 7, [acc] + [_])", 7, "int"),
        ("any(array(1, 2, 3), [_] > 2)", True, "boolean"),
        ("any(array(1, 2, 3), [_] > 3)", False, "boolean"),
        ("all(array(1, 2, 3), [_] > 0)", True, "boolean"),
        ("all(array(1, 2, 3), [_] > 1)", False, "boolean"),
        ("any(filter(array(1), [_] > 5), [_] > 0)", False, "boolean"),
        ("all(filter(array(1), [_] > 5), [_] > 0)", True, "boolean"),
        # The deciding element stops the walk: the division by zero never runs.
        ("any(array(1, 0), 1 / [_] = 1)", True, "boolean"),
        ("all(array(2, 0), 1 / [_] = 1)", False, "boolean"),
        ("reverse(array(1, 2, 3))", [3, 2, 1], "array{int}"),
        ('table(reverse(column("Unit Price", 1, 2)))', {"unit_price": [2, 1]}, "table{unit_price: int}"),
        ("take(1..∞, 5)", [1, 2, 3, 4, 5], "array{int}"),
        ("take(range(10, ∞, -3), 3)", [10, 7, 4], "array{int}"),
        ("take(1..∞, 0)", [], "array{int}"),
        ("take(map(1..∞, [_] * [_]), 5)", [1, 4, 9, 16, 25], "array{int}"),
        ("take(map(1..∞, [_] > 2), 3)", [False, False, True], "array{boolean}"),
        ("take(filter(1..∞, [_] % 2 = 0), 3)", [2, 4, 6], "array{int}"),
        ("take(map(filter(1..∞, [_] % 3 = 0), |n| n * 10), 2)", [30, 60], "array{int}"),
        ("take(filter(map(1..∞, [_] * 10), [_] > 25), 2)", [30, 40], "array{int}"),
        ("map(array(1, 2), |x| take(map(1..∞, |y| x * 10 + y), 2))", [[11, 12], [21, 22]], "array{array{int}}"),
        # The cursor saturates at the int limit instead of wrapping.
        ("take(range(9223372036854775806, ∞), 3)",
         [9223372036854775806, 9223372036854775807, 9223372036854775807], "array{int}"),
    ],
)
def test_values_and_types(source, value, type_text):
    assert zerith.evaluate(source) == value
    assert zerith.check(source) == type_text


@pytest.mark.parametrize(
    "source, text",
    [
        ("map(map(1..∞, [_] * 2), [_] + 1)", "<lazy 1..∞, 2 pending transforms>"),
        ("filter(1..∞, [_] > 2)", "<lazy 1..∞, 1 pending transform>"),
        # A lazy predicate runs only when take produces its element.
        ("filter(1..∞, 6 / (3 - [_]) > 0)", "<lazy 1..∞, 1 pending transform>"),
        # take does not consume the pending transforms.
        ("let s = map(1..∞, [_] * 2); let a = take(s, 3); s", "<lazy 1..∞, 1 pending transform>"),
    ],
)
def test_lazy_sequences_stay_pending(source, text):
    assert zerith.evaluate(source) == text


def test_transform_keeps_the_variables_it_was_built_with():
    assert zerith.evaluate("let k = 2; let s = map(1..∞, [_] * k); let k = 100; take(s, 3)") == [2, 4, 6]


def test_take_reruns_transforms_from_the_start():
    assert zerith.evaluate("let s = filter(1..∞, [_] % 2 = 1); let a = take(s, 2); take(s, 3)") == [1, 3, 5]


@pytest.mark.parametrize(
    "source, message, position",
    [
        ("map(1, [_])", "map()'s first argument must be a table.", 0),
        ('map(table(column("a", 1)), [a])', "map()'s first argument must be an array, column, or lazy sequence.", 0),
        ("map(array(1, 2), |a, b| a)", "map()'s closure takes exactly 1 parameter, not 2.", 17),
        ("map(array(1, 2), |x: int| x)", 'map()\'s closure parameter "x" takes its type from context here; remove '
         "the ': int' annotation.", 18),
        ("1 + reduce(array(1, 2), 0, [acc] + [_] * 1.5)",
         "reduce()'s expression must produce the same type as its starting value.", 4),
        ('reduce(table(column("a", 1)), 0, [a])', "reduce()'s first argument must be an array or column.", 0),
        ("reduce(array(1), 0, |a, b, c| a)", "reduce()'s closure takes 1 or 2 parameters, not 3.", 20),
        ("any(array(1), [_])", "any()'s predicate must be a boolean.", 0),
        ('all(table(column("a", 1)), [a] > 0)', "all()'s first argument must be an array or column.", 0),
        ("reverse(1)", "reverse() requires an array or column.", 0),
        ("reverse(1..∞)", "reverse() requires an array or column.", 0),
        ("take(array(1), 2)", "take()'s first argument must be a lazy sequence.", 0),
        ("take(1..∞, 1.5)", "take()'s second argument (how many) must be an int.", 0),
        ("take(1..∞, -1)", "take()'s count can't be negative.", 0),
        ("1 + take(1..∞, -1)", "take()'s count can't be negative.", 4),
        # An element expression's failure points into the expression.
        ("map(array(1, 0), 1 / [_])", "Cannot divide by zero.", 19),
        ("take(filter(1..∞, 6 / (3 - [_]) > 0), 3)", "Cannot divide by zero.", 22),
        # Above the limit, a transform's own failure still comes first.
        ("take(map(1..∞, 1 / ([_] - 1)), 60000000)", "Cannot divide by zero.", 19),
        # The limit counts every examined value, kept ones included.
        ("take(1..∞, 60000000)", LIMIT_MESSAGE.format(60000000), 0),
    ],
)
def test_errors(source, message, position):
    assert error_of(source) == (message, position)


def test_take_gives_up_on_a_filter_that_keeps_nothing():
    assert error_of("take(filter(1..∞, [_] < 0), 1)") == (LIMIT_MESSAGE.format(1), 0)
