/*
 * Turns engine values into new Python objects. value_to_py is the single entry point: it visits
 * the value's variant and hands each kind to a helper. Tables, structs and variable maps become
 * dicts whose entries come back through value_to_py or the list helpers. Matrices become lists of
 * row lists. Every builder returns a new reference, or null on failure. Partly built dicts are
 * held in PyRef, so an early return drops them. decimal_to_py tries direct construction before
 * falling back to the class's own text parsing.
 */
#include "python_bindings/conversion.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/formatting/format_result.h"
#include "engine/values/collection.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion_arrays.h"
#include "python_bindings/decimal_crossing.h"
#include "python_bindings/py_ref.h"
#include "python_bindings/python_classes.h"

namespace zerith::bindings {

namespace {

// Each row goes through values_to_list with the matrix's one element_type, so the result is a list
// of row lists.
PyObject* matrix_to_py(const Matrix& matrix) {
    return new_list(matrix.rows, [&](const std::vector<Value>& row) { return values_to_list(row, matrix.element_type); });
}

// The caller's reference to owned_value is adopted even when the insert fails. PyDict_SetItem
// takes its own references, so both PyRefs drop theirs on return. A null owned_value, from a
// failed conversion, simply yields false, so callers need check only the result.
bool set_item(PyObject* dict, const std::string& key, PyObject* owned_value) {
    PyRef value(owned_value);
    PyRef name(new_text(key));
    return value && name && PyDict_SetItem(dict, name.get(), value.get()) == 0;
}

PyObject* table_to_py(const Table& table) {
    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    // Schema entries and columns are paired by index; the longer side's extra entries are ignored.
    // For example, 3 schema names with 2 columns give a dict of 2 keys.
    const size_t count = std::min(table.schema.size(), table.columns.size());
    for (size_t i = 0; i < count; ++i) {
        if (!set_item(dict.get(), table.schema[i].first, cells_to_list(*table.columns[i], table.schema[i].second))) return nullptr;
    }
    return dict.release();
}

PyObject* struct_to_py(const StructValue& value) {
    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    // Insertion follows the fields' order; a repeated field name overwrites the earlier entry.
    for (const auto& [field, field_value] : value.fields) {
        if (!set_item(dict.get(), field, value_to_py(field_value))) return nullptr;
    }
    return dict.release();
}

PyObject* date_to_py(Date date) {
    PyObject* cls = date_class();
    if (!cls) return nullptr;
    const YearMonthDay ymd = date_to_ymd(date);
    return PyObject_CallFunction(cls, "iII", ymd.year, ymd.month, ymd.day);
}

PyObject* time_to_py(Time time) {
    PyObject* cls = time_class();
    if (!cls) return nullptr;
    // The whole seconds split into hour, minute and second; for example, 45296 gives 12, 34, 56.
    // The nanoseconds are truncated to microseconds, so 123456789 ns becomes 123456 µs.
    return PyObject_CallFunction(cls, "IIII", time.seconds / 3600, time.seconds / 60 % 60,
                                 time.seconds % 60, time.nanos / 1000);
}

PyObject* datetime_to_py(DateTime value) {
    PyObject* cls = datetime_class();
    if (!cls) return nullptr;
    const YearMonthDay ymd = date_to_ymd(value.date);
    const Time time = value.time;
    return PyObject_CallFunction(cls, "iIIIIII", ymd.year, ymd.month, ymd.day, time.seconds / 3600,
                                 time.seconds / 60 % 60, time.seconds % 60, time.nanos / 1000);
}

// An int64 becomes a Python int; any other Number is taken as a Decimal.
PyObject* number_to_py(const Number& number) {
    if (auto integer = std::get_if<int64_t>(&number)) return PyLong_FromLongLong(*integer);
    return decimal_to_py(std::get<Decimal>(number));
}

// Merges the lambdas below into one visitor for std::visit; the guide at the next template lets
// the lambda types be deduced.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

PyObject* decimal_to_py(const Decimal& d) {
    PyObject* cls = decimal_class();
    if (!cls) return nullptr;
    // The call returns null with no error set when the direct road is closed, and that case falls
    // through to the text road. Null with an error set is a real failure and is returned as is.
    if (PyObject* made = make_decimal_directly(cls, d); made || PyErr_Occurred()) return made;
    PyRef text(new_text(decimal_to_string(d)));
    if (!text) return nullptr;
    return PyObject_CallFunctionObjArgs(cls, text.get(), nullptr);
}

PyObject* value_to_py(const Value& value) {
    // Kinds with no Python counterpart become text: container numbers, types, enum variants,
    // function signatures and lazy sequences. The lazy sequence lambda captures the whole value
    // because format_result formats the Value, not the sequence alone.
    return std::visit(
        Overloaded{
            [](const Number& n) { return number_to_py(n); },
            [](bool b) { return PyBool_FromLong(b); },
            [](const std::string& s) { return new_text(s); },
            [](Date d) { return date_to_py(d); },
            [](DateTime dt) { return datetime_to_py(dt); },
            [](Time t) { return time_to_py(t); },
            [](const Duration& d) { return new_duration(d); },
            [](const Quantity& q) { return new_quantity(q); },
            [](const Complex& c) { return new_complex(c); },
            [](Blank) { return Py_NewRef(Py_None); },
            [](Char c) { return PyUnicode_FromOrdinal(static_cast<int>(c.code)); },
            [](const std::shared_ptr<const Column>& c) { return cells_to_list(*c->cells, c->element_type); },
            [](const std::shared_ptr<const Table>& t) { return table_to_py(*t); },
            [](const std::shared_ptr<const Array>& a) { return array_to_list(*a); },
            [](const std::shared_ptr<const Matrix>& m) { return matrix_to_py(*m); },
            [](const ContainerNumber& c) { return new_text(c.text()); },
            [](const TypeValue& t) { return new_text(t.type->text()); },
            [](const std::shared_ptr<const StructValue>& s) { return struct_to_py(*s); },
            [](const std::shared_ptr<const EnumValue>& e) { return new_text(e->variant); },
            [](const std::shared_ptr<const FunctionValue>& f) { return new_text(f->signature.text()); },
            [&value](const std::shared_ptr<const LazySequence>&) { return new_text(format_result(value)); },
        },
        static_cast<const ValueVariant&>(value));
}

PyObject* variables_to_py(const VariableMap& variables) {
    std::vector<std::pair<std::string, Value>> entries(variables.begin(), variables.end());
    // Python dicts keep insertion order, so sorting first makes the result iterate by name.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    for (const auto& [name, value] : entries) {
        if (!set_item(dict.get(), name, value_to_py(value))) return nullptr;
    }
    return dict.release();
}

}  // namespace zerith::bindings
