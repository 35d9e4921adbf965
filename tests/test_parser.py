"""Parsing, through the private hook _zerith._frontend(op, source):
"parse" gives one tree text per statement, such as (binary "+" (int 1) (id x));
"parse_positions" writes each form's byte offset after its head, as in (int@0 1).
Errors raise ValueError(message, position)."""
import pytest

from zerith import _zerith


def parse(source):
    return _zerith._frontend("parse", source)


def parse_one(source):
    [tree] = parse(source)
    return tree


def parse_error(source):
    with pytest.raises(ValueError) as info:
        parse(source)
    return info.value.args


NO_PRIMARY = "Expected a number, date, duration, string, variable, function, '[column]', or '('."


@pytest.mark.parametrize(
    "source, tree",
    [
        ("1 + 2 * 3", '(binary "+" (int 1) (binary "*" (int 2) (int 3)))'),
        ("a - b - c", '(binary "-" (binary "-" (id a) (id b)) (id c))'),
        ("a / b // c % d @ e",
         '(binary "@" (binary "%" (binary "//" (binary "/" (id a) (id b)) (id c)) (id d)) (id e))'),
        ("2 ^ 3 ^ 2", '(binary "**" (int 2) (binary "**" (int 3) (int 2)))'),
        ("-2 ^ 2", '(unary "-" (binary "**" (int 2) (int 2)))'),
        ("2 ^ -1", '(binary "**" (int 2) (unary "-" (int 1)))'),
        ("--x", '(unary "-" (unary "-" (id x)))'),
        ("-+x", '(unary "-" (unary "+" (id x)))'),
        ("a == b", '(binary "=" (id a) (id b))'),
        ("a = b", '(binary "=" (id a) (id b))'),
        ("a <> b + 1", '(binary "<>" (id a) (binary "+" (id b) (int 1)))'),
        ("(1 + 2) * 3", '(binary "*" (binary "+" (int 1) (int 2)) (int 3))'),
        ("x::INT!", '(unary "!" (cast int INT (id x)))'),
        ("3!^2", '(binary "**" (unary "!" (int 3)) (int 2))'),
        ("2^3!", '(binary "**" (int 2) (unary "!" (int 3)))'),
        ("x::TEXT", "(cast text TEXT (id x))"),
        ("Color::Red", "(cast red Red (id Color))"),
        ("p::Area(1, 2)", "(method area (id p) (int 1) (int 2))"),
        ("p::x::y", "(cast y y (cast x x (id p)))"),
        ("true", "(bool true)"),
        ("false", "(bool false)"),
        ("True", "(id True)"),
        ("[price]", "(column price)"),
        ("sum(1, x)", "(call sum (int 1) (id x))"),
        ("f()", "(call f)"),
    ],
)
def test_precedence_and_forms(source, tree):
    assert parse_one(source) == tree


@pytest.mark.parametrize(
    "source, tree",
    [
        ("1..10 |> sum", "(call sum (call range (int 1) (int 10)))"),
        ("1..=3", "(call range_inclusive (int 1) (int 3))"),
        ("x |> Round", "(call round (id x))"),
        ("x |> f(2)", "(call f (id x) (int 2))"),
        ("x |> f |> g(1) |> h", "(call h (call g (call f (id x)) (int 1)))"),
        ("if a then b else c", "(call if (id a) (id b) (id c))"),
        ("if(a, b, c)", "(call if (id a) (id b) (id c))"),
        ("if a then b else if c then d else e", "(call if (id a) (id b) (call if (id c) (id d) (id e)))"),
        ("(if a then 1 else 2) + 3", '(binary "+" (call if (id a) (int 1) (int 2)) (int 3))'),
        ("if", "(id if)"),
        ("match", "(id match)"),
        ("match x { 1 => \"a\", _ => \"b\" }", '(match (id x) (arm (int 1) (text "a")) (default (text "b")))'),
        ("match x { 1 => 2, 3 => 4, }", "(match (id x) (arm (int 1) (int 2)) (arm (int 3) (int 4)))"),
        ("match (X) { 1 => 2 }", "(match (id X) (arm (int 1) (int 2)))"),
        ("Point { x: 1, Y: a }", "(struct Point (x (int 1)) (y (id a)))"),
        ("Point {}", "(struct Point)"),
        ("Point { x: 1, }", "(struct Point (x (int 1)))"),
        ("|| 42", "(closure () (int 42))"),
        ("|x, y: Array{Int}| x + y",
         '(closure (x y: array{int}) (binary "+" (id x) (id y)))'),
        ("|x| x + 1 |> f", '(closure (x) (call f (binary "+" (id x) (int 1))))'),
    ],
)
def test_desugarings_and_compound_forms(source, tree):
    assert parse_one(source) == tree


