"""Seed corpus and dictionary from the zerith sources written in the tests.

    python tools/fuzz/build_corpus.py TESTS_DIR CORPUS_DIR DICT_FILE

Every string literal of tests/*.py that looks like zerith code becomes one
input (a header of three bytes spread by a hash, then the text); the
dictionary holds the words and operators of every literal, messages too, so
the fuzzer also knows which words the engine's messages and type texts use.
"""
import ast
import os
import re
import sys
import zlib

MAX_SOURCE = 2048
MESSAGE = re.compile(r"^[A-Z][^\n]* [^\n]*[.:!?]$")
WORD = re.compile(r"[A-Za-z_][A-Za-z_0-9]{1,}|[-+*/%^<>=!&|:.]{2,3}|\$\{|[∞²³]")


def docstrings(tree):
    for node in ast.walk(tree):
        if isinstance(node, (ast.Module, ast.FunctionDef, ast.ClassDef, ast.AsyncFunctionDef)):
            body = node.body
            if body and isinstance(body[0], ast.Expr) and isinstance(body[0].value, ast.Constant):
                yield id(body[0].value)


def sources(path):
    with open(path, encoding="utf-8") as handle:
        tree = ast.parse(handle.read())
    skip = set(docstrings(tree))
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant) and isinstance(node.value, str) and id(node) not in skip:
            text = node.value
            try:
                size = len(text.encode())
            except UnicodeEncodeError:  # a lone surrogate: no source can hold it
                continue
            if 0 < size <= MAX_SOURCE:
                yield text


def main(tests_dir, corpus_dir, dict_file):
    os.makedirs(corpus_dir, exist_ok=True)
    seen, words = set(), set()
    for name in sorted(os.listdir(tests_dir)):
        if name.endswith(".py"):
            for text in sources(os.path.join(tests_dir, name)):
                words.update(WORD.findall(text))
                if not MESSAGE.match(text):
                    seen.add(text)
    for text in seen:
        body = text.encode()
        spread = zlib.crc32(body)
        header = bytes([spread & 0xFF, spread >> 8 & 0xFF, spread >> 16 & 0xFF])
        with open(os.path.join(corpus_dir, f"seed-{spread:08x}"), "wb") as handle:
            handle.write(header + body)
    with open(dict_file, "w", encoding="utf-8") as handle:
        for word in sorted(words):
            escaped = "".join(c if c.isascii() and c.isprintable() and c not in '"\\' else
                              "".join(f"\\x{b:02x}" for b in c.encode()) for c in word)
            handle.write(f'"{escaped}"\n')
    print(f"corpus: {len(seen)} seeds, {len(words)} dictionary words")


if __name__ == "__main__":
    main(*sys.argv[1:])
