// zerith.compile() and the Program class it returns.
#pragma once

#include <Python.h>

namespace zerith::bindings {

// compile() and the private switch `_straight_line(enabled=None)`, which
// the tests turn off to run programs on the tree walk; ending in the sentinel
// PyModule_AddFunctions expects.
PyMethodDef* program_functions();
// Creates and publishes zerith.Program; false with an error set.
bool add_program_class(PyObject* module);

}  // namespace zerith::bindings
