"""`python -m zerith`: the interactive session driven through a pseudo-terminal,
and `-c` / a script file through a plain subprocess."""
import fcntl
import os
import select
import signal
import subprocess
import sys
import termios
import time

import pytest

PROMPT_LINE = "\n> "  # a prompt at the start of a line, not the "->" of a signature
READ_TIMEOUT = 60  # generous: CI machines can be slow to start a child


def child_env(tmp_path, **extra):
    env = {k: v for k, v in os.environ.items() if k not in ("CLICOLOR_FORCE", "NO_COLOR", "CLICOLOR", "COLORTERM")}
    # History goes to a throw-away home; a dumb terminal keeps readline's output plain.
    env.update(HOME=str(tmp_path), TERM="dumb", NO_COLOR="1")
    # Absolute, so a child started in another directory imports the same zerith.
    if "PYTHONPATH" in env:
        env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(entry) for entry in env["PYTHONPATH"].split(os.pathsep))
    env.update(extra)
    return env


def take_terminal():
    # Ctrl-C only becomes SIGINT on the child's controlling terminal.
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Terminal:
    """A zerith session on a pseudo-terminal, read with a deadline on every wait."""

    def __init__(self, env):
        self.controller, worker = os.openpty()
        self.process = subprocess.Popen(
            [sys.executable, "-m", "zerith"],
            stdin=worker,
            stdout=worker,
            stderr=worker,
            env=env,
            preexec_fn=take_terminal,
        )
        os.close(worker)
        self.seen = ""

    def read_until(self, text):
        deadline = time.monotonic() + READ_TIMEOUT
        while text not in self.seen:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no {text!r} in {self.seen!r}")
            ready, _, _ = select.select([self.controller], [], [], remaining)
            if ready:
                try:
                    chunk = os.read(self.controller, 4096)
                except OSError:  # the child closed the terminal
                    chunk = b""
                if not chunk:
                    raise AssertionError(f"session ended before {text!r}: {self.seen!r}")
                self.seen += chunk.decode("utf-8", "replace").replace("\r\n", "\n")
        end = self.seen.index(text) + len(text)
        found, self.seen = self.seen[:end], self.seen[end:]
        return found

    def type(self, text):
        os.write(self.controller, text.encode("utf-8"))

    def interrupt(self):
        # Let the child settle into its read first: a Ctrl-C that lands between
        # the prompt being drawn and the read starting is only noticed on the
        # next key press.
        time.sleep(0.5)
        self.type("\x03")

    def enter(self, line, until):
        self.type(line + "\n")
        return self.read_until(until)

    def exit_status(self):
        return self.process.wait(timeout=READ_TIMEOUT)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=READ_TIMEOUT)
        os.close(self.controller)


@pytest.fixture
def terminal(tmp_path):
    session = Terminal(child_env(tmp_path))
    session.read_until("> ")
    yield session
    session.close()


def test_bindings_carry_over_between_lines(terminal):
    terminal.enter("let x = 5", "5  (int)")
    terminal.enter("let price = $12.5", "$12.50  (currency)")
    terminal.enter("price * x", "$62.50  (currency)")
    terminal.enter("_ * 2", "$125.00  (currency)")
    terminal.enter("let x = 6", "immutable")


@pytest.mark.parametrize(
    "lines, result",
    [
        (["x + (1 +", "2)"], "8  (int)"),
        (["1 +", "2"], "3  (int)"),
        (["let y =", "  3"], "3  (int)"),
        (['"ab', 'cd"'], "ab\ncd  (text)"),
        (["max(1,", "x)"], "5  (int)"),
    ],
)
def test_statement_continues_while_incomplete(terminal, lines, result):
    terminal.enter("let x = 5", "> ")
    for line in lines[:-1]:
        terminal.enter(line, ". ")
    terminal.enter(lines[-1], result)


def test_empty_line_gives_up_on_an_open_statement(terminal):
    terminal.enter("(1 +", ". ")
    assert "error: " in terminal.enter("", "^\n")
    terminal.enter("2", "2  (int)")


def test_error_points_at_the_failing_place(terminal):
    output = terminal.enter('"日本" + nope', "^\n")
    assert 'error: Unknown variable "nope".\n --> line 1, column 10\n1 | "日本" + nope\n  |          ^\n' in output


