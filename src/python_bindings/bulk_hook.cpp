/*
 * Reports the column-at-a-time switch as it was before the call, and sets it when a bool is given.
 */
#include "python_bindings/bulk_hook.h"

#include "engine/bulk/bulk_switch.h"
#include "python_bindings/testing_hooks.h"

namespace zerith::bindings {

PyObject* bulk_kernels_hook(PyObject*, PyObject* args) {
    PyObject* enabled = nullptr;
    if (!read_switch(args, "_bulk_kernels", enabled)) return nullptr;
    bool before = bulk_kernels_enabled();
    // None leaves the switch unchanged; only Py_True turns it on.
    if (enabled != Py_None) set_bulk_kernels_enabled(enabled == Py_True);
    return PyBool_FromLong(before);
}

}  // namespace zerith::bindings
