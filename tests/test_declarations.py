"""User declarations: fn, struct, enum and impl, their checks and their calls."""
import decimal

import pytest

import zerith
from support import failure

D = decimal.Decimal

POINT = "struct Point { x: decimal, y: decimal }; "


@pytest.mark.parametrize(
    "source, expected",
    [
        ("fn f(x: int) -> int = x + 1; f(2)", 3),
        ("fn f(a: int) -> int = a * 2; fn g(b: int) -> int = f(b) + 1; g(4)", 9),
        ("fn f(g: (int) -> int, x: int) -> int = g(x); f(|a: int| a * 3, 2)", 6),
        ("fn pick(flag: boolean, a: text, b: text) -> text = if flag then a else b; pick(false, \"x\", \"y\")", "y"),
        # parameters shadow script variables of the same name
        ("let x = 10; fn f(x: int) -> int = x * 2; f(3) + x", 16),
        ("fn f(x: int) -> int = x; type_of(f)", "(int) -> int"),
        ("enum Color { Red, Green }; Color::Green::INT", 1),
        (POINT + "Point { x: 1.0, y: 2.0 }::y", D("2.0")),
        (POINT + "impl Point { fn sum(self: Self) -> decimal = self::x + self::y }; Point { x: 1.0, y: 2.5 }::sum()",
         D("3.5")),
        # a later method of the block calls an earlier one
        (POINT + "impl Point {\n fn sum(self: Self) -> decimal = self::x + self::y\n"
                 " fn twice(self: Self, k: decimal) -> decimal = self::sum() * k\n}; Point { x: 1.0, y: 2.0 }::twice(2.0)",
         D("6.00")),
        (POINT + "impl Point { fn moved(self: Self, d: decimal) -> Self = Point { x: self::x + d, y: self::y } }; "
                 "Point { x: 1.0, y: 2.0 }::moved(1.0)::x", D("2.0")),
    ],
)
def test_declared_functions_run(source, expected):
    assert zerith.evaluate(source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        # annotations are lower-cased by the parser; the struct is still found
        (POINT + "fn px(p: Point) -> decimal = p::x; px(Point { x: 1.5, y: 2.0 })", D("1.5")),
        (POINT + "fn mk(v: decimal) -> Point = Point { x: v, y: v }; mk(2.0)::y", D("2.0")),
        (POINT + "struct Line { a: Point, b: Point }; "
                 "Line { a: Point { x: 1.0, y: 2.0 }, b: Point { x: 3.0, y: 4.0 } }::b::y", D("4.0")),
        (POINT + "impl Point { fn x2(self: Point) -> decimal = self::x * 2.0 }; Point { x: 1.5, y: 0.0 }::x2()",
         D("3.00")),
        (POINT + "fn mk(v: decimal) -> Point = Point { x: v, y: v }; type_of(mk)",
         "(decimal) -> Point{x: decimal, y: decimal}"),
    ],
)
def test_struct_names_in_annotations(source, expected):
    assert zerith.evaluate(source) == expected


def _has_column_builtin():
    try:
        zerith.check('column("a", 1)')
    except zerith.ZerithError:
        return False
    return True


@pytest.mark.skipif(not _has_column_builtin(), reason="column() is not available")
@pytest.mark.parametrize(
    "source, expected",
    [
        ('fn first(c: column{int}) -> array{int} = c::ARRAY; first(column("price", 1, 2))', [1, 2]),
        ('let f = |c: column{int}| c::ARRAY; f(column("price", 3))', [3]),
    ],
)
def test_column_parameter_ignores_the_column_name(source, expected):
    assert zerith.evaluate(source) == expected


