"""docs/language.md: the function sections match the registry, and every example runs."""
import importlib.util
import pathlib

import pytest

import zerith
import zerith._zerith as _zerith

ROOT = pathlib.Path(__file__).resolve().parent.parent
LANGUAGE_MD = ROOT / "docs" / "language.md"


def load_generator():
    spec = importlib.util.spec_from_file_location("gen_language_reference", ROOT / "tools" / "gen_language_reference.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def transcripts(text):
    """Each fenced block of `> input` lines, as (line number, [(input, expected output)])."""
    blocks, lines = [], text.split("\n")
    i = 0
    while i < len(lines):
        if lines[i].startswith("```"):
            start, body = i + 1, []
            i += 1
            while not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            if body and body[0].startswith("> "):
                steps = []
                for line in body:
                    if line.startswith("> "):
                        steps.append((line[2:], []))
                    else:
                        steps[-1][1].append(line)
                blocks.append((start, [(source, "\n".join(out)) for source, out in steps]))
        i += 1
    return blocks


def outcome(calc, source):
    try:
        return calc.render(source)
    except zerith.ZerithError as error:
        return f"error: {error}"


@pytest.fixture(autouse=True)
def plain_output(monkeypatch):
    for name in ("CLICOLOR_FORCE", "CLICOLOR", "NO_COLOR", "COLORTERM"):
        monkeypatch.delenv(name, raising=False)


def test_reference_matches_the_registry():
    generator = load_generator()
    text = LANGUAGE_MD.read_text(encoding="utf-8")
    assert generator.splice(text, generator.render(_zerith._function_docs())) == text, (
        "docs/language.md is out of date: run tools/gen_language_reference.py")


def test_every_function_is_documented():
    text = LANGUAGE_MD.read_text(encoding="utf-8")
    docs = _zerith._function_docs()
    builtins = {d["name"] for d in docs if d["module"] is None}
    assert {"sum", "filter", "take", "format", "today", "sort", "somonth"} <= builtins
    assert {(d["module"], d["name"]) for d in docs if d["module"]} >= {
        ("math", "clamp"), ("stats", "median"), ("finance", "pmt"), ("calendar", "fiscal_quarter")}
    for doc in docs:
        missing = [key for key in ("signature", "description", "example", "result") if not doc[key]]
        assert not missing, (doc["module"], doc["name"], missing)
        assert doc["signature"].startswith(doc["name"] + "(")
        assert f"#### `{doc['name']}`" in text


def test_module_functions_come_from_the_module_texts():
    docs = {(d["module"], d["name"]): d for d in _zerith._function_docs() if d["module"]}
    assert docs["math", "clamp"]["signature"] == "clamp(x: decimal, lo: decimal, hi: decimal) -> decimal"
    assert docs["math", "lerp"]["description"] == "Defined as `a + (b - a) * t`."
    assert docs["finance", "pv"]["description"] == (
        "Present value of a lump sum `fv` received after `nper` periods.")
    assert docs["stats", "mean"]["summary"] == "descriptive statistics over an array{decimal}."


@pytest.mark.parametrize("line,steps", transcripts(LANGUAGE_MD.read_text(encoding="utf-8")),
                         ids=lambda v: f"line{v}" if isinstance(v, int) else "")
def test_examples_give_their_stated_results(line, steps):
    calc = zerith.Calculator()
    for source, expected in steps:
        got = outcome(calc, source)
        # Declarations and imports have no result of their own.
        assert got == (expected or "blank  (blank)"), (line, source)
