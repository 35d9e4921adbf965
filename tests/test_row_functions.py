"""filter and extend: row expressions over table rows, array and column elements."""

import pytest

import zerith

T = 'table(column("qty", 1, 2, 3), column("name", "a", "b", "c"))'
T_TYPE = "table{qty: int, name: text}"


def error_of(source):
    with pytest.raises(zerith.ExpressionError) as info:
        zerith.evaluate_expression(source)
    return info.value.message, info.value.position


@pytest.mark.parametrize(
    "source, value, type_text",
    [
        (f"filter({T}, [qty] > 1)", {"qty": [2, 3], "name": ["b", "c"]}, T_TYPE),
        # Row references are looked up in lower case.
        (f"filter({T}, [QTY] <> 2)", {"qty": [1, 3], "name": ["a", "c"]}, T_TYPE),
        (f"filter({T}, false)", {"qty": [], "name": []}, T_TYPE),
        ("filter(array(1, 2, 3, 4), [_] % 2 = 0)", [2, 4], "array{int}"),
        ("filter(array(1, 2, 3, 4), |x| x > 2)", [3, 4], "array{int}"),
        ("filter(array(1, 2), [_] > 5)", [], "array{int}"),
        ('filter(column("a", 1, 2, 3), [_] <> 2)', [1, 3], "array{int}"),
        # The outer element stays reachable inside the inner row expression.
        ("map(array(1, 2), |x| filter(array(1, 2, 3), |y| y > x))", [[2, 3], [3]], "array{array{int}}"),
        ("map(array(3, 1), |x| filter(array(1, 2, 3), |y| y > x))", [[], [2, 3]], "array{array{int}}"),
        ("map(array(1, 3), |x| filter(array(1, 2, 3), |y| y > x))", [[2, 3], []], "array{array{int}}"),
        (f'extend({T}, "Unit Price", [qty] * 2)',
         {"qty": [1, 2, 3], "name": ["a", "b", "c"], "unit_price": [2, 4, 6]},
         "table{qty: int, name: text, unit_price: int}"),
        (f'extend({T}, "tag", [name] = "b")',
         {"qty": [1, 2, 3], "name": ["a", "b", "c"], "tag": [False, True, False]},
         "table{qty: int, name: text, tag: boolean}"),
        ("extend(array(1, 2), 3)", [1, 2, 3], "array{int}"),
        ("extend(array(1), array(2, 3))", [1, 2, 3], "array{int}"),
        # An empty filter result takes the element type of what is added to it.
        ("extend(filter(array(1), false), 4)", [4], "array{int}"),
        ("extend(filter(array(1), false), array(4, 5))", [4, 5], "array{int}"),
    ],
)
def test_values_and_types(source, value, type_text):
    assert zerith.evaluate(source) == value
    assert zerith.check(source) == type_text


# An outer closure parameter keeps meaning the outer element inside an inner
# row expression, whether or not that expression is written as a closure.
@pytest.mark.parametrize(
    "source, value",
    [
        ("map(array(1, 2), |x| filter(array(1, 2, 3), [_] > x))", [[2, 3], [3]]),
        (f"map(array(1, 2), |x| rowcount(filter({T}, [qty] > x)))", [2, 1]),
        (f'map(array(10, 20), |x| rowcount(extend({T}, "k", [qty] + x)))', [3, 3]),
    ],
)
def test_outer_parameter_in_bare_inner_row_expression(source, value):
    assert zerith.evaluate(source) == value


def test_extend_reads_each_row_in_order():
    source = f'let t = extend({T}, "twice", [qty] * 2); filter(t, [twice] > 2)'
    assert zerith.evaluate(source) == {"qty": [2, 3], "name": ["b", "c"], "twice": [4, 6]}


@pytest.mark.parametrize(
    "source, message, position",
    [
        ('filter("abc", true)', "filter()'s first argument must be a table.", 0),
        ("filter(array(1), [_])", "filter()'s row expression must be a boolean.", 0),
        ("filter(array(1), |a, b| a)", "filter()'s closure takes exactly 1 parameter, not 2.", 17),
        (f"filter({T}, [price] > 1)", 'Unknown column "price" in this row scope.', 69),
        (f'extend(extend({T}, "Unit Price", [qty]), "unit price", [qty])',
         'extend() column name "unit_price" already exists in this table.', 0),
        (f'extend({T}, "QTY", 1)', 'extend() column name "qty" already exists in this table.', 0),
        (f'extend({T}, "!!", 1)', "extend()'s new column name has no letters or digits to build a column name from.",
         0),
        (f'let n = "x"; extend({T}, n, 1)', "extend()'s second argument must be a literal text column name.", 13),
        (f'extend({T}, "x")', "extend() on a table takes a column name and expression.", 0),
        ("extend(1, 2)", "extend() requires a table or array.", 0),
        ("extend(array(1), 1.5)", "extend() cannot add decimal to an array of int.", 0),
        ("extend(array(1), array(1.5))", "extend() cannot combine arrays with different element types.", 0),
        # A failing row ends the call with that row's error.
        (f"filter({T}, 1 / ([qty] - 2) > 0)", "Cannot divide by zero.", 71),
        (f'extend({T}, "r", 6 / ([qty] - 3))', "Cannot divide by zero.", 76),
    ],
)
def test_errors(source, message, position):
    assert error_of(source) == (message, position)
