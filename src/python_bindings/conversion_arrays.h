// The elements of an array, a matrix row or a column as a Python list.
#pragma once

#include <Python.h>

#include <vector>

#include "engine/values/collection.h"
#include "engine/values/value.h"

namespace zerith::bindings {

// `values` all have `element_type` (the collection's invariant). Elements of
// one flat type are converted by one loop for that type, straight into a list
// of the final size; any other elements one by one through value_to_py. A new
// reference, or null with the Python exception set.
PyObject* values_to_list(const std::vector<Value>& values, const Type& element_type);

// An array's elements, its lane read as cells_to_list reads one.
PyObject* array_to_list(const Array& array);

// A table's or column's cells of type `element_type`: an int, decimal or
// boolean lane is read directly, any other lane a cell at a time.
PyObject* cells_to_list(const Cells& cells, const Type& element_type);

}  // namespace zerith::bindings
