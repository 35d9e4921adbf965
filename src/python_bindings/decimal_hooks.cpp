// _zerith._decimal(op, *operands): the decimal type on its own, for tests.
// Operands are decimal texts (places are ints or digit texts); results are
// texts, except compare (int), to_int64 (int or None) and to_double (float).
#include <charconv>
#include <string>
#include <vector>

#include "platform/decimal.h"
#include "python_bindings/testing_hooks.h"

namespace zerith::bindings {

namespace {

// Returns nullopt when str() fails, when UTF-8 conversion fails, or when hook_source_fits rejects
// the size. The str object is released on every path.
std::optional<std::string> text_of(PyObject* object) {
    PyObject* str = PyObject_Str(object);
    if (!str) return std::nullopt;
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(str, &size);
    std::optional<std::string> text;
    if (data && hook_source_fits(static_cast<size_t>(size))) text = std::string(data, static_cast<size_t>(size));
    Py_DECREF(str);
    return text;
}

// Every failure in this hook, whether parse, range or unknown operation, surfaces as ValueError.
PyObject* raise(const std::string& message) {
    PyErr_SetString(PyExc_ValueError, message.c_str());
    return nullptr;
}

PyObject* to_py_text(const std::string& text) {
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// An engine error becomes ValueError carrying its message. A success becomes the decimal's text,
// so results compare as strings.
PyObject* to_py(const Result<Decimal>& result) {
    if (!result) return raise(result.error().message);
    return to_py_text(decimal_to_string(*result));
}

using Binary = Result<Decimal> (*)(const Decimal&, const Decimal&);
using Unary = Result<Decimal> (*)(const Decimal&);

// These adapters have exactly the Unary signature, so the operations can sit in UNARY_OPS beside
// the functions that already have it.
Result<Decimal> trunc_op(const Decimal& d) { return decimal_trunc(d); }
Result<Decimal> negate_op(const Decimal& d) { return decimal_negate(d); }
Result<Decimal> abs_op(const Decimal& d) { return decimal_abs(d); }
Result<Decimal> normalize_op(const Decimal& d) { return decimal_normalize(d); }

struct BinaryOp {
    std::string_view name;
    Binary run;
};
struct UnaryOp {
    std::string_view name;
    Unary run;
};

// Lookup is by exact name together with operand count; a name given the wrong count falls through
// to the final error.
constexpr BinaryOp BINARY_OPS[] = {
    {"add", decimal_add}, {"sub", decimal_sub}, {"mul", decimal_mul},
    {"div", decimal_div}, {"rem", decimal_rem}, {"pow", decimal_pow},
};
constexpr UnaryOp UNARY_OPS[] = {
    {"floor", decimal_floor},   {"ceil", decimal_ceil}, {"sqrt", decimal_sqrt},
    {"trunc", trunc_op},        {"negate", negate_op},  {"abs", abs_op},
    {"normalize", normalize_op},
};

PyObject* run(std::string_view op, const std::vector<PyObject*>& operands) {
    auto want = [&](size_t count) { return operands.size() == count; };
    // from_double is handled first because its operand is a float, not decimal text.
    if (op == "from_double" && want(1)) {
        double value = PyFloat_AsDouble(operands[0]);
        if (PyErr_Occurred()) return nullptr;
        return to_py(decimal_from_double(value));
    }
    std::vector<Decimal> values;
    std::optional<uint32_t> places;
    for (size_t i = 0; i < operands.size(); ++i) {
        auto text = text_of(operands[i]);
        if (!text) return nullptr;
        // Only the second operand of round_* or to_fixed is a place count; every other operand
        // must parse as a decimal. For example, ("round_half_even", "2.345", 2) gives values
        // [2.345] and places 2.
        bool is_places = i == 1 && (op.starts_with("round") || op == "to_fixed");
        if (is_places) {
            uint32_t n = 0;
            auto parsed = std::from_chars(text->data(), text->data() + text->size(), n);
            // from_chars takes no sign and the whole text must be consumed, so "-1" and "2x" are
            // both rejected.
            if (parsed.ec != std::errc() || parsed.ptr != text->data() + text->size())
                return raise("places must be a non-negative integer");
            if (n > Decimal::MAX_SCALE) return raise("The number of decimal places can't exceed 28.");
            places = n;
            continue;
        }
        auto value = decimal_parse(*text);
        if (!value) return raise(value.error().message);
        values.push_back(*value);
    }
    if (op == "parse" && want(1)) return to_py(values[0]);
    for (const BinaryOp& entry : BINARY_OPS)
        if (op == entry.name && want(2)) return to_py(entry.run(values[0], values[1]));
    for (const UnaryOp& entry : UNARY_OPS)
        if (op == entry.name && want(1)) return to_py(entry.run(values[0]));
    // The round and to_fixed branches check only that places was given, not the total operand
    // count.
    if (op == "round_half_even" && places) return to_py(decimal_round(values[0], *places, Rounding::HalfEven));
    if (op == "round_half_away" && places)
        return to_py(decimal_round(values[0], *places, Rounding::HalfAwayFromZero));
    if (op == "to_fixed" && places) return to_py_text(decimal_to_fixed(values[0], *places));
    if (op == "compare" && want(2)) {
        auto order = decimal_compare(values[0], values[1]);
        // The engine's ordering is clamped to -1, 0 or 1.
        return PyLong_FromLong(order < 0 ? -1 : order > 0 ? 1 : 0);
    }
    if (op == "to_int64" && want(1)) {
        auto whole = decimal_to_int64(values[0]);
        // Returns None whenever decimal_to_int64 gives no value, rather than raising.
        if (!whole) Py_RETURN_NONE;
        return PyLong_FromLongLong(*whole);
    }
    if (op == "is_integer" && want(1)) return PyBool_FromLong(decimal_is_integer(values[0]));
    if (op == "is_infinite" && want(1)) return PyBool_FromLong(values[0].is_infinite());
    if (op == "to_double" && want(1)) return PyFloat_FromDouble(decimal_to_double(values[0]));
    return raise("unknown decimal operation or wrong operand count: " + std::string(op));
}

}  // namespace

// The first tuple item names the operation, through str(). The rest are borrowed references that
// stay alive because the args tuple outlives the call.
PyObject* decimal_hook(PyObject*, PyObject* args) {
    Py_ssize_t count = PyTuple_Size(args);
    if (count < 1) return raise("an operation name is required");
    auto op = text_of(PyTuple_GetItem(args, 0));
    if (!op) return nullptr;
    std::vector<PyObject*> operands;
    for (Py_ssize_t i = 1; i < count; ++i) operands.push_back(PyTuple_GetItem(args, i));
    // A C++ exception from the decimal code becomes a ValueError instead of crossing into Python.
    try {
        return run(*op, operands);
    } catch (const std::exception& error) {
        return raise(error.what());
    }
}

}  // namespace zerith::bindings