def test_error_in_a_continued_statement_names_its_line(terminal):
    terminal.enter("1", "1  (int)")
    terminal.enter("(1 +", ". ")
    output = terminal.enter("  nope)", "^\n")
    assert 'error: Unknown variable "nope".\n --> line 2, column 3\n2 |   nope)\n  |   ^\n' in output


def test_failed_line_changes_nothing(terminal):
    terminal.enter("let x = 1", "1  (int)")
    terminal.enter("let x = nope", "^\n")
    terminal.enter("x", "1  (int)")


def test_ctrl_c_drops_the_open_statement(terminal):
    terminal.enter("1 +", ". ")
    terminal.interrupt()
    terminal.read_until("> ")
    output = terminal.enter("2", "2  (int)")
    assert "3  (int)" not in output


def test_ctrl_c_stops_a_long_calculation_and_keeps_the_session(terminal):
    terminal.enter("let x = 5", "5  (int)")
    terminal.type("let x2 = reduce(range(0, 10000000), 0, |a, i| a + abs(i))\n")
    terminal.interrupt()
    terminal.read_until("(interrupted)")
    terminal.enter("x", "5  (int)")
    terminal.enter("x2", "Unknown variable")


def test_ctrl_c_twice_at_the_prompt_leaves(terminal):
    terminal.interrupt()
    terminal.read_until("> ")
    terminal.interrupt()
    assert terminal.exit_status() == 0


def test_end_of_input_leaves(terminal):
    terminal.enter("1 + 1", "2  (int)")
    terminal.read_until("> ")
    terminal.type("\x04")
    assert terminal.exit_status() == 0


def test_help_gives_an_overview(terminal):
    output = terminal.enter("help", PROMPT_LINE)
    for part in ("help NAME", "exit, quit", "Tab", "docs/language.md"):
        assert part in output


@pytest.mark.parametrize(
    "setup, topic, expected",
    [
        ([], "round", "round(...)\n  a function; takes between 1 and 2 arguments.\n"),
        (["fn area(w: decimal, h: decimal) -> decimal = w * h"], "AREA",
         "area(decimal, decimal) -> decimal\n  a function; takes exactly 2 arguments.\n"),
        (['import "finance"'], "pmt", "pmt(decimal, int, decimal) -> decimal\n"),
        (["let price = $2"], "price", "price: currency\n  a variable of this session.\n"),
        (["let price = $2"], "prcie", 'No function or variable named "prcie".\ndid you mean "price"?\n'),
        ([], "match", "match\n  a keyword of the language.\n"),
        ([], "stats", 'stats\n  a module; import "stats" adds its functions.\n'),
        ([], "decimal", "DECIMAL\n  a cast target, as in x::DECIMAL.\n"),
    ],
)
def test_help_names_what_a_name_is(terminal, setup, topic, expected):
    for line in setup:
        terminal.enter(line, PROMPT_LINE)
    assert expected in terminal.enter(f"help {topic}", PROMPT_LINE)


@pytest.mark.parametrize("word", ["exit", "quit", "  quit  "])
def test_exit_and_quit_leave(terminal, word):
    terminal.enter(word, "\n")
    assert terminal.exit_status() == 0


@pytest.mark.parametrize(
    "setup, typed, result",
    [
        (["let price = $12.5"], "pri\t* 2", "$25.00  (currency)"),
        ([], "rou\t(2.567, 1)", "2.6  (decimal)"),
        (['import "math"'], "ler\t(1.0, 3.0, 0.5)", "2  (decimal)"),
        ([], "5::DECI\t", "5  (decimal)"),
        ([], "5::deci\t", "5  (decimal)"),
        ([], 'import "fin\t', 'imported "finance"'),
        ([], "stru\t P { x: int }", "defined struct P"),
    ],
)
def test_tab_completes_names(terminal, setup, typed, result):
    for line in setup:
        terminal.enter(line, PROMPT_LINE)
    terminal.enter(typed, result)


@pytest.mark.parametrize(
    "setup, line, message, hint",
    [
        (["let price = $2"], "prcie * 2", 'error: Unknown variable "prcie".', 'did you mean "price"?'),
        ([], "rund(2.5)", "error: Unknown function: rund().", 'did you mean "round"?'),
        (["fn area(w: decimal, h: decimal) -> decimal = w * h"], "aera(1.0, 2.0)",
         "error: Unknown function: aera().", 'did you mean "area"?'),
        (["let price = $2"], "zzzz", 'error: Unknown variable "zzzz".', None),
    ],
)
def test_unknown_names_get_a_suggestion_under_the_error(terminal, setup, line, message, hint):
    for statement in setup:
        terminal.enter(statement, PROMPT_LINE)
    output = terminal.enter(line, PROMPT_LINE)
    assert output.startswith(f"{line}\n{message}\n")  # the engine's message, word for word
    caret_block_end = output.index("^\n") + 2
    assert output[caret_block_end:] == (f"{hint}{PROMPT_LINE}" if hint else "> ")


