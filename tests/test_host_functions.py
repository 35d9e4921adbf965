"""Calculator.define: Python callables as session functions under a declared signature."""
import datetime
import gc
import threading
import time
import weakref
from decimal import Decimal

import pytest

from zerith import Calculator, Currency, ZerithError


def calculator(name, function, signature):
    calc = Calculator()
    calc.define(name, function, signature)
    return calc


@pytest.mark.parametrize(
    "function, signature, source, value, type_text",
    [
        (lambda x, n: x * n, "fn(decimal, int) -> decimal", "f(1.5, 3)", Decimal("4.5"), "decimal"),
        # a whole number is taken exactly where a decimal is declared
        (lambda n: n * 2, "fn(int) -> decimal", "f(21) + 0.5", Decimal("42.5"), "decimal"),
        (lambda: 7, "fn() -> int", "f() * 2", 14, "int"),
        (lambda s: s.upper() + "!", "fn(TEXT) -> Text", "f(\"ab\")", "AB!", "text"),
        (lambda flag: not flag, "fn(boolean) -> boolean", "f(1 > 2)", True, "boolean"),
        (lambda d: d + datetime.timedelta(days=1), "fn(date) -> date", "f(\"2024-02-28\"::DATE)",
         datetime.date(2024, 2, 29), "date"),
        (lambda money: Currency(money.amount * 2), "fn(currency) -> currency", "f($1.25)", Currency("2.50"), "currency"),
        (lambda xs: [x * x for x in xs], "fn(array{int}) -> array{int}", "f(range(1, 4))", [1, 4, 9], "array{int}"),
        (lambda x: x % 3 == 0, "fn(int) -> boolean", "filter(range(1, 10), |x| f(x))", [3, 6, 9], "array{int}"),
        # a declared function and a row formula call it like any other
        (lambda x: x + 1, "fn(int) -> int", "fn g(x: int) -> int = f(f(x))\ng(1)", 3, "int"),
        (lambda x: x + 1, "fn(int) -> int", "map(range(1, 4), |x| f(x))", [2, 3, 4], "array{int}"),
    ],
)
def test_calls_convert_both_ways(function, signature, source, value, type_text):
    calc = calculator("f", function, signature)
    assert calc.check(source) == type_text
    assert calc.eval(source) == value


@pytest.mark.parametrize(
    "function, signature, source, message, cause",
    [
        (lambda x: x, "fn(int) -> int", "f(\"a\")", "f() argument 1 must be int, got text. (at position 0)", None),
        (lambda x: x, "fn(int) -> int", "1 + f()", "f() requires exactly 1 argument. (at position 4)", None),
        (lambda x: 1 / x, "fn(int) -> decimal", "1 + f(0)",
         "f() raised ZeroDivisionError: division by zero. (at position 4)", ZeroDivisionError),
        (lambda x: {}[x], "fn(text) -> int", "f(\"k\")", "f() raised KeyError: 'k'. (at position 0)", KeyError),
        (lambda x: "seven", "fn(int) -> int", "let y = 2\nf(y)", "f() must return int, got text. (at position 10)",
         None),
        (lambda x: x / 2, "fn(int) -> int", "f(3)", "f() must return int, got decimal. (at position 0)", None),
        (lambda x: None, "fn(int) -> int", "f(3)", "f() must return int, got blank. (at position 0)", None),
        (lambda x: {"a": 1}, "fn(int) -> int", "f(3)",
         "f() returned a value zerith can't take: ZerithError: Can't convert a Python dict to a zerith value. "
         "(at position 0)", ZerithError),
    ],
)
def test_failures_stop_at_the_call_and_change_nothing(function, signature, source, message, cause):
    calc = calculator("f", function, signature)
    calc.eval("let kept = 1")
    with pytest.raises(ZerithError) as caught:
        calc.eval(source)
    assert str(caught.value) == message
    assert type(caught.value.__cause__) is cause if cause else caught.value.__cause__ is None
    assert calc.variables == {"kept": 1}


# Whole-column work that gives up hands the call to the element-by-element
# road; a host function in what it had already evaluated must not run twice.
@pytest.mark.parametrize(
    "source, outcome",
    [
        ("sum(range(0, ten()))", 45),
        ("sum(map(range(0, ten()), [_] * 2))", 90),
        ("map(range(0, ten()), [_] * 9223372036854775807)", "The result is too large to represent."),
        ("reduce(range(0, 3), ten(), [acc] + [_] * 9223372036854775807)", "The result is too large to represent."),
    ],
)
def test_host_functions_run_once_whichever_road_finishes(source, outcome):
    calls = []
    calc = Calculator()
    calc.define("ten", lambda: calls.append(1) or 10, "fn() -> int")
    try:
        assert calc.eval(source) == outcome
    except ZerithError as error:
        assert error.message == outcome
    assert calls == [1]


def test_a_failed_run_binds_nothing_it_reached():
    calc = calculator("f", lambda x: 1 / x, "fn(int) -> decimal")
    with pytest.raises(ZerithError):
        calc.eval("let a = f(1)\nfn g(x: int) -> int = x\nlet b = f(0)")
    assert calc.variables == {}
    assert calc.check("fn g(x: int) -> int = x") == "blank"


