// The standard library classes values convert to and from, imported on first
// use and kept for the life of the process. Each module is imported on its
// own, so a result that needs no Decimal works without the decimal module.
// Null, with the import's error set, when the module can't be imported; the
// next call tries again.
#pragma once

#include <Python.h>

namespace zerith::bindings {

PyObject* decimal_class();   // decimal.Decimal
PyObject* date_class();      // datetime.date
PyObject* datetime_class();  // datetime.datetime
PyObject* time_class();      // datetime.time

// decimal.Decimal if an earlier call imported it, else null (with no error):
// for a type test on the fast path, which must not import.
PyObject* decimal_class_if_imported();

// True when `object` is an instance of `cls` (a class from above) or of a
// subclass, decided without running any of the object's code.
bool is_instance_of(PyObject* object, PyObject* cls);

}  // namespace zerith::bindings
