// Python objects to engine values. Exact int, str, bool, float and Decimal
// are recognised by their type alone; only other objects can run code.
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "python_bindings/boundary.h"
#include "python_bindings/classes.h"
#include "python_bindings/conversion.h"
#include "python_bindings/conversion_collections.h"
#include "python_bindings/decimal_crossing.h"
#include "python_bindings/python_classes.h"

namespace zerith::bindings {

namespace {

// Raises the refusal `message()` in place of a conversion error (or of none);
// any other pending exception passes through.
template <class Message>
void refuse_with(Message message) {
    PyRef cause;
    if (take_conversion_error(cause)) raise_zerith_from(message(), std::move(cause));
}

void refuse(PyObject* object) {
    refuse_with([object] { return "Can't convert a Python " + type_name(object) + " to a zerith value."; });
}

std::optional<std::string_view> utf8_of(PyObject* text) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (!utf8) return std::nullopt;
    return std::string_view(utf8, static_cast<size_t>(size));
}

// The shortest text that reads back as the same float, never in exponent form.
std::string float_display(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Shortest digits first ("1.5e+30"), then spelled out positionally.
    std::array<char, 64> buffer{};
    auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                             std::chars_format::scientific).ptr;
    const std::string scientific(buffer.data(), end);
    const size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, e);
    std::erase(digits, '.');
    const int exponent = std::stoi(scientific.substr(e + 1));
    std::string text;
    if (exponent < 0) {
        text = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
        text = digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        text = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." + digits.substr(static_cast<size_t>(exponent) + 1);
    }
    return std::signbit(value) ? "-" + text : text;
}

std::optional<Decimal> parse_decimal_text(std::string_view text) {
    auto parsed = decimal_parse(text);
    if (!parsed) {
        raise_zerith_message("Invalid decimal " + quote_name(text) + ": " + parsed.error().message);
        return std::nullopt;
    }
    return *parsed;
}

// A Decimal's own text is exact and, for the real class, costs no Python code;
// most values of the real class need not even be shown.
std::optional<Decimal> decimal_of(PyObject* object) {
    if (PyObject* exact = decimal_class_if_imported(); Py_TYPE(object) == reinterpret_cast<PyTypeObject*>(exact)) {
        if (auto direct = read_decimal_directly(exact, object)) return direct;
    }
    PyRef text(PyObject_Str(object));
    if (!text) {
        refuse(object);
        return std::nullopt;
    }
    auto utf8 = utf8_of(text.get());
    if (!utf8) {
        refuse(object);
        return std::nullopt;
    }
    return parse_decimal_text(*utf8);
}

// An int object's value; nullopt, with no error set, when it needs more than 64 bits.
std::optional<int64_t> int64_of(PyObject* integer) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(integer, &overflow);
    if (overflow) return std::nullopt;
    return value;
}

std::optional<Value> decimal_value(std::optional<Decimal> d) {
    if (!d) return std::nullopt;
    return Value::decimal(*d);
}

// A text that can't be UTF-8 (a lone surrogate) is refused like any value.
std::optional<Value> text_value(PyObject* object) {
    auto text = utf8_of(object);
    if (!text) {
        refuse(object);
        return std::nullopt;
    }
    return Value::text(std::string(*text));
}

// A date or time field: an int (or what __index__ gives), clamped to 64 bits
// so that any value beyond them is out of range rather than cut short.
std::optional<int64_t> field(PyObject* object, const char* name) {
    PyRef attribute(PyObject_GetAttrString(object, name));
    if (!attribute) return std::nullopt;
    PyRef integer(PyNumber_Index(attribute.get()));
    if (!integer) return std::nullopt;
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(integer.get(), &overflow);
    if (overflow) return overflow < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    if (value == -1 && PyErr_Occurred()) return std::nullopt;
    return value;
}

std::optional<Date> py_to_date(PyObject* object) {
    std::array<int64_t, 3> parts{};
    const char* names[] = {"year", "month", "day"};
    for (size_t i = 0; i < parts.size(); ++i) {
        auto part = field(object, names[i]);
        if (!part) {
            refuse(object);
            return std::nullopt;
        }
        parts[i] = *part;
    }
    const auto [year, month, day] = parts;
    std::optional<Date> date;
    if (year >= MIN_YEAR && year <= MAX_YEAR && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
        date = date_from_ymd(static_cast<int32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day));
    }
    if (!date) raise_zerith_message(DATE_OUT_OF_RANGE);
    return date;
}

std::optional<Time> py_to_time(PyObject* object) {
    static constexpr std::pair<const char*, int64_t> FIELDS[] = {
        {"hour", 24}, {"minute", 60}, {"second", 60}, {"microsecond", 1'000'000}};
    std::array<uint32_t, 4> parts{};
    for (size_t i = 0; i < parts.size(); ++i) {
        auto part = field(object, FIELDS[i].first);
        if (!part || *part < 0 || *part >= FIELDS[i].second) {
            refuse(object);
            return std::nullopt;
        }
        parts[i] = static_cast<uint32_t>(*part);
    }
    auto time = time_from_hms(parts[0], parts[1], parts[2], parts[3] * 1000);
    if (!time) refuse(object);
    return time;
}

// An aware value would otherwise lose its zone without a word.
bool is_naive(PyObject* object, const char* what) {
    PyRef zone(PyObject_GetAttrString(object, "tzinfo"));
    if (!zone) {
        refuse(object);
        return false;
    }
    if (zone.get() == Py_None) return true;
    raise_zerith_message(std::string("Can't convert a ") + what + " with a time zone to a zerith value; pass a naive " +
                         what + ".");
    return false;
}

