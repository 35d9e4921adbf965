#include "python_bindings/bulk_hook.h"

#include "engine/bulk/bulk_switch.h"

namespace zerith::bindings {

PyObject* bulk_kernels_hook(PyObject*, PyObject* args) {
    PyObject* enabled = Py_None;
    if (!PyArg_ParseTuple(args, "|O:_bulk_kernels", &enabled)) return nullptr;
    if (enabled != Py_None && !PyBool_Check(enabled)) {
        PyErr_SetString(PyExc_TypeError, "_bulk_kernels() takes a bool or None");
        return nullptr;
    }
    bool before = bulk_kernels_enabled();
    if (enabled != Py_None) set_bulk_kernels_enabled(enabled == Py_True);
    return PyBool_FromLong(before);
}

}  // namespace zerith::bindings
