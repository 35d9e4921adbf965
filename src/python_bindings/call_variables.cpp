/*
 * Converts an entry function's variables dict into names, values and a kind for each value, in
 * frame order. read holds every item, converts each one, orders and deduplicates them with order,
 * then records kinds so they line up with the ordered values. frame moves the values out, so it is
 * the last step.
 */
#include "python_bindings/call_variables.h"

#include <algorithm>

#include "python_bindings/boundary.h"
#include "python_bindings/conversion.h"

namespace zerith::bindings {

bool CallVariables::read(PyObject* dict) {
    // A null dict reads as no variables, with `flat` still true.
    if (!dict) return true;
    // A value's own code may change the dict: every item is held first.
    held_.reserve(static_cast<size_t>(PyDict_Size(dict)));
    PyObject* name = nullptr;
    PyObject* object = nullptr;
    Py_ssize_t cursor = 0;
    while (PyDict_Next(dict, &cursor, &name, &object)) held_.emplace_back(PyRef::borrow(name), PyRef::borrow(object));
    names_.reserve(held_.size());
    values_.reserve(held_.size());
    for (const auto& [key, value] : held_) {
        if (!PyUnicode_Check(key.get())) {
            PyErr_Format(PyExc_TypeError, "variable names must be str, not %s", type_name(key.get()).c_str());
            return false;
        }
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(key.get(), &size);
        if (!text) return false;
        auto converted = py_to_value(value.get());
        if (!converted) return false;
        // The view points into the key's own UTF-8 buffer, kept alive by the reference in `held_`.
        names_.push_back(std::string_view(text, static_cast<size_t>(size)));
        values_.push_back(std::move(*converted));
    }
    // Ordering comes before kinds, so kinds_[i] describes values_[i] in frame order.
    order();
    kinds_.reserve(values_.size());
    for (const Value& value : values_) {
        kinds_.push_back(flat_kind(value));
        flat_ = flat_ && kinds_[kinds_.size() - 1] != 0;
    }
    return true;
}

void CallVariables::order() {
    const size_t count = names_.size();
    auto before = [this](uint32_t a, uint32_t b) { return VariableFrame::before(names_[a], names_[b]); };
    bool sorted = true;
    for (size_t i = 1; i < count && sorted; ++i) sorted = before(static_cast<uint32_t>(i - 1), static_cast<uint32_t>(i));
    if (sorted) return;  // in order and distinct: one name, or a dict written in order
    // Stable, so of equal names the one read last stays last.
    SmallVector<uint32_t, 4> order;
    order.reserve(count);
    for (size_t i = 0; i < count; ++i) order.push_back(static_cast<uint32_t>(i));
    std::stable_sort(order.begin(), order.end(), before);
    SmallVector<std::string_view, 4> names;
    SmallVector<Value, 4> values;
    names.reserve(count);
    values.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Of equal names only the last in sorted order is kept. For example, "b", "a", "b" read in
        // that order sort to a(1), b(0), b(2); b(0) is skipped, so the "b" read last wins.
        if (i + 1 < count && names_[order[i + 1]] == names_[order[i]]) continue;
        names.push_back(names_[order[i]]);
        values.push_back(std::move(values_[order[i]]));
    }
    names_ = std::move(names);
    values_ = std::move(values);
}

VariableFrame CallVariables::frame() {
    VariableFrame frame;
    // The values are moved into the frame, so values() afterwards holds moved-from values.
    for (size_t i = 0; i < names_.size(); ++i) frame.append(names_[i], std::move(values_[i]));
    return frame;
}

}  // namespace zerith::bindings
