// The extension module zerith._zerith.
#include <Python.h>

namespace {

PyModuleDef MODULE_DEF = {
    PyModuleDef_HEAD_INIT, "_zerith", "The zerith calculation language.", -1, nullptr,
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
