// Private entry points the test suite uses to reach the platform layer and the
// front end directly. Each takes (op: str, *operands).
#pragma once

#include <Python.h>

#include <cstddef>

namespace zerith::bindings {

PyObject* decimal_hook(PyObject* self, PyObject* args);   // _zerith._decimal
PyObject* civil_hook(PyObject* self, PyObject* args);     // _zerith._civil
PyObject* frontend_hook(PyObject* self, PyObject* args);  // _zerith._frontend

// The hooks take texts no larger than the engine does, so none can be made to
// build a string of arbitrary size. False with ValueError otherwise: source
// texts (front end, decimals, formulas) past the source limit ("The expression
// is too long."); other texts past the text functions' limit.
bool hook_source_fits(size_t bytes);
bool hook_sources_fit(PyObject* args);
bool hook_texts_fit(const char* hook, PyObject* args);

// The one argument of an on/off hook, `hook(enabled=None)`: false with
// TypeError unless it is a bool or None.
bool read_switch(PyObject* args, const char* hook, PyObject*& enabled);

}  // namespace zerith::bindings
