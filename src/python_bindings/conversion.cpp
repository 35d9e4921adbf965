/*
 * Converts values across the Python boundary in both directions. py_to_value tests an object
 * against a fixed order of kinds: None, the engine's own wrapper classes, bool, machine-sized int,
 * float or Decimal, the datetime classes, str, and finally the collection handler; anything left
 * is refused. value_to_py visits the engine value's variant and builds the matching Python object,
 * recursing for lists, matrices, tables and structs. The decimal and datetime classes are imported
 * on first use and cached in a function-level static that date, time and decimal conversions
 * share. Each failure returns nullopt or null with a Python exception set, most often raised
 * through raise_zerith_message.
 */
#include "python_bindings/conversion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/formatting/format_result.h"
#include "engine/values/collection.h"
#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion_collections.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

namespace {

// New references to the four classes, held once imported and never released.
struct PythonClasses {
    PyObject* decimal;
    PyObject* date;
    PyObject* datetime;
    PyObject* time;
};

// Every attribute lookup runs before any is checked. When one fails, the ones found are released
// and nullopt is returned with the failing lookup's exception still set.
std::optional<PythonClasses> import_classes() {
    PyRef decimal_module(PyImport_ImportModule("decimal"));
    PyRef datetime_module(PyImport_ImportModule("datetime"));
    if (!decimal_module || !datetime_module) return std::nullopt;
    PythonClasses classes{PyObject_GetAttrString(decimal_module.get(), "Decimal"),
                          PyObject_GetAttrString(datetime_module.get(), "date"),
                          PyObject_GetAttrString(datetime_module.get(), "datetime"),
                          PyObject_GetAttrString(datetime_module.get(), "time")};
    if (classes.decimal && classes.date && classes.datetime && classes.time) return classes;
    for (PyObject* cls : {classes.decimal, classes.date, classes.datetime, classes.time}) Py_XDECREF(cls);
    return std::nullopt;
}

// Imported on first use and kept for the life of the process; a failed import
// is retried by the next call.
const PythonClasses* python_classes() {
    // Holds nullopt after a failed import, so the next caller imports again rather than getting a
    // cached failure.
    static std::optional<PythonClasses> classes;
    if (!classes) classes = import_classes();
    return classes ? &*classes : nullptr;
}

// Raises through raise_zerith_message, naming the object's Python type in the text.
void refuse(PyObject* object) {
    raise_zerith_message("Can't convert a Python " + type_name(object) + " to a zerith value.");
}

// Nullopt with the exception set when the attribute is missing or does not fit a long. The
// PyErr_Occurred test tells a real -1 apart from PyLong_AsLong's error value.
std::optional<long> int_attribute(PyObject* object, const char* name) {
    PyRef attribute(PyObject_GetAttrString(object, name));
    if (!attribute) return std::nullopt;
    const long value = PyLong_AsLong(attribute.get());
    if (value == -1 && PyErr_Occurred()) return std::nullopt;
    return value;
}

// Each attribute is read only when the one before succeeded, so the first failure's exception is
// the one left set. A triple that date_from_ymd refuses raises DATE_OUT_OF_RANGE, and the empty
// optional is returned.
std::optional<Date> py_to_date(PyObject* object) {
    auto year = int_attribute(object, "year");
    auto month = year ? int_attribute(object, "month") : std::nullopt;
    auto day = month ? int_attribute(object, "day") : std::nullopt;
    if (!day) return std::nullopt;
    auto date = date_from_ymd(static_cast<int32_t>(*year), static_cast<uint32_t>(*month), static_cast<uint32_t>(*day));
    if (!date) raise_zerith_message(DATE_OUT_OF_RANGE);
    return date;
}

// Python keeps microseconds and the engine keeps nanoseconds, so the last part is scaled by 1000:
// microsecond 250 becomes 250000 nanos. A time that time_from_hms refuses is reported through
// refuse.
std::optional<Time> py_to_time(PyObject* object) {
    std::array<long, 4> parts{};
    const char* names[] = {"hour", "minute", "second", "microsecond"};
    for (size_t i = 0; i < parts.size(); ++i) {
        auto part = int_attribute(object, names[i]);
        if (!part) return std::nullopt;
        parts[i] = *part;
    }
    auto time = time_from_hms(static_cast<uint32_t>(parts[0]), static_cast<uint32_t>(parts[1]),
                              static_cast<uint32_t>(parts[2]), static_cast<uint32_t>(parts[3]) * 1000);
    if (!time) refuse(object);
    return time;
}

// An aware datetime would otherwise fall through to the date row and lose its
// time of day and zone without a word.
std::optional<Value> py_datetime_to_value(PyObject* object) {
    // A failed tzinfo lookup returns with its own exception. Only None, meaning a naive datetime,
    // goes on to conversion.
    PyRef zone(PyObject_GetAttrString(object, "tzinfo"));
    if (!zone) return std::nullopt;
    if (zone.get() != Py_None) {
        raise_zerith_message("Can't convert a datetime with a time zone to a zerith value; pass a naive datetime.");
        return std::nullopt;
    }
    auto date = py_to_date(object);
    if (!date) return std::nullopt;
    auto time = py_to_time(object);
    if (!time) return std::nullopt;
    return Value(DateTime{*date, *time});
}

// The error text quotes the input and appends the parser's own message.
std::optional<Decimal> parse_decimal_text(const std::string& text) {
    auto parsed = decimal_parse(text);
    if (!parsed) {
        raise_zerith_message("Invalid decimal " + quote_name(text) + ": " + parsed.error().message);
        return std::nullopt;
    }
    return *parsed;
}

// The UTF-8 buffer belongs to the temporary str object, so it is copied into the std::string
// before `text` is released.
std::optional<std::string> str_of(PyObject* object) {
    PyRef text(PyObject_Str(object));
    if (!text) return std::nullopt;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (!utf8) return std::nullopt;
    return std::string(utf8, static_cast<size_t>(size));
}

// The shortest text that reads back as the same float, never in exponent form.
std::string float_display(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Shortest digits first ("1.5e+30"), then spelled out positionally.
    std::array<char, 64> buffer{};
    // to_chars in scientific form gives the shortest digits that read back as the same double. The
    // sign is taken off here and added back at the end. For example, 12.5 gives "1.25e+01".
    auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                             std::chars_format::scientific).ptr;
    const std::string scientific(buffer.data(), end);
    const size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    std::erase(digits, '.');
    // stoi reads the exponent with its sign, "+01" or "-03".
    const int exponent = std::stoi(scientific.substr(e + 1));
    std::string text;
    // A negative exponent puts -exponent-1 zeros after "0.": "1.23e-03" has digits "123" and
    // exponent -3, which gives "0.00123".
    if (exponent < 0) {
        text = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
        text = digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        // Otherwise the point goes after exponent+1 digits: digits "125" with exponent 1 give
        // "12.5".
        text = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
    }
    // signbit is also true for -0.0, which gives "-0".
    return std::signbit(value) ? "-" + text : text;
}