@pytest.mark.parametrize(
    "source, tree",
    [
        ('"abc"', '(text "abc")'),
        ('""', '(text "")'),
        ('"a\\tb\\n\\\\ \\"q\\" \\$"', '(text "a\\tb\\n\\\\ \\"q\\" $")'),
        ('"costs $5"', '(text "costs $5")'),
        ('"\\${x}"', '(text "${x}")'),
        ('"total: ${x}"', '(call concat (text "total: ") (cast text TEXT (id x)))'),
        ('"${a}${b}"', "(call concat (cast text TEXT (id a)) (cast text TEXT (id b)))"),
        ('"${x}"', "(cast text TEXT (id x))"),
        ('"${ x + 1 } end"', '(call concat (cast text TEXT (binary "+" (id x) (int 1))) (text " end"))'),
        ('"a$"', '(text "a$")'),
    ],
)
def test_string_literals(source, tree):
    assert parse_one(source) == tree


@pytest.mark.parametrize(
    "source, trees",
    [
        ("1; 2", ["(int 1)", "(int 2)"]),
        ("1\n2", ["(int 1)", "(int 2)"]),
        ("1\r\n2", ["(int 1)", "(int 2)"]),
        ("1;", ["(int 1)"]),
        ("let x = 1\n+ 2", ['(let x (binary "+" (int 1) (int 2)))']),
        ("let x = 1\n-2", ['(let x (binary "-" (int 1) (int 2)))']),
        ("let mut total == 0", ["(let-mut total (int 0))"]),
        ("let x = 1\n// a comment\nx", ["(let x (int 1))", "(id x)"]),
        ("fn area(w: int, h: Decimal) -> Int = w * h",
         ['(fn area (w: int, h: decimal) -> int (binary "*" (id w) (id h)))']),
        ("fn k() -> (int) -> (int) -> int = |x| |y| 1",
         ["(fn k () -> (int) -> (int) -> int (closure (x) (closure (y) (int 1))))"]),
        ("fn g(f: (int, text) -> Array{Decimal}) -> int = 1",
         ["(fn g (f: (int, text) -> array{decimal}) -> int (int 1))"]),
        ('import "finance"', ['(import "finance")']),
        ('import "a${b}"', ['(import "a${b}")']),
        ("struct Point { x: int, Y: array{decimal}, }", ["(struct-def Point (x: int) (y: array{decimal}))"]),
        ("enum Color { Red, Green, }", ["(enum Color Red Green)"]),
        ("impl P {\n fn a(self: Self) -> int = 1\n fn b(self: Self) -> int = 2 }",
         ["(impl P (fn a (self: self) -> int (int 1)) (fn b (self: self) -> int (int 2)))"]),
        ("impl P { fn a(self: Self) -> int = 1; fn b(self: Self) -> int = 2; }",
         ["(impl P (fn a (self: self) -> int (int 1)) (fn b (self: self) -> int (int 2)))"]),
    ],
)
def test_statements(source, trees):
    assert parse(source) == trees


@pytest.mark.parametrize(
    "source, tree",
    [
        ("1 + 2", '(binary@2 "+" (int@0 1) (int@4 2))'),
        ("a |> f(b)", "(call@5 f (id@0 a) (id@7 b))"),
        ("a |> f", "(call@5 f (id@0 a))"),
        ("1..2", "(call@1 range (int@0 1) (int@3 2))"),
        ("x::TEXT!", "(unary@7 \"!\" (cast@1 text TEXT (id@0 x)))"),
        ("2^3", '(binary@1 "**" (int@0 2) (int@2 3))'),
        (" if a then b else c", "(call@1 if (id@4 a) (id@11 b) (id@18 c))"),
        ("|x| [c]", "(closure@0 (x) (column@4 c))"),
        ("p::m()", "(method@1 m (id@0 p))"),
        ("  P { a: 1 }", "(struct@2 P (a (int@9 1)))"),
        ('x + "v ${a + b}"', '(binary@2 "+" (id@0 x) (call@4 concat (text@4 "v ") (cast@4 text TEXT (binary@2 "+" (id@0 a) (id@4 b)))))'),
        ("1; let y = 2", "(let@3 y (int@11 2))"),
    ],
)
def test_positions(source, tree):
    assert _zerith._frontend("parse_positions", source)[-1] == tree


