"""The zerith command line: `python -m zerith -c SOURCE`, or a read-eval-print loop."""
import argparse
import sys

from zerith import ExpressionError, ZerithError, evaluate_expression, evaluate_script


def _describe(source, variables=None):
    result = evaluate_expression(source, variables)
    return f"{result.value}  ({result.category})"


def _run_once(source):
    try:
        print(_describe(source))
    except ExpressionError as error:
        where = "" if error.position is None else f" (at position {error.position})"
        print(f"error: {error.message}{where}", file=sys.stderr)
        return 1
    except ZerithError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


def _repl():
    variables = {}
    while True:
        try:
            line = input("> ")
        except (EOFError, KeyboardInterrupt):
            print()
            return 0
        if not line.strip():
            continue
        try:
            outcome = evaluate_script(line, variables)
        except ZerithError as error:
            print(f"error: {error}", file=sys.stderr)
            continue
        # Names bound by `let` carry over to the next line.
        variables.update(outcome["bindings"])
        print(outcome["value"])


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m zerith")
    parser.add_argument("-c", dest="source", help="evaluate SOURCE and print its result and type")
    arguments = parser.parse_args(argv)
    if arguments.source is not None:
        return _run_once(arguments.source)
    return _repl()


if __name__ == "__main__":
    sys.exit(main())
