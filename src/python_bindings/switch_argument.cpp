/*
 * Reads the optional argument shared by the on/off hooks: a missing argument is left as Py_None,
 * and anything but None or a bool raises TypeError.
 */
#include "python_bindings/testing_hooks.h"

namespace zerith::bindings {

bool read_switch(PyObject* args, const char* hook, PyObject*& enabled) {
    enabled = Py_None;
    if (!PyArg_UnpackTuple(args, hook, 0, 1, &enabled)) return false;
    if (enabled != Py_None && !PyBool_Check(enabled)) {
        PyErr_Format(PyExc_TypeError, "%s() takes a bool or None", hook);
        return false;
    }
    return true;
}

}  // namespace zerith::bindings
