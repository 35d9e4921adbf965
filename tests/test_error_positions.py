"""Where an error points: message, byte position, and line, column, offset in characters."""
import pickle

import pytest

import zerith
from zerith import ExpressionError, ZerithError

SOURCE = 'let a = "é"\nlet b = "日本" + (2 +'
END = len(SOURCE.encode())


def calculator_eval(source):
    zerith.Calculator().eval(source)


CALLS = {
    "evaluate": (zerith.evaluate, ZerithError),
    "evaluate_script": (zerith.evaluate_script, ZerithError),
    "check": (zerith.check, ZerithError),
    "render": (zerith.render, ZerithError),
    "compile": (zerith.compile, ZerithError),
    "evaluate_expression": (zerith.evaluate_expression, ExpressionError),
    "Calculator.eval": (calculator_eval, ZerithError),
}


@pytest.mark.parametrize("name", CALLS)
def test_position_becomes_line_column_and_offset(name):
    call, cls = CALLS[name]
    with pytest.raises(cls) as caught:
        call(SOURCE)
    error = caught.value
    assert error.position == END
    assert (error.line, error.column, error.offset) == (2, 20, len(SOURCE))
    assert error.message.startswith("Expected a number")
    if cls is ZerithError:
        assert str(error) == f"{error.message} (at position {END})"


@pytest.mark.parametrize(
    "source, place, rest",
    [
        ("1 + é + x", (1, 5, 4), "é + x"),
        ("ab\n\ncd + ~", (3, 6, 9), "~"),
        ('"日本" + ~', (1, 8, 7), "~"),
        ("\r\n~", (2, 1, 2), "~"),
    ],
)
def test_offset_indexes_the_python_string(source, place, rest):
    with pytest.raises(ZerithError) as caught:
        zerith.evaluate(source)
    error = caught.value
    assert (error.line, error.column, error.offset) == place
    assert source[error.offset:] == rest


def test_program_run_error_points_into_its_source():
    source = 'let a = "é"\nlen(a) + 1 / n'
    with pytest.raises(ZerithError, match="Cannot divide by zero") as caught:
        zerith.compile(source, {"n": "int"}).evaluate({"n": 0})
    error = caught.value
    assert (error.line, error.column) == (2, 12)
    assert source[error.offset] == "/"


@pytest.mark.parametrize(
    "make",
    [
        lambda: zerith.Currency("abc"),
        lambda: zerith.Currency([]),
        lambda: ZerithError("raised by a host"),
    ],
)
def test_errors_without_a_position_have_none(make):
    try:
        error = make()
    except ZerithError as raised:
        error = raised
    assert (error.position, error.line, error.column, error.offset) == (None, None, None, None)
    if error.message is not None:
        assert error.message == str(error)


def test_error_attributes_survive_pickle():
    with pytest.raises(ZerithError) as caught:
        zerith.evaluate("1 + é")
    again = pickle.loads(pickle.dumps(caught.value))
    assert (again.message, again.position, again.line, again.column, again.offset) == (
        "Unexpected character 'é'.", 4, 1, 5, 4)
    assert str(again) == str(caught.value)