std::optional<Value> py_civil_to_value(PyObject* object, PyObject* datetime, PyObject* date) {
    if (is_instance_of(object, datetime)) {
        if (!is_naive(object, "datetime")) return std::nullopt;
        auto day = py_to_date(object);
        auto time = day ? py_to_time(object) : std::nullopt;
        if (!time) return std::nullopt;
        return Value(DateTime{*day, *time});
    }
    if (is_instance_of(object, date)) {
        auto day = py_to_date(object);
        if (!day) return std::nullopt;
        return Value(*day);
    }
    if (!is_naive(object, "time")) return std::nullopt;
    auto time = py_to_time(object);
    if (!time) return std::nullopt;
    return Value(*time);
}

// What has no exact fast path: subclasses, objects with __index__, the
// module's own classes, dates and times. `object` is held here, since its
// code may drop every other reference to it.
std::optional<Value> py_other_to_value(const PyRef& held) {
    PyObject* object = held.get();
    for (auto kind : {QuantityKind::Currency, QuantityKind::Tonnage, QuantityKind::Percent}) {
        if (PyObject_TypeCheck(object, quantity_type(kind))) {
            return Value(reinterpret_cast<QuantityObject*>(object)->quantity);
        }
    }
    if (PyObject_TypeCheck(object, duration_type())) return Value(reinterpret_cast<DurationObject*>(object)->duration);
    if (PyObject_TypeCheck(object, complex_type())) return Value(reinterpret_cast<ComplexObject*>(object)->complex);
    if (PyLong_Check(object) || PyIndex_Check(object)) {
        PyRef integer(PyNumber_Index(object));
        auto value = integer ? int64_of(integer.get()) : std::nullopt;
        if (!value) {
            refuse(object);
            return std::nullopt;
        }
        return Value::integer(*value);
    }
    if (PyFloat_Check(object)) return decimal_value(double_to_decimal(PyFloat_AsDouble(object)));
    if (PyUnicode_Check(object)) return text_value(object);
    PyObject* decimal = decimal_class();
    if (!decimal) return std::nullopt;
    if (is_instance_of(object, decimal)) return decimal_value(decimal_of(object));
    PyObject* datetime = datetime_class();
    PyObject* date = datetime ? date_class() : nullptr;
    PyObject* time = date ? time_class() : nullptr;
    if (!time) return std::nullopt;
    if (is_instance_of(object, datetime) || is_instance_of(object, date) || is_instance_of(object, time)) {
        return py_civil_to_value(object, datetime, date);
    }
    bool handled = false;
    if (auto value = py_collection_to_value(object, handled); value || handled) return value;
    refuse(object);
    return std::nullopt;
}

std::optional<Decimal> expected_number(PyObject* object) {
    refuse_with([object] { return "Expected a number, got " + type_name(object) + "."; });
    return std::nullopt;
}

}  // namespace

std::optional<Decimal> double_to_decimal(double binary) {
    auto converted = decimal_from_double(binary);
    if (!converted) {
        raise_zerith_message("Invalid number " + float_display(binary) + ": " + converted.error().message);
        return std::nullopt;
    }
    return *converted;
}

std::optional<Value> py_to_value(PyObject* object) {
    if (object == Py_None) return Value(Blank{});
    if (PyBool_Check(object)) return Value(object == Py_True);
    if (PyLong_CheckExact(object)) {
        if (auto value = int64_of(object)) return Value::integer(*value);
    } else if (PyUnicode_CheckExact(object)) {
        return text_value(object);
    } else if (Py_TYPE(object) == reinterpret_cast<PyTypeObject*>(decimal_class_if_imported())) {
        return decimal_value(decimal_of(object));
    } else if (PyFloat_CheckExact(object)) {
        return decimal_value(double_to_decimal(PyFloat_AsDouble(object)));
    }
    return py_other_to_value(PyRef::borrow(object));
}

std::optional<Decimal> py_any_to_decimal(PyObject* borrowed) {
    const PyRef held = PyRef::borrow(borrowed);
    PyObject* object = held.get();
    if (PyLong_Check(object) || PyIndex_Check(object)) {
        PyRef integer(PyNumber_Index(object));
        if (!integer) return expected_number(object);
        if (auto value = int64_of(integer.get())) return Decimal::from_int(*value);
        // Beyond 64 bits an int goes the way of a float.
        const double binary = PyLong_AsDouble(integer.get());
        if (binary == -1.0 && PyErr_Occurred()) return expected_number(object);
        return double_to_decimal(binary);
    }
    if (PyFloat_Check(object)) return double_to_decimal(PyFloat_AsDouble(object));
    if (PyUnicode_Check(object)) {
        auto text = utf8_of(object);
        if (!text) return expected_number(object);
        return parse_decimal_text(*text);
    }
    PyObject* decimal = decimal_class();
    if (!decimal) return std::nullopt;
    if (is_instance_of(object, decimal)) return decimal_of(object);
    // Other numbers (a Fraction, a NumPy scalar) by their __float__.
    if (PyType_GetSlot(Py_TYPE(object), Py_nb_float)) {
        const double binary = PyFloat_AsDouble(object);
        if (binary == -1.0 && PyErr_Occurred()) return expected_number(object);
        return double_to_decimal(binary);
    }
    return expected_number(object);
}

}  // namespace zerith::bindings
