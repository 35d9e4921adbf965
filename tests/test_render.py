"""Terminal rendering through render(): scalars, tables, the palette and the
colour policy. The policy is decided once per process, so every rendering runs
in a child process with the environment under test."""
import json
import os
import subprocess
import sys

import pytest

from zerith import ZerithError, _zerith

COLOUR_VARIABLES = ("CLICOLOR_FORCE", "NO_COLOR", "CLICOLOR", "COLORTERM")

# Runs a list of steps: a source text renders it; ["render", source, variables]
# renders with variables; ["set", name, value] / ["unset", name] changes the
# environment of the running process. Writes the outcomes to argv[1] as JSON.
CHILD = r"""
import json, os, sys
from zerith import _zerith
out = []
for step in json.loads(sys.argv[2]):
    if isinstance(step, str):
        step = ["render", step, None]
    if step[0] == "set":
        os.environ[step[1]] = step[2]
    elif step[0] == "unset":
        os.environ.pop(step[1], None)
    else:
        try:
            out.append(_zerith.render(step[1], step[2]))
        except _zerith.ZerithError as error:
            out.append("error: " + str(error))
with open(sys.argv[1], "w", encoding="utf-8") as handle:
    json.dump(out, handle)
"""


def render_in_child(tmp_path, steps, env=None, stdout_is_terminal=False):
    environment = {k: v for k, v in os.environ.items() if k not in COLOUR_VARIABLES}
    environment.update(env or {})
    result_file = tmp_path / "rendered.json"
    command = [sys.executable, "-c", CHILD, str(result_file), json.dumps(steps)]
    if stdout_is_terminal:
        controller, terminal = os.openpty()
        try:
            subprocess.run(command, env=environment, stdout=terminal, timeout=60, check=True)
        finally:
            os.close(terminal)
            os.close(controller)
    else:
        subprocess.run(command, env=environment, stdout=subprocess.DEVNULL, timeout=60, check=True)
    return json.loads(result_file.read_text(encoding="utf-8"))


def render_one(tmp_path, source, env=None):
    return render_in_child(tmp_path, [source], env)[0]


def sgr(*parameters):
    return "\x1b[" + ";".join(str(p) for p in parameters) + "m"


RESET = "\x1b[0m"
TRUECOLOR = {"CLICOLOR_FORCE": "1", "COLORTERM": "truecolor"}
STANDARD = {"CLICOLOR_FORCE": "1"}


def rgb(r, g, b):
    return ("38", "2", r, g, b)


NOTE = rgb(86, 95, 137)
BORDER = rgb(65, 72, 104)

# --- scalars -----------------------------------------------------------------


@pytest.mark.parametrize(
    "source, expected",
    [
        ("5", "5  (int)"),
        ("-1234567", "-1,234,567  (int)"),
        ("1.10", "1.1  (decimal)"),
        ("true", "TRUE  (boolean)"),
        ('"hi there"', "hi there  (text)"),
        ("'c'", "c  (char)"),
        ("-$1234.5", "-$1,234.50  (currency)"),
        ("2t", "2.000 t  (tonnage)"),
        ("5%", "5%  (percent)"),
        ("1 + 2i", "1+2i  (complex)"),
        ("2024-03-05", "2024-03-05  (date)"),
        ("12:30", "12:30  (time)"),
        ("1mo", "1mo  (duration)"),
        ("ABCU1234560", "ABCU1234560  (container)"),
        ("|x: int| x", "<closure (int) -> int>  ((int) -> int)"),
        ("let x = 2; x * 3", "6  (int)"),
    ],
)
def test_scalar_without_colour(tmp_path, source, expected):
    assert render_one(tmp_path, source) == expected


def test_render_uses_variables_and_reports_errors(tmp_path):
    steps = [["render", "x * 2", {"x": 21}], ["render", "1 +", None], ["render", "y", {"x": 1}]]
    assert render_in_child(tmp_path, steps) == [
        "42  (int)",
        "error: Expected a number, date, duration, string, variable, function, '[column]', or '('. (at position 3)",
        'error: Unknown variable "y". (at position 0)',
    ]


