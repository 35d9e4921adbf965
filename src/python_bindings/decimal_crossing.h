// decimal.Decimal values read and made through the C implementation's object
// layout instead of their text: str() and a parse one way, the constructor's
// argument parsing and a parse the other way cost far more than the value.
// The layout is no public API, so it is checked once, the first time a
// decimal.Decimal crosses, against values made and shown by the class
// itself; any difference (another implementation, another layout) leaves
// every Decimal on the text road, which stays the road for what the direct
// one does not take (subclasses, NaN, infinities, values needing rounding).
#pragma once

#include <Python.h>

#include <optional>

#include "platform/decimal.h"

namespace zerith::bindings {

// The value of `object`, an instance of exactly `cls` (decimal.Decimal), when
// the direct road is open and the value fits a decimal exactly as its text
// would parse; nullopt otherwise, with no error set.
std::optional<Decimal> read_decimal_directly(PyObject* cls, PyObject* object);

// A new `cls` (decimal.Decimal) instance equal to `d`, digits, exponent and
// sign. Null with an error set on failure, null with none when the direct
// road is closed.
PyObject* make_decimal_directly(PyObject* cls, const Decimal& d);

// _zerith._decimal_crossing(enabled=None) -> bool: whether Decimals cross
// directly. False forces the text road (the tests compare both roads); True
// checks the layout again. Returns the road in force before the call.
PyObject* decimal_crossing_hook(PyObject* self, PyObject* args);

}  // namespace zerith::bindings
