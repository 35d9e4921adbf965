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

// `variables` of an entry function, a dict from str to value, into `frame`
// (empty); false with an error set.
bool py_variables_to_frame(PyObject* variables, VariableFrame& frame);

// A list of `items`, each converted by `convert` (a new reference or null).
// Every item is built before the list exists: a list with empty slots must
// not be reachable (through the garbage collector) while Python code runs.
template <class Items, class Convert>
PyObject* new_list(const Items& items, Convert convert) {
    std::vector<PyRef> converted;
    converted.reserve(std::size(items));
    for (const auto& item : items) {
        converted.emplace_back(convert(item));
        if (!converted.back()) return nullptr;
    }
    PyRef list(PyList_New(static_cast<Py_ssize_t>(converted.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < converted.size(); ++i) {
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), converted[i].release());
    }
    return list.release();
}

}  // namespace zerith::bindings