@pytest.mark.parametrize(
    "source, message, position",
    [
        ("", "Enter an expression.", 0),
        ("  // just a note\n", "Enter an expression.", 17),
        ("1 2", 'Unexpected "2".', 2),
        ("1;;2", NO_PRIMARY, 2),
        ("1\r2", 'Unexpected "2".', 2),
        ("1..2..3", 'Unexpected "..".', 4),
        ("x!::TEXT", 'Unexpected "::".', 2),
        ("1 +", NO_PRIMARY, 3),
        ("f(a, b,)", NO_PRIMARY, 7),
        (")", NO_PRIMARY, 0),
        ("(1", "Expected ')'.", 2),
        ("[1]", "Expected a column name inside '[...]'.", 1),
        ("[a b]", "Expected ']'.", 3),
        ("p::1", "Expected a cast target after '::'.", 3),
        ("p::m(1", "Expected ')'.", 6),
        ("a < b < c", "Chained comparisons are not supported.", 6),
        ("a = b <= c", "Chained comparisons are not supported.", 6),
        ("x |> f == 3", "The right-hand side of '|>' must be a function call.", 2),
        ("x |> 3", "The right-hand side of '|>' must be a function call.", 2),
        ("Sum(x)", 'Function names must be lowercase: use "sum" instead of "Sum".', 0),
        ("if a then b", 'Expected "else" to complete the if-expression.', 11),
        ("if a b then c else d", 'Expected "then" after the if-condition.', 5),
        ("match(x)", "Expected '{' to open the match arms.", 8),
        ("match x { _ => 1 }", "A match needs at least one 'value => \u2026' arm.", 0),
        ("match x { 1 => 2, _ => 3, _ => 4 }", "A match can have only one '_' catch-all arm.", 26),
        ("match x { _ => 3, 1 => 4 }", "The '_' catch-all must be the last arm of a match.", 18),
        ("match x { 1 => 2\n 3 => 4 }", "Expected '}' to close the match arms.", 18),
        ("match x { 1 2 }", "Expected '=>' after the pattern.", 12),
        ("match x { _ 2 }", "Expected '=>' after '_'.", 12),
        ("match X { 1 => 2 }", "Expected a field name.", 10),
        ("Point { x: 1, X: 2 }", 'Duplicate field "X".', 14),
        ("Point { x 1 }", "Expected ':' after the field name.", 10),
        ("Point { x: 1 y: 2 }", "Expected '}' to close the struct literal.", 13),
        ("|x, | x", "Expected a closure parameter name.", 4),
        ("|let| 1", '"let" is a reserved word and can\'t be used as a closure parameter name.', 1),
        ("|a, a| a", 'Duplicate parameter name "a".', 4),
        ("|a 1", "Expected '|' to close the closure's parameter list.", 3),
        ("|a: | 1", "Expected a parameter type after ':'.", 4),
        ('"\\q"', "Unknown escape sequence '\\q' in a string literal.", 0),
        ('x + "\\\u00e9"', "Unknown escape sequence '\\\u00e9' in a string literal.", 4),
        ('"${ }"', "Empty '${}' in a string.", 0),
        ('1 + "${x"', "Unterminated '${' in a string.", 4),
        ('"${1 +}"', "In the '${\u2026}' expression \"1 +\": " + NO_PRIMARY, 0),
        ('"${a b}"', "In the '${\u2026}' expression \"a b\": Unexpected \"b\".", 0),
        ('"${ {a} }"', "In the '${\u2026}' expression \"{a}\": " + NO_PRIMARY, 0),
        ('"${# }"', "In the '${\u2026}' expression \"#\": Unexpected character '#'.", 0),
        ('"${// c}"', "In the '${\u2026}' expression \"// c\": Enter an expression.", 0),
        ("let if = 1", '"if" is a reserved word and can\'t be used as a variable name.', 4),
        ("let mut = 1", '"mut" is a reserved word and can\'t be used as a variable name.', 4),
        ("let x", 'Unexpected "x".', 4),
        ("import finance", 'Unexpected "finance".', 7),
        ('import "\\q"', "Unknown escape sequence '\\q' in a string literal.", 7),
        ("fn Area(w: int) -> int = w", 'Function names must be lowercase: use "area" instead of "Area".', 3),
        ("fn if(w: int) -> int = w", '"if" is a reserved word and can\'t be used as a function name.', 3),
        ("fn f(x) -> int = x", "Expected ':' after the parameter name.", 6),
        ("fn f(x: int) = x", "Expected '->' before the return type.", 13),
        ("fn f(x: int) -> = x", "Expected a return type after '->'.", 16),
        ("fn f(x: int) -> int x", "Expected '=' before the function body.", 20),
        ("fn f(x: int,) -> int = x", "Expected a parameter name.", 12),
        ("fn f(x: int x) -> int = x", "Expected ')' after the parameters.", 12),
        ("fn f(then: int) -> int = 1", '"then" is a reserved word and can\'t be used as a parameter name.', 5),
        ("fn f(a: int, a: int) -> int = 1", 'Duplicate parameter name "a".', 13),
        ("fn f(a: array{int) -> int = 1", "Expected '}' to close the element type.", 17),
        ("fn f(a: array{}) -> int = 1", "Expected an element type inside '{...}'.", 14),
        ("fn f(a: (int int) -> int = 1", "Expected ')' to close the function type's parameters.", 13),
        ("fn f(a: (int)) -> int = 1", "Expected '->' before the function type's return type.", 13),
        ("fn f(a: (int) -> ) -> int = 1", "Expected the function type's return type.", 17),
        ("fn f(a: (,) -> int) -> int = 1", "Expected a parameter type.", 9),
        ("struct point { x: int }", 'Struct names must start with an uppercase letter: use "Point" instead of "point".', 7),
        ("struct _p { x: int }", 'Struct names must start with an uppercase letter: use "_p" instead of "_p".', 7),
        ("struct P { x: int, X: int }", 'Duplicate field name "X".', 19),
        ("struct P {}", "A struct needs at least one field.", 0),
        ("struct P { x }", "Expected ':' after the field name.", 13),
        ("struct P { x: }", "Expected a field type after ':'.", 14),
        ("struct P { x: int y: int }", "Expected '}' to close the struct fields.", 18),
        ("struct P { 1 }", "Expected a field name.", 11),
        ("enum Color { red }", 'Variant names must start with an uppercase letter: use "Red" instead of "red".', 13),
        ("enum color { Red }", 'Enum names must start with an uppercase letter: use "Color" instead of "color".', 5),
        ("enum Color { Red, Red }", 'Duplicate variant name "Red".', 18),
        ("enum Color { }", "An enum needs at least one variant.", 0),
        ("enum Color { Red Green }", "Expected '}' to close the enum variants.", 17),
        ("enum Color { , }", "Expected a variant name.", 13),
        ("impl p { fn a(self: Self) -> int = 1 }", 'Struct names must start with an uppercase letter: use "P" instead of "p".', 5),
        ("impl P { }", "An impl block needs at least one method.", 0),
        ("impl P { fn a(self: Self) -> int = 1 fn b(self: Self) -> int = 2 }",
         "Expected a newline or ';' between methods.", 37),
        ("impl P { fn a(self: Self) -> int = 1; fn a(self: Self) -> int = 2 }", 'Duplicate method name "a".', 38),
        ("impl P { fn a(self: Self) -> int = 1;; }", "An impl block may only contain 'fn' method definitions.", 37),
        ("impl P { let x = 1 }", "An impl block may only contain 'fn' method definitions.", 9),
        ("impl P { fn a(self: Self) -> int = 1\n x }", "An impl block may only contain 'fn' method definitions.", 38),
    ],
)
def test_errors(source, message, position):
    assert parse_error(source) == (message, position)


