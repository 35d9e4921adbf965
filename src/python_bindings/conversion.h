// Values across the Python boundary, both ways. A failure returns nullopt or
// null with the Python exception set. A refused input raises ZerithError, and
// so does a TypeError, ValueError or OverflowError a value's own code raises
// (as its cause); any other exception passes through unchanged.
//
// Conversion can run Python code (a value's __index__, a garbage collection):
// callers pass objects and values they own, never ones borrowed from a
// container or a session that such code could change.
#pragma once

#include <Python.h>

#include <iterator>
#include <optional>
#include <vector>

#include "engine/functions/registry.h"
#include "engine/values/value.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

std::optional<Value> py_to_value(PyObject* object);
PyObject* value_to_py(const Value& value);

// A float's shortest text read as a decimal; ZerithError for NaN and infinities.
std::optional<Decimal> double_to_decimal(double binary);
// int, float, decimal.Decimal or numeric str to an engine decimal.
std::optional<Decimal> py_any_to_decimal(PyObject* object);
PyObject* decimal_to_py(const Decimal& d);

// A dict from name to value, in name order so that it does not depend on
// hashing. The entries are copied out before any is converted, so the map
// may be a session's, which Python code run by the conversion could change.
PyObject* variables_to_py(const VariableMap& variables);

// A list of `count` items, item i made by `make(i)` (a new reference or
// null). The list is made at its final size and filled in place, and stays
// out of the garbage collector's sight until full: Python code a conversion
// may run (a collection's callbacks, a replaced class) cannot reach a list
// with empty slots.
template <class Make>
PyObject* fill_list(size_t count, Make make) {
    PyRef list(PyList_New(static_cast<Py_ssize_t>(count)));
    if (!list) return nullptr;
    PyObject_GC_UnTrack(list.get());
    for (size_t i = 0; i < count; ++i) {
        PyObject* item = make(i);
        if (!item) return nullptr;
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    PyObject_GC_Track(list.get());
    return list.release();
}

// A list of `items` (a contiguous container), each converted by `convert`.
template <class Items, class Convert>
PyObject* new_list(const Items& items, Convert convert) {
    const auto* data = std::data(items);
    return fill_list(std::size(items), [&](size_t i) { return convert(data[i]); });
}

}  // namespace zerith::bindings
