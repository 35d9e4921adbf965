"""What the benchmarks share."""
import contextlib

from zerith import _zerith


@contextlib.contextmanager
def element_road():
    """The column road off inside the block: the element-by-element reference
    that the kernels are measured against."""
    before = _zerith._bulk_kernels(False)
    try:
        yield
    finally:
        _zerith._bulk_kernels(before)
