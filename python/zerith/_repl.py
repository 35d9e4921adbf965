"""The statement loop of `python -m zerith`: typed at a terminal, or piped in."""
import re
import sys

from zerith import Calculator, ZerithError, _zerith
from zerith._completion import LineEditing
from zerith._diagnostics import format_error, split_error, suggestion
from zerith._help import help_text

PROMPT = "> "
CONTINUATION_PROMPT = ". "
BANNER = "zerith: type help for help, exit or Ctrl-D to leave."

_OPENERS = {"(": ")", "[": "]", "{": "}"}
_HELP = re.compile(r"^help(?:\s+(\S+))?$")
_LEAVE = ("exit", "quit")


def _open_brackets_or_string(source):
    """Whether a bracket or a string literal is still open at the end of `source`."""
    expected = []
    index = 0
    at_line_start = True  # only blanks since a line break or `;`: `//` starts a comment
    while index < len(source):
        char = source[index]
        if at_line_start and source.startswith("//", index):
            newline = source.find("\n", index)
            if newline == -1:
                break
            index = newline
            continue
        if char == '"':
            index += 1
            while index < len(source) and source[index] != '"':
                index += 2 if source[index] == "\\" else 1
            if index >= len(source):
                return True
        elif char == "'":
            # A char literal is one character or one escape; anything else is left to the lexer.
            close = index + (3 if source.startswith("\\", index + 1) else 2)
            if source.startswith("'", close):
                index = close
        elif char in _OPENERS:
            expected.append(_OPENERS[char])
        elif expected and char == expected[-1]:
            expected.pop()
        at_line_start = char in "\n;" or (at_line_start and char in " \t")
        index += 1
    return bool(expected)


def _wants_more(source, error):
    """An error at the very end of the input means the statement is not finished yet."""
    _, position = split_error(error)
    return position is not None and position >= len(source.rstrip().encode("utf-8"))


def _confirmation(declared):
    """`defined fn area`, `imported "finance"`: one line per declaration."""
    return "\n".join(f'imported "{name}"' if kind == "import" else f"defined {kind} {name}" for kind, name in declared)


class Session:
    """One Calculator fed statement by statement. At a terminal it prompts, keeps
    history and completes names; piped, it prints only results and errors (which
    cite lines of the whole input) and stops at the first error."""

    def __init__(self, interactive):
        self.calculator = Calculator()
        self.vocabulary = _zerith._vocabulary()
        self.interactive = interactive
        self.failed = False

    def run_statement(self, source, forced, first_line):
        """Runs one statement and prints the outcome; whether it needs more lines."""
        try:
            rendered = self.calculator.render(source)
        except ZerithError as error:
            if not forced and _wants_more(source, error):
                return True
            self.report(source, error, first_line)
            return False
        except KeyboardInterrupt:
            # The session stays as it was; a piped script does not go on without the statement.
            print("(interrupted)", file=sys.stderr)
            self.failed = not self.interactive
            return False
        declared = _zerith._declarations(source)
        print(_confirmation(declared) if declared else rendered)
        return False

    def report(self, source, error, first_line):
        # At a terminal a statement counts its own lines; piped, the whole input does.
        if self.interactive:
            lines = [format_error(source, error)]
        else:
            lines = [format_error(source, error, "<stdin>", first_line)]
        variables = self.calculator._variable_names()
        functions = [entry[0] for entry in self.calculator._functions()]
        hint = suggestion(error, variables, functions)
        if hint:
            lines.append(hint)
        print("\n".join(lines), file=sys.stderr)
        self.failed = True

    def command(self, line):
        """Runs `help`, `help NAME`, `exit` or `quit`; whether the session ends."""
        text = line.strip()
        if text in _LEAVE:
            return True
        print(help_text(_HELP.match(text).group(1), self.calculator, self.vocabulary))
        return False

    def stopped(self):
        """Piped input stops at its first failure; a person at a terminal goes on."""
        return self.failed and not self.interactive

    def read(self, continued):
        if self.interactive:
            return input(CONTINUATION_PROMPT if continued else PROMPT)
        line = sys.stdin.readline()
        if not line:
            raise EOFError
        return line.rstrip("\n")

    def run(self):
        """Reads and runs statements until the input ends; the exit status."""
        editing = LineEditing(self.calculator, self.vocabulary) if self.interactive else None
        if self.interactive:
            print(BANNER)
        lines = []
        line_number = 0  # of the last line read
        interrupted = False
        while not self.stopped():
            try:
                line = self.read(bool(lines))
            except EOFError:
                if self.interactive:
                    print()
                # Input that ends inside a statement still gets its error, not silence.
                if lines:
                    self.run_statement("\n".join(lines), True, line_number - len(lines) + 1)
                break
            except KeyboardInterrupt:
                # A first Ctrl-C drops the statement; a second one in a row leaves.
                if not self.interactive:
                    self.failed = True
                    break
                print()
                if interrupted:
                    break
                interrupted = True
                if not lines:
                    print("(press Ctrl-C again or Ctrl-D to leave)")
                lines = []
                continue
            interrupted = False
            line_number += 1
            if not lines:
                if not line.strip():
                    continue
                if line.strip() in _LEAVE or _HELP.match(line.strip()):
                    if self.command(line):
                        break
                    continue
            # An empty line ends a statement that is still open, so its error shows.
            forced = bool(lines) and not line.strip()
            lines.append(line)
            source = "\n".join(lines)
            if not forced and _open_brackets_or_string(source):
                continue
            if self.run_statement(source, forced, line_number - len(lines) + 1):
                continue
            lines = []
        if editing:
            editing.save()
        return 1 if self.stopped() else 0
