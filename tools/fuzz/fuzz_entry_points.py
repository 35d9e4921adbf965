"""Coverage-guided fuzzing of zerith's entry points (atheris / libFuzzer).

    python tools/fuzz/fuzz_entry_points.py CORPUS_DIR... [libFuzzer flags]

An uncaught exception other than ZerithError/ExpressionError, or a crash,
stops the run and leaves the input in crash-*. The input layout is in
entry_points.py.

The engine is compiled without coverage instrumentation, so besides the
Python lines it runs, the fuzzer is guided by what the engine reports: every
distinct outcome (message shape or type text) and every parent/child pair of
syntax-tree forms counts as a branch of its own.
"""
import os
import re
import sys
import zlib

import atheris

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

with atheris.instrument_imports():
    import entry_points

from zerith import _zerith  # noqa: E402

FEATURES = 1 << 16
FIRST = atheris._reserve_counter()
for _ in range(FEATURES - 1):
    atheris._reserve_counter()
TOKEN = re.compile(r'"(?:[^"\\]|\\.)*"|\(\w+|\)|[^\s()"]+')
DETAILED = {"call", "binary", "unary", "cast"}
KNOWN = {"top"}
NAME = re.compile(r"[A-Za-z_]\w*")
# The parse hook is private and may leave the release module.
parse = getattr(_zerith, "_frontend", None)


def feature(text):
    """One branch per outcome; words the tests never use (names, invented
    functions) are blanked so they cannot flood the corpus."""
    known = NAME.sub(lambda name: name.group() if name.group() in KNOWN else "_", text)
    atheris._trace_branch(FIRST + zlib.crc32(known.encode()) % FEATURES)


def tree_features(source):
    """Each form under its parent, and each call's name or operator."""
    try:
        trees = parse("parse", source)
    except (ValueError, *entry_points.EXPECTED) as error:
        feature(f"parse ! {entry_points.shape(str(error))}")
        return
    for tree in trees:
        stack, detail_of = ["top"], None
        for token in TOKEN.finditer(tree):
            text = token.group()
            if text == ")":
                if len(stack) > 1:
                    stack.pop()
            elif text.startswith("("):
                feature(f"{stack[-1]} > {text[1:]}")
                stack.append(text[1:])
                detail_of = text[1:] if text[1:] in DETAILED else None
            elif detail_of:
                feature(f"{detail_of} {text}")
                detail_of = None


def test_one_input(data):
    if parse is not None:
        tree_features(entry_points.decode(data)[3])
    entry_points.run_one(data)


def known_words(argv):
    for flag in argv:
        if flag.startswith("-dict="):
            with open(flag[len("-dict="):], encoding="utf-8") as handle:
                return {line.strip().strip('"') for line in handle}
    return set()


def main():
    KNOWN.update(known_words(sys.argv))
    entry_points.observe = feature
    atheris.Setup(sys.argv, test_one_input)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
