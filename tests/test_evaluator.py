"""Evaluation and type checking of every node kind, with error positions."""
import pytest

import zerith


def error_of(source, variables=None):
    with pytest.raises(zerith.ExpressionError) as info:
        zerith.evaluate_expression(source, variables)
    return info.value.message, info.value.position


@pytest.mark.parametrize(
    "source, expected",
    [
        ("let f = |x: int| x * 2; f(21)", 42),
        ("let k = 10; let f = |x: int| x + k; let k = 0; f(1)", 11),  # captured by value
        ("let f = |a: int, b: int| a < b; f(1, 2)", True),
        ("let g = |x: int| x; let h = g; h(7)", 7),
        # a function value called by name inside a closure is captured with it
        ("let g = |y: int| y * 10; let f = |x: int| g(x) + 1; f(4)", 41),
        ("struct P { x: int }; let f = |p: P| p::x; f(P { x: 2 })", 2),  # a struct annotation names its type
        ("match 2 { 1 => \"a\", 2 => \"b\", _ => \"c\" }", "b"),
        ("match 9 { 1 => \"a\", _ => \"z\" }", "z"),
        ("match DuplicateKeys::Error { DuplicateKeys::Error => 1, DuplicateKeys::Collect => 2 }", 1),
        ("DuplicateKeys::Error = DuplicateKeys::Error", True),
        ("DuplicateKeys::Error <> DuplicateKeys::Collect", True),
    ],
)
def test_values(source, expected):
    assert zerith.evaluate(source) == expected


@pytest.mark.parametrize(
    "source, type_text",
    [
        ("|x: int| x * 2", "(int) -> int"),
        ("|| 1", "() -> int"),
        ("1.5 + 2", "decimal"),
        ("match 1 { 1 => $1, _ => $2 }", "currency"),
    ],
)
def test_types(source, type_text):
    assert zerith.check(source) == type_text


@pytest.mark.parametrize(
    "source, message, position",
    [
        ("1 + x", 'Unknown variable "x".', 4),
        ('"é" = x', 'Unknown variable "x".', 7),  # byte offsets, not characters
        ("sum", 'Unknown variable "sum".', 0),
        ('"a" - 1', '"-" is not defined for a text value and a whole number.', 4),
        ("-true", 'Unary "-" cannot be applied to a boolean.', 0),
        ("nosuch(1)", "Unknown function: nosuch().", 0),
        ("round()", "round() requires between 1 and 2 arguments.", 0),
        ("min()", "min() requires at least 1 argument.", 0),
        ("[price]", "[price] can only be used inside a row/element expression (filter()/extend()/sort() on a "
         "table, or map()/filter()/reduce()/any()/all()/sort() on an array or column).", 0),
        ("let f = |x: int| x * 2; f(1.5)", "f() argument 1 must be int, got decimal.", 26),
        ("let f = |x: int| x * 2; f(1, 2)", "f() requires exactly 1 argument.", 24),
        ("let n = 1; n(2)", "Unknown function: n().", 11),
        ("|x| x + 1", 'Closure parameter "x" needs a type annotation (x: type) — there\'s no argument type here '
         "to infer it from.", 1),
        ("|x: foo| 1", 'Unknown or unsupported closure parameter "x" type "foo".', 1),
        ("2024-01-01::weekday", "Cast targets must be uppercase: use '::WEEKDAY' instead of '::weekday'.", 10),
        ('"x"::FOO', "Cannot cast a text value to foo.", 3),
        ("DuplicateKeys::Blue", '"DuplicateKeys" has no variant "Blue". Available: Error, Collect.', 13),
        ("DuplicateKeys::Error::TEXT", "Cannot cast DuplicateKeys to TEXT.", 20),
        ("match 1 { 1 => \"a\" }", "This match over int needs a '_ => …' arm — only a match over a session-declared "
         "enum, with every variant covered by a literal 'EnumName::Variant' pattern, can omit one.", 0),
        ("match 1 { 1 => \"a\", _ => 2 }", "A match's arms must all have the same type; got text and int.", 25),
        ("match 1 { \"a\" => 1, _ => 2 }", "This match's subject (int) can't be compared to this pattern (text) "
         "with '='.", 10),
        ("match DuplicateKeys::Error { DuplicateKeys::Error => 1 }", "This match over DuplicateKeys doesn't cover "
         "every variant (missing: Collect). Add a '_' arm, or add patterns for the rest.", 0),
        ("match DuplicateKeys::Error { DuplicateKeys::Error => 1, DuplicateKeys::Error => 2, _ => 3 }",
         "DuplicateKeys::Error is already covered by an earlier arm.", 69),
        ("Q { a: 1 }", "Unknown struct type \"Q\". Declare it first with 'struct Q { field: type, ... }'.", 0),
        ("DuplicateKeys { a: 1 }", '"DuplicateKeys" is not a struct type.', 0),
        ("1::area()", 'a whole number has no method "area".', 1),
    ],
)
def test_errors(source, message, position):
    assert error_of(source) == (message, position)


def test_function_value_from_python_variable_is_not_callable_text():
    assert error_of("x(2)", {"x": 3}) == ("Unknown function: x().", 0)
