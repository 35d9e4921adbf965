// Python inputs beyond single scalars: timedeltas, lists and tuples (arrays),
// pandas DataFrames and pyarrow Tables (tables).
#pragma once

#include <Python.h>

#include <optional>

#include "engine/values/value.h"

namespace zerith::bindings {

// Sets `handled` when the object is one of these kinds; then a nullopt result
// means the conversion failed with a ZerithError set.
std::optional<Value> py_collection_to_value(PyObject* object, bool& handled);

}  // namespace zerith::bindings