@pytest.mark.parametrize("exception", [KeyboardInterrupt, SystemExit, GeneratorExit])
def test_exceptions_beyond_exception_pass_through(exception):
    def stop(x):
        raise exception()

    calc = calculator("f", stop, "fn(int) -> int")
    with pytest.raises(exception):
        calc.eval("let a = 1; map(range(1, 5), |x| f(x))")
    assert calc.variables == {}
    # the session is still usable afterwards
    calc.define("g", lambda x: x, "fn(int) -> int")
    assert calc.eval("g(5)") == 5


@pytest.mark.parametrize(
    "earlier, name, signature, message",
    [
        ([], "sum", "fn(int) -> int", "Function \"sum\" already exists."),
        (["fn f(x: int) -> int = x"], "f", "fn(int) -> int", "Function \"f\" already exists."),
        (["let f = 1"], "f", "fn(int) -> int", "\"f\" is already a variable name; it can't also be declared here."),
        ([], "F", "fn(int) -> int", "Function names must be lowercase: use \"f\" instead of \"F\"."),
        ([], "let", "fn(int) -> int", "\"let\" is a reserved word and can't be used as a function name."),
        ([], "a b", "fn(int) -> int", "Invalid function name \"a b\"."),
        ([], "", "fn(int) -> int", "Invalid function name \"\"."),
        ([], "f", "(int) -> int",
         "Invalid signature \"(int) -> int\": it must read like fn(decimal, int) -> decimal."),
        ([], "f", "fn(int) -> ", "Invalid signature \"fn(int) -> \": Expected the function type's return type."),
        ([], "f", "fn(int) -> int x", "Invalid signature \"fn(int) -> int x\": unexpected text after the return type."),
        ([], "f", "fn(money) -> int",
         "Invalid signature \"fn(money) -> int\": Unknown or unsupported argument type \"money\"."),
        ([], "f", "fn(int) -> array{nope}",
         "Invalid signature \"fn(int) -> array{nope}\": Unknown or unsupported result type \"array{nope}\"."),
    ],
)
def test_define_refusals_leave_the_session_unchanged(earlier, name, signature, message):
    calc = Calculator()
    for source in earlier:
        calc.eval(source)
    functions = calc._functions()
    with pytest.raises(ZerithError) as caught:
        calc.define(name, abs, signature)
    assert str(caught.value) == message
    assert calc._functions() == functions


def test_define_argument_types():
    calc = Calculator()
    with pytest.raises(TypeError, match="define\\(\\) argument 'function' must be callable, not int"):
        calc.define("f", 3, "fn() -> int")
    with pytest.raises(TypeError):
        calc.define("f", abs)


def test_a_defined_name_is_taken_like_a_declared_one():
    calc = calculator("f", abs, "fn(int) -> int")
    with pytest.raises(ZerithError, match="Function \"f\" already exists."):
        calc.eval("fn f(x: int) -> int = x")
    with pytest.raises(ZerithError, match="already declared as a function"):
        calc.eval("let f = 1")
    assert ("f", "exactly 1 argument", "(int) -> int") in calc._functions()


def test_struct_signatures_and_reentrant_calls():
    calc = Calculator()
    calc.eval("struct Point { x: int, y: int }")
    calc.define("manhattan", lambda p: abs(p["x"]) + abs(p["y"]), "fn(Point) -> int")
    assert calc.eval("manhattan(Point { x: -1, y: 2 })") == 3
    # the callable may use its own session
    calc.define("again", lambda x: calc.eval(f"manhattan(Point {{ x: {x}, y: 0 }})"), "fn(int) -> int")
    assert calc.eval("again(-4) + 1") == 5


def test_the_program_cache_sees_each_sessions_own_functions():
    first, second = Calculator(), Calculator()
    with pytest.raises(ZerithError, match="Unknown function"):
        first.eval("f(2)")
    first.define("f", lambda x: x + 1, "fn(int) -> int")
    second.define("f", lambda x: x * 10, "fn(int) -> int")
    assert [first.eval("f(2)"), second.eval("f(2)"), first.eval("f(2)")] == [3, 20, 3]


class Callback:
    def __call__(self, x):
        return x


def test_the_session_keeps_the_callable_alive_and_releases_it():
    calc = Calculator()
    callback = Callback()
    released = weakref.ref(callback)
    calc.define("f", callback, "fn(int) -> int")
    del callback
    gc.collect()
    assert calc.eval("f(4)") == 4
    del calc
    assert released() is None


def test_a_cycle_through_the_callable_is_collected():
    class Owner:
        pass

    owner = Owner()
    owner.calc = Calculator()
    owner.calc.define("f", lambda x: x if owner else 0, "fn(int) -> int")
    assert owner.calc.eval("f(3)") == 3
    gone = weakref.ref(owner)
    del owner
    gc.collect()
    assert gone() is None


def test_calls_from_threads_sharing_one_session():
    def slow_square(x):
        time.sleep(0.001)  # lets the other threads run inside their own calls
        return x * x

    calc = calculator("sq", slow_square, "fn(int) -> int")
    results, errors = {}, []

    def worker(n):
        try:
            results[n] = calc.eval(f"sum(map(range(1, {n + 1}), |x| sq(x)))")
        except Exception as error:  # pragma: no cover - reported below
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(1, 9)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert results == {n: n * (n + 1) * (2 * n + 1) // 6 for n in range(1, 9)}
