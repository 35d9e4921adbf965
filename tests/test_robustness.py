"""No source up to the length limit may crash the process."""
import threading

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


SMALL_STACK = 256 * 1024
CHAIN = "fn f0(x: int) -> int = x\n" + "".join(f"fn f{i}(x: int) -> int = f{i - 1}(x) + 1\n" for i in range(1, 1500))


def on_small_stack(call):
    """What `call` returns or raises, run on a thread with a 256 KiB stack."""
    outcome = []

    def run():
        try:
            outcome.append(("value", call()))
        except (zerith.ZerithError, zerith.ExpressionError) as error:
            outcome.append(("error", str(error)))

    previous = threading.stack_size(SMALL_STACK)
    try:
        thread = threading.Thread(target=run)
        thread.start()
    finally:
        threading.stack_size(previous)
    thread.join()
    return outcome[0]


def every_entry_point(source):
    calculator = zerith.Calculator()
    return [
        lambda: zerith.check(source),
        lambda: zerith.evaluate(source),
        lambda: zerith.render(source),
        lambda: zerith.evaluate_expression(source).value,
        lambda: zerith.evaluate_script(source)["value"],
        lambda: calculator.check(source),
        lambda: calculator.eval(source),
        lambda: calculator.render(source),
    ]


@pytest.mark.parametrize(
    "source",
    [
        "1" + "!" * 400,
        "1" + "::TEXT" * 200,
        "1" + "!" * 30000,
        "1" + "::TEXT" * 10000,
        "1" + " |> abs()" * 6000,
        "(" * 3000 + "1" + ")" * 3000,
        "abs(" * 10000 + "1" + ")" * 10000,
        "if true then " * 3000 + "1" + " else 1" * 3000,
        "2" + " ^ 1" * 10000,
        "match 1 { " * 3000 + "1" + " }" * 3000,
        "struct P { a: int }\n" + "P { a: " * 5000 + "1" + " }" * 5000,
        CHAIN + "f1499(1)",
    ],
)
def test_deep_inputs_fail_cleanly_on_a_small_stack(source):
    assert len(source.encode()) <= 65536
    for call in every_entry_point(source):
        kind, text = on_small_stack(call)
        assert kind == "value" or "The expression is nested too deeply." in text, text


@pytest.mark.parametrize(
    "source, expected",
    [
        # Each step's closure keeps the previous sequence: released link by link.
        ("take(reduce(1..500, 1..∞, |a, x| map(a, |y| y + 1)), 2)", ("value", [500, 501])),
        (
            "take(reduce(1..900, 1..∞, |a, x| filter(map(a, |y| y + 1), |z| z > 0)), 1)",
            ("error", "A lazy sequence can hold at most 1000 pending map() and filter() steps"),
        ),
        ("array(" * 50 + "1" + ")" * 50, ("value", eval("[" * 50 + "1" + "]" * 50))),
    ],
)
def test_long_chains_and_nested_values_on_a_small_stack(source, expected):
    for call in every_entry_point(source):
        on_small_stack(call)
    kind, result = on_small_stack(lambda: zerith.evaluate(source))
    assert kind == expected[0]
    assert result == expected[1] if kind == "value" else result.startswith(expected[1])
