// Python callables as a Calculator's functions (Calculator.define).
#pragma once

#include <Python.h>

#include <memory>
#include <string_view>
#include <vector>

#include "engine/session/session.h"

namespace zerith::bindings {

class HostCallable;

// The callables behind one session's host functions. The session's function
// table reaches them only through this list, so the Calculator can show them
// to the garbage collector and drop them to break a cycle through itself.
class HostFunctions {
public:
    // Registers `callable` under `name` and the signature text; false with a
    // Python exception set, the session unchanged.
    bool define(Calculator& session, std::string_view name, PyObject* callable, std::string_view signature);
    int traverse(visitproc visit, void* arg) const;
    void clear();

private:
    std::vector<std::shared_ptr<HostCallable>> callables_;
};

// The exception the last failing host call on this thread raised, taken (null
// if none): the cause of the ZerithError its run ends in. Each run starts by
// dropping a leftover one, which a run that recovered from the failure leaves.
PyObject* take_host_exception();

}  // namespace zerith::bindings