// PyLong_AsLongLong also accepts objects with __index__. Any failure, whether the object is not an
// int, the int overflows 64 bits, or __index__ raises, is cleared, and nullopt means "not a
// machine int" rather than an error.
std::optional<int64_t> machine_int(PyObject* object) {
    const long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    return value;
}

// The list is made at full size and each slot is set in place; PyList_SetItem takes over the
// item's reference. On a failed item, PyRef drops the partly filled list.
PyObject* list_of(const std::vector<Value>& values) {
    PyRef list(PyList_New(static_cast<Py_ssize_t>(values.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < values.size(); ++i) {
        PyObject* item = value_to_py(values[i]);
        if (!item) return nullptr;
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

// Each matrix row becomes its own list, which the outer list takes over.
PyObject* matrix_to_py(const Matrix& matrix) {
    PyRef rows(PyList_New(static_cast<Py_ssize_t>(matrix.rows.size())));
    if (!rows) return nullptr;
    for (size_t i = 0; i < matrix.rows.size(); ++i) {
        PyObject* row = list_of(matrix.rows[i]);
        if (!row) return nullptr;
        PyList_SetItem(rows.get(), static_cast<Py_ssize_t>(i), row);
    }
    return rows.release();
}

// Takes ownership of owned_value in every case. A null value, meaning a failed conversion, returns
// false with that conversion's exception still set.
bool set_item(PyObject* dict, const std::string& key, PyObject* owned_value) {
    PyRef value(owned_value);
    PyRef name(new_text(key));
    return value && name && PyDict_SetItem(dict, name.get(), value.get()) == 0;
}

// A dict from column name to a list of the column's values. Only as many columns as both the
// schema and the column vector hold are read. A repeated name keeps the later column.
PyObject* table_to_py(const Table& table) {
    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    const size_t count = std::min(table.schema.size(), table.columns.size());
    for (size_t i = 0; i < count; ++i) {
        if (!set_item(dict.get(), table.schema[i].first, list_of(table.columns[i]))) return nullptr;
    }
    return dict.release();
}

// The dict's keys follow the iteration order of the struct's fields.
PyObject* struct_to_py(const StructValue& value) {
    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    for (const auto& [field, field_value] : value.fields) {
        if (!set_item(dict.get(), field, value_to_py(field_value))) return nullptr;
    }
    return dict.release();
}

// The year is passed as a signed int, and the month and day as unsigned.
PyObject* date_to_py(Date date) {
    const PythonClasses* classes = python_classes();
    if (!classes) return nullptr;
    const YearMonthDay ymd = date_to_ymd(date);
    return PyObject_CallFunction(classes->date, "iII", ymd.year, ymd.month, ymd.day);
}

// Breaks seconds since midnight into hours, minutes and seconds: 45296 s with 500000000 nanos
// gives time(12, 34, 56, 500000). Nanoseconds below a whole microsecond are dropped.
PyObject* time_to_py(Time time) {
    const PythonClasses* classes = python_classes();
    if (!classes) return nullptr;
    return PyObject_CallFunction(classes->time, "IIII", time.seconds / 3600, time.seconds / 60 % 60,
                                 time.seconds % 60, time.nanos / 1000);
}

// The time part is split as in time_to_py, with the same loss of sub-microsecond nanos.
PyObject* datetime_to_py(DateTime value) {
    const PythonClasses* classes = python_classes();
    if (!classes) return nullptr;
    const YearMonthDay ymd = date_to_ymd(value.date);
    const Time time = value.time;
    return PyObject_CallFunction(classes->datetime, "iIIIIII", ymd.year, ymd.month, ymd.day, time.seconds / 3600,
                                 time.seconds / 60 % 60, time.seconds % 60, time.nanos / 1000);
}

// An int64 becomes a Python int; the other alternative becomes a decimal.Decimal.
PyObject* number_to_py(const Number& number) {
    if (auto integer = std::get_if<int64_t>(&number)) return PyLong_FromLongLong(*integer);
    return decimal_to_py(std::get<Decimal>(number));
}

// Merges the lambdas below into one visitor for std::visit.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} deduce its bases from the lambdas passed to it.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Tried in this order. A Decimal, matched by type name, goes through its exact text. A machine int
// is taken exactly. Then anything PyFloat_AsDouble accepts is read as a double, including an int
// too wide for 64 bits. Last comes numeric str text. Anything else is refused with the Python type
// name.
std::optional<Decimal> py_any_to_decimal(PyObject* object) {
    if (type_name(object) == "Decimal") {
        auto text = str_of(object);
        if (!text) return std::nullopt;
        return parse_decimal_text(*text);
    }
    if (auto integer = machine_int(object)) return Decimal::from_int(*integer);
    const double binary = PyFloat_AsDouble(object);
    // -1.0 with an error set means the object has no float value. The error is cleared so the str
    // case can still be tried.
    if (binary == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
    } else {
        auto converted = decimal_from_double(binary);
        if (!converted) {
            raise_zerith_message("Invalid number " + float_display(binary) + ": " + converted.error().message);
            return std::nullopt;
        }
        return *converted;
    }
    if (PyUnicode_Check(object)) {
        auto text = str_of(object);
        if (!text) return std::nullopt;
        return parse_decimal_text(*text);
    }
    raise_zerith_message("Expected a number, got " + type_name(object) + ".");
    return std::nullopt;
}

// Rendered to text by decimal_to_string and handed to decimal.Decimal, so every digit the engine
// holds is kept.
PyObject* decimal_to_py(const Decimal& d) {
    const PythonClasses* classes = python_classes();
    if (!classes) return nullptr;
    PyRef text(new_text(decimal_to_string(d)));
    if (!text) return nullptr;
    return PyObject_CallFunctionObjArgs(classes->decimal, text.get(), nullptr);
}

// The order of tests matters. Engine wrapper objects give back their own held value. bool is a
// subclass of int and datetime a subclass of date, so each is tested before its base.
std::optional<Value> py_to_value(PyObject* object) {
    if (object == Py_None) return Value(Blank{});
    for (auto kind : {QuantityKind::Currency, QuantityKind::Tonnage, QuantityKind::Percent}) {
        if (PyObject_TypeCheck(object, quantity_type(kind))) {
            return Value(reinterpret_cast<QuantityObject*>(object)->quantity);
        }
    }
    if (PyObject_TypeCheck(object, duration_type())) return Value(reinterpret_cast<DurationObject*>(object)->duration);
    if (PyObject_TypeCheck(object, complex_type())) return Value(reinterpret_cast<ComplexObject*>(object)->complex);
    // Without this test before machine_int, True would come out as the integer 1.
    if (PyBool_Check(object)) return Value(object == Py_True);
    // An int beyond 64 bits fails here, matches none of the cases below, and is refused.
    if (auto integer = machine_int(object)) return Value::integer(*integer);
    const std::string name = type_name(object);
    if (name == "float" || name == "Decimal") {
        auto d = py_any_to_decimal(object);
        if (!d) return std::nullopt;
        return Value::decimal(*d);
    }
    const PythonClasses* classes = python_classes();
    if (!classes) return std::nullopt;
    // datetime comes first: as a date it would lose its time of day.
    for (PyObject* cls : {classes->datetime, classes->date, classes->time}) {
        const int matches = PyObject_IsInstance(object, cls);
        if (matches < 0) return std::nullopt;
        if (!matches) continue;
        if (cls == classes->datetime) return py_datetime_to_value(object);
        if (cls == classes->date) {
            auto date = py_to_date(object);
            if (!date) return std::nullopt;
            return Value(*date);
        }
        auto time = py_to_time(object);
        if (!time) return std::nullopt;
        return Value(*time);
    }
    if (PyUnicode_Check(object)) {
        auto text = str_of(object);
        if (!text) return std::nullopt;
        return Value::text(std::move(*text));
    }
    // handled is set when the object was a collection kind that py_collection_to_value recognised,
    // even if converting it failed. That failure's own exception is kept instead of a generic
    // refusal.
    bool handled = false;
    if (auto value = py_collection_to_value(object, handled); value || handled) return value;
    refuse(object);
    return std::nullopt;
}

// Walks the dict with PyDict_Next. A key that is not a str raises TypeError, and the first key or
// value that fails to convert stops the walk, with its exception set.
std::optional<VariableMap> py_variables_to_map(PyObject* variables) {
    VariableMap map;
    PyObject* name = nullptr;
    PyObject* object = nullptr;
    Py_ssize_t cursor = 0;
    while (PyDict_Next(variables, &cursor, &name, &object)) {
        if (!PyUnicode_Check(name)) {
            PyErr_Format(PyExc_TypeError, "variable names must be str, not %s", type_name(name).c_str());
            return std::nullopt;
        }
        auto key = str_of(name);
        if (!key) return std::nullopt;
        auto value = py_to_value(object);
        if (!value) return std::nullopt;
        map.insert_or_assign(std::move(*key), std::move(*value));
    }
    return map;
}

// Each alternative returns a new reference or null with an error set. Enums come out as their
// variant name, functions as their signature text, types as their type text, and lazy sequences as
// their formatted result text.
PyObject* value_to_py(const Value& value) {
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
            [](const std::shared_ptr<const Column>& c) { return list_of(c->values); },
            [](const std::shared_ptr<const Table>& t) { return table_to_py(*t); },
            [](const std::shared_ptr<const Array>& a) { return list_of(a->values); },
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

}  // namespace zerith::bindings
