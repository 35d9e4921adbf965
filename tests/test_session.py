"""Calculator sessions: rebinding rules, `_`, merging, imports, and the Python class."""
from decimal import Decimal

import pytest

from zerith import Calculator, Currency, ZerithError, _zerith

IMMUTABLE = (
    "\"{0}\" is immutable (declared with plain 'let') and can't be reassigned. "
    "Declare it 'let mut {0} = …' the first time to allow that. (at position {1})"
)
POINT = "struct Point { x: decimal, y: decimal }"


def session(*sources):
    calc = Calculator()
    for source in sources:
        calc.eval(source)
    return calc


def raises_message(calc, source, message):
    with pytest.raises(ZerithError) as caught:
        calc.eval(source)
    assert str(caught.value) == message


@pytest.mark.parametrize(
    "earlier, source, message",
    [
        (["let x = 1"], "let x = 2", IMMUTABLE.format("x", 0)),
        ([], "let x = 1; let x = 2", IMMUTABLE.format("x", 11)),
        (["let x = 1"], "1 + 1; let x = x", IMMUTABLE.format("x", 7)),
        (["let mut x = 1"], "let x = 1.5",
         "\"x\" is int; changing it to decimal needs an explicit cast, e.g. 'let x = x::DECIMAL'. (at position 0)"),
        (["let mut t = 1.5"], "let t = \"a\"",
         "\"t\" is decimal; changing it to text needs an explicit cast, e.g. 'let t = t::TEXT'. (at position 0)"),
        ([], "let mut x = 1; let x = 2; let x = true",
         "\"x\" is int; changing it to boolean needs an explicit cast, e.g. 'let x = x::BOOLEAN'. (at position 26)"),
        ([], "let sum = 1", "\"sum\" is already declared as a function; it can't also be a variable name. (at position 0)"),
        (["fn f(a: int) -> int = a"], "let f = 1",
         "\"f\" is already declared as a function; it can't also be a variable name. (at position 0)"),
        ([POINT], "let Point = 1",
         "\"Point\" is already declared as a struct type; it can't also be a variable name. (at position 0)"),
        # the name is checked before the expression, the expression before the rebinding
        (["let x = 1"], "let x = nope", "Unknown variable \"nope\". (at position 8)"),
    ],
)
def test_rebinding_failures(earlier, source, message):
    raises_message(session(*earlier), source, message)


@pytest.mark.parametrize(
    "sources, name, expected",
    [
        (["let mut x = 1", "let x = 2", "let x = 3"], "x", 3),
        (["let mut x = 1", "let x = 1.5::INT"], "x", 1),
        (["let mut x = 1", "let x = 1.5::DECIMAL"], "x", Decimal("1.5")),
        (["let mut x = 1", "let x = x::DECIMAL", "let x = 2.5"], "x", Decimal("2.5")),
        (["let mut x = 1; let x = x + 1", "let x = x * 10"], "x", 20),
        (["2 + 3", "let y = 1.5"], "y", Decimal("1.5")),
    ],
)
def test_allowed_rebindings(sources, name, expected):
    assert session(*sources).get(name) == expected


def test_a_plain_let_after_let_mut_keeps_the_name_mutable():
    calc = session("let mut x = 1", "let x = 2")
    calc.eval("let x = 3")
    assert calc.get("x") == 3


def test_variables_set_from_python_take_any_type():
    calc = Calculator()
    calc.set("y", 1)
    assert calc.eval("let y = \"now text\"") == "now text"
    raises_message(calc, "let y = 1", IMMUTABLE.format("y", 0))


def test_set_leaves_mutability_alone():
    calc = session("let x = 1")
    calc.set("x", 5)
    assert calc.get("x") == 5
    raises_message(calc, "let x = 2", IMMUTABLE.format("x", 0))


@pytest.mark.parametrize(
    "sources, underscore",
    [
        (["2 + 3"], 5),
        (["2 + 3", "_ * 2"], 10),
        (["2 + 3", "let y = 1"], None),
        (["2 + 3", "let y = 1; y + 1"], 2),
        (["2 + 3", "fn f(a: int) -> int = a"], None),
        (["2 + 3", "import \"math\""], None),
        (["2 + 3", POINT], None),
    ],
)
def test_underscore_holds_the_last_bare_result(sources, underscore):
    calc = session(*sources)
    assert calc.get("_") == underscore
    assert ("_" in calc.variables) == (underscore is not None)


