import subprocess
import sys

import pytest

import zerith


def test_exception_classes_are_plain_exceptions():
    for cls in (zerith.ZerithError, zerith.ExpressionError):
        assert cls.__bases__ == (Exception,)


def test_public_names_are_exported():
    for name in zerith.__all__:
        homes = [zerith._zerith, zerith._types, zerith._frames]
        home = next(module for module in homes if hasattr(module, name))
        assert getattr(zerith, name) is getattr(home, name)


def run_command_line(*args, stdin=""):
    return subprocess.run(
        [sys.executable, "-m", "zerith", *args], input=stdin, capture_output=True, text=True, check=False
    )


@pytest.mark.parametrize(
    "source, output",
    [
        ("1 + 2", "3  (int)\n"),
        ("let x = $5; x * 2", "$10.00  (currency)\n"),
    ],
)
def test_command_prints_result_and_type(source, output):
    completed = run_command_line("-c", source)
    assert completed.returncode == 0
    assert completed.stdout == output


def test_command_reports_errors_with_their_position():
    completed = run_command_line("-c", "1 + y")
    assert completed.returncode == 1
    assert completed.stderr.splitlines() == [
        'error: Unknown variable "y".',
        " --> line 1, column 5",
        "1 | 1 + y",
        "  |     ^",
    ]


def test_session_keeps_let_bindings_between_lines():
    completed = run_command_line(stdin="let x = 2\nx * 21\n")
    assert completed.returncode == 0
    assert "42" in completed.stdout
