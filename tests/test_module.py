import zerith


def test_exception_classes_are_plain_exceptions():
    for cls in (zerith.ZerithError, zerith.ExpressionError):
        assert cls.__bases__ == (Exception,)
