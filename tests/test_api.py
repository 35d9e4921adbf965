import pytest

import zerith
from zerith import (
    Currency,
    EvaluatedResult,
    ExpressionError,
    ZerithError,
    check,
    evaluate,
    evaluate_expression,
    evaluate_script,
)

ENTRY_FUNCTIONS = [evaluate, evaluate_script, evaluate_expression, check]


def test_evaluate_returns_the_last_value():
    assert evaluate("let x = 5; x + 1") == 6


@pytest.mark.parametrize(
    "source, expected",
    [
        ("let x = 5; x + 1", {"value": 6, "bindings": {"x": 5}, "assigned": None}),
        ("let x = 5", {"value": 5, "bindings": {"x": 5}, "assigned": "x"}),
        ("let a = 1; let b = a + 1", {"value": 2, "bindings": {"a": 1, "b": 2}, "assigned": "b"}),
        ("2 * 3", {"value": 6, "bindings": {}, "assigned": None}),
    ],
)
def test_evaluate_script_shape(source, expected):
    result = evaluate_script(source)
    assert result == expected
    assert list(result) == ["value", "bindings", "assigned"]


def test_evaluate_expression_result():
    result = evaluate_expression("price * 3", {"price": Currency("12.5")})
    assert isinstance(result, EvaluatedResult)
    assert result.value == Currency("37.50")
    assert result.category == "currency"
    assert result.variables == ["price"]


def test_evaluate_expression_lists_used_variables_sorted_once():
    result = evaluate_expression("b + a + b", {"a": 1, "b": 2, "unused": 3})
    assert result.variables == ["a", "b"]


def test_check_returns_the_type_without_evaluating():
    assert check('"a"') == "text"
    assert check("x * 2", {"x": Currency(1)}) == "currency"
    with pytest.raises(ZerithError):
        check('1 + "a"')


def test_calls_share_no_state():
    assert evaluate("let y = 1") == 1
    with pytest.raises(ZerithError, match=r'^Unknown variable "y"\. \(at position 0\)$'):
        evaluate("y")


@pytest.mark.parametrize(
    "source, message, position",
    [
        ("1 + y", 'Unknown variable "y".', 4),
        ("y", 'Unknown variable "y".', 0),
        ('"é" + y', 'Unknown variable "y".', 7),
        ("1" + " " * 65536, "The expression is too long.", None),
    ],
)
def test_error_presentations(source, message, position):
    with pytest.raises(ExpressionError) as expression_error:
        evaluate_expression(source)
    assert expression_error.value.args == (message, position)
    assert expression_error.value.message == message
    assert expression_error.value.position == position
    suffix = "" if position is None else f" (at position {position})"
    for entry in (evaluate, evaluate_script):
        with pytest.raises(ZerithError) as zerith_error:
            entry(source)
        assert zerith_error.value.args == (message + suffix,)


def test_parse_error_presentations_agree():
    with pytest.raises(ExpressionError) as caught:
        evaluate_expression("1 +")
    message, position = caught.value.args
    assert position == 3
    with pytest.raises(ZerithError) as zerith_error:
        evaluate("1 +", None)
    assert str(zerith_error.value) == f"{message} (at position 3)"


def test_source_of_the_maximum_length_is_accepted():
    assert evaluate("1" + " " * 65535) == 1


def test_keyword_arguments():
    assert evaluate(expression="x", variables={"x": 1}) == 1
    assert evaluate_script(script="2", variables=None)["value"] == 2
    assert check(expression="x", variables={"x": 1}) == "int"


@pytest.mark.parametrize("function", ENTRY_FUNCTIONS)
@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        ((), {}, TypeError, r"^{name}\(\) missing required argument '{source}' \(pos 1\)$"),
        ((1,), {}, TypeError, r"^{name}\(\) argument '{source}' must be str, not int$"),
        (("1", [1]), {}, TypeError, r"^{name}\(\) argument 'variables' must be dict or None, not list$"),
        (("1", {}, 3), {}, TypeError, r"^{name}\(\) takes at most 2 positional arguments \(3 given\)$"),
        (("1",), {"bogus": 1}, TypeError, r"^'bogus' is an invalid keyword argument for {name}\(\)$"),
        (("1",), {"{source}": "2"}, TypeError, r"^argument for {name}\(\) given by name \('{source}'\) and position \(1\)$"),
        (("x", {1: 2}), {}, TypeError, r"str"),
    ],
)
def test_argument_errors(function, args, kwargs, error, message):
    name = function.__name__
    source = "script" if function is evaluate_script else "expression"
    kwargs = {key.format(source=source): value for key, value in kwargs.items()}
    with pytest.raises(error, match=message.format(name=name, source=source)):
        function(*args, **kwargs)


def test_exception_classes():
    for name, cls in [("ZerithError", ZerithError), ("ExpressionError", ExpressionError)]:
        assert cls.__bases__ == (Exception,)
        assert cls.__doc__ is None
        assert f"{cls.__module__}.{cls.__qualname__}" == f"zerith.{name}"
        assert getattr(zerith._zerith, name) is cls


def test_module_contents():
    assert zerith._zerith.__doc__ == ""
    python_level = {"Value", "Input", "Variables", "ScriptResult", "CellProblem", "SchemaSpec", "to_pandas", "to_arrow"}
    assert set(zerith.__all__) - set(dir(zerith._zerith)) == python_level
    assert all(hasattr(zerith, name) for name in zerith.__all__)
    public = [name for name in vars(zerith._zerith) if not name.startswith("_")]
    assert public[:4] == ["evaluate", "evaluate_script", "evaluate_expression", "check"]


@pytest.mark.parametrize(
    "function, signature, doc",
    [
        (
            evaluate,
            "(expression, variables=None)",
            "Evaluate a zerith expression (or a full `let x = 5; x + 1` script —\n"
            "this accepts anything evaluate_script() does, just returning the\n"
            "bare value instead of a bindings dict) and return its value as a\n"
            "native Python object. `variables` binds names for it to use.",
        ),
        (
            evaluate_script,
            "(script, variables=None)",
            "Evaluate a full zerith script — `let name = expr` statements\n"
            "separated by `;`, ending in a plain expression or another `let`.\n"
            "`evaluate()` only accepts a single expression; this is what's\n"
            'needed for e.g. `"let x = 5; x + 1"`. Returns\n'
            '`{"value": ..., "bindings": {name: value, ...}, "assigned": name_or_None}`\n'
            "— `bindings` holds every `let` this script made (not just the\n"
            "last), so callers can merge them into their own session state the\n"
            "same way the CLI's REPL does.",
        ),
        (
            evaluate_expression,
            "(expression, variables=None)",
            "Evaluate `expression` (a single expression or a full `let`-chain\n"
            "script) and return an [`EvaluatedResult`]. Raises [`ExpressionError`]\n"
            "— not [`ZerithError`] — so a caller can read `error.position` directly\n"
            "instead of parsing it out of the message.",
        ),
        (
            check,
            "(expression, variables=None)",
            "Type-check `expression` (or a full script) against `variables`\n"
            "without evaluating it, returning the name of its result type (e.g.\n"
            '`"currency"`, `"array{int}"`). Raises `ZerithError` on a type error.',
        ),
    ],
)
def test_docstrings_and_text_signatures(function, signature, doc):
    assert function.__text_signature__ == signature
    assert function.__doc__ == doc
