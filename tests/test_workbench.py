"""Table workbench: schema texts, editor state to table, and table() with a schema text."""
import datetime
from decimal import Decimal

import pytest

import zerith
from zerith import Currency, ZerithError, build_table, check, editor_types, evaluate, parse_schema_spec
from zerith._zerith import _rewrite_formula

TYPES = ["text", "int", "decimal", "boolean", "duration", "date", "datetime",
         "time", "currency", "tonnage", "percent", "char", "container", "complex"]


def columns(schema_text):
    return [(c["name"], c["type"], c["formula"]) for c in parse_schema_spec(schema_text)["schema"]]


def problems(schema, rows):
    result = build_table(schema, rows)
    assert result["table"] is None
    return [(e["row"], e["column"], e["message"]) for e in result["errors"]]


def built(schema, rows):
    result = build_table(schema, rows)
    assert result["errors"] == [], result["errors"]
    return result["table"]


def test_editor_types_lists_every_column_type_in_order():
    assert editor_types() == [{"key": t, "label": t} for t in TYPES]


def test_module_functions_follow_render_in_order():
    names = [n for n in vars(zerith._zerith) if not n.startswith("_")]
    assert names[names.index("render") + 1:names.index("render") + 4] == [
        "build_table", "parse_schema_spec", "editor_types"]
    assert build_table.__text_signature__ == "(schema, rows)"
    assert parse_schema_spec.__text_signature__ == "(spec)"


@pytest.mark.parametrize("spec, expected", [
    ("name:text, qty:tonnage", [("name", "text", ""), ("qty", "tonnage", "")]),
    ("Qty Total:Decimal", [("qty_total", "decimal", "")]),
    (" , a : INT ,, b:currency ,", [("a", "int", ""), ("b", "currency", "")]),
    ("when:date,at:datetime, id:container", [("when", "date", ""), ("at", "datetime", ""), ("id", "container", "")]),
])
def test_schema_spec_parses(spec, expected):
    assert columns(spec) == expected
    assert parse_schema_spec(spec)["rows"] == []


@pytest.mark.parametrize("spec, message", [
    ("a:int, A:int", 'Duplicate column name "a".'),
    ("Unit Price:int, unit-price:text", 'Duplicate column name "unit_price".'),
    (", ,", "Define at least one column, for example name:text, qty:tonnage."),
    ("", "Define at least one column, for example name:text, qty:tonnage."),
    ("price", 'Schema item "price" must use name:type.'),
    (" :int", "Column name cannot be empty."),
    ("$$:int", 'Column name "$$" has no letters or digits to build a column name from.'),
    ("a:money", 'Unknown type "money". Choose from: ' + ", ".join(TYPES) + "."),
    ("a:", 'Unknown type "". Choose from: ' + ", ".join(TYPES) + "."),
])
def test_schema_spec_errors(spec, message):
    with pytest.raises(ZerithError) as caught:
        parse_schema_spec(spec)
    assert str(caught.value) == message


def test_literal_cells_become_typed_columns():
    schema = [("Name", "text", ""), ("qty", " INT ", ""), ("price", "currency", ""),
              ("day", "date", ""), ("ok", "boolean", ""), ("share", "percent", "")]
    rows = [["bolt", " 3 ", "$12.50", "2024-03-05", "TRUE", "50%"],
            ["nut", "-2", "$0.10", "2024-12-31", "false", "12.5%"]]
    assert built(schema, rows) == {
        "Name": ["bolt", "nut"],
        "qty": [3, -2],
        "price": [Currency("12.50"), Currency("0.10")],
        "day": [datetime.date(2024, 3, 5), datetime.date(2024, 12, 31)],
        "ok": [True, False],
        "share": [zerith.Percent("0.5"), zerith.Percent("0.125")],
    }


@pytest.mark.parametrize("type_, cell, message", [
    ("currency", "12.50", "c: Expected currency, got decimal."),
    ("int", "4 2", 'c: "4 2" is not a valid integer.'),
    ("int", "", 'c: "" is not a valid integer.'),
    ("boolean", "yes", "c: \"yes\" is not a valid boolean (use 'true' or 'false')."),
    ("date", "2024-02-30", 'c: "2024-02-30" is not a valid date.'),
    ("char", "ab", 'c: "ab" is not a single character (has 2).'),
    ("tonnage", "5 +", "c: Cannot cast text to tonnage: "),
    ("duration", "", "c: Cannot cast text to duration: Enter an expression."),
])
def test_cell_problems_name_their_column(type_, cell, message):
    [(row, column, text)] = problems([("a", "int", ""), ("c", type_, "")], [["1", cell]])
    assert (row, column) == (0, 1)
    assert text.startswith(message) if message.endswith(": ") else text == message


