// Private entry points the test suite uses to reach the platform layer and the
// front end directly. Each takes (op: str, *operands).
#pragma once

#include <Python.h>

namespace zerith::bindings {

PyObject* decimal_hook(PyObject* self, PyObject* args);   // _zerith._decimal
PyObject* civil_hook(PyObject* self, PyObject* args);     // _zerith._civil
PyObject* frontend_hook(PyObject* self, PyObject* args);  // _zerith._frontend

}  // namespace zerith::bindings
