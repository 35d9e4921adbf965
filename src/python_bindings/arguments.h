// Positional-or-keyword argument binding with CPython's own failure wording,
// for both the fast-call convention and the (tuple, dict) one of constructors.
#pragma once

#include <Python.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zerith::bindings {

struct Signature {
    const char* function;  // "evaluate"
    std::initializer_list<const char*> names;
    size_t required;  // the first `required` names must be given
};

// bind_fastcall for a call with keywords, or with too many or too few arguments.
bool bind_fastcall_named(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         std::span<PyObject*> out);

// Fills `out` (one borrowed slot per name, null when absent). False with a
// TypeError set when the call does not fit the signature. Inline: positional
// arguments that fit, the usual call, need nothing else.
inline bool bind_fastcall(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames, std::span<PyObject*> out) {
    const auto given = static_cast<size_t>(nargs);
    if (!kwnames && given <= signature.names.size() && given >= signature.required) {
        for (size_t i = 0; i < out.size(); ++i) out[i] = i < given ? args[i] : nullptr;
        return true;
    }
    return bind_fastcall_named(signature, args, nargs, kwnames, out);
}
bool bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> out);

// TypeError "f() argument 'name' must be {expected}, not {type}".
void raise_bad_argument(const Signature& signature, size_t index, const char* expected, PyObject* given);

// A str argument as UTF-8 text; nullopt with an error set otherwise.
std::optional<std::string> text_argument(const Signature& signature, size_t index, PyObject* given);
// The same without a copy: the str's own UTF-8, valid while the argument lives
// (the caller holds it for the whole call).
std::optional<std::string_view> text_view_argument(const Signature& signature, size_t index, PyObject* given);
// An int argument within [low, high]; nullopt with TypeError or OverflowError set otherwise.
std::optional<int64_t> int_argument(const Signature& signature, size_t index, PyObject* given,
                                    int64_t low, int64_t high);

}  // namespace zerith::bindings
