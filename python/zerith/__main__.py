"""The zerith command line: an interactive session, `-c SOURCE`, or a script file (`-` for stdin)."""
import argparse
import sys

import zerith
from zerith import Calculator, ZerithError
from zerith._diagnostics import format_error
from zerith._repl import Session

USAGE_ERROR = 2


def _run_source(source, origin=None):
    """Runs a whole script and prints its rendering; the exit status."""
    try:
        print(Calculator().render(source))
    except ZerithError as error:
        print(format_error(source, error, origin), file=sys.stderr)
        return 1
    return 0


def _read_script(path):
    if path == "-":
        return sys.stdin.read()
    with open(path, encoding="utf-8") as handle:
        return handle.read()


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m zerith", description="The zerith calculation language.")
    parser.add_argument("-c", dest="source", metavar="SOURCE", help="run SOURCE and print its rendered result")
    parser.add_argument("script", nargs="?", help="a file to run and print the rendered result of; - reads stdin")
    parser.add_argument("--version", action="version", version=f"zerith {zerith.__version__}")
    arguments = parser.parse_args(argv)
    if arguments.source is not None:
        return _run_source(arguments.source)
    if arguments.script is not None:
        try:
            source = _read_script(arguments.script)
        except (OSError, UnicodeDecodeError) as error:
            print(f"error: cannot read {arguments.script}: {error}", file=sys.stderr)
            return USAGE_ERROR
        return _run_source(source, "<stdin>" if arguments.script == "-" else arguments.script)
    try:
        return Session(sys.stdin.isatty()).run()
    except KeyboardInterrupt:
        # Ctrl-C between reading and running (printing a result, say) still
        # ends the session as a failure, not with a traceback.
        return 1


if __name__ == "__main__":
    sys.exit(main())
