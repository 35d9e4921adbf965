// The module's classes: Calculator, a session, and the value classes and
// EvaluatedResult, whose instances hold an engine payload and never change
// after construction.
#pragma once

#include <Python.h>

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/values/value.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

struct QuantityObject {
    PyObject_HEAD
    Quantity quantity;
};

struct DurationObject {
    PyObject_HEAD
    Duration duration;
};

struct ComplexObject {
    PyObject_HEAD
    Complex complex;
};

// Null until add_value_classes has run.
PyTypeObject* quantity_type(QuantityKind kind);
PyTypeObject* duration_type();
PyTypeObject* complex_type();
PyTypeObject* result_type();

// Creates the classes and publishes them in the module's order: Calculator,
// Currency, Tonnage, Percent, Duration, Complex, EvaluatedResult. False with an error set.
bool add_value_classes(PyObject* module);

PyObject* new_quantity(const Quantity& quantity);
PyObject* new_duration(const Duration& duration);
// A datetime.timedelta of whole seconds to a duration of days and seconds.
std::optional<Duration> py_timedelta_to_duration(PyObject* object);
PyObject* new_complex(const Complex& complex);
// Takes the three references.
PyObject* new_evaluated_result(PyRef value, PyRef category, PyRef variables);
// What a lazy EvaluatedResult holds: the engine's value, its type and the
// names used, each converted when first asked for.
struct LazyResult {
    Value value;
    Type type;
    std::shared_ptr<const std::vector<std::string>> names;
};
PyObject* new_lazy_result(LazyResult payload);

// Per-class creation, called by add_value_classes.
PyTypeObject* create_calculator_type(PyObject* module);
PyTypeObject* create_quantity_type(PyObject* module, QuantityKind kind);
PyTypeObject* create_duration_type(PyObject* module);
PyTypeObject* create_complex_type(PyObject* module);
PyTypeObject* create_result_type(PyObject* module);

// Shared pieces of the class implementations.
template <class T>
T* allocate_instance(PyTypeObject* type) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    return reinterpret_cast<T*>(alloc(type, 0));
}
// tp_dealloc of a heap type whose instances own no references.
void release_instance(PyObject* self);
// A hash of some 64-bit words that is never -1.
Py_hash_t hash_words(std::initializer_list<uint64_t> words);
// The same hash for numerically equal decimals (1.5 and 1.50, 0 and -0).
uint64_t decimal_hash_word(const Decimal& d);
// __eq__ / __ne__ for a same-class comparison; anything else is NotImplemented.
PyObject* equality_result(int op, bool same_class, bool equal);
// All six comparisons from an ordering of two same-class values.
PyObject* ordering_result(int op, std::strong_ordering order);
// Adds the class to the module under `name`; false with an error set.
bool publish_class(PyObject* module, PyTypeObject* type, const char* name);
// A new str from UTF-8 text.
PyObject* new_text(const std::string& text);

}  // namespace zerith::bindings
