"""Hostile Python objects at the boundary: code that runs during a conversion
(an __index__, a property, a garbage collection) and changes what is being
converted, exceptions that are not refusals, and date and time fields beyond
their ranges. Each case used to crash the process or answer wrongly."""
import datetime
import gc
import subprocess
import sys
import textwrap
from decimal import Decimal

import pytest

import zerith
from zerith import Calculator, Complex, Currency, ZerithError
from zerith import _zerith


class Custom(Exception):
    pass


def outcome(call):
    """("value", result) or (exception class, message)."""
    try:
        return "value", call()
    except BaseException as error:  # KeyboardInterrupt and SystemExit too
        return type(error), str(error)


def hostile(name, base=object, **members):
    return type(name, (base,), members)


def emptying(effect):
    """`effect` after emptying the dict the value was passed in."""

    def run(self):
        self.owner.clear()
        return effect()

    return run


def throw(error):
    raise error


def raising(error):
    return lambda: throw(error)


def returning(value):
    return lambda: value


REFUSED = "Can't convert a Python Hostile to a zerith value."

# (class of the hostile value, the outcome of evaluating it).
EMPTYING_CASES = [
    (hostile("Hostile", __index__=emptying(raising(ValueError("no")))), (ZerithError, REFUSED)),
    (hostile("Hostile", __index__=emptying(raising(OverflowError("no")))), (ZerithError, REFUSED)),
    (hostile("Hostile", __index__=emptying(returning(2**70))), (ZerithError, REFUSED)),
    (hostile("Hostile", __index__=emptying(returning(7))), ("value", 7)),
    (hostile("Hostile", __index__=emptying(raising(KeyboardInterrupt()))), (KeyboardInterrupt, "")),
    (hostile("Hostile", __index__=emptying(raising(Custom("mine")))), (Custom, "mine")),
    (hostile("float", __float__=emptying(raising(ValueError("no")))),
     (ZerithError, "Can't convert a Python float to a zerith value.")),
    (hostile("Hostile", Decimal, __str__=emptying(raising(MemoryError()))), (MemoryError, "")),
    (hostile("Hostile", str, __str__=emptying(returning("other"))), ("value", "text")),
    (hostile("Hostile", datetime.date, year=property(emptying(returning(2030)))), ("value", datetime.date(2030, 2, 3))),
    (hostile("Hostile", datetime.time, tzinfo=property(emptying(returning(None)))), ("value", datetime.time(4, 5))),
    (hostile("Hostile", datetime.datetime, month=property(emptying(raising(SystemExit(3))))), (SystemExit, "3")),
]

CONSTRUCTOR_ARGUMENTS = {Decimal: ("1.5",), str: ("text",), datetime.date: (2024, 2, 3), datetime.time: (4, 5),
                         datetime.datetime: (2024, 2, 3)}


def make(cls):
    for base, arguments in CONSTRUCTOR_ARGUMENTS.items():
        if issubclass(cls, base):
            return cls(*arguments)
    return cls()


@pytest.mark.parametrize("cls, expected", EMPTYING_CASES)
def test_a_value_that_empties_its_variables_dict(cls, expected):
    variables = {}
    value = make(cls)
    value.owner = variables
    # A name built at run time, so that emptying the dict frees it.
    variables["".join(["val", "ue"])] = value
    del value
    assert outcome(lambda: zerith.evaluate("value", variables)) == expected


@pytest.mark.parametrize("error", [KeyboardInterrupt(), MemoryError(), SystemExit(2), Custom("mine"), GeneratorExit()])
@pytest.mark.parametrize("convert", [lambda v: zerith.evaluate("x", {"x": v}), Currency, lambda v: Complex(v, 1),
                                     lambda v: Calculator().set("x", v)])
def test_exceptions_other_than_refusals_pass_through(convert, error):
    value = hostile("Hostile", __index__=lambda self: throw(error))()
    assert outcome(lambda: convert(value)) == (type(error), str(error))


@pytest.mark.parametrize("error", [TypeError("t"), ValueError("v"), OverflowError("o")])
def test_a_refusal_keeps_the_error_it_came_from(error):
    value = hostile("Hostile", __index__=lambda self: throw(error))()
    with pytest.raises(ZerithError, match=REFUSED) as caught:
        zerith.evaluate("x", {"x": value})
    assert caught.value.__cause__ is error
    with pytest.raises(ZerithError, match="Expected a number, got Hostile.") as caught:
        Currency(value)
    assert caught.value.__cause__ is error


def test_a_refusal_names_the_type_without_running_its_metaclass():
    class Meta(type):
        def __getattribute__(cls, name):
            raise KeyboardInterrupt

    value = Meta("Sneaky", (), {})()
    with pytest.raises(ZerithError, match="Can't convert a Python Sneaky to a zerith value."):
        zerith.evaluate("x", {"x": value})


def fields(base, **values):
    return hostile("Field", base, **{name: property(lambda self, v=v: v) for name, v in values.items()})


DATE_RANGE = "The resulting date is outside the valid range."
TIME_REFUSED = "Can't convert a Python Field to a zerith value."

