"""Collection constructors, ranges, counts, and operators and aggregates over collections."""

from decimal import Decimal

import pytest

import zerith
from support import outcome, failure


@pytest.mark.parametrize(
    "source, value, type_text",
    [
        ("array(1, 2, 3)", [1, 2, 3], "array{int}"),
        ("array(1.5, 2.0)", [Decimal("1.5"), Decimal("2.0")], "array{decimal}"),
        ("array(array(1), array(2, 3))", [[1], [2, 3]], "array{array{int}}"),
        # An empty filter result fits beside arrays of its real element type.
        ("array(filter(array(1), false), array(2))", [[], [2]], "array{array{int}}"),
        ('column("a", array(1), filter(array(1), false))', [[1], []], "column{a: array{int}}"),
        ("matrix(array(1, 2), array(3, 4))", [[1, 2], [3, 4]], "matrix{int}"),
        ("matrix(range(0))", [[]], "matrix{int}"),
        # Column names go through the snake-case rule; the label is in the type.
        ('column("Unit Price", 1, 2)', [1, 2], "column{unit_price: int}"),
        ('column("  Total -- Amount ", $1)', [zerith.Currency("1")], "column{total_amount: currency}"),
        (
            'table(column("a", 1, 2), column("B c", "x", "y"))',
            {"a": [1, 2], "b_c": ["x", "y"]},
            "table{a: int, b_c: text}",
        ),
        ('rowcount(table(column("a", 1, 2), column("b", 3, 4)))', 2, "int"),
        ('colcount(table(column("a", 1, 2), column("b", 3, 4)))', 2, "int"),
        ("rowcount(matrix(array(1, 2, 3)))", 1, "int"),
        ("colcount(matrix(array(1, 2, 3)))", 3, "int"),
        ("colcount(matrix(range(0)))", 0, "int"),
        # Integer ranges: start defaults to 0, step to 1; a negative step counts down.
        ("range(5)", [0, 1, 2, 3, 4], "array{int}"),
        ("range(2, 5)", [2, 3, 4], "array{int}"),
        ("range(0, 10, 3)", [0, 3, 6, 9], "array{int}"),
        ("range(10, 0, -3)", [10, 7, 4, 1], "array{int}"),
        ("range(5, 2)", [], "array{int}"),
        ("range(0, 5, -1)", [], "array{int}"),
        ("1..4", [1, 2, 3], "array{int}"),
        ("1..=3", [1, 2, 3], "array{int}"),
        ("3..=1", [], "array{int}"),
        # The int64 edges: counts are computed without overflowing.
        ("range(9223372036854775806, 9223372036854775807)", [9223372036854775806], "array{int}"),
        ("9223372036854775807..=9223372036854775807", [9223372036854775807], "array{int}"),
        ("range(-9223372036854775807, 9223372036854775807, 9223372036854775807)",
         [-9223372036854775807, 0], "array{int}"),
        # Character ranges.
        ("'a'..'d'", ["a", "b", "c"], "array{char}"),
        ("'a'..='d'", ["a", "b", "c", "d"], "array{char}"),
        ("range('d', 'a')", [], "array{char}"),
        ("'z'..='z'", ["z"], "array{char}"),
        # Unbounded ranges stay lazy.
        ("1..∞", "<lazy 1..∞, 0 pending transforms>", "lazy{int}"),
        ("range(∞)", "<lazy 0..∞, 0 pending transforms>", "lazy{int}"),
        ("range(5, ∞, -2)", "<lazy 5..∞, 0 pending transforms>", "lazy{int}"),
    ],
)
def test_results(source, value, type_text):
    assert outcome(source) == (value, type_text)


@pytest.mark.parametrize(
    "source, message, position",
    [
        # Check-time failures, at the call (a range at its operator).
        ("array(1, 2.0)", "array()'s values must all be the same type.", 0),
        ("matrix(1)", "matrix()'s arguments must all be array().", 0),
        ("matrix(array(1), array(1.0))", "matrix()'s rows must all have the same element type.", 0),
        ('let n = "a"; column(n, 1)', "column()'s first argument must be a literal text column name.", 13),
        ('column("--", 1)', 'column()\'s name "--" has no letters or digits to build a column name from.', 0),
        ('column("a", 1, "x")', "column()'s values must all be the same type.", 0),
        ("table(array(1))", "table()'s arguments must all be column().", 0),
        ('table(column("Price", 1), column("price", 2))', 'table() has a duplicate column name: "price".', 0),
        ("rowcount(array(1))", "rowcount() requires a table or matrix.", 0),
        ("colcount(1)", "colcount() requires a table or matrix.", 0),
        ("range('a')", "range() with char arguments takes exactly a start and a stop (e.g. 'a'..'d'), not a step.", 0),
        ("range('a', 'd', 'b')",
         "range() with char arguments takes exactly a start and a stop (e.g. 'a'..'d'), not a step.", 0),
        ("1..'b'", "range()'s argument 2 must be an int (or, for a two-argument char range like 'a'..'d', a char), "
                   "got char.", 1),
        ("range(1.5)", "range()'s argument 1 must be an int (or, for a two-argument char range like 'a'..'d', a "
                       "char), got decimal.", 0),
        ("range(1.5, ∞)", "range()'s argument 1 must be an int.", 0),
        ("range(1, ∞, 1.5)", "range()'s argument 3 must be an int.", 0),
        ("1..=('b')", "'..='s argument 2 must be an int or a char, got char.", 1),
        ("'a'..=1", "'..='s argument 1 must be an int or a char, got char.", 3),
        ("1.0..=2", "'..='s argument 1 must be an int or a char, got decimal.", 3),
        # Run-time failures.
        ("matrix(array(1, 2), array(1, 2, 3))", "matrix()'s rows must all have the same number of elements (2 vs 3).", 0),
        ('table(column("a", 1, 2, 3), column("b", 1, 2))',
         'table()\'s columns must all have the same number of rows ("a" has 3, "b" has 2).', 0),
        ("range(1, 2, 0)", "range()'s step cannot be 0.", 0),
        ("range(1, ∞, 0)", "range()'s step cannot be 0.", 0),
        ("range(0, 10000001)", "range() would produce 10000001 elements; the limit is 10000000.", 0),
        ("range(10000000, -1, -1)", "range() would produce 10000001 elements; the limit is 10000000.", 0),
        ("0..=10000000", "'..=' would produce 10000001 elements; the limit is 10000000.", 1),
        ("range(-9223372036854775807, 9223372036854775807)",
         "range() would produce 18446744073709551614 elements; the limit is 10000000.", 0),
        ("(-9223372036854775807)..=9223372036854775807",
         "'..=' would produce 18446744073709551615 elements; the limit is 10000000.", 22),
        # A character range may not cross the surrogate block.
        ("'\ud7ff'..'\ue000'", "U+D800 isn't a valid character; range() can't include it.", 5),
        ("'a'..='\uffff'", "U+D800 isn't a valid character; range() can't include it.", 3),
    ],
)
def test_errors(source, message, position):
    assert failure(source) == f"{message} (at position {position})"


