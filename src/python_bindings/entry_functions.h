// The module-level functions that evaluate or check a source text.
#pragma once

#include <Python.h>

#include <string>
#include <vector>

#include "engine/evaluator/script_runner.h"

namespace zerith::bindings {

// evaluate, evaluate_script, evaluate_expression, check and render, in the module's
// order, ending in the sentinel PyModule_AddFunctions expects.
PyMethodDef* entry_functions();
// Private: the simple road beside the compiled one, and the program cache's
// switch and counters, for the tests that compare them.
PyMethodDef* entry_test_hooks();

// What evaluate_expression returns for a run: an EvaluatedResult.
PyObject* evaluated_result(const Evaluated& evaluated);
PyObject* evaluated_result(const Value& value, const Type& type,
                           const std::shared_ptr<const std::vector<std::string>>& names);
// The function table of every call outside a session, made once.
const FunctionTable& builtins();
// A list of str.
PyObject* names_to_py(const std::vector<std::string>& names);

}  // namespace zerith::bindings
