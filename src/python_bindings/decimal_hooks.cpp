#include "python_bindings/testing_hooks.h"

namespace zerith::bindings {

PyObject* decimal_hook(PyObject*, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "not built yet");
    return nullptr;
}

}  // namespace zerith::bindings
