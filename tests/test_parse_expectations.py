"""The parser against stored trees and against a model of its operator grammar.

parse_expectations.jsonl holds the trees (with byte positions) or the error of
every formula string the test sources held when it was written
(tools/gen_parse_expectations.py). The generated cases build operator trees
over every precedence level, print them with the fewest parentheses the
grammar needs, and expect the parse to give the same tree back, positions
included; broken forms of them expect the parser's error at its place."""
import json
import pathlib

import pytest
from hypothesis import given, settings, strategies as st

from zerith import _zerith

EXPECTATIONS = pathlib.Path(__file__).with_name("parse_expectations.jsonl")
NO_OPERAND = "Expected a number, date, duration, string, variable, function, '[column]', or '('."


def parse(source):
    try:
        return [source, _zerith._frontend("parse_positions", source)]
    except ValueError as error:
        return [source, *error.args]


def test_stored_sources_parse_to_their_stored_trees_and_errors():
    expected = [json.loads(line) for line in EXPECTATIONS.read_text(encoding="utf-8").splitlines()]
    assert len(expected) > 2000
    assert [case for case in expected if parse(case[0]) != case] == []


# Binding levels, loosest first. A node printed where a tighter level is
# required gets parentheses.
PIPELINE, COMPARISON, ADDITIVE, MULTIPLICATIVE, PREFIX, POWER, FACTORIAL, CAST, PRIMARY = range(9)

BINARY = {  # written operator -> (tree name, level)
    "<=": ("<=", COMPARISON), ">=": (">=", COMPARISON), "<>": ("<>", COMPARISON), "<": ("<", COMPARISON),
    ">": (">", COMPARISON), "=": ("=", COMPARISON), "==": ("=", COMPARISON),
    "+": ("+", ADDITIVE), "-": ("-", ADDITIVE),
    "*": ("*", MULTIPLICATIVE), "/": ("/", MULTIPLICATIVE), "//": ("//", MULTIPLICATIVE),
    "%": ("%", MULTIPLICATIVE), "@": ("@", MULTIPLICATIVE),
    "^": ("**", POWER),
}
# (left, right) levels each operator family requires of its operands.
OPERANDS = {
    COMPARISON: (ADDITIVE, ADDITIVE),  # comparisons do not chain
    ADDITIVE: (ADDITIVE, MULTIPLICATIVE),  # left associative
    MULTIPLICATIVE: (MULTIPLICATIVE, PREFIX),
    POWER: (FACTORIAL, PREFIX),  # right associative, and -2^2 is -(2^2)
}


class Printer:
    """Writes a tree as source and, beside it, the tree text the parser gives."""

    def __init__(self):
        self.source = ""

    def token(self, text):
        position = len(self.source)
        self.source += text
        return position

    def write(self, node, required=PIPELINE):
        level = level_of(node)
        if level >= required:
            return self.bare(node)
        self.token("(")
        tree = self.bare(node)
        self.token(")")
        return tree

    def bare(self, node):
        kind = node[0]
        if kind == "int":
            return f"(int@{self.token(node[1])} {node[1]})"
        if kind == "id":
            return f"(id@{self.token(node[1])} {node[1]})"
        if kind == "binary":
            _, op, left, right = node
            name, level = BINARY[op]
            left_level, right_level = OPERANDS[level]
            left_tree = self.write(left, left_level)
            position = self.token(f" {op} ")  + 1
            right_tree = self.write(right, right_level)
            return f'(binary@{position} "{name}" {left_tree} {right_tree})'
        if kind == "prefix":
            position = self.token(node[1])
            self.token(" ")
            return f'(unary@{position} "{node[1]}" {self.write(node[2], PREFIX)})'
        if kind == "factorial":
            operand = self.write(node[1], FACTORIAL)
            return f'(unary@{self.token("!")} "!" {operand})'
        if kind == "cast":
            operand = self.write(node[2], CAST)
            position = self.token("::")
            self.token(node[1])
            return f"(cast@{position} {node[1].lower()} {node[1]} {operand})"
        if kind == "range":
            _, op, low, high = node
            low_tree = self.write(low, COMPARISON)
            position = self.token(f" {op} ") + 1
            high_tree = self.write(high, COMPARISON)
            name = "range_inclusive" if op == "..=" else "range"
            return f"(call@{position} {name} {low_tree} {high_tree})"
        if kind == "call":
            position = self.token(node[1])
            self.token("(")
            argument_tree = self.write(node[2])
            self.token(")")
            return f"(call@{position} {node[1]} {argument_tree})"
        # a pipe into a function name
        _, function, argument = node
        argument_tree = self.write(argument, PIPELINE)
        self.token(" |> ")
        return f"(call@{self.token(function)} {function} {argument_tree})"


