"""The package's types: stubs and py.typed ship beside the module, and mypy
--strict accepts a sample that uses every public name."""
import os
import pathlib
import site
import subprocess
import sys

import pytest

import zerith

SAMPLE = pathlib.Path(__file__).parent / "typing" / "sample.py"
PACKAGE = pathlib.Path(zerith.__file__).parent


def test_stubs_and_marker_sit_beside_the_module():
    assert (PACKAGE / "py.typed").is_file()
    assert (PACKAGE / "_zerith.pyi").is_file()


def test_sample_uses_every_public_name():
    text = SAMPLE.read_text()
    missing = [name for name in zerith.__all__ if name not in text]
    assert missing == []


def test_mypy_strict_accepts_the_sample():
    pytest.importorskip("mypy")
    env = dict(os.environ)
    # A development tree on PYTHONPATH is found through MYPYPATH; an installed
    # package through site-packages, which mypy refuses in MYPYPATH.
    if str(PACKAGE.parent) not in site.getsitepackages():
        env["MYPYPATH"] = str(PACKAGE.parent)
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--python-version", "3.10", str(SAMPLE)],
        capture_output=True, text=True, env=env, check=False,
    )
    assert run.returncode == 0, run.stdout + run.stderr