@pytest.mark.parametrize(
    "declaration, use, expected",
    [
        ("fn double(a: int) -> int = a * 2", "double(4)", 8),
        ("enum Color { Red, Green }", "Color::Green::INT", 1),
        (POINT + "; impl Point { fn sum(self: Self) -> decimal = self::x + self::y }",
         "Point { x: 1.0, y: 2.5 }::sum()", Decimal("3.5")),
        ("import \"math\"", "clamp(5.0, 0.0, 1.0)", Decimal("1.0")),
    ],
)
def test_declarations_stay_for_later_evaluations(declaration, use, expected):
    assert session(declaration).eval(use) == expected


@pytest.mark.parametrize(
    "sources",
    [
        ["import \"math\"", "import \"math\""],
        ["import \"math\"", "import \"stats\"", "import \"math\"; import \"stats\""],
        ["import \"stats\"; import \"stats\"", "import \"stats\""],
    ],
)
def test_a_module_can_be_imported_again_in_a_later_evaluation(sources):
    calc = session(*sources)
    assert calc.check("import \"math\"; clamp(2.0, 0.0, 1.0)") == "decimal"
    assert calc.eval("import \"math\"; sign(-2.0)") == -1


def test_a_failed_import_does_not_count_as_imported():
    calc = Calculator()
    with pytest.raises(ZerithError):
        calc.eval("import \"math\"; 1 / 0")
    with pytest.raises(ZerithError):
        calc.eval("clamp(5.0, 0.0, 1.0)")
    assert calc.eval("import \"math\"; clamp(5.0, 0.0, 1.0)") == Decimal("1.0")


@pytest.mark.parametrize(
    "failing",
    [
        "let z = 1; 1 / 0",  # evaluation
        "let z = 1; let w = 2; missing + 1",  # type check
        "let z = 1; let x = 3",  # rebinding
        "let z = 1; fn g(a: int) -> int = a; let q = 1 +",  # parse
        "fn g(a: int) -> int = a; let mut q = 1; let z = 1; 1 / 0",
        "import \"math\"; let z = 1; 1 / 0",
    ],
)
def test_a_failed_eval_leaves_the_session_unchanged(failing):
    calc = session("let x = 1", "let mut m = 2", "40 + 2")
    before = calc.variables
    with pytest.raises(ZerithError):
        calc.eval(failing)
    assert calc.variables == before
    assert calc.get("_") == 42
    # no declaration, import or mutability of the failed run was kept
    with pytest.raises(ZerithError):
        calc.eval("g(1)")
    with pytest.raises(ZerithError):
        calc.eval("clamp(1.0, 0.0, 2.0)")
    calc.eval("let z = 5; let q = 6")
    calc.eval("let m = 3")
    raises_message(calc, "let z = 7", IMMUTABLE.format("z", 0))


def test_check_applies_the_rules_and_changes_nothing():
    calc = session("let x = 1", "2 + 3")
    assert calc.check("let y = x + 1.5; y") == "decimal"
    assert calc.check("fn f(a: int) -> int = a; f(x)") == "int"
    assert calc.check("let w = 1") == "int"
    with pytest.raises(ZerithError) as caught:
        calc.check("let x = 2")
    assert str(caught.value) == IMMUTABLE.format("x", 0)
    assert calc.variables == {"x": 1, "_": 5}
    calc.eval("let y = 1; let w = 2; fn f(a: int) -> int = a")


@pytest.mark.parametrize(
    "source, message",
    [
        ("let x = 2; missing", IMMUTABLE.format("x", 0)),  # rebinding before types
        ("missing", "Unknown variable \"missing\". (at position 0)"),
        ("", "Enter an expression. (at position 0)"),
    ],
)
def test_check_failures(source, message):
    with pytest.raises(ZerithError) as caught:
        session("let x = 1").check(source)
    assert str(caught.value) == message


def test_overlong_source_fails_before_parsing():
    with pytest.raises(ZerithError) as caught:
        Calculator().eval("1" * 65537)
    assert str(caught.value) == "The expression is too long."