def level_of(node):
    kind = node[0]
    if kind == "binary":
        return BINARY[node[1]][1]
    return {"int": PRIMARY, "id": PRIMARY, "call": PRIMARY, "prefix": PREFIX, "factorial": FACTORIAL,
            "cast": CAST, "range": PIPELINE, "pipe": PIPELINE}[kind]


leaves = st.one_of(
    st.integers(0, 999).map(lambda n: ("int", str(n))),
    st.sampled_from(["x", "price", "rate_2", "Total"]).map(lambda name: ("id", name)),
)


KINDS = ["binary"] * 4 + ["prefix", "factorial", "cast", "range", "pipe", "call"]  # mostly operators


@st.composite
def trees(draw, depth=5):
    """Trees up to `depth` operators deep, most of them full enough to mix levels."""
    if depth == 0 or draw(st.integers(0, 9)) == 0:
        return draw(leaves)
    kind = draw(st.sampled_from(KINDS))
    below = trees(depth - 1)
    if kind == "binary":
        return ("binary", draw(st.sampled_from(sorted(BINARY))), draw(below), draw(below))
    if kind == "prefix":
        return ("prefix", draw(st.sampled_from(["-", "+"])), draw(below))
    if kind == "factorial":
        return ("factorial", draw(below))
    if kind == "cast":
        return ("cast", draw(st.sampled_from(["INT", "TEXT", "DECIMAL"])), draw(below))
    if kind == "range":
        return ("range", draw(st.sampled_from(["..", "..="])), draw(below), draw(below))
    if kind == "pipe":
        return ("pipe", draw(st.sampled_from(["f", "total"])), draw(below))
    return ("call", draw(st.sampled_from(["not", "abs"])), draw(below))


def printed(tree):
    printer = Printer()
    dump = printer.write(tree)
    return printer.source, dump


@settings(max_examples=500, deadline=None)
@given(trees())
def test_generated_operator_trees_parse_back_to_themselves(tree):
    source, dump = printed(tree)
    assert parse(source) == [source, [dump]]


@settings(max_examples=150, deadline=None)
@given(trees(), st.sampled_from(["+", "-", "*", "//", "^"]))
def test_an_operator_without_its_right_operand_fails_at_the_end(tree, op):
    source = printed(tree)[0] + " " + op
    assert parse(source) == [source, NO_OPERAND, len(source)]


@settings(max_examples=150, deadline=None)
@given(trees())
def test_an_unclosed_parenthesis_fails_at_the_end(tree):
    source = "(" + printed(tree)[0]
    assert parse(source) == [source, "Expected ')'.", len(source)]


@settings(max_examples=150, deadline=None)
@given(st.lists(trees(3), min_size=3, max_size=3),
       st.lists(st.sampled_from(["<", "<=", "=", "<>", ">"]), min_size=2, max_size=2))
def test_chained_comparisons_fail_at_the_second_operator(operands, ops):
    printer = Printer()
    printer.write(operands[0], ADDITIVE)
    printer.token(f" {ops[0]} ")
    printer.write(operands[1], ADDITIVE)
    second = printer.token(f" {ops[1]} ") + 1
    printer.write(operands[2], ADDITIVE)
    assert parse(printer.source) == [printer.source, "Chained comparisons are not supported.", second]


@pytest.mark.parametrize(
    "source, expected",
    [
        ("-x!", '(unary@0 "-" (unary@2 "!" (id@1 x)))'),
        ("x::INT::TEXT!", '(unary@12 "!" (cast@6 text TEXT (cast@1 int INT (id@0 x))))'),
        ("2^-3^2", '(binary@1 "**" (int@0 2) (unary@2 "-" (binary@4 "**" (int@3 3) (int@5 2))))'),
        ("a..b |> f |> g", "(call@13 g (call@8 f (call@1 range (id@0 a) (id@3 b))))"),
    ],
)
def test_postfix_and_prefix_forms_nest_as_written(source, expected):
    assert parse(source) == [source, [expected]]
