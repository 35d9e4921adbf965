"""zerith: a small, statically typed calculation language with exact decimals."""
from zerith._zerith import ExpressionError, ZerithError

__all__ = ["ExpressionError", "ZerithError"]