def test_set_and_get_convert_values():
    calc = Calculator()
    calc.set("price", Currency("12.5"))
    calc.set(name="qty", value=3)
    assert calc.eval("price * qty") == Currency("37.50")
    assert calc.get("price") == Currency("12.50")
    assert calc.get("unbound") is None


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda c: c.set(1, 2), TypeError),
        (lambda c: c.set("a"), TypeError),
        (lambda c: c.get(b"a"), TypeError),
        (lambda c: c.eval(1), TypeError),
        (lambda c: c.check(), TypeError),
        (lambda c: c.reset(1), TypeError),
        (lambda c: c.set("a", object()), ZerithError),
    ],
)
def test_bad_arguments_change_nothing(call, error):
    calc = session("let a = 1")
    with pytest.raises(error):
        call(calc)
    assert calc.variables == {"a": 1}


def test_constructor_takes_no_arguments():
    with pytest.raises(TypeError):
        Calculator(1)


def test_reset_forgets_variables_and_mutability_but_keeps_declarations():
    calc = session("fn f(a: int) -> int = a + 1", "let x = 1", "f(x)")
    calc.reset()
    assert calc.variables == {}
    assert calc.eval("let x = \"again\"") == "again"
    assert calc.eval("f(2)") == 3
    calc.reset()
    calc.eval("import \"math\"")
    calc.reset()
    calc.eval("import \"math\"")
    assert calc.eval("sign(2.0)") == 1


def test_variables_is_a_fresh_dict():
    calc = session("let x = 1", "x + 1")
    variables = calc.variables
    assert variables == {"x": 1, "_": 2}
    variables["x"] = 99
    assert calc.get("x") == 1


@pytest.mark.parametrize(
    "sources, text",
    [
        ([], "Calculator(variables=[])"),
        (["let x = 1"], "Calculator(variables=[x])"),
        (["let b = 1; let a = 2; let B = 3", "a + b"], "Calculator(variables=[B, _, a, b])"),
    ],
)
def test_repr_lists_sorted_names(sources, text):
    assert repr(session(*sources)) == text


def test_render_updates_the_session_like_eval():
    calc = Calculator()
    assert calc.render("let x = 2 + 3") == _zerith.render("let x = 2 + 3")
    assert calc.get("x") == 5
    assert calc.render(source="x * 2") == _zerith.render("10")
    assert calc.get("_") == 10
    with pytest.raises(ZerithError):
        calc.render("let x = 1")
    assert calc.get("x") == 5


def test_eval_takes_its_argument_by_keyword():
    assert Calculator().eval(expression="let x = 5; x + 1") == 6


CALCULATOR_DOC = (
    "A persistent zerith session: variables set via `set()` or bound by a\n"
    "`let` in `eval()` stay available to later calls, and `_` holds the\n"
    "last bare-expression result (unbound again right after a `let`) —\n"
    "the same behavior as the CLI's REPL."
)


@pytest.mark.parametrize(
    "member, signature, doc",
    [
        ("eval", "($self, expression)",
         "Evaluates an expression or a full `let x = 5; x + 1` script,\n"
         "merging any new bindings into this session, and returns the\n"
         "value of the last statement."),
        ("check", "($self, source)",
         "Type-checks `source` against the current bindings without\n"
         "evaluating it; returns the result type's name."),
        ("render", "($self, source)",
         "Like `eval()`, but returns the CLI-style rendered string (a\n"
         "rounded-border table, or `value  (type)`) instead of a native\n"
         "value. `python -m zerith`'s REPL prints this."),
        ("set", "($self, name, value)", None),
        ("get", "($self, name)", "The value bound to `name`, or `None` if it isn't bound."),
        ("reset", "($self)", None),
    ],
)
def test_method_docstrings(member, signature, doc):
    method = getattr(Calculator, member)
    assert method.__text_signature__ == signature
    assert method.__doc__ == doc


def test_class_docstring_and_signature():
    assert Calculator.__text_signature__ == "(limits=None)"
    assert Calculator.__doc__.startswith(CALCULATOR_DOC + " ")
    assert Calculator.__module__ == "zerith"
    assert Calculator.variables.__doc__ is None
    with pytest.raises(AttributeError):
        Calculator().variables = {}
