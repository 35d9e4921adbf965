"""One fuzz input, run against the public entry points of zerith.

An input is three header bytes and a source text:
  byte 0  which entry point (see ENTRY_POINTS)
  byte 1  which variables to pass (a bit per variable in VARIABLE_POOL)
  byte 2  a free byte for the entry point (column types, row shape)
  rest    the source, UTF-8 (undecodable bytes become U+FFFD)

`run_one` lets ZerithError and ExpressionError through silently; any other
exception escapes, and so does a broken promise of the API (a failed
Calculator call that changed the session). Each call's outcome (the kind
of its result, or its message with names and numbers blanked) goes to
`observe`, which the fuzzer turns into coverage.
"""
import datetime
import re
from decimal import Decimal

import zerith

EXPECTED = (zerith.ZerithError, zerith.ExpressionError)
HEADER = 3
TYPES = [entry["key"] for entry in zerith.editor_types()]

# Python values of every kind the conversion reads, and a few it refuses.
VARIABLE_POOL = [
    ("n", -(2**63)),
    ("d", Decimal("-12.50")),
    ("t", "héllo ${x}"),
    ("b", True),
    ("when", datetime.datetime(2024, 2, 29, 23, 59, 59, 999999)),
    ("q", zerith.Currency("-0.005")),
    ("p", zerith.Percent("0.125")),
    ("z", None),
]
EXTRA_VARIABLES = [
    ("day", datetime.date(9999, 12, 31)),
    ("at", datetime.time(0, 0, 0, 1)),
    ("f", 1e300),
    ("big", 2**64),
    ("w", zerith.Tonnage("1234.5")),
    ("span", zerith.Duration(-1, 2, -3)),
    ("c", zerith.Complex(1, -2)),
    ("xs", [1, 2]),
]


QUOTED = re.compile(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'|\w+\(\)|\d+|\W*$')
PLAIN_WORD = re.compile(r"[A-Za-z]{1,15}[.,:;]?$")
TYPE_NAMES = re.compile(r'"(?:[^"\\]|\\.)*"|\w+(?=:)|\d+')


def shape(message, length=12):
    """The first words of a message, without the names, texts and numbers it quotes."""
    words = QUOTED.sub(" _ ", message.split('"')[0] if message.count('"') % 2 else message).split()
    return " ".join([word for word in words if PLAIN_WORD.match(word) or word == "_"][:length])


def observe(_outcome):
    """Replaced by the fuzzer; a no-op when replaying."""


def outcome(label, function, *args):
    try:
        value = function(*args)
    except EXPECTED as error:
        # Table problems echo column names and cells: their first words say enough.
        observe(f"{label} ! {shape(str(error), 4 if label == 'build_table' else 12)}")
        raise
    # A type text says much about the path taken; other results only by their kind.
    observe(f"{label} = {TYPE_NAMES.sub('', value)[:60] if label == 'check' else type(value).__name__}")
    return value


def cell_problem(message):
    """A cell's message without the column name it starts with."""
    words = shape(message, 8).split()
    named = next((i + 1 for i, word in enumerate(words[:3]) if word.endswith(":")), 0)
    return " ".join(words[named:named + 4])


def decode(data):
    head = data[:HEADER].ljust(HEADER, b"\0")
    return head[0], head[1], head[2], data[HEADER:].decode("utf-8", "replace")


def variables_for(mask, extra):
    chosen = dict(pool for bit, pool in enumerate(VARIABLE_POOL) if mask >> bit & 1)
    if extra & 0x80:
        name, value = EXTRA_VARIABLES[extra & 7]
        chosen[name] = value
    return chosen


def show(value):
    """repr and str of a result exercise the value classes' own text."""
    repr(value)
    str(value)


def plain_call(function):
    def run(source, variables, _extra):
        show(outcome(function.__name__, function, source, variables))
    return run


def evaluate_and_check(source, variables, _extra):
    # A source that evaluates must also type-check.
    show(outcome("evaluate", zerith.evaluate, source, variables))
    show(outcome("check", zerith.check, source, variables))


def evaluate_expression(source, variables, _extra):
    result = outcome("evaluate_expression", zerith.evaluate_expression, source, variables)
    show((result.value, result.category, result.variables))


def refuse(_value):
    raise ValueError("refused")


# Host functions a fuzzed session can call: one that works, one that raises,
# one whose result has the wrong type.
HOST_FUNCTIONS = [
    ("twice", lambda x: x * 2, "fn(decimal) -> decimal"),
    ("refuse", refuse, "fn(int) -> int"),
    ("wrong", lambda text: text, "fn(text) -> int"),
]


def session(source, variables, extra):
    calc = zerith.Calculator()
    for name, function, signature in HOST_FUNCTIONS:
        calc.define(name, function, signature)
    for name, value in variables.items():
        try:
            calc.set(name, value)
        except EXPECTED:
            pass
    for index, statement in enumerate(source.split("\n")[:8]):
        before = calc.variables
        step = (calc.eval, calc.check, calc.render)[(extra >> (index % 4)) % 3]
        try:
            show(outcome(step.__name__, step, statement))
        except EXPECTED:
            after = calc.variables
            if after != before:
                raise AssertionError(f"a failed call changed the session: {before!r} -> {after!r}")
    for name in list(calc.variables) + ["_"]:
        try:
            show(calc.get(name))
        except EXPECTED:
            pass
    calc.reset()


def table(source, _variables, extra):
    """First line: column names and formulas as name=formula|...; then rows of cells split on |."""
    lines = source.split("\n")
    columns = [part.partition("=") for part in lines[0].split("|")[:4]]
    schema = [(name, TYPES[(extra + i) % len(TYPES)] if extra & 0x40 == 0 else name, formula)
              for i, (name, _, formula) in enumerate(columns)]
    rows = [line.split("|") for line in lines[1:9]]
    built = outcome("build_table", zerith.build_table, schema, rows)
    for error in built["errors"]:
        observe(f"build_table ! {cell_problem(error['message'])}")


def schema_spec(source, _variables, _extra):
    show(outcome("parse_schema_spec", zerith.parse_schema_spec, source))


def value_classes(source, _variables, extra):
    make = (zerith.Currency, zerith.Tonnage, zerith.Percent, zerith.Complex, Decimal)[extra % 5]
    try:
        value = make(source)
    except (ValueError, TypeError, ArithmeticError):
        return
    show(outcome(make.__name__, zerith.evaluate, "x", {"x": value}))


ENTRY_POINTS = [
    evaluate_and_check,
    plain_call(zerith.evaluate),
    plain_call(zerith.check),
    plain_call(zerith.render),
    plain_call(zerith.evaluate_script),
    evaluate_expression,
    session,
    session,
    table,
    schema_spec,
    value_classes,
]


def run_one(data):
    entry, mask, extra, source = decode(data)
    try:
        ENTRY_POINTS[entry % len(ENTRY_POINTS)](source, variables_for(mask, extra), extra)
    except EXPECTED:
        pass
