// The table editor's module functions: build_table, parse_schema_spec and editor_types.
#pragma once

#include <Python.h>

namespace zerith::bindings {

// In the module's order, ending in the sentinel PyModule_AddFunctions expects.
PyMethodDef* workbench_functions();
// Private hooks that pin the workbench's text matching in tests.
PyMethodDef* workbench_test_hooks();

}  // namespace zerith::bindings