@pytest.mark.parametrize(
    "source, message",
    [
        ("fn sum(x: int) -> int = x", 'Function "sum" already exists. (at position 0)'),
        ("fn f(x: int) -> int = x; fn f(y: int) -> int = y", 'Function "f" already exists. (at position 25)'),
        ("let f = 1; fn f(x: int) -> int = x", '"f" is already a variable name; it can\'t also be declared here. (at position 11)'),
        ("fn f(x: int) -> int = f(x)", "Recursive functions are not supported yet. (at position 0)"),
        ("let rate = 2; fn g(x: decimal) -> decimal = x * rate * other",
         "Function bodies cannot capture outer variables yet; found: other, rate. (at position 14)"),
        ("enum Color { Red }; fn f(x: int) -> int = Color::Red::INT",
         "Function bodies cannot capture outer variables yet; found: Color. (at position 20)"),
        ("fn h(x: int) -> decimal = x", "h() declares return type decimal, but its body returns int. (at position 0)"),
        ("fn h(x: int) -> int = x; h(\"a\")", "h() argument 1 (x) must be int, got text. (at position 25)"),
        ("fn h(x: int, y: int) -> int = x; h(1)", "h() requires exactly 2 arguments. (at position 33)"),
        ("fn h(x: int) -> int = x + nope(1)", "Unknown function: nope(). (at position 26)"),
        # a function sees only what was declared before it
        ("fn g(b: int) -> int = f(b); fn f(a: int) -> int = a", "Unknown function: f(). (at position 22)"),
        ("fn f(x: foo) -> int = 1", 'Unknown or unsupported parameter "x" type "foo". (at position 0)'),
        ("fn f(x: array) -> int = 1", 'Unknown or unsupported parameter "x" type "array". (at position 0)'),
        ("fn f(x: Self) -> int = 1", 'Unknown or unsupported parameter "x" type "self". (at position 0)'),
        ("fn f(x: int) -> foo{int} = 1", 'Unknown or unsupported return type "foo{int}". (at position 0)'),
        ("fn f(g: (int) -> table) -> int = 1", 'Unknown or unsupported parameter "g" type "(int) -> table". (at position 0)'),
        ("enum Color { Red }; fn k(c: Color) -> int = 1", 'Unknown or unsupported parameter "c" type "color". (at position 20)'),
        ("struct P { x: decimal, y: foo }", 'Unknown or unsupported field "y" type "foo". (at position 0)'),
        ("struct P { x: int }; struct P { y: int }", '"P" already exists. (at position 21)'),
        ("enum P { A }; struct P { y: int }", '"P" already exists. (at position 14)'),
        ("struct P { x: int }; enum P { A }", '"P" already exists. (at position 21)'),
        ("enum DuplicateKeys { A }", '"DuplicateKeys" already exists. (at position 0)'),
        ("let P = 1; struct P { x: int }", '"P" is already a variable name; it can\'t also be declared here. (at position 11)'),
        ("let E = 1; enum E { A }", '"E" is already a variable name; it can\'t also be declared here. (at position 11)'),
        ("struct P { x: int }; let P = 1", '"P" is already declared as a struct type; it can\'t also be a variable name. (at position 21)'),
        ("fn f(x: int) -> int = x; let f = 1", '"f" is already declared as a function; it can\'t also be a variable name. (at position 25)'),
        ("impl Q { fn a(self: Self) -> int = 1 }",
         "Unknown struct \"Q\". Declare it with 'struct Q { ... }' before its impl block. (at position 0)"),
        ("enum E { A }; impl E { fn a(self: Self) -> int = 1 }",
         '"E" is an enum type, not a struct — only a struct can have an impl block. (at position 14)'),
        ("fn f(x: int) -> int = x; impl F { fn a(self: Self) -> int = 1 }",
         "Unknown struct \"F\". Declare it with 'struct F { ... }' before its impl block. (at position 25)"),
        ("struct P { x: int }; impl P { fn a() -> int = 1 }",
         "a() needs a 'self: Self' parameter to be a method of P. (at position 30)"),
        ("struct P { x: int }; impl P { fn norm(p: Self) -> int = 1 }",
         "A method's first parameter must be named 'self', not \"p\". (at position 38)"),
        ("struct P { x: int }; impl P { fn a(self: int) -> int = 1 }",
         "a()'s 'self' must be typed 'Self' (i.e. P{x: int}), got int. (at position 35)"),
        ("struct P { x: int }; impl P { fn a(self: Self) -> int = self::a() }",
         "Recursive functions are not supported yet. (at position 30)"),
        ("struct P { x: int }; impl P { fn a(self: Self) -> int = self::b()\n fn b(self: Self) -> int = 1 }",
         'P{x: int} has no method "b". (at position 60)'),
        ("struct P { x: int }; impl P { fn a(self: Self) -> int = 1 }; impl P { fn a(self: Self) -> int = 2 }",
         'Function "P::a" already exists. (at position 70)'),
    ],
)
def test_declaration_errors(source, message):
    assert failure(source) == message


@pytest.mark.parametrize(
    "source, expected",
    [
        ("fn f(x: int) -> int = x", {"value": None, "bindings": {}, "assigned": None}),
        ("let a = 1; fn f(x: int) -> int = x", {"value": None, "bindings": {"a": 1}, "assigned": None}),
        ("enum E { A }; let a = E::A", {"value": "A", "bindings": {"a": "A"}, "assigned": "a"}),
    ],
)
def test_script_ending_in_declaration(source, expected):
    assert zerith.evaluate_script(source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("fn f(x: int) -> int = x", "blank"),
        ("struct P { x: int }", "blank"),
        ("fn f(x: int) -> decimal = x * 1.5; f(2)", "decimal"),
        (POINT + "Point { x: 1.0, y: 2.0 }", "Point{x: decimal, y: decimal}"),
        ("enum Color { Red }; Color::Red", "Color"),
    ],
)
def test_check_registers_declarations(source, expected):
    assert zerith.check(source) == expected


@pytest.mark.parametrize(
    "source, used",
    [
        ("enum Color { Red, Green }; Color::Green", ["Color"]),
        ("fn f(x: int) -> int = x; f(n)", ["n"]),
        ("fn f(x: int) -> int = x; let g = f; g(n)", ["f", "n"]),
    ],
)
def test_names_used_around_declarations(source, used):
    assert zerith.evaluate_expression(source, {"n": 1}).variables == used


def test_failed_declaration_leaves_nothing_behind():
    calc = zerith.Calculator()
    with pytest.raises(zerith.ZerithError):
        calc.eval("fn f(x: int) -> int = x; struct P { x: int }; nosuch")
    calc.eval("fn f(x: int) -> int = x + 1; struct P { y: int }")
