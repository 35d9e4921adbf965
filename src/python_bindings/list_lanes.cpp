/*
 * Turns an exact list or tuple whose items are all exact ints, floats, strs or bools into one
 * typed Cells lane, with no Value made per item. plain_items_lane picks the lane from the kind of
 * the first item. It then hands the sequence, wrapped in Items, to one of four builders. Each
 * builder walks every item and returns null at the first one that does not fit, which leaves the
 * whole sequence to the general conversion. No builder returns null with a Python error still set.
 */
#include "python_bindings/list_lanes.h"

#include <string>
#include <vector>

#include "platform/huge_pages.h"
#include "python_bindings/conversion.h"

namespace zerith::bindings {

namespace {

// Reading an exact int, float, str or bool runs no Python code, so the items
// are read in place: nothing can change the sequence while it is read.
struct Items {
    // Not owned here; list picks the list or the tuple accessors, fixed once in plain_items_lane.
    PyObject* sequence;
    bool list;

    Py_ssize_t size() const { return list ? PyList_Size(sequence) : PyTuple_Size(sequence); }
    // Returns a borrowed reference; i must be below size().
    PyObject* operator[](Py_ssize_t i) const {
        return list ? PyList_GetItem(sequence, i) : PyTuple_GetItem(sequence, i);
    }
};

CellsPtr ints_lane(const Items& items, Py_ssize_t count) {
    std::vector<int64_t> ints;
    reserve_large(ints, static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = items[i];
        // An exact check: True and False are bools, not exact ints, so a bool among ints rejects
        // the lane.
        if (!PyLong_CheckExact(item)) return nullptr;
        int overflow = 0;
        // When the value needs more than 64 bits, such as 2**63, this sets overflow instead of
        // raising, and the lane is rejected.
        const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
        if (overflow) return nullptr;
        ints.push_back(value);
    }
    return Cells::of_ints(std::move(ints));
}

CellsPtr decimals_lane(const Items& items, Py_ssize_t count) {
    DecimalLane decimals;
    reserve_large(decimals, static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = items[i];
        if (!PyFloat_CheckExact(item)) return nullptr;
        auto decimal = double_to_decimal(PyFloat_AsDouble(item));
        if (!decimal) {
            // Clears the pending error so the caller gets null with no error set and falls back to
            // the general conversion.
            PyErr_Clear();
            return nullptr;
        }
        decimals.push_back(*decimal);
    }
    return Cells::of_decimals(std::move(decimals));
}

CellsPtr texts_lane(const Items& items, Py_ssize_t count) {
    std::vector<size_t> offsets;
    // There are count + 1 offsets, and text i spans chars[offsets[i], offsets[i+1]); for "ab", "c"
    // the offsets are 0, 2, 3 and chars is "abc".
    reserve_large(offsets, static_cast<size_t>(count) + 1);
    offsets.push_back(0);
    std::string chars;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = items[i];
        if (!PyUnicode_CheckExact(item)) return nullptr;
        Py_ssize_t size = 0;
        // Null for a str holding lone surrogates, which have no UTF-8 form.
        const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
        if (!utf8) {
            PyErr_Clear();
            return nullptr;
        }
        chars.append(utf8, static_cast<size_t>(size));
        offsets.push_back(chars.size());
    }
    return Cells::of_texts(std::move(offsets), std::move(chars));
}

CellsPtr bools_lane(const Items& items, Py_ssize_t count) {
    std::vector<uint8_t> bools;
    reserve_large(bools, static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* item = items[i];
        // Py_True and Py_False are singletons, so identity decides; an int 1 fails here.
        if (item != Py_True && item != Py_False) return nullptr;
        bools.push_back(item == Py_True ? 1 : 0);
    }
    return Cells::of_bools(std::move(bools));
}

}  // namespace

CellsPtr plain_items_lane(PyObject* sequence) {
    // A list subclass is neither an exact list nor an exact tuple, and the next line rejects it.
    const Items items{sequence, static_cast<bool>(PyList_CheckExact(sequence))};
    if (!items.list && !PyTuple_CheckExact(sequence)) return nullptr;
    const Py_ssize_t count = items.size();
    // An empty sequence has no first item to choose a lane by.
    if (count == 0) return nullptr;
    PyObject* first = items[0];
    if (PyLong_CheckExact(first)) return ints_lane(items, count);
    if (PyFloat_CheckExact(first)) return decimals_lane(items, count);
    if (PyUnicode_CheckExact(first)) return texts_lane(items, count);
    // bool is an int subclass but fails PyLong_CheckExact above, so a bool first item reaches this
    // test.
    if (PyBool_Check(first)) return bools_lane(items, count);
    // Any other first item, such as None or a str subclass, leaves the sequence to the general
    // conversion.
    return nullptr;
}

}  // namespace zerith::bindings
