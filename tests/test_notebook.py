"""Notebooks: results as HTML, and the %%zerith cell magic in a real kernel."""
import pytest

import zerith
from zerith._notebook import run_cell


@pytest.mark.parametrize(
    "source, fragments",
    [
        ('table(column("item", "<b>", "nuts"), column("price", $1, $2.5))',
         ["<th>item</th><th>price</th>", "<td>&lt;b&gt;</td><td>$1.00</td>", "table{item: text, price: currency}"]),
        ('table(column("ok", true), column("w", 1d))', ["<td>true</td><td>1d</td>"]),
        ("$2 * 3", ["<code>$6.00</code>", "currency"]),
        ('"a & b"', ["<code>a &amp; b</code>", "text"]),
    ],
)
def test_results_render_as_html(source, fragments):
    markup = zerith.evaluate_expression(source)._repr_html_()
    for fragment in fragments:
        assert fragment in markup


def test_cell_errors_point_at_their_character():
    report = run_cell(zerith.Calculator(), 'let s = "naïve"\ns + é')
    assert repr(report) == "s + é\n    ^\nerror: Unexpected character 'é'."
    assert "&#x27;é&#x27;" in report._repr_html_()


NOTEBOOK_CELLS = [
    "%load_ext zerith",
    "%%zerith\nlet prices = table(column(\"item\", \"tea\", \"cake\"), column(\"price\", $2.5, $3))",
    '%%zerith\nextend(prices, "double", [price] * 2)',
    "%%zerith\nprices + é",
]


def test_cell_magic_in_a_real_kernel():
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    pytest.importorskip("ipykernel")
    notebook = nbformat.v4.new_notebook(cells=[nbformat.v4.new_code_cell(text) for text in NOTEBOOK_CELLS])
    nbclient.NotebookClient(notebook, timeout=120, kernel_name="python3").execute()
    outputs = [cell.outputs for cell in notebook.cells]
    table = outputs[2][0]["data"]
    assert "<th>double</th>" in table["text/html"] and "<td>$5.00</td>" in table["text/html"]
    assert "table{item: text, price: currency, double: currency}" in table["text/plain"]
    error = outputs[3][0]["data"]["text/plain"]
    assert error == "prices + é\n         ^\nerror: Unexpected character 'é'."
