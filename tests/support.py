"""Helpers the case tables share."""
import pytest

import zerith


def outcome(source, variables=None):
    """The converted value and the static type."""
    return zerith.evaluate(source, variables or {}), zerith.check(source, variables or {})


def failure(source, variables=None):
    """The text of the ZerithError a source raises."""
    with pytest.raises(zerith.ZerithError) as caught:
        zerith.evaluate(source, variables or {})
    return str(caught.value)
