// _zerith._frontend(op, source) for the front-end tests:
//   "tokens"          -> [(kind name, text, position), ...]
//   "parse"           -> [statement dump, ...]
//   "parse_positions" -> the same with every form's byte position
// An engine error raises ValueError(message, position or None).
#include <string>
#include <string_view>

#include "engine/lexer/token.h"
#include "engine/parser/parser.h"
#include "engine/parser/tree_dump.h"
#include "python_bindings/testing_hooks.h"

namespace zerith::bindings {

namespace {

// Takes the view's exact length, so text without a terminator or with embedded NULs is kept whole;
// null with an error set when the bytes are not valid UTF-8.
PyObject* text_object(std::string_view s) {
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

// Sets ValueError with the single argument (message, position), where position is None when the
// error carries none. It always returns null, so callers can return its result directly. If
// building the tuple fails, the error from that failure stays set in place of the ValueError.
PyObject* raise_engine_error(const ExpressionError& error) {
    PyObject* position = error.position ? PyLong_FromUnsignedLongLong(*error.position) : Py_NewRef(Py_None);
    PyObject* message = text_object(error.message);
    PyObject* detail = (message && position) ? PyTuple_Pack(2, message, position) : nullptr;
    Py_XDECREF(message);
    Py_XDECREF(position);
    if (detail) {
        PyErr_SetObject(PyExc_ValueError, detail);
        Py_DECREF(detail);
    }
    return nullptr;
}

// Steals `item`; false (with a Python error set) when it is null or cannot be appended.
bool append_owned(PyObject* list, PyObject* item) {
    // A null item means making it failed, and that error is already set.
    if (!item) return false;
    int rc = PyList_Append(list, item);
    // Our reference is dropped whether or not the append worked; on success the list holds its
    // own.
    Py_DECREF(item);
    return rc == 0;
}

PyObject* tokens_list(std::string_view source) {
    auto tokens = tokenize(source);
    // A tokenizing error raises before any list is allocated.
    if (!tokens) return raise_engine_error(tokens.error());
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    for (const Token& t : *tokens) {
        PyObject* kind = text_object(token_kind_name(t.kind));
        PyObject* text = text_object(t.text);
        PyObject* position = PyLong_FromUnsignedLongLong(t.position);
        // If any part could not be built, item is null and append_owned reports the pending error.
        PyObject* item = (kind && text && position) ? PyTuple_Pack(3, kind, text, position) : nullptr;
        Py_XDECREF(kind);
        Py_XDECREF(text);
        Py_XDECREF(position);
        // On failure the partly filled list is released, so a caller never sees a truncated
        // result.
        if (!append_owned(list, item)) {
            Py_DECREF(list);
            return nullptr;
        }
    }
    return list;
}

// with_positions goes straight to dump_statement; "parse" passes false and "parse_positions"
// passes true.
PyObject* statement_dumps(std::string_view source, bool with_positions) {
    auto statements = parse_script(source);
    if (!statements) return raise_engine_error(statements.error());
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    for (const Statement& s : *statements) {
        if (!append_owned(list, text_object(dump_statement(s, with_positions)))) {
            Py_DECREF(list);
            return nullptr;
        }
    }
    return list;
}

}  // namespace

PyObject* frontend_hook(PyObject*, PyObject* args) {
    const char* op = nullptr;
    PyObject* source_object = nullptr;
    // "sU" requires op to be a str and source to be a str object. hook_sources_fit then rejects
    // any str or bytes argument longer than the source limit with ValueError.
    if (!PyArg_ParseTuple(args, "sU", &op, &source_object) || !hook_sources_fit(args)) return nullptr;
    Py_ssize_t length = 0;
    // The length is taken along with the data because the source may contain NUL bytes.
    const char* source = PyUnicode_AsUTF8AndSize(source_object, &length);
    if (!source) return nullptr;
    std::string_view text(source, static_cast<size_t>(length));
    std::string_view which(op);
    // C++ exceptions from the engine must not cross into Python, so each becomes a RuntimeError
    // with its what() text.
    try {
        if (which == "tokens") return tokens_list(text);
        if (which == "parse") return statement_dumps(text, false);
        if (which == "parse_positions") return statement_dumps(text, true);
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
    // Reached for any op other than the three names above.
    PyErr_SetString(PyExc_ValueError, "unknown front-end operation");
    return nullptr;
}

}  // namespace zerith::bindings
