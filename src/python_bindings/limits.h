// Work budgets and interruption on the Python side: `zerith.Limits` and
// `zerith.limits(...)` (the budget of a `with` block on this thread), the
// `limits=` of a Calculator, and the engine's interrupt poll answered by
// Python's signal handlers.
#pragma once

#include <Python.h>

#include <optional>

#include "engine/error/work_meter.h"

namespace zerith::bindings {

// The budget of the innermost `with zerith.limits(...)` on this thread.
const WorkLimits& context_limits();

// A Calculator's `limits=`: None, a zerith.Limits, or a dict with the keys
// "steps" and "memory". Nullopt with a TypeError or ValueError set otherwise.
std::optional<WorkLimits> read_limits(PyObject* given);

// Lets Ctrl-C (any pending signal whose handler raises) stop a calculation.
void install_interrupt_poll();

// True when this error stands for a Python exception already set, which must
// then propagate unchanged.
bool python_error_pending(const ExpressionError& error);

// Adds the Limits class and the limits() function to the module.
bool add_limits(PyObject* module);

}  // namespace zerith::bindings
