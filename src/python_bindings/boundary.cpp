/*
 * Turns engine ExpressionError values and C++ exceptions into Python exceptions. Two exception
 * classes are made lazily with PyErr_NewException: ZerithError keeps message, position, line,
 * column and offset as class-level None until an instance sets them, while ExpressionError reads
 * message and position back from its args through properties. Raising either builds an instance,
 * sets its attributes (line, column and offset come from place_of over the source) and makes it
 * the pending exception. take_conversion_error moves a refused conversion out of the error
 * indicator so that raise_zerith_from can raise a ZerithError and chain it as __cause__.
 */
#include "python_bindings/boundary.h"

#include <exception>
#include <initializer_list>
#include <optional>
#include <new>

#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// ExpressionError keeps (message, position) as its args; these read them back
// so callers can write error.message and error.position.
PyObject* read_arg(PyObject* error, Py_ssize_t index) {
    // A failed attribute read returns null with the error left pending, which the property passes
    // on.
    PyRef args(PyObject_GetAttrString(error, "args"));
    if (!args) return nullptr;
    // An instance whose args is not a tuple, or is too short, reads None instead of failing.
    if (!PyTuple_Check(args.get()) || PyTuple_Size(args.get()) <= index) Py_RETURN_NONE;
    PyObject* item = PyTuple_GetItem(args.get(), index);
    // PyTuple_GetItem gives a borrowed item and the tuple is released on return, so the getter
    // takes its own reference for the caller.
    Py_XINCREF(item);
    return item;
}

PyObject* read_message(PyObject*, PyObject* error) { return read_arg(error, 0); }
PyObject* read_position(PyObject*, PyObject* error) { return read_arg(error, 1); }

// METH_O: the property calls the getter with the instance as its one argument; the first parameter
// is the null self given to PyCFunction_New.
PyMethodDef MESSAGE_GETTER = {"message", read_message, METH_O, nullptr};
PyMethodDef POSITION_GETTER = {"position", read_position, METH_O, nullptr};

PyRef property_of(PyMethodDef* getter) {
    PyRef function(PyCFunction_New(getter, nullptr));
    if (!function) return PyRef();
    PyRef builtins(PyImport_ImportModule("builtins"));
    if (!builtins) return PyRef();
    PyRef property(PyObject_GetAttrString(builtins.get(), "property"));
    if (!property) return PyRef();
    // property(getter): a read-only attribute computed from the instance on each access.
    return PyRef(PyObject_CallFunctionObjArgs(property.get(), function.get(), nullptr));
}

// Class-level None for the attributes a raise sets on its instance, so an
// error raised from Python code still has them.
bool add_defaults(PyObject* members, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (PyDict_SetItemString(members, name, Py_None) < 0) return false;
    }
    return true;
}

PyObject* create_zerith_error() {
    PyRef members(PyDict_New());
    // All five names are plain class attributes here, because every ZerithError instance is given
    // its message and position by raise_instance.
    if (!members || !add_defaults(members.get(), {"message", "position", "line", "column", "offset"})) return nullptr;
    return PyErr_NewException("zerith.ZerithError", PyExc_Exception, members.get());
}

PyObject* create_expression_error() {
    PyRef members(PyDict_New());
    if (!members) return nullptr;
    PyRef message = property_of(&MESSAGE_GETTER);
    PyRef position = property_of(&POSITION_GETTER);
    // message and position are properties over args here, so only the last three get None
    // defaults; any failure returns null with the Python error pending.
    if (!message || !position || PyDict_SetItemString(members.get(), "message", message.get()) < 0 ||
        PyDict_SetItemString(members.get(), "position", position.get()) < 0 ||
        !add_defaults(members.get(), {"line", "column", "offset"})) {
        return nullptr;
    }
    return PyErr_NewException("zerith.ExpressionError", PyExc_Exception, members.get());
}

std::string with_position(const ExpressionError& error) {
    // For example, message "bad token" with position 7 becomes "bad token (at position 7)".
    if (!error.position) return error.message;
    return error.message + " (at position " + std::to_string(*error.position) + ")";
}

struct Place {
    size_t line = 1;
    size_t column = 1;
    size_t offset = 0;
};

// Lines and characters up to a byte position; none when the position is not
// on a character boundary of the source.
std::optional<Place> place_of(std::string_view source, uint64_t position) {
    // A position equal to the size is allowed: it is the end of the text.
    if (position > source.size()) return std::nullopt;
    // A byte of the form 10xxxxxx continues a character, so a position there falls inside a
    // character.
    if (position < source.size() && (static_cast<unsigned char>(source[position]) & 0xC0) == 0x80) return std::nullopt;
    Place place;
    for (size_t i = 0; i < position; ++i) {
        const auto byte = static_cast<unsigned char>(source[i]);
        // Continuation bytes are skipped, so each character is counted once, at its lead byte.
        if ((byte & 0xC0) == 0x80) continue;
        ++place.offset;
        ++place.column;
        if (byte == '\n') {
            ++place.line;
            place.column = 1;
        }
    }
    return place;
}

bool set_size(PyObject* error, const char* name, size_t value) {
    PyRef number(PyLong_FromSize_t(value));
    return number && PyObject_SetAttrString(error, name, number.get()) == 0;
}

