// What the command-line session completes, suggests and explains: the
// language's words, a session's functions, and what a source declares.
#pragma once

#include <Python.h>

#include "engine/functions/registry.h"

namespace zerith::bindings {

// _vocabulary() and _declarations(source), ending in the sentinel
// PyModule_AddFunctions expects.
PyMethodDef* session_name_functions();
// [(name, arity text, signature text or None), ...] sorted by name: every
// callable function of the table, built-in, imported or declared.
PyObject* function_list(const FunctionTable& functions);

}  // namespace zerith::bindings