# Operators and aggregates over the collections built here.
@pytest.mark.parametrize(
    "source, value, type_text",
    [
        ("array(1, 2) + array(3, 4)", [4, 6], "array{int}"),
        ("array(1, 2) * 2", [2, 4], "array{int}"),
        ("10 - array(1, 2)", [9, 8], "array{int}"),
        ("array(1, 2) / 2", [Decimal("0.5"), Decimal("1")], "array{decimal}"),
        ("-array(1, 2)", [-1, -2], "array{int}"),
        ("array(array(1), array(2)) + 1", [[2], [3]], "array{array{int}}"),
        ("matrix(array(1, 2), array(3, 4)) * 10", [[10, 20], [30, 40]], "matrix{int}"),
        # Two columns combine into one column named after the left one.
        ('column("a", 1, 2) + column("b", 10, 20)', [11, 22], "column{a: int}"),
        ('2 * column("p", 1.5)', [Decimal("3.0")], "column{p: decimal}"),
        ("matrix(array(1, 2), array(3, 4)) @ matrix(array(5), array(6))", [[17], [39]], "matrix{int}"),
        ("sum(array(1, 2, 3))", 6, "int"),
        ("sum(1..=100)", 5050, "int"),
        ("avg(array(1, 2))", Decimal("1.5"), "decimal"),
        ("min(array(3, 1, 2))", 1, "int"),
        ('max(column("a", 1.5, 2.5))', Decimal("2.5"), "decimal"),
    ],
)
def test_lifted_operators_and_aggregates(source, value, type_text):
    assert outcome(source) == (value, type_text)


@pytest.mark.parametrize(
    "source, message, position",
    [
        ("array(1, 2) + array(1, 2, 3)", "Cannot combine an array of length 2 with an array of length 3.", 12),
        ('column("a", 1) + column("b", 1, 2)', "Cannot combine a column of length 1 with a column of length 2.", 15),
        ("matrix(array(1, 2)) + matrix(array(1, 2), array(3, 4))",
         "Cannot combine a 1x2 matrix with a 2x2 matrix.", 20),
        ("matrix(array(1, 2, 3)) @ matrix(array(1, 2, 3))",
         "Cannot multiply a 1x3 matrix by a 1x3 matrix with '@': the first matrix's column count (3) must match "
         "the second's row count (1).", 23),
        ("array(1, 2) + matrix(array(1, 2))", '"+" is not defined for array{int} and matrix{int}.', 12),
        ("array(1) @ array(1)", '"@" is not defined for array{int} and array{int}.', 9),
        ("sum(range(0))", "sum() requires at least one value.", 0),
        ('sum(array("a"))', "sum() over a column requires a numeric, quantity, duration, or complex column.", 0),
    ],
)
def test_lifting_errors(source, message, position):
    assert failure(source) == f"{message} (at position {position})"


@pytest.mark.parametrize(
    "cells",
    [
        "1.5, -1.50, 0.000, 2.125",
        "-0.0",
        "$1.25, -$3, $0.10",
        # Partial sums past 96 bits: added one by one, with the rounding that brings.
        "7922816251426433759354395033.5, 7922816251426433759354395033.5, -7922816251426433759354395033.5, 0.01",
        "9223372036854775807, 9223372036854775807, -5",
        "1.0, 1.00, 0.5, 0.50, 1.000",
        '"b", "B", "a", "b", "ä"',
        "2024-03-01, 1969-12-31, 2024-03-01",
    ],
)
@pytest.mark.parametrize("function", ["sum", "min", "max"])
def test_column_aggregates_agree_with_element_aggregates(cells, function):
    def total(source):
        try:
            return repr(zerith.evaluate(source))
        except zerith.ZerithError as error:
            return str(error).split(" (at")[0]

    assert total(f'{function}(table(column("a", {cells}))::a)') == total(f"{function}(array({cells}))")
