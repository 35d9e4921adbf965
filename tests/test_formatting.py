"""Result text of every value: what a value shows as, through casts to TEXT,
string interpolation, Python conversions and the terminal rendering."""
import datetime
import re

import pytest

import zerith

needs_render = pytest.mark.skipif(not hasattr(zerith, "render"), reason="render() is not exposed yet")


def built_in(name):
    try:
        zerith.check(f"{name}()")
    except zerith.ZerithError as error:
        return not str(error).startswith("Unknown function")
    return True


def needs(*names):
    missing = [name for name in names if not built_in(name)]
    return pytest.mark.skipif(bool(missing), reason=f"not built in yet: {missing}")

ANSI = re.compile(r"\x1b\[[0-9;]*m")


def text_of(source, variables=None):
    """The result text of a value that converts to TEXT."""
    return zerith.evaluate(f"({source})::TEXT", variables)


def shown_as(source):
    """The result text of any value: the rendering without colour and type."""
    rendered = ANSI.sub("", zerith.render(source))
    text, _, _ = rendered.rpartition("  (")
    return text


@pytest.mark.parametrize(
    "source, expected",
    [
        ("1234567", "1,234,567"),
        ("-1234", "-1,234"),
        ("999", "999"),
        ("0", "0"),
        ("-9223372036854775807 - 1", "-9,223,372,036,854,775,808"),
        ("1.10", "1.1"),
        ("100.0", "100"),
        ("0.000", "0"),
        ("0.5", "0.5"),
        ("-0.0", "-0"),
        ("-1234567.891", "-1,234,567.891"),
        ("1234.56789", "1,234.56789"),
        ("∞", "∞"),
        ("-∞", "-∞"),
    ],
)
def test_numbers(source, expected):
    assert text_of(source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("true", "TRUE"),
        ("false", "FALSE"),
        ('"a\\tb"', "a\tb"),
        ("'x'", "x"),
        ("0x1F600", "\U0001F600"),
        ("x", "blank"),
    ],
)
def test_scalars(source, expected):
    assert text_of(source, {"x": None}) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("2024-03-05", "2024-03-05"),
        ("2024-03-05 09:30", "2024-03-05 09:30:00"),
        ("2024-03-05 09:30:15", "2024-03-05 09:30:15"),
        ("14:00", "14:00"),
        ("14:00:00", "14:00"),
        ("14:00:01", "14:00:01"),
        ("00:00", "00:00"),
    ],
)
def test_calendar_values(source, expected):
    assert text_of(source) == expected


def test_fraction_of_a_second_is_not_shown():
    moment = datetime.datetime(2024, 3, 5, 9, 30, 0, 500)
    assert text_of("x", {"x": moment}) == "2024-03-05 09:30:00"
    assert text_of("x", {"x": moment.time()}) == "09:30"


@pytest.mark.parametrize(
    "source, expected",
    [
        ("14mo 3d 3725s", "1y 2mo 3d 1h 2min 5s"),
        ("-(90s)", "-1min -30s"),
        ("-(14mo)", "-1y -2mo"),
        ("400d", "400d"),
        ("2w", "14d"),
        ("86400s", "24h"),
        ("90min", "1h 30min"),
        ("0s", "0s"),
        ("1y 0d", "1y"),
    ],
)
def test_durations(source, expected):
    assert text_of(source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("$1234.5", "$1,234.50"),
        ("-$1234.5", "-$1,234.50"),
        ("$0", "$0.00"),
        ("-$0", "$0.00"),
        ("$1234567", "$1,234,567.00"),
        ("1234.5t", "1,234.500 t"),
        ("-2t", "-2.000 t"),
        ("5%", "5%"),
        ("7.5%", "7.5%"),
        ("0.25%", "0.25%"),
        ("100%", "100%"),
        ("1250%", "1,250%"),
        ("-50%", "-50%"),
        ("0%", "0%"),
    ],
)
def test_quantities(source, expected):
    assert text_of(source) == expected


@pytest.mark.parametrize(
    "source, expected",
    [
        ("3 + 4i", "3+4i"),
        ("3 - 4i", "3-4i"),
        ("1000 + 0.5i", "1,000+0.5i"),
        ("-2i", "-2i"),
        ("4i", "4i"),
        ("1i", "1i"),
        ("1.5 + 0i", "1.5"),
    ],
)
def test_complex(source, expected):
    assert text_of(source) == expected


@needs("concat")
def test_interpolation_uses_the_result_text():
    assert zerith.evaluate('"total: ${$1234.5} for ${1234567}"') == "total: $1,234.50 for 1,234,567"


def test_container_number_text():
    assert zerith.evaluate("msku1234565") == "MSKU1234565"


@needs("range", "map", "filter")
@pytest.mark.parametrize(
    "source, expected",
    [
        ("range(1, ∞)", "<lazy 1..∞, 0 pending transforms>"),
        ("map(range(-5, ∞), |x| x * 2)", "<lazy -5..∞, 1 pending transform>"),
        ("filter(map(range(1, ∞), |x| x * 2), |x| x > 3)", "<lazy 1..∞, 2 pending transforms>"),
    ],
)
def test_lazy_sequences(source, expected):
    assert zerith.evaluate(source) == expected


@needs_render
@needs("array", "matrix", "column")
@pytest.mark.parametrize(
    "source, expected",
    [
        ("array(1000, 2)", "[1,000, 2]"),
        ('array("a b", "")', "[a b, ]"),
        ("array(array(1, 2), array(3))", "[[1, 2], [3]]"),
        ('column("qty", $1, $2)', "qty: [$1.00, $2.00]"),
        ("matrix(array(1, 20), array(300, 4))", "[  1  20\n300   4]\nint"),
        ("matrix(array(1.5, 20.25), array(10.0, 2.5))", "[1.5  20.25\n 10    2.5]\ndecimal"),
        ("struct Point { x: int, y: text }\nPoint { x: 1000, y: \"a\" }", "Point { x: 1,000, y: a }"),
        ("enum Color { Red, Green }\nColor::Green", "Color::Green"),
        ("|x: int| x + 1", "<closure (int) -> int>"),
    ],
)
def test_nested_and_declared_values(source, expected):
    assert shown_as(source) == expected


@needs_render
@needs("array", "table", "column")
def test_table_grid_pads_every_line_to_the_same_width():
    # A table renders as a box; inside an array it shows its plain grid.
    text = shown_as('array(table(column("name", "apple", "Ärger"), column("qty", 3, 1000)))')
    assert text == "[" + "\n".join([
        "name  | qty  ",
        "------+------",
        "apple | 3    ",
        "Ärger | 1,000",
    ]) + "]"
