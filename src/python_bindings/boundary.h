// Where engine failures and C++ exceptions become Python exceptions.
#pragma once

#include <Python.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "engine/error/error.h"
#include "python_bindings/limits.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

// The module's two exception classes, created on first use and kept for the
// life of the process. Null (with a Python error set) only if creation failed.
PyObject* zerith_error_class();
PyObject* expression_error_class();

// ZerithError("{message} (at position {n})"), or the bare message without a
// position. Both classes carry `message`, `position` (a UTF-8 byte offset) and,
// when `source` holds that position, `line`, `column` (1-based) and `offset`
// in characters; otherwise those three are None.
void raise_zerith_error(const ExpressionError& error, std::string_view source = {});
void raise_zerith_message(std::string_view message);
// ExpressionError(message, position or None).
void raise_expression_error(const ExpressionError& error, std::string_view source = {});
// Either of the two, as a run's caller chooses.
using RaiseError = void (*)(const ExpressionError&, std::string_view);

// The __name__ of an object's type ("int", "list"), read without running any
// of the object's own code.
std::string type_name(PyObject* object);

// Takes a pending TypeError, ValueError or OverflowError (the ways a value
// refuses a conversion) out of the error indicator into `cause`; true too when
// nothing is pending. False, with the exception left pending, for any other
// exception: it passes through.
bool take_conversion_error(PyRef& cause);
// ZerithError(message), raised from `cause` when there is one.
void raise_zerith_from(std::string_view message, PyRef cause);
// Makes `cause` the __cause__ of the pending exception, if any.
void set_pending_cause(PyRef cause);

// Sets a Python exception for the C++ exception being handled.
void raise_from_current_exception() noexcept;

// Wraps a CPython callback so that no C++ exception can unwind into the
// interpreter: bad_alloc becomes MemoryError, anything else SystemError.
// Each call counts its work afresh under the budget of `zerith.limits`.
template <auto Fn>
struct Guard;

template <class R, class... Args, R (*Fn)(Args...)>
struct Guard<Fn> {
    static R call(Args... args) noexcept {
        try {
            WorkScope work(context_limits());
            R result = Fn(args...);
            if constexpr (std::is_same_v<R, PyObject*>) {
                // A calculation stopped by a Python exception (Ctrl-C) may have
                // been reported as a collected error; the exception wins.
                if (result && PyErr_Occurred()) {
                    Py_DECREF(result);
                    return nullptr;
                }
            }
            return result;
        } catch (...) {
            raise_from_current_exception();
            if constexpr (std::is_pointer_v<R>) {
                return nullptr;
            } else {
                return R(-1);
            }
        }
    }
};

// A guarded callback as the function of a PyMethodDef, whatever its calling
// convention (the cast through a plain function pointer keeps g++ quiet).
template <auto Fn>
PyCFunction guarded_method() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Guard<Fn>::call));
}

inline constexpr int FASTCALL_KEYWORDS = METH_FASTCALL | METH_KEYWORDS;

// A guarded callback as a type slot or method table entry.
#define ZERITH_GUARDED(fn) reinterpret_cast<void*>(&::zerith::bindings::Guard<fn>::call)
// A guarded getter for a PyGetSetDef.
#define ZERITH_GUARDED_GETTER(fn) (&::zerith::bindings::Guard<fn>::call)

}  // namespace zerith::bindings
