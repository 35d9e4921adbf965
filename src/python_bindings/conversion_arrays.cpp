/*
 * Turns the elements of an array, a matrix row or a column into a Python list with typed fast
 * paths. When the element type is flat, the first element's kind picks one reading loop that pulls
 * each element's known case out directly. Cell storage in an int, decimal or boolean lane is read
 * straight from its buffer. Decimals go through a class looked up once and a direct maker, falling
 * back to the text route. Every other element is converted on its own by value_to_py.
 */
#include "python_bindings/conversion_arrays.h"

#include <variant>

#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"
#include "python_bindings/decimal_crossing.h"
#include "python_bindings/py_ref.h"
#include "python_bindings/python_classes.h"

namespace zerith::bindings {

namespace {

// Reads the case T of an element; an element of another case (which the
// collection's invariant rules out) still converts, through the general visit.
template <class T, class Make>
auto reading(Make make) {
    // get_if picks out the expected case cheaply. Any other case falls back to the general visit,
    // so the result is still correct.
    return [make](const Value& v) -> PyObject* {
        if (const T* x = std::get_if<T>(&v)) return make(*x);
        return value_to_py(v);
    };
}

template <class T, class Make>
auto reading_number(Make make) {
    // Number is itself a variant, so this reads the Number case first and then the int64 or
    // Decimal inside it.
    return reading<Number>([make](const Number& n) -> PyObject* {
        if (const T* x = std::get_if<T>(&n)) return make(*x);
        return value_to_py(Value(n));
    });
}

// Decimals through their object, the class looked up once; the text road for
// what the direct one leaves.
template <class Fill>
PyObject* with_decimal_maker(Fill fill) {
    PyObject* cls = decimal_class();
    if (!cls) return nullptr;
    return fill([cls](const Decimal& d) -> PyObject* {
        // When make_decimal_directly gives null with no error set, it declined this value, and the
        // text route decimal_to_py is used. Null with an error set is passed on as a failure.
        if (PyObject* made = make_decimal_directly(cls, d); made || PyErr_Occurred()) return made;
        return decimal_to_py(d);
    });
}

PyObject* new_bool(bool b) { return PyBool_FromLong(b); }

PyObject* flat_to_list(const std::vector<Value>& values) {
    // front() needs a non-empty vector; values_to_list guarantees this. The first element picks
    // the loop. With numbers, an int first chooses the int reader, and any decimals after it take
    // the fallback path.
    const Value& first = values.front();
    switch (first.kind()) {
        case ValueKind::Number:
            if (first.is_int()) return new_list(values, reading_number<int64_t>(PyLong_FromLongLong));
            return with_decimal_maker([&](auto make) { return new_list(values, reading_number<Decimal>(make)); });
        case ValueKind::Boolean: return new_list(values, reading<bool>(new_bool));
        case ValueKind::Text: return new_list(values, reading<std::string>(new_text));
        case ValueKind::Quantity: return new_list(values, reading<Quantity>(new_quantity));
        case ValueKind::Duration: return new_list(values, reading<Duration>(new_duration));
        case ValueKind::Complex: return new_list(values, reading<Complex>(new_complex));
        case ValueKind::Char:
            return new_list(values, reading<Char>([](Char c) { return PyUnicode_FromOrdinal(static_cast<int>(c.code)); }));
        default: return new_list(values, value_to_py);
    }
}

}  // namespace

PyObject* values_to_list(const std::vector<Value>& values, const Type& element_type) {
    // An empty vector or a non-flat type takes the general path; an empty vector yields an empty
    // list.
    if (!values.empty() && flat_kind_of(element_type) != 0) return flat_to_list(values);
    return new_list(values, value_to_py);
}

PyObject* array_to_list(const Array& array) {
    // An array backed by cells is read by lane; otherwise its boxed values are read.
    if (array.cells()) return cells_to_list(*array.cells(), array.element_type);
    return values_to_list(array.values(), array.element_type);
}

PyObject* cells_to_list(const Cells& cells, const Type& element_type) {
    const size_t rows = cells.size();
    switch (cells.lane()) {
        case CellLane::Boxed: return values_to_list(cells.values(), element_type);
        case CellLane::Int: {
            const int64_t* ints = cells.ints().data();
            // The raw lane buffers are captured by pointer and read by row index, with no Value
            // boxed per cell.
            return fill_list(rows, [ints](size_t i) { return PyLong_FromLongLong(ints[i]); });
        }
        case CellLane::Decimal: {
            const DecimalStore& decimals = cells.decimals();
            return with_decimal_maker([&](auto make) { return fill_list(rows, [&](size_t i) { return make(decimals[i]); }); });
        }
        case CellLane::Bool: {
            const uint8_t* bools = cells.bools().data();
            return fill_list(rows, [bools](size_t i) { return new_bool(bools[i] != 0); });
        }
        default:
            // Each cell boxed on its own, straight into its Python object.
            return fill_list(rows, [&](size_t row) { return value_to_py(cells.at(row)); });
    }
}

}  // namespace zerith::bindings
