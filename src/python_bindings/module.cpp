// The extension module zerith._zerith.
#include <Python.h>

#include "python_bindings/testing_hooks.h"

namespace {

PyMethodDef METHODS[] = {
    {"_decimal", zerith::bindings::decimal_hook, METH_VARARGS, nullptr},
    {"_civil", zerith::bindings::civil_hook, METH_VARARGS, nullptr},
    {"_frontend", zerith::bindings::frontend_hook, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef MODULE_DEF = {
    PyModuleDef_HEAD_INIT, "_zerith", "The zerith calculation language.", -1, METHODS,
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__zerith(void) {
    PyObject* module = PyModule_Create(&MODULE_DEF);
    if (!module) return nullptr;
    PyObject* zerith_error = PyErr_NewException("zerith.ZerithError", PyExc_Exception, nullptr);
    PyObject* expression_error = PyErr_NewException("zerith.ExpressionError", PyExc_Exception, nullptr);
    if (!zerith_error || !expression_error ||
        PyModule_AddObject(module, "ZerithError", zerith_error) < 0 ||
        PyModule_AddObject(module, "ExpressionError", expression_error) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
