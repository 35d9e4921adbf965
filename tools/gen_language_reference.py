"""Writes the function sections of docs/language.md from the built module's registry.

    PYTHONPATH=build/dev/devpkg python tools/gen_language_reference.py [--check]

The text between the markers is replaced; everything else in the file is
written by hand. --check exits 1 when the committed file is out of date.
"""
import os
import pathlib
import sys

# Results are compared as plain text, so never colour them.
os.environ["NO_COLOR"] = "1"
os.environ.pop("CLICOLOR_FORCE", None)

import zerith._zerith as _zerith  # noqa: E402

LANGUAGE_MD = pathlib.Path(__file__).resolve().parent.parent / "docs" / "language.md"
BEGIN = "<!-- BEGIN GENERATED FUNCTIONS: tools/gen_language_reference.py -->"
END = "<!-- END GENERATED FUNCTIONS -->"
FAMILY_ORDER = ["Values and constants", "Numbers", "Logic", "Text", "Collections", "Tables",
                "Sequences and higher-order functions", "Dates and times", "Formatting"]


def transcript(lines, result):
    return "```\n" + "".join(f"> {line}\n" for line in lines) + result + "\n```\n"


def entry(doc, setup=()):
    return (f"#### `{doc['name']}`\n\n`{doc['signature']}`\n\n{doc['description']}\n\n"
            + transcript([*setup, doc["example"]], doc["result"]) + "\n")


def render(docs):
    builtins = [d for d in docs if d["module"] is None]
    families = sorted({d["family"] for d in builtins},
                      key=lambda f: (FAMILY_ORDER.index(f) if f in FAMILY_ORDER else len(FAMILY_ORDER), f))
    out = ["## Built-in functions\n\n"]
    for family in families:
        out.append(f"### {family}\n\n")
        out.extend(entry(d) for d in builtins if d["family"] == family)
    out.append("## Library modules\n\n"
               "`import \"NAME\"` brings a module's functions into the script or session.\n\n")
    modules = list(dict.fromkeys(d["module"] for d in docs if d["module"]))
    for module in modules:
        functions = [d for d in docs if d["module"] == module]
        out.append(f"### `import \"{module}\"`\n\n{functions[0]['summary']}\n\n")
        out.extend(entry(d, [f'import "{module}"']) for d in functions)
    return "".join(out).rstrip("\n") + "\n"


def splice(text, generated):
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    return f"{head}{BEGIN}\n\n{generated}\n{END}{tail}"


def main(argv):
    current = LANGUAGE_MD.read_text(encoding="utf-8")
    wanted = splice(current, render(_zerith._function_docs()))
    if "--check" in argv:
        if wanted != current:
            print(f"{LANGUAGE_MD} is out of date; run {__file__}", file=sys.stderr)
            return 1
        return 0
    LANGUAGE_MD.write_text(wanted, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
