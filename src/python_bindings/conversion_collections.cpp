#include "python_bindings/conversion_collections.h"

#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// True when the object's class is `module.name` or derives from it, without
// importing the module: an object of its class means it is loaded already.
bool is_instance_of(PyObject* object, const char* module, const char* name) {
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* loaded = PyDict_GetItemString(modules, module);
    if (!loaded) return false;
    PyRef cls(PyObject_GetAttrString(loaded, name));
    if (!cls) {
        PyErr_Clear();
        return false;
    }
    const int matches = PyObject_IsInstance(object, cls.get());
    if (matches < 0) PyErr_Clear();
    return matches == 1;
}

}  // namespace

std::optional<Value> py_collection_to_value(PyObject* object, bool& handled) {
    handled = true;
    if (is_instance_of(object, "datetime", "timedelta")) {
        auto duration = py_timedelta_to_duration(object);
        if (!duration) return std::nullopt;
        return Value(*duration);
    }
    handled = false;
    return std::nullopt;
}

}  // namespace zerith::bindings
