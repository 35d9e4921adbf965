/*
 * Size checks that the testing hooks run on their text arguments before passing them to the
 * engine. Both public checks measure the largest str (in UTF-8 bytes) or bytes argument.
 * hook_sources_fit compares it with MAX_SOURCE_BYTES. hook_texts_fit asks check_text_size with the
 * hook's name. Each returns false with a ValueError or encoding error set.
 */
#include <algorithm>
#include <optional>

#include "engine/evaluator/script_runner.h"
#include "engine/functions/text_support.h"
#include "python_bindings/testing_hooks.h"

namespace zerith::bindings {

namespace {

// The size in bytes of the largest str or bytes among `args`; nullopt with an
// error set when a str can't be encoded.
std::optional<size_t> largest_text(PyObject* args) {
    size_t largest = 0;
    const Py_ssize_t count = PyTuple_Size(args);
    for (Py_ssize_t i = 0; i < count; ++i) {
        // Borrowed reference; the tuple keeps it alive.
        PyObject* item = PyTuple_GetItem(args, i);
        Py_ssize_t bytes = 0;
        if (PyUnicode_Check(item)) {
            // Fails for a str that cannot be encoded, such as one holding a lone surrogate.
            if (!PyUnicode_AsUTF8AndSize(item, &bytes)) return std::nullopt;
        } else if (PyBytes_Check(item)) {
            bytes = PyBytes_Size(item);
        }
        // Arguments that are neither str nor bytes leave bytes at 0 and never decide the result.
        largest = std::max(largest, static_cast<size_t>(bytes));
    }
    return largest;
}

}  // namespace

bool hook_source_fits(size_t bytes) {
    // A source of exactly MAX_SOURCE_BYTES bytes passes; one byte more raises.
    if (bytes <= MAX_SOURCE_BYTES) return true;
    PyErr_SetString(PyExc_ValueError, "The expression is too long.");
    return false;
}

bool hook_sources_fit(PyObject* args) {
    auto largest = largest_text(args);
    return largest && hook_source_fits(*largest);
}

bool hook_texts_fit(const char* hook, PyObject* args) {
    auto largest = largest_text(args);
    if (!largest) return false;
    auto fits = check_text_size(hook, *largest);
    // The engine's refusal message becomes the ValueError text unchanged.
    if (!fits) PyErr_SetString(PyExc_ValueError, fits.error().message.c_str());
    return fits.has_value();
}

}  // namespace zerith::bindings