def test_expression_cells_read_quantities_durations_and_complex():
    schema = [("t", "tonnage", ""), ("d", "duration", ""), ("z", "complex", ""), ("c", "char", "")]
    table = built(schema, [["5t", "3d", "1+2i", "x"]])
    assert str(table["t"][0]) == "5.000 t"
    assert table["c"] == ["x"]
    assert evaluate("x", {"x": table["d"][0]}) == table["d"][0]


def test_every_bad_cell_is_reported_column_by_column():
    schema = [("a", "int", ""), ("b", "int", "")]
    rows = [["x", "1"], ["2", "y"], ["z", "w"]]
    assert problems(schema, rows) == [
        (0, 0, 'a: "x" is not a valid integer.'),
        (2, 0, 'a: "z" is not a valid integer.'),
        (1, 1, 'b: "y" is not a valid integer.'),
        (2, 1, 'b: "w" is not a valid integer.'),
    ]


@pytest.mark.parametrize("schema, expected", [
    ([("", "int", ""), ("a", "int", ""), ("A", "text", ""), ("b", "money", "")],
     [(-1, 0, "Column name cannot be empty."),
      (-1, 2, 'Duplicate column name "A".'),
      (-1, 3, 'Unknown Zerith type "money".')]),
    ([("  ", "int", "")], [(-1, 0, "Column name cannot be empty.")]),
])
def test_schema_problems_have_no_row(schema, expected):
    assert problems(schema, [["1"] * len(schema)]) == expected


def test_row_shape_problems_stop_before_any_cell_is_read():
    schema = [("a", "int", ""), ("b", "int", "")]
    assert problems(schema, [["x"], ["1", "2"], ["1", "2", "3"]]) == [
        (0, 0, "Expected 2 values, got 1."),
        (2, 0, "Expected 2 values, got 3."),
    ]


def test_no_rows_gives_every_column_without_computing_formulas():
    schema = [("a", "int", ""), ("total", "decimal", "[nothing] * 2")]
    assert built(schema, []) == {"a": [], "total": []}
    assert built([("only", "int", "1 +")], []) == {"only": []}


def test_formula_columns_are_computed_per_row():
    schema = [("price", "decimal", ""), ("qty", "decimal", ""), ("total", "decimal", "[price] * [qty]"),
              ("double", "decimal", "[total] * 2")]
    table = built(schema, [["1.5", "2", "", ""], ["2", "3", "", ""]])
    assert table == {"price": [Decimal("1.5"), Decimal("2")], "qty": [Decimal("2"), Decimal("3")],
                     "total": [Decimal("3.0"), Decimal("6")], "double": [Decimal("6.0"), Decimal("12")]}
    assert list(table) == ["price", "qty", "total", "double"]


def test_formula_column_keeps_schema_order_and_name():
    schema = [("Total", "int", "[a] + 1"), ("a", "int", "")]
    assert built(schema, [["", "1"], ["ignored", "5"]]) == {"Total": [2, 6], "a": [1, 5]}


@pytest.mark.parametrize("formula, rows, expected", [
    ("price::DECIMAL * 2", [["$1.25", ""]], [Decimal("2.50")]),
    ("PRICE::DECIMAL", [["$3.00", ""]], [Decimal("3.00")]),
    ("[price]::DECIMAL", [["$3.00", ""]], [Decimal("3.00")]),
])
def test_column_casts_in_formulas_read_the_row(formula, rows, expected):
    schema = [("price", "currency", ""), ("out", "decimal", formula)]
    assert built(schema, rows)["out"] == expected


@pytest.mark.parametrize("schema, rows, expected", [
    ([("price", "decimal", ""), ("qty", "decimal", ""), ("total", "decimal", "price::DECIMAL * qty")],
     [["1", "2", ""]], (-1, 2, 'total: Unknown variable "qty".')),
    ([("a", "int", ""), ("label", "decimal", '"x"')],
     [["1", ""]], (-1, 1, "label: formula returns text, but the column is declared decimal.")),
    ([("a", "int", ""), ("b", "int", "[a] +")], [["1", ""]], None),
    ([("a", "int", ""), ("b", "int", "[a] * 1.5"), ("c", "int", "[zzz]")],
     [["1", "", ""]], (-1, 1, "b: formula returns decimal, but the column is declared int.")),
    ([("t", "int", "1"), ("u", "int", "2")], [["", ""]],
     (-1, 0, "A computed table needs at least one input column.")),
    ([("a", "int", ""), ("b", "int", '0); select(data, "a"')], [["1", ""]],
     (-1, 1, "b: formula must be a single expression.")),
])
def test_formula_problems_end_the_build(schema, rows, expected):
    found = problems(schema, rows)
    assert len(found) == 1
    if expected is None:
        assert found[0][:2] == (-1, 1) and found[0][2].startswith("b: ")
    else:
        assert found[0] == expected


