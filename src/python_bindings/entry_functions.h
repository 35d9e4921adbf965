// The module-level functions that evaluate or check a source text.
#pragma once

#include <Python.h>

namespace zerith::bindings {

// evaluate, evaluate_script, evaluate_expression, check and render, in the module's
// order, ending in the sentinel PyModule_AddFunctions expects.
PyMethodDef* entry_functions();

}  // namespace zerith::bindings