@pytest.mark.parametrize(
    "source, value_parameters, note",
    [
        ("5", ("1",) + rgb(125, 207, 255), "(int)"),
        ("2.5", ("1",) + rgb(125, 207, 255), "(decimal)"),
        ("$5", ("1",) + rgb(125, 207, 255), "(currency)"),
        ("1 + 2i", ("1",) + rgb(125, 207, 255), "(complex)"),
        ("ABCU1234560", ("1",) + rgb(125, 207, 255), "(container)"),
        ("2024-03-05", ("1",) + rgb(224, 175, 104), "(date)"),
        ("12:30", ("1",) + rgb(224, 175, 104), "(time)"),
        ("3d", ("1",) + rgb(224, 175, 104), "(duration)"),
        ('"hi"', ("1",) + rgb(158, 206, 106), "(text)"),
        ("'c'", ("1",) + rgb(158, 206, 106), "(char)"),
        ("true", ("1",) + rgb(158, 206, 106), "(boolean)"),
        ("false", ("1",) + rgb(247, 118, 142), "(boolean)"),
        ("2t", ("1",) + rgb(255, 158, 100), "(tonnage)"),
        ("5%", ("1",) + rgb(187, 154, 247), "(percent)"),
        # No colour for the type: bold alone.
        ("|x: int| x", ("1",), "((int) -> int)"),
    ],
)
def test_scalar_palette_in_24_bit(tmp_path, source, value_parameters, note):
    rendered = render_one(tmp_path, source, TRUECOLOR)
    text = render_one(tmp_path, source).rsplit("  ", 1)[0]
    assert rendered == sgr(*value_parameters) + text + RESET + "  " + sgr(*NOTE) + note + RESET


@pytest.mark.parametrize(
    "source, expected",
    [
        # The nearest of the 16 standard colours when COLORTERM does not say 24-bit.
        ("5", sgr(1, 37) + "5" + RESET + "  " + sgr(90) + "(int)" + RESET),
        ("2024-03-05", sgr(1, 33) + "2024-03-05" + RESET + "  " + sgr(90) + "(date)" + RESET),
        ("2t", sgr(1, 33) + "2.000 t" + RESET + "  " + sgr(90) + "(tonnage)" + RESET),
        ("5%", sgr(1, 37) + "5%" + RESET + "  " + sgr(90) + "(percent)" + RESET),
        ("false", sgr(1, 90) + "FALSE" + RESET + "  " + sgr(90) + "(boolean)" + RESET),
    ],
)
def test_scalar_in_standard_colours(tmp_path, source, expected):
    assert render_one(tmp_path, source, STANDARD) == expected


@pytest.mark.parametrize("colorterm", ["24bit", "truecolor"])
def test_colorterm_words_for_24_bit(tmp_path, colorterm):
    rendered = render_one(tmp_path, "5", {"CLICOLOR_FORCE": "1", "COLORTERM": colorterm})
    assert rendered.startswith(sgr(1, 38, 2, 125, 207, 255) + "5")


@pytest.mark.parametrize("colorterm", ["TRUECOLOR", "yes", "256", ""])
def test_other_colorterm_values_use_standard_colours(tmp_path, colorterm):
    rendered = render_one(tmp_path, "5", {"CLICOLOR_FORCE": "1", "COLORTERM": colorterm})
    assert rendered.startswith(sgr(1, 37) + "5")


# --- colour policy -------------------------------------------------------------


@pytest.mark.parametrize(
    "env, stdout_is_terminal, coloured",
    [
        ({}, False, False),
        ({}, True, True),
        ({"CLICOLOR_FORCE": "1"}, False, True),
        ({"CLICOLOR_FORCE": ""}, False, True),
        ({"CLICOLOR_FORCE": "0"}, False, False),
        ({"CLICOLOR_FORCE": "0"}, True, True),
        ({"CLICOLOR_FORCE": "1", "NO_COLOR": "1"}, False, True),
        ({"NO_COLOR": "1"}, True, False),
        ({"NO_COLOR": ""}, True, False),
        ({"CLICOLOR": "0"}, True, False),
        ({"CLICOLOR": "1"}, True, True),
        ({"CLICOLOR": "1"}, False, False),
        ({"NO_COLOR": "1", "CLICOLOR": "1"}, True, False),
    ],
)
def test_colour_policy(tmp_path, env, stdout_is_terminal, coloured):
    rendered = render_in_child(tmp_path, ["5"], env, stdout_is_terminal)[0]
    assert ("\x1b[" in rendered) == coloured