@pytest.mark.parametrize(
    "source, shown",
    [
        ("fn area(w: decimal, h: decimal) -> decimal = w * h", "defined fn area\n"),
        ("struct Point { x: int, y: int }", "defined struct Point\n"),
        ("enum Color { Red, Green }", "defined enum Color\n"),
        ('import "finance"; import "stats"', 'imported "finance"\nimported "stats"\n'),
        ("fn one(x: int) -> int = 1; fn two(x: int) -> int = 2", "defined fn one\ndefined fn two\n"),
        ("fn one(x: int) -> int = 1; one(5)", "1  (int)\n"),
    ],
)
def test_declarations_are_confirmed(terminal, source, shown):
    output = terminal.enter(source, PROMPT_LINE)
    assert output == f"{source}\n{shown}> "


def test_impl_blocks_are_confirmed(terminal):
    terminal.enter("struct Point { x: decimal, y: decimal }", "defined struct Point")
    terminal.enter("impl Point { fn sum(self: Self) -> decimal = self::x + self::y }", "defined impl Point\n")
    terminal.enter("Point { x: 1.0, y: 2.5 }::sum()", "3.5  (decimal)")


def test_results_are_coloured_on_a_terminal(tmp_path):
    env = child_env(tmp_path)
    del env["NO_COLOR"]
    session = Terminal(env)
    try:
        session.read_until("> ")
        assert "\x1b[1;37m5\x1b[0m" in session.enter("5", "(int)")
    finally:
        session.close()


def run_cli(tmp_path, *arguments):
    return subprocess.run(
        [sys.executable, "-m", "zerith", *arguments],
        env=child_env(tmp_path),
        capture_output=True,
        text=True,
        encoding="utf-8",
        timeout=60,
    )


@pytest.mark.parametrize(
    "source, stdout",
    [
        ("1 + 2", "3  (int)\n"),
        ("let a = 2\nlet b = a * $3\nb", "$6.00  (currency)\n"),
        ("let a = 7", "7  (int)\n"),
    ],
)
def test_source_runs_and_prints_rendering(tmp_path, source, stdout):
    for arguments in (["-c", source], [str(tmp_path / "script.zr")]):
        (tmp_path / "script.zr").write_text(source, encoding="utf-8")
        completed = run_cli(tmp_path, *arguments)
        assert (completed.returncode, completed.stdout, completed.stderr) == (0, stdout, "")


@pytest.mark.parametrize(
    "source, stderr",
    [
        (
            "let a = 1\nlet b = a + c",
            'error: Unknown variable "c".\n --> line 2, column 13\n2 | let b = a + c\n  |             ^\n',
        ),
        (
            "1 +",
            "error: Expected a number, date, duration, string, variable, function, '[column]', or '('.\n"
            " --> line 1, column 4\n1 | 1 +\n  |    ^\n",
        ),
        ("\tx", 'error: Unknown variable "x".\n --> line 1, column 2\n1 | \tx\n  | \t^\n'),
        ("é", "error: Unexpected character 'é'.\n --> line 1, column 1\n1 | é\n  | ^\n"),
        ("1\n" * 9 + "nope", 'error: Unknown variable "nope".\n  --> line 10, column 1\n10 | nope\n   | ^\n'),
        ("x" * 70000, "error: The expression is too long.\n"),
    ],
)
def test_error_prints_caret_and_fails(tmp_path, source, stderr):
    completed = run_cli(tmp_path, "-c", source)
    assert (completed.returncode, completed.stdout, completed.stderr) == (1, "", stderr)


@pytest.mark.parametrize(
    "arguments, stderr_start",
    [
        (["missing.zr"], "error: cannot read missing.zr: "),
        (["."], "error: cannot read .: "),
        (["--bogus"], "usage: "),
        (["-c"], "usage: "),
    ],
)
def test_usage_errors_exit_with_2(tmp_path, arguments, stderr_start):
    completed = subprocess.run(
        [sys.executable, "-m", "zerith", *arguments],
        cwd=tmp_path, env=child_env(tmp_path), capture_output=True, text=True, timeout=60,
    )
    assert (completed.returncode, completed.stdout) == (2, "")
    assert completed.stderr.startswith(stderr_start)