def test_lexer_errors_pass_through():
    assert parse_error("1 + #") == ("Unexpected character '#'.", 4)


def nested_parentheses(levels):
    return "(" * levels + "1" + ")" * levels


@pytest.mark.parametrize(
    "source",
    [
        nested_parentheses(29),
        "-" * 59 + "1",
        "2^" * 59 + "2",
        "f(" * 60 + ")" * 60,
    ],
)
def test_deepest_nesting_that_parses(source):
    assert len(parse(source)) == 1


@pytest.mark.parametrize(
    "source, position",
    [
        (nested_parentheses(30), 30),
        ("-" * 60 + "1", 60),
        ("2^" * 60 + "2", 120),
        ("|a| " * 60 + "1", 240),
        ("f(" * 61 + ")" * 61, 120),
        ('"${' + "(" * 40 + "1" + ")" * 40 + '}"', 0),
    ],
)
def test_nesting_limit(source, position):
    message, where = parse_error(source)
    assert message.endswith("The expression is nested too deeply.")
    assert where == position


def test_long_annotations_are_bounded():
    source = "fn f(a: " + "array{" * 5000 + "int" + "}" * 5000 + ") -> int = 1"
    assert parse_error(source)[0] == "The expression is nested too deeply."


@pytest.mark.parametrize(
    "source, count",
    [
        ("+".join(["1"] * 30000), 1),
        ("x" + " |> f" * 10000, 1),
        ("a" + " * b" * 15000, 1),
        ("1\n" * 20000, 20000),
    ],
)
def test_long_sources_parse_without_recursing_per_term(source, count):
    trees = parse(source)
    assert len(trees) == count