def test_policy_is_kept_but_colour_depth_is_read_each_time(tmp_path):
    steps = [
        "5",
        ["unset", "CLICOLOR_FORCE"],
        ["set", "NO_COLOR", "1"],
        ["set", "COLORTERM", "truecolor"],
        "5",
    ]
    first, second = render_in_child(tmp_path, steps, {"CLICOLOR_FORCE": "1"})
    assert first.startswith(sgr(1, 37))
    assert second.startswith(sgr(1, 38, 2, 125, 207, 255))


def test_policy_decided_off_stays_off(tmp_path):
    steps = ["5", ["set", "CLICOLOR_FORCE", "1"], "5"]
    assert render_in_child(tmp_path, steps) == ["5  (int)", "5  (int)"]


# --- tables --------------------------------------------------------------------


def tables_available():
    try:
        _zerith.check('table(column("a", 1))')
    except ZerithError:
        return False
    return True


needs_tables = pytest.mark.skipif(not tables_available(), reason="table() is not built yet")


@needs_tables
@pytest.mark.parametrize(
    "source, expected",
    [
        (
            'table(column("name", "apple", "日本"), column("qty", 3, 12))',
            "╭───────┬─────╮\n"
            "│ name  │ qty │\n"
            "├───────┼─────┤\n"
            "│ apple │   3 │\n"
            "│ 日本  │  12 │\n"
            "╰───────┴─────╯",
        ),
        (
            'table(column("price", $5, $12.5), column("note", "a", "b"))',
            "╭────────┬──────╮\n"
            "│  price │ note │\n"
            "├────────┼──────┤\n"
            "│  $5.00 │ a    │\n"
            "│ $12.50 │ b    │\n"
            "╰────────┴──────╯",
        ),
        (
            'table(column("quantity", 1))',
            "╭──────────╮\n"
            "│ quantity │\n"
            "├──────────┤\n"
            "│        1 │\n"
            "╰──────────╯",
        ),
    ],
)
def test_table_without_colour(tmp_path, source, expected):
    assert render_one(tmp_path, source) == expected


@needs_tables
def test_table_in_colour(tmp_path):
    bar = sgr(*BORDER) + "│" + RESET
    expected = "\n".join(
        [
            sgr(*BORDER) + "╭───────┬───╮" + RESET,
            bar + sgr(1, *rgb(122, 162, 247)) + " ok    " + RESET + bar + sgr(1, *rgb(122, 162, 247)) + " n " + RESET + bar,
            sgr(*BORDER) + "├───────┼───┤" + RESET,
            bar + sgr(*rgb(158, 206, 106)) + " TRUE  " + RESET + bar + sgr(*rgb(125, 207, 255)) + " 1 " + RESET + bar,
            bar + sgr(*rgb(247, 118, 142)) + " FALSE " + RESET + bar + sgr(*rgb(125, 207, 255)) + " 2 " + RESET + bar,
            sgr(*BORDER) + "╰───────┴───╯" + RESET,
        ]
    )
    assert render_one(tmp_path, 'table(column("ok", true, false), column("n", 1, 2))', TRUECOLOR) == expected


# --- the function itself ----------------------------------------------------------


def test_docstring_and_signature():
    assert _zerith.render.__text_signature__ == "(expression, variables=None)"
    assert _zerith.render.__doc__ == (
        "Evaluate `expression` and return the CLI-style rendered string\n"
        "instead of a native value. Raises `ZerithError` on any error."
    )


def test_registered_after_check():
    names = [name for name in vars(_zerith) if not name.startswith("_")]
    assert names.index("render") == names.index("check") + 1


@pytest.mark.parametrize(
    "args, kwargs",
    [((), {}), ((5,), {}), (("1",), {"variables": [1]}), (("1",), {"bogus": 1})],
)
def test_bad_arguments_raise_type_error(args, kwargs):
    with pytest.raises(TypeError):
        _zerith.render(*args, **kwargs)


def test_error_text_carries_position():
    with pytest.raises(ZerithError, match=r"^Unknown variable \"y\"\. \(at position 4\)$"):
        _zerith.render("1 + y")
