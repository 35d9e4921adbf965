"""Text functions: case, slicing, access by index, joining, splitting, searching, padding."""

import pytest

import zerith
from support import outcome
from zerith import ZerithError


@pytest.mark.parametrize(
    "source, value, type_text",
    [
        # Case: full mappings, so the length may change.
        ('upper("straße")', "STRASSE", "text"),
        ('lower("ÀB")', "àb", "text"),
        ('lower("ΟΔΟΣ")', "οδος", "text"),
        ('title("hello WORLD")', "Hello World", "text"),
        ('title("o\'neil mcdonald-smith 3rd")', "O'Neil Mcdonald-Smith 3Rd", "text"),
        ('capitalize("hELLO")', "Hello", "text"),
        ('capitalize("")', "", "text"),
        ('capitalize("ΑΣ")', "Ας", "text"),
        # Slices count characters, not bytes.
        ('left("abc")', "a", "text"),
        ('left("abc", 5)', "abc", "text"),
        ('left("abc", 0)', "", "text"),
        ('left("héllo", 2)', "hé", "text"),
        ('right("abc")', "c", "text"),
        ('right("héllo", 4)', "éllo", "text"),
        ('right("abc", 9)', "abc", "text"),
        ('mid("hello", 1, 3)', "ell", "text"),
        ('mid("hello", 3, 10)', "lo", "text"),
        ('mid("hello", 10, 2)', "", "text"),
        ('mid("héllo", 1, 2)', "él", "text"),
        ('len("é")', 1, "int"),
        ('len("e\u0301")', 2, "int"),
        ('len("")', 0, "int"),
        ("len(array(1, 2, 3))", 3, "int"),
        ('at("héllo", 1)', "é", "char"),
        ("at(array(1.5, 2.5), 1)", zerith.evaluate("2.5", {}), "decimal"),
        ("at(matrix(array(1, 2), array(3, 4)), 1, 1)", 4, "int"),
        ("at(matrix(array(1, 2), array(3, 4)), 0, 1)", 2, "int"),
        # Joining: blanks count as empty texts unless the skip flag drops them.
        ('concat("a", "b", blank())', "ab", "text"),
        ('concat(", ", true, "a", "", blank(), "b")', "a, b", "text"),
        ('concat(", ", false, "a", "", blank(), "b")', "a, , , b", "text"),
        ('concat("-", false, matrix(array("a", "b"), array("c", "d")))', "a-b-c-d", "text"),
        ('concat("+", true, column("c", "x", "y"), split("p,q", ","))', "x+y+p+q", "text"),
        ('split("a,,b", ",")', ["a", "", "b"], "array{text}"),
        ('split("a--b--", "--")', ["a", "b", ""], "array{text}"),
        ('split("", ",")', [""], "array{text}"),
        ('replace("aaa", "aa", "b")', "ba", "text"),
        ('replace("a.b.c", ".", "")', "abc", "text"),
        ('contains("abc", "")', True, "boolean"),
        ('contains("abc", "B")', False, "boolean"),
        ('starts_with("abc", "ab")', True, "boolean"),
        ('ends_with("abc", "ab")', False, "boolean"),
        ('trim("\t hi there  ")', "hi there", "text"),
        ('trim("\u00a0x\u3000")', "x", "text"),
        ('trim("   ")', "", "text"),
        ('pad_left("7", 3)', "  7", "text"),
        ('pad_left("1234", 3)', "1234", "text"),
        ('pad_right("é", 3)', "é  ", "text"),
    ],
)
def test_results(source, value, type_text):
    assert outcome(source) == (value, type_text)


@pytest.mark.parametrize(
    "source, message",
    [
        # Check-time failures.
        ("upper(1)", "upper() requires text."),
        ("capitalize('a')", "capitalize() requires text."),
        ("left(1)", "left() requires text as its first argument."),
        ('right("a", 1.5)', "right()'s character count must be a whole number."),
        ('mid(1, 0, 0)', "mid() requires text as its first argument."),
        ('mid("a", 1.0, 1)', "mid()'s start index must be a whole number."),
        ('mid("a", 0, "x")', "mid()'s character count must be a whole number."),
        ("len(1)", "len() requires an array or text."),
        ('len(column("a", "x"))', "len() requires an array or text."),
        ('at("abc", 1, 2)', "at() on text takes exactly one index."),
        ("at(array(1), 0, 0)", "at() on an array takes exactly one index."),
        ("at(matrix(array(1)), 0)", "at() on a matrix takes exactly two indices (row, column)."),
        ('at("abc", 1.0)', "at()'s index must be a whole number."),
        ("at(matrix(array(1)), 0, 0.0)", "at()'s indices must be whole numbers."),
        ("at(1, 0)", "at() requires text, an array, or a matrix."),
        # With two arguments there is no separator form: both are values.
        ('concat("a", true)', "concat() accepts text, blank, or collections of text and not boolean"),
        ('concat(",", true, array(1))', "concat() accepts text, blank, or collections of text and not array{int}"),
        ('split(1, ",")', "split() takes text and a text separator."),
        ('replace("a", 1, "b")', "replace() only works on text."),
        ('contains(1, "a")', "contains() only works on text."),
        ("trim('a')", "trim() only works on text."),
        ('pad_left(1, 3)', "pad_left() pads text."),
        ('pad_right("a", "3")', "pad_right()'s width must be a whole number."),
        # Run-time failures.
        ('left("abc", -1)', "Character count cannot be negative."),
        ('right("abc", -1)', "Character count cannot be negative."),
        ('mid("abc", -1, 1)', "mid()'s start index cannot be negative."),
        ('mid("abc", 0, -1)', "mid()'s character count cannot be negative."),
        ('at("abc", 3)', "Index 3 is out of range for text of length 3 (at() is 0-indexed)."),
        ('at("abc", -1)', "Index -1 is out of range for text of length 3 (at() is 0-indexed)."),
        ("at(array(1), 1)", "Index 1 is out of range for an array of length 1 (at() is 0-indexed)."),
        ("at(matrix(array(1, 2)), 1, 0)", "Index (1, 0) is out of range for a 1x2 matrix (at() is 0-indexed)."),
        ("at(matrix(range(0)), 0, 0)", "Index (0, 0) is out of range for a 1x0 matrix (at() is 0-indexed)."),
        ('split("a", "")', "split()'s separator cannot be empty."),
        ('replace("a", "", "b")', "replace()'s search text cannot be empty."),
        ('pad_left("a", -1)', "pad_left()'s width cannot be negative."),
        # Texts that would grow past 100,000,000 bytes are refused before they are built.
        ('pad_left("a", 1000000000)', "pad_left() would produce a text of 1000000000 bytes; the limit is 100000000."),
        ('replace(pad_right("", 1000000), " ", pad_right("", 200))',
         "replace() would produce a text of 200000000 bytes; the limit is 100000000."),
        ('concat(pad_right("", 1000), false, split(pad_right("", 200000), " "))',
         "concat() would produce a text of 200000000 bytes; the limit is 100000000."),
    ],
)
def test_errors(source, message):
    with pytest.raises(ZerithError) as error:
        zerith.evaluate(source, {})
    assert str(error.value) == f"{message} (at position 0)"
