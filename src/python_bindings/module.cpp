// The extension module zerith._zerith.
#include <Python.h>

#include "python_bindings/boundary.h"
#include "python_bindings/bulk_hook.h"
#include "python_bindings/classes.h"
#include "python_bindings/decimal_crossing.h"
#include "python_bindings/entry_functions.h"
#include "python_bindings/function_docs.h"
#include "python_bindings/program.h"
#include "python_bindings/session_names.h"
#include "python_bindings/limits.h"
#include "python_bindings/testing_hooks.h"
#include "python_bindings/workbench_functions.h"

namespace {

// Private hooks, added after the public functions; the all-null row is the sentinel that ends the
// table for PyModule_AddFunctions.
PyMethodDef METHODS[] = {
    {"_decimal", zerith::bindings::decimal_hook, METH_VARARGS, nullptr},
    {"_civil", zerith::bindings::civil_hook, METH_VARARGS, nullptr},
    {"_frontend", zerith::bindings::frontend_hook, METH_VARARGS, nullptr},
    {"_bulk_kernels", zerith::bindings::bulk_kernels_hook, METH_VARARGS, nullptr},
    {"_decimal_crossing", zerith::bindings::decimal_crossing_hook, METH_VARARGS, nullptr},
    {"_function_docs", zerith::bindings::guarded_method<zerith::bindings::function_docs>(), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// A single-phase definition with an empty docstring and an m_size of -1 (no per-module state);
// functions are added in create_module rather than through m_methods.
PyModuleDef MODULE_DEF = {
    PyModuleDef_HEAD_INIT, "_zerith", "", -1, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The module keeps its own reference; the class object lives for the process.
bool publish_exception(PyObject* module, const char* name, PyObject* cls) {
    // A null class means its own accessor failed; there is no reference to release.
    if (!cls) return false;
    Py_INCREF(cls);
    // PyModule_AddObject steals the reference only on success, so on failure the extra reference
    // is given back here.
    if (PyModule_AddObject(module, name, cls) < 0) {
        Py_DECREF(cls);
        return false;
    }
    return true;
}

PyObject* create_module() {
    using namespace zerith::bindings;
    PyObject* module = PyModule_Create(&MODULE_DEF);
    if (!module) return nullptr;
    install_interrupt_poll();
    // Public functions first, so the module lists them in their documented order.
    if (PyModule_AddFunctions(module, entry_functions()) < 0 ||
        PyModule_AddFunctions(module, workbench_functions()) < 0 ||
        PyModule_AddFunctions(module, program_functions()) < 0 || PyModule_AddFunctions(module, METHODS) < 0 ||
        PyModule_AddFunctions(module, session_name_functions()) < 0 ||
        PyModule_AddFunctions(module, workbench_test_hooks()) < 0 ||
        PyModule_AddFunctions(module, entry_test_hooks()) < 0 || !add_program_class(module) ||
        !add_value_classes(module) || !publish_exception(module, "ZerithError", zerith_error_class()) ||
        !publish_exception(module, "ExpressionError", expression_error_class()) || !add_limits(module)) {
        // The failing step leaves its Python error set; dropping the half-built module and
        // returning null makes the import raise that error.
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

}  // namespace

// Python finds this entry point by the name PyInit_ followed by the module name _zerith; module
// creation runs through Guard.
PyMODINIT_FUNC PyInit__zerith(void) { return zerith::bindings::Guard<create_module>::call(); }
