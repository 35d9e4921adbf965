// Values across the Python boundary, both ways. A failure returns nullopt or
// null with the Python exception set (ZerithError for refused inputs).
#pragma once

#include <Python.h>

#include <optional>

#include "engine/functions/registry.h"
#include "engine/values/value.h"

namespace zerith::bindings {

std::optional<Value> py_to_value(PyObject* object);
PyObject* value_to_py(const Value& value);

// int, float, decimal.Decimal or numeric str to an engine decimal.
std::optional<Decimal> py_any_to_decimal(PyObject* object);
PyObject* decimal_to_py(const Decimal& d);

// `variables` of an entry function: None or a dict from str to value.
std::optional<VariableMap> py_variables_to_map(PyObject* variables);

}  // namespace zerith::bindings
