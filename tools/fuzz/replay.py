"""Run fuzz inputs once each, without atheris: python tools/fuzz/replay.py FILE_OR_DIR..."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from entry_points import run_one  # noqa: E402


def inputs(paths):
    for path in paths:
        if os.path.isdir(path):
            yield from sorted(os.path.join(path, name) for name in os.listdir(path))
        else:
            yield path


def main(paths):
    count = 0
    for path in inputs(paths):
        with open(path, "rb") as handle:
            data = handle.read()
        try:
            run_one(data)
        except BaseException:
            print(f"replay: failed on {path}", file=sys.stderr)
            raise
        count += 1
    print(f"replay: {count} inputs, no findings")


if __name__ == "__main__":
    main(sys.argv[1:])
