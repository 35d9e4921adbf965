"""No source up to the length limit may crash the process."""
import pytest

import zerith


def outcome(source):
    try:
        return ("value", zerith.evaluate(source))
    except zerith.ZerithError as error:
        return ("error", str(error))


@pytest.mark.parametrize(
    "source",
    [
        "(" * 29 + "1" + ")" * 29,
        "(" * 30 + "1" + ")" * 30,
        "(" * 5000 + "1" + ")" * 5000,
        "-" * 20000 + "1",
        "1" + "::TEXT" * 5000,
        "1" + " |> f()" * 5000,
        "[" * 10000,
        "f(" * 10000,
        "|x: int| " * 3000 + "1",
        '"' + "${" * 3000 + "1" + "}" * 3000 + '"',
        "match 1 { " * 2000,
        "let a = 1\n" * 6000,
    ],
)
def test_deep_and_long_inputs_give_a_value_or_an_error(source):
    kind, _ = outcome(source[:65536])
    assert kind in ("value", "error")


def test_long_sum_chain_evaluates():
    assert zerith.evaluate("+".join(["1"] * 30000)) == 30000


def test_nesting_limit_message():
    assert zerith.evaluate("(" * 29 + "1" + ")" * 29) == 1
    with pytest.raises(zerith.ZerithError) as info:
        zerith.evaluate("(" * 30 + "1" + ")" * 30)
    assert str(info.value).startswith("The expression is nested too deeply.")
