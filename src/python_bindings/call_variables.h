// The `variables` dict of an entry function, converted once and kept in the
// frame's order, so a call can look for its warm script by names and kinds
// and still build the frame the tree walk reads when it finds none.
#pragma once

#include <Python.h>

#include <span>
#include <string_view>
#include <utility>

#include "engine/values/variable_frame.h"
#include "platform/small_vector.h"
#include "python_bindings/py_ref.h"

namespace zerith::bindings {

class CallVariables {
public:
    // `dict` (a dict, or null for none) converted; false with an error set:
    // the first key that is not a str, or value that does not convert, in
    // the dict's order. Every item is held before any is converted.
    bool read(PyObject* dict);

    // Distinct, in the frame's order; of names given twice (keys of a str
    // subclass can be equal as text) the last one read wins, as in a frame.
    // Names view the keys, which this holds.
    std::span<const std::string_view> names() const { return {names_.begin(), names_.size()}; }
    std::span<const Value> values() const { return {values_.begin(), values_.size()}; }
    // flat_kind of each value; `flat` when none is 0.
    std::span<const uint32_t> kinds() const { return {kinds_.begin(), kinds_.size()}; }
    bool flat() const { return flat_; }

    // The frame of the values, which leave this.
    VariableFrame frame();

private:
    // Into the frame's order, dropping names read again later.
    void order();

    SmallVector<std::pair<PyRef, PyRef>, 4> held_;
    SmallVector<std::string_view, 4> names_;
    SmallVector<Value, 4> values_;
    SmallVector<uint32_t, 4> kinds_;
    bool flat_ = true;
};

}  // namespace zerith::bindings