// Builds the instance, gives it its attributes, and raises it.
void raise_instance(PyObject* cls, PyObject* args, const ExpressionError& error, std::string_view source,
                    bool set_message) {
    // Calling the class runs its constructor with `args`; a failure leaves that error pending and
    // raises nothing else.
    PyRef instance(PyObject_CallObject(cls, args));
    if (!instance) return;
    // ZerithError's args hold the text with the position added, so its bare message and its
    // position are set as attributes; ExpressionError passes false because its properties read
    // them from args.
    if (set_message) {
        PyRef message(PyUnicode_FromStringAndSize(error.message.data(), static_cast<Py_ssize_t>(error.message.size())));
        // Py_NewRef gives None its own reference, so the PyRef owns a reference in both branches.
        PyRef position(error.position ? PyLong_FromUnsignedLongLong(*error.position) : Py_NewRef(Py_None));
        if (!message || !position || PyObject_SetAttrString(instance.get(), "message", message.get()) < 0 ||
            PyObject_SetAttrString(instance.get(), "position", position.get()) < 0) {
            // The instance is dropped and the error from the failed call stays pending.
            return;
        }
    }
    // With no position, or one that is not on a character boundary of the source, line, column and
    // offset keep their class-level None.
    if (auto place = error.position ? place_of(source, *error.position) : std::nullopt) {
        if (!set_size(instance.get(), "line", place->line) || !set_size(instance.get(), "column", place->column) ||
            !set_size(instance.get(), "offset", place->offset)) {
            return;
        }
    }
    // PyErr_SetObject takes its own reference to the instance, so the PyRef can release its
    // reference when it goes out of scope.
    PyErr_SetObject(cls, instance.get());
}

}  // namespace

PyObject* zerith_error_class() {
    // Made on the first call and reused by every later one.
    static PyObject* cls = create_zerith_error();
    return cls;
}

PyObject* expression_error_class() {
    static PyObject* cls = create_expression_error();
    return cls;
}

// No position and no source: line, column and offset stay None.
void raise_zerith_message(std::string_view message) { raise_zerith_error(ExpressionError{std::string(message), std::nullopt}); }

void raise_zerith_error(const ExpressionError& error, std::string_view source) {
    // When python_error_pending reports true for this error, nothing new is raised.
    if (python_error_pending(error)) return;
    PyObject* cls = zerith_error_class();
    if (!cls) return;
    const std::string text = with_position(error);
    PyRef message(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    // When the str cannot be made, that error stays pending and nothing is raised.
    PyRef args(message ? PyTuple_Pack(1, message.get()) : nullptr);
    if (args) raise_instance(cls, args.get(), error, source, true);
}

void raise_expression_error(const ExpressionError& error, std::string_view source) {
    if (python_error_pending(error)) return;
    PyObject* cls = expression_error_class();
    if (!cls) return;
    PyRef position(error.position ? PyLong_FromUnsignedLongLong(*error.position) : Py_NewRef(Py_None));
    if (!position) return;
    PyRef message(PyUnicode_FromStringAndSize(error.message.data(), static_cast<Py_ssize_t>(error.message.size())));
    if (!message) return;
    // The args tuple (message, position) is what read_arg reads at indexes 0 and 1.
    PyRef args(PyTuple_Pack(2, message.get(), position.get()));
    if (args) raise_instance(cls, args.get(), error, source, false);
}

namespace {

// type.__name__'s own descriptor: read through it, a metaclass that overrides
// attribute access runs no code.
PyObject* name_descriptor() {
    // The lambda runs once; every later call reuses the descriptor it returned.
    static PyObject* descriptor = [] {
        PyRef members(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyType_Type), "__dict__"));
        return members ? PyMapping_GetItemString(members.get(), "__name__") : nullptr;
    }();
    return descriptor;
}

}  // namespace

std::string type_name(PyObject* object) {
    PyObject* descriptor = name_descriptor();
    // Calls the descriptor's __get__ with the object's type as the instance, which yields that
    // type's __name__.
    PyRef name(descriptor ? PyObject_CallMethod(descriptor, "__get__", "O", Py_TYPE(object)) : nullptr);
    const char* text = name ? PyUnicode_AsUTF8AndSize(name.get(), nullptr) : nullptr;
    if (!text) {
        PyErr_Clear();
        // Any failure along the way is cleared and the name falls back to "object".
        return "object";
    }
    return text;
}

bool take_conversion_error(PyRef& cause) {
    // Nothing pending: true, with `cause` left as it was.
    if (!PyErr_Occurred()) return true;
    if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError) &&
        !PyErr_ExceptionMatches(PyExc_OverflowError)) {
        return false;
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // Normalizing makes `value` an exception instance even when the error was set as a bare type
    // with arguments.
    PyErr_NormalizeException(&type, &value, &traceback);
    // The traceback is stored on the instance, since the separate references to type and traceback
    // are dropped below.
    if (value && traceback) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    // `cause` now owns the exception and the error indicator is clear.
    cause = PyRef(value);
    return true;
}

void raise_zerith_from(std::string_view message, PyRef cause) {
    // The ZerithError must be pending before set_pending_cause, which attaches `cause` to whatever
    // is pending.
    raise_zerith_message(message);
    set_pending_cause(std::move(cause));
}

void set_pending_cause(PyRef cause) {
    // With no cause, or nothing pending to attach it to, the PyRef just drops its reference.
    if (!cause || !PyErr_Occurred()) return;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    // PyException_SetCause steals its reference, hence release().
    if (value) PyException_SetCause(value, cause.release());
    PyErr_Restore(type, value, traceback);
}

// Must be called inside a catch handler: `throw;` rethrows the exception being handled. bad_alloc
// is caught before std::exception, from which it derives.
void raise_from_current_exception() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& fault) {
        PyErr_Format(PyExc_SystemError, "internal error in zerith: %s", fault.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "internal error in zerith");
    }
}

}  // namespace zerith::bindings
