"""The zerith command line: an interactive session, `-c SOURCE`, or a script file."""
import argparse
import os
import re
import sys
import unicodedata

from zerith import Calculator, ZerithError

PROMPT = "> "
CONTINUATION_PROMPT = ". "
HISTORY_FILE = os.path.join("~", ".zerith_history")

_POSITION_SUFFIX = re.compile(r"^(.*) \(at position (\d+)\)$", re.DOTALL)
_OPENERS = {"(": ")", "[": "]", "{": "}"}


def _split_error(error):
    """The message and byte position of a ZerithError ("... (at position n)")."""
    text = str(error)
    match = _POSITION_SUFFIX.match(text)
    if not match:
        return text, None
    return match.group(1), int(match.group(2))


def _char_width(char):
    if unicodedata.combining(char) or unicodedata.category(char) in ("Mn", "Me", "Cf"):
        return 0
    return 2 if unicodedata.east_asian_width(char) in ("W", "F") else 1


def _caret_indent(prefix):
    # Tabs are copied so the caret lines up however the terminal expands them.
    return "".join("\t" if char == "\t" else " " * _char_width(char) for char in prefix)


def format_error(source, error):
    """The message, then the failing line with a caret under the failing position."""
    message, position = _split_error(error)
    if position is None:
        return f"error: {message}"
    data = source.encode("utf-8")
    position = min(position, len(data))
    line_start = data.rfind(b"\n", 0, position) + 1
    line_end = data.find(b"\n", position)
    if line_end == -1:
        line_end = len(data)
    line = data[line_start:line_end].decode("utf-8", "replace").rstrip("\r")
    # A position inside a multi-byte character points at that character.
    prefix = data[line_start:position].decode("utf-8", "ignore")
    line_number = data.count(b"\n", 0, line_start) + 1
    column = sum(_char_width(char) for char in prefix) + 1
    gutter = " " * len(str(line_number))
    return (
        f"error: {message}\n"
        f"{gutter}--> line {line_number}, column {column}\n"
        f"{line_number} | {line}\n"
        f"{gutter} | {_caret_indent(prefix)}^"
    )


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
    _, position = _split_error(error)
    return position is not None and position >= len(source.rstrip().encode("utf-8"))


def _run_statement(session, source, forced):
    """Runs one statement in the session and prints the outcome; whether it needs more lines."""
    try:
        print(session.render(source))
    except ZerithError as error:
        if not forced and _wants_more(source, error):
            return True
        print(format_error(source, error), file=sys.stderr)
    except KeyboardInterrupt:
        print("(interrupted)", file=sys.stderr)
    return False


def _run_source(source):
    """Runs a whole script and prints its rendering; the exit status."""
    try:
        print(Calculator().render(source))
    except ZerithError as error:
        print(format_error(source, error), file=sys.stderr)
        return 1
    return 0


def _enable_history():
    try:
        import readline
    except ImportError:
        return None
    path = os.path.expanduser(HISTORY_FILE)
    try:
        readline.read_history_file(path)
    except OSError:
        pass
    readline.set_history_length(1000)
    return readline, path


def _save_history(history):
    if history is None:
        return
    readline, path = history
    try:
        readline.write_history_file(path)
    except OSError:
        pass


def _repl():
    session = Calculator()
    # Piped input gets neither the greeting nor a history file.
    interactive = sys.stdin.isatty()
    history = _enable_history() if interactive else None
    if interactive:
        print("zerith: Ctrl-D to leave, Ctrl-C to drop a line.")
    lines = []
    interrupted = False
    while True:
        try:
            line = input(CONTINUATION_PROMPT if lines else PROMPT)
        except EOFError:
            print()
            # Input that ends inside a statement still gets its error, not silence.
            if lines:
                _run_statement(session, "\n".join(lines), forced=True)
            break
        except KeyboardInterrupt:
            # A first Ctrl-C drops the statement; a second one in a row leaves.
            print()
            if interrupted:
                break
            interrupted = True
            if not lines:
                print("(press Ctrl-C again or Ctrl-D to leave)")
            lines = []
            continue
        interrupted = False
        if not lines and not line.strip():
            continue
        # An empty line ends a statement that is still open, so its error shows.
        forced = bool(lines) and not line.strip()
        lines.append(line)
        source = "\n".join(lines)
        if not forced and _open_brackets_or_string(source):
            continue
        if _run_statement(session, source, forced):
            continue
        lines = []
    _save_history(history)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m zerith", description="The zerith calculation language.")
    parser.add_argument("-c", dest="source", metavar="SOURCE", help="run SOURCE and print its rendered result")
    parser.add_argument("script", nargs="?", help="a file to run and print the rendered result of")
    arguments = parser.parse_args(argv)
    if arguments.source is not None:
        return _run_source(arguments.source)
    if arguments.script is not None:
        try:
            with open(arguments.script, encoding="utf-8") as handle:
                source = handle.read()
        except (OSError, UnicodeDecodeError) as error:
            print(f"error: cannot read {arguments.script}: {error}", file=sys.stderr)
            return 1
        return _run_source(source)
    return _repl()


if __name__ == "__main__":
    sys.exit(main())
