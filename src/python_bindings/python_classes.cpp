/*
 * Imports standard library classes on first use and keeps each one as a reference for the life of
 * the process, held in a slot. The Decimal slot sits at namespace scope so
 * decimal_class_if_imported can read it without importing; the datetime slots are function
 * statics. A failed import or attribute lookup leaves the slot null, so the next call tries again.
 */
#include "python_bindings/python_classes.h"

#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

PyObject* cached_class(PyObject*& slot, const char* module, const char* name) {
    if (slot) return slot;
    PyRef imported(PyImport_ImportModule(module));
    if (!imported) return nullptr;
    PyObject* cls = PyObject_GetAttrString(imported.get(), name);
    // The attribute lookup's error stays set for the caller.
    if (!cls) return nullptr;
    // The import may have let another thread fill the slot meanwhile.
    if (slot) {
        Py_DECREF(cls);
    } else {
        slot = cls;
    }
    return slot;
}

PyObject* DECIMAL = nullptr;

}  // namespace

PyObject* decimal_class() { return cached_class(DECIMAL, "decimal", "Decimal"); }

PyObject* decimal_class_if_imported() { return DECIMAL; }

PyObject* date_class() {
    static PyObject* cls = nullptr;
    return cached_class(cls, "datetime", "date");
}

PyObject* datetime_class() {
    static PyObject* cls = nullptr;
    return cached_class(cls, "datetime", "datetime");
}

PyObject* time_class() {
    static PyObject* cls = nullptr;
    return cached_class(cls, "datetime", "time");
}

// PyType_IsSubtype walks the type's MRO, so no __instancecheck__ or other code of the object runs.
bool is_instance_of(PyObject* object, PyObject* cls) {
    return PyType_Check(cls) && PyType_IsSubtype(Py_TYPE(object), reinterpret_cast<PyTypeObject*>(cls));
}

}  // namespace zerith::bindings
