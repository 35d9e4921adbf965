/*
 * Provides shared helpers for the value classes and keeps the type objects they create.
 * add_value_classes creates each class in turn, stores its type in a file-level pointer, and
 * publishes it. The quantity_type, duration_type, complex_type and result_type accessors return
 * those pointers, so they give null until that has run, and a failure part way leaves the later
 * ones null. The hash, equality and ordering helpers turn engine comparisons into the values
 * Python's hash and rich-comparison slots expect.
 */
#include "python_bindings/classes.h"

#include "python_bindings/boundary.h"

namespace zerith::bindings {

void release_instance(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    auto free_instance = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_instance(self);
    // Instances of heap types hold a reference to their type.
    Py_DECREF(type);
}

Py_hash_t hash_words(std::initializer_list<uint64_t> words) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint64_t word : words) {
        // Each word is folded into the running hash along with shifted copies of it, so the order
        // of the words changes the result.
        hash ^= word + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    }
    auto result = static_cast<Py_hash_t>(hash);
    // A hash slot returning -1 signals an error to Python, so that value is moved to -2.
    return result == -1 ? -2 : result;
}

uint64_t decimal_hash_word(const Decimal& d) {
    const Decimal n = decimal_normalize(d);
    // A zero counts as non-negative, so 0 and -0 give the same word.
    const bool negative = n.negative && !n.is_zero();
    return n.lo ^ (static_cast<uint64_t>(n.hi) << 13) ^ (static_cast<uint64_t>(n.scale) << 45) ^
           (static_cast<uint64_t>(negative) << 63);
}

PyObject* equality_result(int op, bool same_class, bool equal) {
    // A different class, or an ordering op, gives NotImplemented. Python then tries the other
    // operand, falls back to identity for ==, or raises TypeError for <.
    if (!same_class || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

PyObject* ordering_result(int op, std::strong_ordering order) {
    switch (op) {
        case Py_LT: return PyBool_FromLong(order < 0);
        case Py_LE: return PyBool_FromLong(order <= 0);
        case Py_EQ: return PyBool_FromLong(order == 0);
        case Py_NE: return PyBool_FromLong(order != 0);
        case Py_GT: return PyBool_FromLong(order > 0);
        // The default branch is Py_GE.
        default: return PyBool_FromLong(order >= 0);
    }
}

PyObject* new_text(const std::string& text) {
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

bool publish_class(PyObject* module, PyTypeObject* type, const char* name) {
    if (!type) return false;
    // The module keeps its own reference; ours lives as long as the process.
    Py_INCREF(type);
    // PyModule_AddObject takes the reference only on success, hence the decref when it fails.
    if (PyModule_AddObject(module, name, reinterpret_cast<PyObject*>(type)) < 0) {
        Py_DECREF(type);
        return false;
    }
    return true;
}

namespace {

// Indexed by QuantityKind, so the kinds' values must stay within 0..2.
PyTypeObject* QUANTITY_TYPES[3] = {};
PyTypeObject* DURATION_TYPE = nullptr;
PyTypeObject* COMPLEX_TYPE = nullptr;
PyTypeObject* RESULT_TYPE = nullptr;

}  // namespace

PyTypeObject* quantity_type(QuantityKind kind) { return QUANTITY_TYPES[static_cast<size_t>(kind)]; }
PyTypeObject* duration_type() { return DURATION_TYPE; }
PyTypeObject* complex_type() { return COMPLEX_TYPE; }
PyTypeObject* result_type() { return RESULT_TYPE; }

bool add_value_classes(PyObject* module) {
    if (!publish_class(module, create_calculator_type(module), "Calculator")) return false;
    static constexpr std::pair<QuantityKind, const char*> QUANTITY_CLASSES[] = {
        {QuantityKind::Currency, "Currency"}, {QuantityKind::Tonnage, "Tonnage"}, {QuantityKind::Percent, "Percent"}};
    for (auto [kind, name] : QUANTITY_CLASSES) {
        auto& slot = QUANTITY_TYPES[static_cast<size_t>(kind)];
        // The pointer is stored before publishing, so the type stays reachable through
        // quantity_type even if publishing fails.
        slot = create_quantity_type(module, kind);
        if (!publish_class(module, slot, name)) return false;
    }
    DURATION_TYPE = create_duration_type(module);
    if (!publish_class(module, DURATION_TYPE, "Duration")) return false;
    COMPLEX_TYPE = create_complex_type(module);
    if (!publish_class(module, COMPLEX_TYPE, "Complex")) return false;
    RESULT_TYPE = create_result_type(module);
    return publish_class(module, RESULT_TYPE, "EvaluatedResult");
}

}  // namespace zerith::bindings
