"""The README's Python examples run as written."""
import doctest
import pathlib

README = pathlib.Path(__file__).resolve().parent.parent / "README.md"


def test_readme_examples(monkeypatch):
    for name in ("CLICOLOR_FORCE", "CLICOLOR", "NO_COLOR", "COLORTERM"):
        monkeypatch.delenv(name, raising=False)
    results = doctest.testfile(str(README), module_relative=False, optionflags=doctest.ELLIPSIS)
    assert results.attempted > 0
    assert results.failed == 0
