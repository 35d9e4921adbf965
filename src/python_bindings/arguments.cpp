/*
 * Binds a Python call's arguments to the named slots of a Signature and reads typed values out of
 * them. Both calling conventions, the fast-call array with its tuple of keyword names and the
 * (tuple, dict) pair, are turned into the same positional list and (name, value) list and handed
 * to bind, which does every check and words each TypeError the way CPython does. The typed readers
 * then take a filled slot and check it as a str or an int, naming the argument by its index in the
 * signature when it does not fit.
 */
#include "python_bindings/arguments.h"

#include <string_view>
#include <utility>
#include <vector>

#include "python_bindings/boundary.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

using Keyword = std::pair<PyObject*, PyObject*>;  // (name, value), both borrowed

// `names` is an initializer_list, so it is indexed through begin(); `index` must be below
// names.size().
const char* name_at(const Signature& signature, size_t index) { return signature.names.begin()[index]; }

// A str key that cannot be encoded as UTF-8 fails here; its error is cleared and no index is
// returned, so the caller reports it as an invalid keyword instead.
std::optional<size_t> index_of(const Signature& signature, PyObject* name) {
    const char* text = PyUnicode_AsUTF8AndSize(name, nullptr);
    if (!text) {
        PyErr_Clear();
        return std::nullopt;
    }
    // Linear search in declaration order; the first equal name gives the slot.
    for (size_t i = 0; i < signature.names.size(); ++i) {
        if (std::string_view(name_at(signature, i)) == text) return i;
    }
    return std::nullopt;
}

bool bind(const Signature& signature, const std::vector<PyObject*>& positional,
          const std::vector<Keyword>& keywords, std::span<PyObject*> out) {
    const size_t count = signature.names.size();
    // Every slot starts null, so null means "not given": the duplicate check and the required
    // check below both rely on this.
    for (auto& slot : out) slot = nullptr;
    // For example, with two names of which one is required, three positional arguments give "f()
    // takes at most 2 positional arguments (3 given)"; with both required it says "exactly".
    if (positional.size() > count) {
        PyErr_Format(PyExc_TypeError, "%s() takes %s %zu positional argument%s (%zu given)", signature.function,
                     signature.required == count ? "exactly" : "at most", count, count == 1 ? "" : "s",
                     positional.size());
        return false;
    }
    // Positional arguments fill the first slots in order, before any keyword is looked at.
    for (size_t i = 0; i < positional.size(); ++i) out[i] = positional[i];
    for (const auto& [name, value] : keywords) {
        if (!PyUnicode_Check(name)) {
            PyErr_SetString(PyExc_TypeError, "keywords must be strings");
            return false;
        }
        auto index = index_of(signature, name);
        if (!index) {
            // %U formats the name object itself, so the message shows the keyword as it was
            // written.
            PyErr_Format(PyExc_TypeError, "'%U' is an invalid keyword argument for %s()", name, signature.function);
            return false;
        }
        // A slot that is already filled makes this keyword a second value for the same argument;
        // the position in the message is 1-based.
        if (out[*index]) {
            PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zu)",
                         signature.function, name_at(signature, *index), *index + 1);
            return false;
        }
        out[*index] = value;
    }
    // Only the first `required` slots are checked; later slots that stay null are optional
    // arguments left absent.
    for (size_t i = 0; i < signature.required; ++i) {
        if (!out[i]) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", signature.function,
                         name_at(signature, i), i + 1);
            return false;
        }
    }
    return true;
}

}  // namespace

// The slow path of bind_fastcall: the values of the keywords follow the positional values in
// `args`, in the order of `kwnames`.
bool bind_fastcall_named(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         std::span<PyObject*> out) {
    // The road that words the failures.
    const Py_ssize_t positional_count = nargs;
    std::vector<PyObject*> positional(args, args + positional_count);
    std::vector<Keyword> keywords;
    const Py_ssize_t keyword_count = kwnames ? PyTuple_Size(kwnames) : 0;
    for (Py_ssize_t i = 0; i < keyword_count; ++i) {
        // Keyword i has its name at kwnames[i] and its value at args[nargs + i]; both pointers are
        // borrowed.
        keywords.emplace_back(PyTuple_GetItem(kwnames, i), args[positional_count + i]);
    }
    return bind(signature, positional, keywords, out);
}

// `kwargs` may be null when the call had no keywords; keywords are then bound in the dict's
// iteration order.
bool bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> out) {
    std::vector<PyObject*> positional;
    const Py_ssize_t positional_count = PyTuple_Size(args);
    for (Py_ssize_t i = 0; i < positional_count; ++i) positional.push_back(PyTuple_GetItem(args, i));
    std::vector<Keyword> keywords;
    PyObject* name = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t cursor = 0;
    while (kwargs && PyDict_Next(kwargs, &cursor, &name, &value)) keywords.emplace_back(name, value);
    return bind(signature, positional, keywords, out);
}

void raise_bad_argument(const Signature& signature, size_t index, const char* expected, PyObject* given) {
    PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not %s", signature.function,
                 name_at(signature, index), expected, type_name(given).c_str());
}

// The size comes from the call itself, so text holding NUL characters is kept whole rather than
// cut at the first one.
std::optional<std::string_view> text_view_argument(const Signature& signature, size_t index, PyObject* given) {
    if (!PyUnicode_Check(given)) {
        raise_bad_argument(signature, index, "str", given);
        return std::nullopt;
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(given, &size);
    // Encoding failed (a str holding a lone surrogate, for one); that call has already set the
    // error.
    if (!text) return std::nullopt;
    return std::string_view(text, static_cast<size_t>(size));
}

// The owned copy, for callers that keep the text beyond the call.
std::optional<std::string> text_argument(const Signature& signature, size_t index, PyObject* given) {
    auto text = text_view_argument(signature, index, given);
    if (!text) return std::nullopt;
    return std::string(*text);
}

std::optional<int64_t> int_argument(const Signature& signature, size_t index, PyObject* given, int64_t low,
                                    int64_t high) {
    if (!PyLong_Check(given)) {
        raise_bad_argument(signature, index, "int", given);
        return std::nullopt;
    }
    const long long value = PyLong_AsLongLong(given);
    // -1 is also a real value, so only a pending error marks a failure, as for an int too large
    // for long long.
    if (value == -1 && PyErr_Occurred()) return std::nullopt;
    // For example, with low 0 and high 10, the value 11 raises OverflowError "signed integer is
    // greater than maximum".
    if (value < low || value > high) {
        PyErr_SetString(PyExc_OverflowError,
                        value < low ? "signed integer is less than minimum" : "signed integer is greater than maximum");
        return std::nullopt;
    }
    return value;
}

}  // namespace zerith::bindings