def test_only_formula_columns_refused_after_row_shape_and_before_cells():
    assert problems([("t", "int", "1")], [["junk"]]) == [
        (-1, 0, "A computed table needs at least one input column.")]


@pytest.mark.parametrize("name, expected_key", [
    ('say "hi"', 'say "hi"'),
    ("a${b}", "a${b}"),
    ("back\\slash", "back\\slash"),
    ("line\rbreak", "line\rbreak"),
    ("Unit Price", "Unit Price"),
])
def test_formula_column_names_survive_the_generated_call(name, expected_key):
    schema = [("a", "int", ""), (name, "int", "[a] * 2")]
    assert built(schema, [["4", ""]]) == {"a": [4], expected_key: [8]}


@pytest.mark.parametrize("formula, expected", [
    ("a::INT + 1", "[a]::INT + 1"),
    ("A::TEXT", "[A]::TEXT"),
    ("xa::INT", "xa::INT"),
    ("_a::INT", "_a::INT"),
    ("1a::INT", "1a::INT"),
    ("[a]::INT", "[a]::INT"),
    ("x]a::INT", "x]a::INT"),
    ("é a::INT", "é [a]::INT"),
    ("éa::INT", "éa::INT"),
    ("٣a::INT", "٣a::INT"),
    ("(a::INT)+b::TEXT", "([a]::INT)+[b]::TEXT"),
    ("a:: b::", "[a]:: [b]::"),
    ("a :: INT", "a :: INT"),
    ("a:INT", "a:INT"),
    ("b::a::INT", "[b]::[a]::INT"),
    ("ab::INT", "ab::INT"),
    ("a", "a"),
    ("", ""),
])
def test_column_cast_rewrite(formula, expected):
    assert _rewrite_formula(formula, ["a", "B"]) == expected


@pytest.mark.parametrize("source, expected", [
    ('table("name:text, qty:tonnage")', {"name": [], "qty": []}),
    ('struct P { name: text, qty: int }; table("Name:text, qty:int", array(P { name: "a", qty: 1 }, P { name: "b", qty: 2 }))',
     {"name": ["a", "b"], "qty": [1, 2]}),
    ('rowcount(table("a:int"))', 0),
])
def test_table_with_a_schema_text(source, expected):
    assert evaluate(source) == expected


def test_table_schema_text_type():
    assert check('table("Qty Total:Decimal, when:date")') == "table{qty_total: decimal, when: date}"


@pytest.mark.parametrize("source, message", [
    ('table("price")', 'Schema item "price" must use name:type.'),
    ('table("a:int, A:int")', 'Duplicate column name "a".'),
    ('table("a:int", array(1, 2))',
     "table()'s second argument must be an array of rows shaped like the first argument's fields; got array{int}."),
    ('struct P { a: text }; table("a:int", array(P { a: "x" }))',
     "table()'s second argument must be an array of rows shaped like the first argument's fields; got array{P{a: text}}."),
    ('struct P { b: int }; table("a:int", array(P { b: 1 }))',
     "table()'s second argument must be an array of rows shaped like the first argument's fields; got array{P{b: int}}."),
    ('table("a:int", 5)',
     "table()'s second argument must be an array of rows shaped like the first argument's fields; got int."),
    ('table("a:int", array(1), array(2))', "table() with a schema text takes the schema and at most one array of rows."),
])
def test_table_schema_text_errors(source, message):
    with pytest.raises(ZerithError) as caught:
        evaluate(source)
    assert str(caught.value).startswith(message)


@pytest.mark.parametrize("schema, rows, error", [
    ("name", [], "argument 'schema'"),
    ([("a", "int")], [], "triple"),
    ([("a", "int", 1)], [], "str"),
    ([("a", "int", "")], "1", "argument 'rows'"),
    ([("a", "int", "")], [[1]], "str"),
    ([("a", "int", "")], ["1"], "sequence"),
])
def test_build_table_refuses_arguments_of_the_wrong_shape(schema, rows, error):
    with pytest.raises(TypeError) as caught:
        build_table(schema, rows)
    assert error in str(caught.value)


def test_build_table_accepts_tuples_and_keywords():
    assert build_table(rows=(("1",),), schema=(("a", "int", ""),)) == {"table": {"a": [1]}, "errors": []}
