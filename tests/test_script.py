"""Whole scripts through the runner: lets, names used, collisions, limits."""
import pytest

import zerith
from support import failure


def test_let_chain_and_bindings():
    result = zerith.evaluate_script("let a = 1; let a = a; let b = a; b")
    assert result == {"value": 1, "bindings": {"a": 1, "b": 1}, "assigned": None}


def test_last_let_is_assigned():
    assert zerith.evaluate_script("let x = 5") == {"value": 5, "bindings": {"x": 5}, "assigned": "x"}


@pytest.mark.parametrize(
    "source, variables, used",
    [
        ("price", {"price": 1}, ["price"]),
        ("b; a", {"a": 1, "b": 2}, ["a", "b"]),
        # the input is read before the let rebinds the name
        ("let price = price", {"price": 1}, ["price"]),
        ("let x = 1; x", {}, []),
    ],
)
def test_names_used(source, variables, used):
    assert zerith.evaluate_expression(source, variables).variables == used


@pytest.mark.parametrize(
    "source, message",
    [
        ("let pi = 1", '"pi" is already declared as a function; it can\'t also be a variable name. (at position 0)'),
        ("let DuplicateKeys = 1", '"DuplicateKeys" is already declared as an enum type; it can\'t also be a variable name. (at position 0)'),
        ("1; nosuch", 'Unknown variable "nosuch". (at position 3)'),
        ("today(1)", "today() requires exactly 0 arguments. (at position 0)"),
        ("isblank()", "isblank() requires exactly 1 argument. (at position 0)"),
        ("nosuch(1)", "Unknown function: nosuch(). (at position 0)"),
        ("DuplicateKeys::Nope", '"DuplicateKeys" has no variant "Nope". Available: Error, Collect. (at position 13)'),
        ("1::foo", "Cannot cast a whole number to foo. (at position 1)"),
    ],
)
def test_run_errors(source, message):
    assert failure(source) == message


def test_failed_run_keeps_nothing():
    with pytest.raises(zerith.ZerithError):
        zerith.evaluate_script("let a = 1; let b = 2; nosuch")
    with pytest.raises(zerith.ZerithError):
        zerith.evaluate("a")


def test_source_length_limit():
    exactly = "1" + " " * 65535
    assert zerith.evaluate(exactly) == 1
    with pytest.raises(zerith.ZerithError) as info:
        zerith.evaluate(exactly + " ")
    assert str(info.value) == "The expression is too long."


def test_check_types_without_running():
    assert zerith.check("let x = $5; x") == "currency"
    assert zerith.check("today()") == "date"


@pytest.mark.parametrize(
    "source, expected",
    [
        ("isblank(blank())", True),
        ("isblank(0)", False),
        ("infinity()", __import__("decimal").Decimal("79228162514264337593543950335")),
        ("type_of(1.5)", "decimal"),
    ],
)
def test_core_builtins(source, expected):
    assert zerith.evaluate(source) == expected



def test_enum_variant_and_index():
    assert zerith.evaluate("DuplicateKeys::Collect") == "Collect"
    assert zerith.evaluate("DuplicateKeys::Collect::INT") == 1
    assert zerith.check("DuplicateKeys::Collect") == "DuplicateKeys"