FIELD_CASES = [
    (fields(datetime.date, year=2**32 + 2024)(2024, 1, 6), DATE_RANGE),
    (fields(datetime.date, year=-(2**70))(2024, 1, 6), DATE_RANGE),
    (fields(datetime.date, month=2**32 + 1)(2024, 1, 6), DATE_RANGE),
    (fields(datetime.date, day=-(2**32) + 6)(2024, 1, 6), DATE_RANGE),
    (fields(datetime.date, day="6")(2024, 1, 6), "Can't convert a Python Field to a zerith value."),
    (fields(datetime.time, hour=2**32 + 5)(5), TIME_REFUSED),
    (fields(datetime.time, minute=-1)(5), TIME_REFUSED),
    (fields(datetime.time, microsecond=2**63)(5), TIME_REFUSED),
    (fields(datetime.datetime, second=2**32 + 7)(2024, 1, 6), TIME_REFUSED),
    (fields(datetime.datetime, year=2**31 + 2024)(2024, 1, 6), DATE_RANGE),
    (datetime.time(9, 30, tzinfo=datetime.timezone.utc),
     "Can't convert a time with a time zone to a zerith value; pass a naive time."),
    (fields(datetime.time, tzinfo=datetime.timezone.utc)(9),
     "Can't convert a time with a time zone to a zerith value; pass a naive time."),
]


@pytest.mark.parametrize("value, message", FIELD_CASES)
def test_out_of_range_fields_and_zoned_times_are_refused(value, message):
    with pytest.raises(ZerithError) as caught:
        zerith.evaluate("x", {"x": value})
    assert str(caught.value) == message


@pytest.fixture
def armed_reset():
    """A calculator with nested values, and a switch after which the next
    garbage collection (run at almost every allocation) empties it. The
    values hold more lists than Python keeps for reuse, so converting them
    allocates."""
    calculator = Calculator()
    calculator.eval("let a = map(range(200), |x| array(x, 1))")
    calculator.eval("let b = map(range(200), |x| array(x / 2))")
    calculator.eval("let c = \"text\"")
    armed = []

    def collecting(phase, info):
        if armed and armed.pop():
            calculator.reset()

    threshold = gc.get_threshold()
    gc.callbacks.append(collecting)
    gc.set_threshold(1)
    try:
        yield calculator, lambda: armed.append(True)
    finally:
        gc.set_threshold(*threshold)
        gc.callbacks.remove(collecting)


EXPECTED_SESSION = {"a": [[x, 1] for x in range(200)], "b": [[Decimal(x) / 2] for x in range(200)], "c": "text"}


@pytest.mark.parametrize(
    "read, expected",
    [
        (lambda calculator: calculator.variables, EXPECTED_SESSION),
        (lambda calculator: calculator.get("a"), EXPECTED_SESSION["a"]),
        (lambda calculator: calculator.get("b"), EXPECTED_SESSION["b"]),
        (lambda calculator: calculator.eval("array(a, a)"), [EXPECTED_SESSION["a"]] * 2),
    ],
)
def test_session_readers_survive_a_reset_during_conversion(armed_reset, read, expected):
    calculator, arm = armed_reset
    arm()
    value = read(calculator)
    assert value == expected
    assert set(calculator.variables) <= {"_"}


def run_isolated(code):
    """Runs `code` in a fresh interpreter (the module caches what it imports)."""
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr


def test_without_the_decimal_module_only_decimal_results_fail():
    run_isolated(
        """
        import sys
        sys.modules["decimal"] = None
        import datetime, zerith
        assert zerith.evaluate("1 + 2") == 3
        assert zerith.evaluate("x", {"x": "text"}) == "text"
        assert zerith.evaluate("2024-01-02") == datetime.date(2024, 1, 2)
        for source in ["1.5", "array(1.5, 2.5)", "x"]:
            try:
                zerith.evaluate(source, {"x": 0.5})
            except ImportError:
                pass
            else:
                raise AssertionError(source)
        """
    )


def test_without_the_datetime_module_only_date_results_fail():
    run_isolated(
        """
        import sys
        sys.modules["datetime"] = None
        from decimal import Decimal
        import zerith
        assert zerith.evaluate("1.5") == Decimal("1.5")
        for source in ["2024-01-02", "12:30", "2024-01-02 12:30"]:
            try:
                zerith.evaluate(source)
            except ImportError:
                pass
            else:
                raise AssertionError(source)
        """
    )


def test_a_replaced_decimal_class_that_resets_the_session():
    run_isolated(
        """
        import decimal
        calculator = None

        class Resetting(decimal.Decimal):
            def __new__(cls, text):
                calculator.reset()
                return super().__new__(cls, text)

        decimal.Decimal = Resetting
        import zerith
        calculator = zerith.Calculator()
        half = Resetting("0.5")
        calculator.eval("let a = array(1.5, 2.5)")
        calculator.set("b", half)
        calculator.set("c", 2)
        assert calculator.variables == {"a": [Resetting("1.5"), Resetting("2.5")], "b": half, "c": 2}
        assert calculator.variables == {}
        calculator.eval("let a = array(1.5, 2.5)")
        assert calculator.get("a") == [Resetting("1.5"), Resetting("2.5")]
        assert calculator.variables == {}
        """
    )


@pytest.mark.parametrize(
    "call",
    [
        lambda: _zerith._decimal("to_fixed", "1", 10**9),
        lambda: _zerith._decimal("to_fixed", "1", 29),
        lambda: _zerith._decimal("parse", "1" * 70_000),
        lambda: _zerith._civil("lower", "a" * 100_000_001),
        lambda: _zerith._civil("format_date", 2024, 1, 2, "%Y" * 40_000),
        lambda: _zerith._frontend("tokens", "1+" * 40_000),
        lambda: _zerith._rewrite_formula("a::int " * 10_000, ["a"]),
    ],
)
def test_private_hooks_are_bound_like_the_engine(call):
    with pytest.raises(ValueError, match="too long|decimal places can.t exceed 28|the limit is 100000000"):
        call()
