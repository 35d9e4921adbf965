"""Helpers the case tables share."""
import threading
from decimal import Decimal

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


def guarded(call):
    """What the call returns, or its failure as a tuple that compares."""
    try:
        return call()
    except zerith.ExpressionError as error:
        return ("error", error.message, error.position)
    except zerith.ZerithError as error:
        return ("refused", str(error))


def on_and_off(switch, run):
    """run()'s outcomes with a test hook's switch on, then off; it is left on."""
    assert switch() is True
    on = run()
    switch(False)
    try:
        off = run()
    finally:
        switch(True)
    return on, off


def same(a, b):
    """Equal, of one type, and for Decimals the same sign, digits and exponent."""
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return type(a) is type(b) and a == b and (not isinstance(a, Decimal) or a.as_tuple() == b.as_tuple())


def in_threads(work, count=8):
    """work(n) run at once in `count` threads, n = 0 .. count - 1, all joined."""
    threads = [threading.Thread(target=work, args=(n,)) for n in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
