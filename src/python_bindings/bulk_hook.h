// zerith._zerith._bulk_kernels(enabled=None) -> bool: whether pure row
// expressions run a column at a time; the tests turn it off to compare the
// column road with the element road. Sets it when given a bool, and returns
// the setting in force before the call.
#pragma once

#include <Python.h>

namespace zerith::bindings {

PyObject* bulk_kernels_hook(PyObject* self, PyObject* args);

}  // namespace zerith::bindings
