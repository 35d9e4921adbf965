"""UTF-8, character classes, case mapping, display width and message quoting."""
import sys
import unicodedata

import pytest
from hypothesis import given, strategies as st

from zerith import _zerith

civil = _zerith._civil

# The tables are generated from the building interpreter's unicodedata, the
# same one that runs these tests.
ALL_SCALARS = "".join(chr(cp) for cp in range(sys.maxunicode + 1) if not 0xD800 <= cp <= 0xDFFF)


@given(st.text())
def test_decode_agrees_with_python(text):
    assert civil("decode", text.encode()) == [ord(c) for c in text]
    assert civil("count_chars", text) == len(text)


@pytest.mark.parametrize("raw", [
    b"\x80", b"\xff", b"\xc0\x80", b"\xe0\x80\x80", b"\xed\xa0\x80", b"\xf4\x90\x80\x80",
    b"\xe2\x82", b"a\xc3", b"\xc3(",
])
def test_decode_rejects_malformed_utf8(raw):
    assert civil("decode", raw) is None


def test_upper_matches_python_for_every_scalar():
    assert civil("upper", ALL_SCALARS) == ALL_SCALARS.upper()


def test_lower_matches_python_for_every_scalar():
    # Without a capital sigma there is no context: each scalar maps on its own.
    text = ALL_SCALARS.replace("\u03a3", "")
    assert civil("lower", text) == text.lower()


@pytest.mark.parametrize("text, upper, lower", [
    ("straße", "STRASSE", "straße"),
    ("ﬁx", "FIX", "ﬁx"),
    ("İstanbul", "İSTANBUL", "i̇stanbul"),
    ("\u0390", "\u0399\u0308\u0301", "\u0390"),
    ("ΟΔΟΣ", "ΟΔΟΣ", "οδος"),
    ("Σ", "Σ", "σ"),
    ("ΣΑ ΑΣ. Α'Σ'", "ΣΑ ΑΣ. Α'Σ'", "σα ας. α'ς'"),
    ("ǅ", "Ǆ", "ǆ"),
    ("", "", ""),
])
def test_full_case_mappings(text, upper, lower):
    assert civil("upper", text) == upper == text.upper()
    assert civil("lower", text) == lower == text.lower()


@given(st.characters(exclude_categories=("Cs",)))
def test_alphabetic_is_letters_and_letter_numbers(c):
    assert civil("is_alphabetic", c) == (c.isalpha() or unicodedata.category(c) == "Nl")
    assert civil("is_numeric", c) == (unicodedata.category(c) in ("Nd", "Nl", "No"))
    assert civil("is_decimal_digit", c) == (unicodedata.category(c) == "Nd")


@pytest.mark.parametrize("c, alphanumeric, whitespace", [
    ("a", True, False), ("Z", True, False), ("5", True, False), ("é", True, False),
    ("日", True, False), ("٣", True, False), ("Ⅻ", True, False), ("½", True, False),
    ("_", False, False), ("-", False, False), ("\u0301", False, False),
    (" ", False, True), ("\t", False, True), ("\u3000", False, True), ("\x85", False, True),
    ("\u2028", False, True), ("\u200b", False, False), ("\x1c", False, False),
])
def test_character_classes(c, alphanumeric, whitespace):
    assert civil("is_alphanumeric", c) == alphanumeric
    assert civil("is_whitespace", c) == whitespace


@pytest.mark.parametrize("text, width", [
    ("", 0), ("abc", 3), ("日本", 4), ("Ａ", 2), ("한글", 4), ("😀", 2),
    ("e\u0301", 1), ("\u200b", 0), ("\u1100\u1161", 2), ("\u263a", 1), ("\u263a\ufe0f", 2),
    ("1\ufe0f\u20e3", 2), ("a\u00adb", 3), ("\u0007", 0), ("\u302a", 0),
])
def test_display_width(text, width):
    assert civil("width", text) == width


@pytest.mark.parametrize("name, quoted", [
    ("price", '"price"'),
    ('say "hi"', r'"say \"hi\""'),
    ("it's", '"it\'s"'),
    ("a\\b", r'"a\\b"'),
    ("\t\r\n\0", r'"\t\r\n\0"'),
    ("Ärger 日本 😀", '"Ärger 日本 😀"'),
    ("e\u0301", r'"e\u{301}"'),
    ("\x07\x7f", r'"\u{7}\u{7f}"'),
    ("a\u00a0b", r'"a\u{a0}b"'),
    ("\u200b\u2028", r'"\u{200b}\u{2028}"'),
    ("\U000e0001\u0378\ue000", r'"\u{e0001}\u{378}\u{e000}"'),
    ("", '""'),
])
def test_quote_name(name, quoted):
    assert civil("quote_name", name) == quoted


@pytest.mark.parametrize("c, quoted", [
    ("x", "'x'"), ("'", r"'\''"), ('"', "'\"'"), ("\\", r"'\\'"), ("\n", r"'\n'"),
    ("\0", r"'\0'"), ("\u0301", r"'\u{301}'"), ("\U0010ffff", r"'\u{10ffff}'"), ("é", "'é'"),
])
def test_quote_char(c, quoted):
    assert civil("quote_char", c) == quoted