def test_version_is_the_package_version(tmp_path):
    import zerith

    completed = run_cli(tmp_path, "--version")
    assert (completed.returncode, completed.stdout) == (0, f"zerith {zerith.__version__}\n")


@pytest.mark.parametrize(
    "source, status, stdout, stderr",
    [
        ("let a = 2\na * 3\n", 0, "6  (int)\n", ""),
        (
            "let a = 1\n\nlet b = a +\n  nope\n",
            1,
            "",
            'error: Unknown variable "nope".\n --> {origin}:4:3\n4 |   nope\n  |   ^\n',
        ),
        ("1 +", 1, "", "error: Expected a number, date, duration, string, variable, function, '[column]', or '('.\n"
         " --> {origin}:1:4\n1 | 1 +\n  |    ^\n"),
    ],
)
def test_script_errors_cite_the_file(tmp_path, source, status, stdout, stderr):
    (tmp_path / "script.zr").write_text(source, encoding="utf-8")
    from_file = subprocess.run(
        [sys.executable, "-m", "zerith", "script.zr"],
        cwd=tmp_path, env=child_env(tmp_path), capture_output=True, text=True, timeout=60,
    )
    from_stdin = pipe_cli(tmp_path, source, "-")
    for completed, origin in ((from_file, "script.zr"), (from_stdin, "<stdin>")):
        assert (completed.returncode, completed.stdout, completed.stderr) == (status, stdout, stderr.format(origin=origin))


def pipe_cli(tmp_path, text, *arguments):
    return subprocess.run(
        [sys.executable, "-m", "zerith", *arguments],
        input=text,
        env=child_env(tmp_path),
        capture_output=True,
        text=True,
        encoding="utf-8",
        timeout=60,
    )


def test_piped_input_runs_quietly(tmp_path):
    completed = pipe_cli(tmp_path, "let x = 2\n(x *\n21)\nfn f(a: int) -> int = a\n")
    assert (completed.returncode, completed.stdout, completed.stderr) == (0, "2  (int)\n42  (int)\ndefined fn f\n", "")
    assert not (tmp_path / ".zerith_history").exists()


@pytest.mark.parametrize(
    "text, stdout, stderr",
    [
        (
            "let price = 2\n\n(price *\n  prcie)\nprice\n",
            "2  (int)\n",
            'error: Unknown variable "prcie".\n --> <stdin>:4:3\n4 |   prcie)\n  |   ^\ndid you mean "price"?\n',
        ),
        ("1\nhelp\nexit\n2\n", "1  (int)\n", ""),
        ("1\nnope(2)\n2\n", "1  (int)\n", "error: Unknown function: nope().\n --> <stdin>:2:1\n2 | nope(2)\n  | ^\n"),
    ],
)
def test_piped_input_stops_at_the_first_error_or_exit(tmp_path, text, stdout, stderr):
    completed = pipe_cli(tmp_path, text)
    assert completed.stdout.startswith(stdout) and "2  (int)\n" not in completed.stdout[len(stdout):]
    assert completed.stderr == stderr
    assert completed.returncode == (1 if stderr else 0)


def test_piped_input_ending_inside_a_statement_shows_its_error(tmp_path):
    completed = pipe_cli(tmp_path, "(1 +\n")
    assert completed.returncode == 1
    assert completed.stderr == (
        "error: Expected a number, date, duration, string, variable, function, '[column]', or '('.\n"
        " --> <stdin>:1:5\n1 | (1 +\n  |     ^\n"
    )


def test_ctrl_c_stops_piped_input_with_failure(tmp_path):
    process = subprocess.Popen(
        [sys.executable, "-m", "zerith"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=child_env(tmp_path), text=True,
    )
    try:
        process.stdin.write("1\n")
        process.stdin.flush()
        assert process.stdout.readline() == "1  (int)\n"  # now waiting for the next line
        process.send_signal(signal.SIGINT)
        assert process.wait(timeout=READ_TIMEOUT) == 1
        assert (process.stdout.read(), process.stderr.read()) == ("", "")
    finally:
        process.kill()
        process.wait(timeout=READ_TIMEOUT)
        for stream in (process.stdin, process.stdout, process.stderr):
            stream.close()
