// zerith._zerith._function_docs(): the registry's reference texts, for the
// language reference generator and the session's help.
#pragma once

#include <Python.h>

namespace zerith::bindings {

PyObject* function_docs(PyObject* self, PyObject* unused);

}  // namespace zerith::bindings
