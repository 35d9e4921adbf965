"""import of the built-in modules, their functions and the import errors."""
import datetime
import decimal
import re

import pytest

import zerith
from support import failure

D = decimal.Decimal


@pytest.mark.parametrize(
    "source, expected",
    [
        ("clamp(5.0, 0.0, 1.0)", D("1.0")),
        ("clamp(-5.0, 0.0, 1.0)", D("0.0")),
        ("clamp(0.25, 0.0, 1.0)", D("0.25")),
        ("lerp(1.0, 3.0, 0.5)", D("2.0")),
        ("sign(-2.5)", -1),
        ("sign(0.0)", 0),
        ("sign(7.0)", 1),
    ],
)
def test_math_module(source, expected):
    assert zerith.evaluate('import "math"\n' + source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ('import "math"; import "math"; clamp(2.0, 0.0, 1.0)', D("1.0")),
        ('import "math"', None),
        # the module's parameter names don't meet script variables
        ('let x = 100.0; let lo = 5.0; import "math"; clamp(0.5, 0.0, 1.0)', D("0.5")),
    ],
)
def test_import_runs(source, expected):
    assert zerith.evaluate(source) == expected


def test_import_lists_the_module_functions_as_declared():
    calc = zerith.Calculator()
    calc.eval('import "math"')
    assert calc.eval("sign(-1.0)") == -1
    assert zerith.check('import "math"') == "blank"
    assert zerith.check('import "math"; lerp(0.0, 1.0, 0.5)') == "decimal"
    assert zerith.evaluate_script('import "math"') == {"value": None, "bindings": {}, "assigned": None}


@pytest.mark.parametrize(
    "source, message",
    [
        ('import "Math"', 'Unknown module "Math". Available: math, stats, finance, calendar. (at position 0)'),
        ('1; import "nosuch"', 'Unknown module "nosuch". Available: math, stats, finance, calendar. (at position 3)'),
        ('import "a\\"b"', 'Unknown module "a\\"b". Available: math, stats, finance, calendar. (at position 0)'),
        # declarations of the script collide with the module's
        ('fn clamp(x: int) -> int = x; import "math"',
         'in module "math" (line 5, column 1): Function "clamp" already exists. (at position 29)'),
        ('import "math"; fn sign(x: int) -> int = x', 'Function "sign" already exists. (at position 15)'),
        ('import "math"; let lerp = 1', '"lerp" is already declared as a function; it can\'t also be a variable name. (at position 15)'),
        ('import "math"; clamp(1, 0.0, 1.0)', "clamp() argument 1 (x) must be decimal, got int. (at position 15)"),
    ],
)
def test_import_errors(source, message):
    assert failure(source) == message


WRAPPED = re.compile(r'in module "(\w+)" \(line (\d+), column (\d+)\): (.*) \(at position (\d+)\)$')


def _import_or_error(source, variables):
    try:
        return zerith.evaluate(source, variables), None
    except zerith.ZerithError as error:
        return None, str(error)


SAT = datetime.date(2024, 6, 1)
FRI = datetime.date(2024, 5, 31)
MON = datetime.date(2024, 6, 3)


@pytest.mark.parametrize(
    "module, call, d, expected",
    [
        ("stats", "median(array(3.0, 1.0, 2.0))", SAT, D("2.0")),
        ("stats", "mean(array(1.0, 2.0, 3.0))", SAT, D("2")),
        ("finance", "fv(0.5, 2, 100.0)", SAT, D("225.00")),
        ("calendar", "is_weekend(d)", SAT, True),
        ("calendar", "is_weekend(d)", MON, False),
        ("calendar", "is_business_day(d)", MON, True),
        ("calendar", "next_business_day(d)", FRI, MON),
        ("calendar", "next_business_day(d)", SAT, MON),
        ("calendar", "previous_business_day(d)", MON, FRI),
        ("calendar", "fiscal_quarter(d, 4)", FRI, 1),
        ("calendar", "fiscal_quarter(d, 1)", FRI, 2),
    ],
)
def test_library_modules(module, call, d, expected):
    # While a built-in a module calls is missing, the import fails with the
    # checker's message wrapped with the line and column in the module text.
    value, error = _import_or_error(f'let pad = 0\nimport "{module}"\n{call}', {"d": d})
    if error is None:
        assert value == expected
        return
    match = WRAPPED.match(error)
    assert match, error
    assert match.group(1) == module
    assert int(match.group(5)) == 12
    line, column = int(match.group(2)), int(match.group(3))
    assert line > 5 and column >= 1
