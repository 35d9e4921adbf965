"""`python -m zerith`: the interactive session driven through a pseudo-terminal,
and `-c` / a script file through a plain subprocess."""
import fcntl
import os
import select
import subprocess
import sys
import termios
import time

import pytest

READ_TIMEOUT = 60  # generous: CI machines can be slow to start a child


def child_env(tmp_path, **extra):
    env = {k: v for k, v in os.environ.items() if k not in ("CLICOLOR_FORCE", "NO_COLOR", "CLICOLOR", "COLORTERM")}
    # History goes to a throw-away home; a dumb terminal keeps readline's output plain.
    env.update(HOME=str(tmp_path), TERM="dumb", NO_COLOR="1")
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
    terminal.type("let x2 = reduce(range(0, 10000000), 0, |a, i| a + i)\n")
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


def test_unreadable_file_fails(tmp_path):
    completed = run_cli(tmp_path, str(tmp_path / "missing.zr"))
    assert completed.returncode == 1
    assert completed.stderr.startswith("error: cannot read ")


def test_piped_input_runs_quietly(tmp_path):
    completed = subprocess.run(
        [sys.executable, "-m", "zerith"],
        input="let x = 2\n(x *\n21)\n",
        env=child_env(tmp_path),
        capture_output=True,
        text=True,
        encoding="utf-8",
        timeout=60,
    )
    assert (completed.returncode, completed.stdout) == (0, "> 2  (int)\n> . 42  (int)\n> \n")
    assert not (tmp_path / ".zerith_history").exists()


def test_piped_input_ending_inside_a_statement_shows_its_error(tmp_path):
    completed = subprocess.run(
        [sys.executable, "-m", "zerith"],
        input="(1 +\n",
        env=child_env(tmp_path),
        capture_output=True,
        text=True,
        encoding="utf-8",
        timeout=60,
    )
    assert completed.stderr == (
        "error: Expected a number, date, duration, string, variable, function, '[column]', or '('.\n"
        " --> line 1, column 5\n1 | (1 +\n  |     ^\n"
    )
