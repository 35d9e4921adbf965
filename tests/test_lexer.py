"""Tokens, through the private hook _zerith._frontend("tokens", source), which
returns (kind, text, byte position) triples ending with Eof and raises
ValueError(message, position) on a lexical error."""
import pytest

from zerith import _zerith


def tokens(source):
    return _zerith._frontend("tokens", source)


def lex_error(source):
    with pytest.raises(ValueError) as info:
        tokens(source)
    return info.value.args


@pytest.mark.parametrize(
    "source, expected",
    [
        ("2024-01-31 10:30", [("DateTime", "2024-01-31 10:30", 0)]),
        ("2024-01-31 10:30:15", [("DateTime", "2024-01-31 10:30:15", 0)]),
        ("2024-13-01 10:30", [("Date", "2024-13-01", 0), ("Time", "10:30", 11)]),
        ("2024-01-31  10:30", [("Date", "2024-01-31", 0), ("Time", "10:30", 12)]),
        ("2024-01-31", [("Date", "2024-01-31", 0)]),
        ("10:30", [("Time", "10:30", 0)]),
        ("10:30:15", [("Time", "10:30:15", 0)]),
        ("9:30", [("Number", "9", 0), ("Colon", ":", 1), ("Number", "30", 2)]),
        ("1h 30min", [("Duration", "1h 30min", 0)]),
        ("1h\t2mo  3s", [("Duration", "1h\t2mo  3s", 0)]),
        ("1h30min", [("Duration", "1h", 0), ("Duration", "30min", 2)]),
        ("1h x", [("Duration", "1h", 0), ("Identifier", "x", 3)]),
        ("5m", [("Number", "5", 0), ("Identifier", "m", 1)]),
        ("2days", [("Duration", "2d", 0), ("Identifier", "ays", 2)]),
        ("1.5h .5w", [("Duration", "1.5h .5w", 0)]),
        ("10%", [("Percent", "10%", 0)]),
        ("10 % 3", [("Number", "10", 0), ("PercentSign", "%", 3), ("Number", "3", 5)]),
        ("10%3", [("Percent", "10%", 0), ("Number", "3", 3)]),
        ("$5 $5. $.5", [("Currency", "$5", 0), ("Currency", "$5.", 3), ("Currency", "$.5", 7)]),
        ("12.5t 3.i", [("Tonnage", "12.5t", 0), ("Imaginary", "3.i", 6)]),
        ("\u221e", [("Infinity", "\u221e", 0)]),
        ("1..10", [("Number", "1", 0), ("DotDot", "..", 1), ("Number", "10", 3)]),
        ("1.5..2", [("Number", "1.5", 0), ("DotDot", "..", 3), ("Number", "2", 5)]),
        ("1..=3", [("Number", "1", 0), ("DotDotEqual", "..=", 1), ("Number", "3", 4)]),
        ("1. 1.e5 .5E-3 2e", [("Number", "1.", 0), ("Number", "1.e5", 3), ("Number", ".5E-3", 8),
                             ("Number", "2", 14), ("Identifier", "e", 15)]),
        ("a == b = c", [("Identifier", "a", 0), ("Equal", "==", 2), ("Identifier", "b", 5),
                        ("Equal", "=", 7), ("Identifier", "c", 9)]),
        ("0x41 0x", [("Hex", "0x41", 0), ("Number", "0", 5), ("Identifier", "x", 6)]),
        ("msku1234565", [("ContainerCode", "msku1234565", 0)]),
        ("MSKU1234565_a", [("Identifier", "MSKU1234565_a", 0)]),
        ("ABCU1234567X", [("Identifier", "ABCU1234567X", 0)]),
        ("_x1 if", [("Identifier", "_x1", 0), ("Identifier", "if", 4)]),
        ('"a\\"b" "line\nbreak"', [("String", '"a\\"b"', 0), ("String", '"line\nbreak"', 7)]),
        ("'x' '\\'' '\u00e9'", [("Char", "'x'", 0), ("Char", "'\\''", 4), ("Char", "'\u00e9'", 9)]),
        ('"\u00e9" + 1', [("String", '"\u00e9"', 0), ("Plus", "+", 5), ("Number", "1", 7)]),
    ],
)
def test_literal_tokens(source, expected):
    assert tokens(source) == expected + [("Eof", "", len(source.encode()))]


def test_every_punctuation_kind():
    source = "|> | ..= .. @ ! ^ :: : // => <= >= <> < > = + -> - * / % ( ) [ ] { } , ;"
    kinds = [k for k, _, _ in tokens(source)]
    assert kinds == [
        "PipeGreater", "Pipe", "DotDotEqual", "DotDot", "At", "Bang", "Caret", "ColonColon", "Colon",
        "SlashSlash", "FatArrow", "LessEqual", "GreaterEqual", "LessGreater", "Less", "Greater", "Equal",
        "Plus", "Arrow", "Minus", "Star", "Slash", "PercentSign", "LParen", "RParen", "LBracket",
        "RBracket", "LBrace", "RBrace", "Comma", "Semicolon", "Eof",
    ]


@pytest.mark.parametrize(
    "source, expected",
    [
        ("", []),
        ("  \n\t ", []),
        ("// only a comment\n  // another", []),
        ("x // y", [("Identifier", "x", 0), ("SlashSlash", "//", 2), ("Identifier", "y", 5)]),
        ("a; // note", [("Identifier", "a", 0), ("Semicolon", ";", 1)]),
        ("1\n  // note\n2", [("Number", "1", 0), ("Number", "2", 12)]),
        ("1\r// x", [("Number", "1", 0), ("SlashSlash", "//", 2), ("Identifier", "x", 5)]),
        ("1\r\n// x", [("Number", "1", 0)]),
        ("1\u3000+\u00a02", [("Number", "1", 0), ("Plus", "+", 4), ("Number", "2", 7)]),
    ],
)
def test_whitespace_and_comments(source, expected):
    assert tokens(source) == expected + [("Eof", "", len(source.encode()))]


def test_unicode_digits_are_digits():
    # \d is Unicode: Arabic-Indic digits form a number token.
    assert tokens("\u0661\u0662")[0] == ("Number", "\u0661\u0662", 0)


@pytest.mark.parametrize(
    "source, message, position",
    [
        ("1 # 2", "Unexpected character '#'.", 2),
        ("$ 5", "Unexpected character '$'.", 0),
        ("1...", "Unexpected character '.'.", 3),
        ("x = \u00e9", "Unexpected character '\u00e9'.", 4),
        ("ab \u00e9", "Unexpected character '\u00e9'.", 3),
        ('"open', "Unexpected character '\"'.", 0),
        ('"a\\\nb"', "Unexpected character '\"'.", 0),
        ("'ab'", "Unexpected character '\\''.", 0),
        ("''", "Unexpected character '\\''.", 0),
    ],
)
def test_lexical_errors(source, message, position):
    assert lex_error(source) == (message, position)
