"""Uses every public name; `mypy --strict` must accept it (tests/test_typing.py)."""
import datetime
import pickle
from decimal import Decimal

import zerith
from zerith import (
    Calculator,
    Complex,
    Currency,
    Duration,
    EvaluatedResult,
    ExpressionError,
    Percent,
    Program,
    Tonnage,
    ZerithError,
)

version: str = zerith.__version__
items: zerith.Input = (1, 2)
inputs: zerith.Variables = {"price": Currency("2.50"), "qty": 3, "xs": [1, 2], "ys": items}
value: zerith.Value = zerith.evaluate("price * qty", inputs)
script: zerith.ScriptResult = zerith.evaluate_script("let a = d", {"d": datetime.timedelta(days=1)})
assigned: str | None = script["assigned"]
result: EvaluatedResult = zerith.evaluate_expression("1 + 1")
category: str = result.category
used: list[str] = result.variables
type_text: str = zerith.check("x", {"x": Decimal("1.5")})
shown: str = zerith.render("1")
program: Program = zerith.compile("n * 2", {"n": "int"})
doubled: zerith.Value = program.evaluate({"n": 2})
again: EvaluatedResult = program.evaluate_expression({"n": 3})
restored: Program = pickle.loads(pickle.dumps(program))
built = zerith.build_table([("a", "int", "")], [["1"]])
problems: list[zerith.CellProblem] = built["errors"]
spec: zerith.SchemaSpec = zerith.parse_schema_spec("a: int")
frame = zerith.to_pandas(result)
arrow = zerith.to_arrow(result)
kinds: list[str] = [kind["key"] for kind in zerith.editor_types()]

session = Calculator(limits={"steps": 10**6})
with zerith.limits(steps=10**6, memory=None) as budget:
    bounded: zerith.Value = zerith.evaluate("1 + 1")
budget_steps: int | None = zerith.Limits(steps=5).steps if budget.memory is None else None
session.set("rate", Percent("0.05"))
total: zerith.Value = session.eval("let t = 100 * rate")
session_type: str = session.check("t")
rendered: str = session.render("t")
current: zerith.Value = session.get("t")
names: dict[str, zerith.Value] = session.variables
session.define("twice", lambda x: x * 2, "fn(decimal) -> decimal")
session.reset()

cheaper: bool = Currency(1) < Currency(2) and Tonnage(1) >= Tonnage("0.5")
amount: Decimal = Percent(1).amount
span: datetime.timedelta = Duration(days=1, seconds=5).to_timedelta()
parts: tuple[int, int, int] = (Duration().months, Duration().days, Duration().seconds)
number: complex = Complex(1, "2.5").to_complex()
real: Decimal = Complex(1, 2).real + Complex(1, 2).imag

try:
    zerith.evaluate("1 +")
except ZerithError as error:
    message: str | None = error.message
    where: tuple[int | None, int | None, int | None, int | None] = (error.position, error.line, error.column, error.offset)
try:
    zerith.evaluate_expression("1 +")
except ExpressionError as failure:
    text: str = failure.message
    at: int | None = failure.position
