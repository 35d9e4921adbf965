"""Writes tests/parse_expectations.jsonl: the parse of every formula string in
the test sources (the corpus tests/test_compiled_programs.py collects), as
tree texts with byte positions, or the error message and position.

    PYTHONPATH=build/dev/devpkg python tools/gen_parse_expectations.py

tests/test_parse_expectations.py parses the stored sources again and compares.
Regenerate only when a change to the grammar is meant to change a tree.
"""
import importlib.util
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
TARGET = ROOT / "tests" / "parse_expectations.jsonl"


def test_module(name):
    found = importlib.util.spec_from_file_location(name, ROOT / "tests" / f"{name}.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main():
    parse = test_module("test_parse_expectations").parse
    lines = [json.dumps(parse(source), ensure_ascii=False) for source in test_module("test_compiled_programs").corpus()]
    TARGET.write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{len(lines)} sources -> {TARGET.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
