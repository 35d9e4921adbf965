#include "python_bindings/host_functions.h"

#include <string>
#include <utility>

#include "engine/error/work_meter.h"
#include "engine/session/host_functions.h"
#include "python_bindings/boundary.h"
#include "python_bindings/conversion.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// Whatever thread the engine calls from, Python runs with the GIL held.
struct HeldGil {
    PyGILState_STATE state = PyGILState_Ensure();
    HeldGil() = default;
    HeldGil(const HeldGil&) = delete;
    HeldGil& operator=(const HeldGil&) = delete;
    ~HeldGil() { PyGILState_Release(state); }
};

// A plain pointer: a thread_local with a destructor would release it at
// thread exit, without the GIL.
thread_local PyObject* last_exception = nullptr;

// The pending exception's "ValueError: text" (or "ValueError"), taken out of
// the error indicator and kept as `last_exception`.
std::string take_exception_text() {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef held_type(type), held_value(value), held_traceback(traceback);
    if (value && traceback) PyException_SetTraceback(value, traceback);
    Py_XDECREF(std::exchange(last_exception, Py_XNewRef(value)));
    std::string text = value ? type_name(value) : "exception";
    PyRef shown(value ? PyObject_Str(value) : nullptr);
    Py_ssize_t size = 0;
    const char* utf8 = shown ? PyUnicode_AsUTF8AndSize(shown.get(), &size) : nullptr;
    if (!utf8) PyErr_Clear();
    else if (size > 0) text += ": " + std::string(utf8, static_cast<size_t>(size));
    return text;
}

// An Exception from Python code becomes an error at the call; anything else
// (KeyboardInterrupt, SystemExit) stays pending and stops the calculation.
ExpressionError failure(const std::string& what) {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return ExpressionError{std::string(INTERRUPTED), std::nullopt};
    std::string text = what + take_exception_text();
    if (text.back() != '.') text += '.';
    return ExpressionError{std::move(text), std::nullopt};
}

}  // namespace

class HostCallable {
public:
    explicit HostCallable(PyObject* callable) : callable_(Py_NewRef(callable)) {}
    HostCallable(const HostCallable&) = delete;
    HostCallable& operator=(const HostCallable&) = delete;
    ~HostCallable() {
        // After the interpreter has finished nothing may touch the object.
        if (!callable_ || !Py_IsInitialized()) return;
        HeldGil gil;
        clear();
    }

    // A new reference, or null once the session let it go.
    PyObject* get() const { return callable_ ? Py_NewRef(callable_) : nullptr; }
    int traverse(visitproc visit, void* arg) const {
        Py_VISIT(callable_);
        return 0;
    }
    void clear() { Py_CLEAR(callable_); }

private:
    PyObject* callable_;
};

namespace {

Result<Value> call_host(const HostCallable& host, const std::string& name, std::vector<Value>& args) {
    HeldGil gil;
    // A calculation already stopped by a Python exception calls nothing more.
    if (PyErr_Occurred()) return fail_with(std::string(INTERRUPTED));
    PyRef callable(host.get());
    if (!callable) return fail_with(name + "() is no longer available: its session was released.");
    PyRef arguments(PyTuple_New(static_cast<Py_ssize_t>(args.size())));
    if (!arguments) return std::unexpected(failure(name + "() could not be called: "));
    for (size_t i = 0; i < args.size(); ++i) {
        PyObject* converted = value_to_py(args[i]);
        if (!converted) return std::unexpected(failure(name + "() could not be called: "));
        PyTuple_SetItem(arguments.get(), static_cast<Py_ssize_t>(i), converted);
    }
    PyRef returned(PyObject_CallObject(callable.get(), arguments.get()));
    if (!returned) return std::unexpected(failure(name + "() raised "));
    auto value = py_to_value(returned.get());
    if (!value) return std::unexpected(failure(name + "() returned a value zerith can't take: "));
    return std::move(*value);
}

}  // namespace

PyObject* take_host_exception() { return std::exchange(last_exception, nullptr); }

bool HostFunctions::define(Calculator& session, std::string_view name, PyObject* callable,
                           std::string_view signature) {
    auto host = std::make_shared<HostCallable>(callable);
    EagerImpl call = [host, shown = std::string(name)](std::vector<Value>& args) {
        return call_host(*host, shown, args);
    };
    auto defined = define_host_function(session, name, signature, std::move(call));
    if (!defined) {
        raise_zerith_error(defined.error());
        return false;
    }
    callables_.push_back(std::move(host));
    return true;
}

int HostFunctions::traverse(visitproc visit, void* arg) const {
    for (const auto& host : callables_) {
        if (int found = host->traverse(visit, arg)) return found;
    }
    return 0;
}

void HostFunctions::clear() {
    for (const auto& host : callables_) host->clear();
}

}  // namespace zerith::bindings
